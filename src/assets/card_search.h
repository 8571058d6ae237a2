// The card register's search: a dialog of number, name, group, department, person and date ranges, each
// remembered for the next search of the run, handed to the common search dialog, which leaves the card table on
// the card chosen.
#pragma once

#include <functional>

#include "assets/card_register.h"
#include "screen/search_dialog.h"

namespace vk::assets {

// Runs the search over the cards of the kind; true when a card was chosen (KST is then on it).
bool SZUKST(CardKind kind);
// Forgets the entries remembered from earlier searches (a new run of the program).
void forget_search_entries();

// The dialog the search hands its fields to, with the order to start in: the common search dialog by default.
// Tests put their own in its place (an empty one puts the default back).
using CardSearchDialog = std::function<screen::SearchOutcome(const screen::SearchDialog& dialog, int order)>;
void set_card_search_dialog(CardSearchDialog dialog);

}  // namespace vk::assets
