// Finding one asset card: the pick lists of cards for number and name fields, and the asset picker that asks
// for a number or a name and leaves the card table on the card chosen.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::assets {

// The help identifier of the pick lists over the cards.
inline constexpr const char* kCardListHelp = "ST_PKARTA";

// Pick lists of the cards of an archive flag (" " active, "T" liquidated) for a number or a name field; without
// a flag the number list shows every card. True when a card was chosen; its number or name is in the field.
bool ZKSTNRINW(const Value& field, const Value& archive = {});
bool ZKSTNAZWA(const Value& field, const Value& archive);

// The picker's field steps over its two fields {number, name}; mode "valid" after typing, "value" after a
// choice in a pick list.
bool SPRNRINW(const Value& fields, std::string mode);
bool SPRNAZW(const Value& fields, std::string mode);
// The asset picker: true when confirmed, KST then on the chosen active card.
bool KTO();

void register_card_picker_functions();

}  // namespace vk::assets
