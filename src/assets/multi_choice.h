// A multi-select list in a box: items are ticked with Space, all with "+", none with "-"; Tab hands the item
// under the cursor to the caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::assets {

struct MultiChoiceItem {
    std::string text;
    bool enabled = true;
    bool selected = false;
};

// What the Tab handler answers: leave as on Esc, accept as on Enter, or go on.
enum class TabAnswer { Cancel = 0, Accept = 1, Continue = 2 };
using TabHandler = std::function<TabAnswer(int position, int row, int key, MultiChoiceItem& item)>;

// Shows the items at (row, col) (centred where negative) under the title lines (";"-separated) and above the
// footer lines, aligned 0 centred, 1 right, 2 left. Enter writes the ticks back into the items and returns
// the position under the cursor (1-based); Esc leaves the items as they were and returns 0.
int VEKMCHOICE(int row, int col, std::vector<MultiChoiceItem>& items, const std::string& title,
               const std::string& footer, const TabHandler& tab = {}, int align = 0);

void register_multi_choice_functions();

}  // namespace vk::assets
