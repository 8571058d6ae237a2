// The asset workspace: the ten tables around the asset card opened together, the card register and the tabs of
// the registers of the current card (F2-F6), the main menu's entry into it, and the card register itself.
#pragma once

#include <string>

#include "assets/card_register.h"
#include "platform/value/value.h"

namespace vk::assets {

// The workspace's tables, in their opening order.
inline constexpr int kWorkspaceTables[] = {103, 96, 93, 91, 92, 104, 98, 97, 102, 99};

// Opens the workspace (an empty kind: active cards, any other: liquidated); `klass` limits the document tab.
bool UST_EWIST(const std::string& kind = {}, const Value& klass = {});
// The main menu's action: 1 active cards, 2 cards liquidated in past years.
void WYBOR(int kind);
// Opens the workspace on the document tab and closes it afterwards.
bool UST_EWIDOK(const Value& klass);
// Runs the card register of the kind.
bool STEWID(CardKind kind);
// The next card screen (F8): 1, 2 (skipped when the card hides the tax side), 3.
void ZMIANAEKR();
// The screen after `screen` for a card showing or hiding the tax side.
int next_screen(int screen, bool shows_tax);

void register_asset_workspace_functions();

}  // namespace vk::assets
