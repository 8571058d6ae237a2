// The card forms: the update form of the card screen shown (the fields of that screen, fewer once the opening
// balance is approved) and the two-screen entry form of a new card. Both edit the 46-slot card buffer.
#pragma once

#include "platform/value/value.h"

namespace vk::assets {

// The update form of card screen `screen` over the buffer.
void card_form(int screen, Value buffer);
// The entry form of a new card; `receipt` when a receipt document creates the card. False when left with Esc.
bool DOPISZST(Value buffer, bool receipt = false);

// SEZON with calendar month `month` switched on (" ") or off ("N").
std::string season_with(std::string sezon, int month, bool depreciated);

void register_card_screen_functions();

}  // namespace vk::assets
