// Choice menus: the vertical menu in a framed box, the horizontal menu on one row, context menus opened with
// the other mouse button, and scripted keys for the next vertical menus.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

// Empty texts are not shown. Returns the chosen item's position in items (1-based), 0 on Esc.
int vachoice(int row, int col, const std::vector<std::string>& items, int current, const std::string& title,
             const std::vector<std::string>& help_ids);
// A pick list of a field's look-up: the vertical menu in a window of its own at the screen position
// (row, col), on top of whatever dialog is open and as tall as its entries (moved up to fit the screen); a list
// taller than the screen takes the screen's height and scrolls so that the current entry is always shown. What
// lay under it comes back when it closes.
int pick_list(int row, int col, const std::vector<std::string>& items, int current, const std::string& title);
// list_window {top, left, bottom, right} of a register's list, or empty.
int hachoice(int row, int col, int gap, const std::vector<std::string>& items, int current,
             const std::vector<std::string>& help_ids);

// Colour attribute of the standard (first) pair of a colour variable.
uint8_t var_attr(const std::string& variable, const char* fallback = "W/N");
// Colour attribute of an entry that cannot be chosen (a disabled menu item).
uint8_t disabled_attr();
// Runs the action bound to a key, when one is; true when it ran.
bool run_key_binding(int code, std::vector<Value> args);

// Context menus: the menu whose area holds the point is opened and its chosen action run; CLEARCONTEXT forgets
// the menus in force (pending: those waiting for SETCONTEXT).
void SCANCONTEXT(int row, int col);
void CLEARCONTEXT(bool pending = false);

void register_choice_functions();

}  // namespace vk::screen
