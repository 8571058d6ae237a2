// The printout of one asset card ("KARTA ŚRODKA TRWAŁEGO"): the card's lines (its data, the document history,
// the write-offs of the year shown and the net values) and their printing or preview from the card register.
#pragma once

#include <string>
#include <vector>

namespace vk::assets {

// The lines of KST's current card, read with the bold codes of the current printer; the year is the one the
// card screens show. DOKRUCH's and ROCZ's orders and records are put back.
std::vector<std::string> KARTACREATE(const std::string& archive);
// Prints (or previews) the current card when its archive flag is `archive`; the print pipeline's result, 0
// when nothing was printed.
double PRINTKARTA(const std::string& archive, bool preview);

void register_card_printout_functions();

}  // namespace vk::assets
