// The asset header of the workspace's screens (the card register, the documents of one card, the write-off and
// yearly-value registers): the box with the card's identity and its values, and the movement from card to card
// that the per-card registers share.
#pragma once

#include <string>

namespace vk::assets {

// The header box (rows 3-7, its bottom border the top of what follows) with its labels; the department
// restriction's note on the top border while one is active.
void EKR_NAGL();
// The current card's values in the box (the number highlighted when lit; blank rows without a card), and ROCZ
// on the card's row of the year shown (see position_yearly_row).
void PISZ_NAGL(bool lit = false);
// ROCZ on the current card's row of the year shown: the liquidation year of a liquidated card in the register
// of liquidated cards, else the first year of the financial year being processed; past the end when the card
// has no row of that year. The year.
std::string position_yearly_row();

// Moves KST from the card shown within the cards of its archive class: 'N' or Ctrl+Down the next, 'P' or Ctrl+Up
// the previous, Ctrl+PgDn and Ctrl+PgUp 15 on or back, Ctrl+End the last, Ctrl+Home the first. Running past the
// class says "Koniec zbioru." or "Początek zbioru." and stays on the class's last or first card reached. The card
// orders of the workspace keep each class together.
void step_card(int key);
// Lifts a department restriction of the card register, if any, with the order it was built on put back: the
// per-card registers move over every card of the class.
void lift_department_restriction();

void register_card_header_functions();

}  // namespace vk::assets
