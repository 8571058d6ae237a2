// The card register's hot keys that change the current card: its description (Shift+F7), whether it shows the
// tax screen (Ctrl+F7), its state (Ctrl+F8) and its inventory number in every table (Alt+F8). Each first locks
// the card record; the dialogs sit over the plain changes below, which act on KST's current card.
#pragma once

#include <string>

namespace vk::assets {

// The plain changes: false when the card record could not be locked (nothing changed).
bool write_card_description(const std::string& text);
bool write_shows_tax(bool shows);
bool write_card_state(const std::string& state);

// Gives the current card the number `to` in UBEZP, AMORT, ROCZ and DOKRUCH (locked whole, in that order) and in
// the card itself, in one journalled unit: every row changes or none. A table that cannot be locked is named
// (with each table after it) and nothing changes. DOKRUCH's number before the document stays.
bool renumber_card(const std::string& to);

void OPISST();
void POKAZAMP();
void ZMIANASTANU();
void ZMIANANRINW();

void register_card_hotkey_functions();

}  // namespace vk::assets
