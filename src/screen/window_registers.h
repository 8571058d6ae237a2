// Registers run in a window of their own (the variant the public FLAGMTEWID switches on): the window lies over
// the screen at (1, 1), 24 rows by 79 columns, its menu bar on its top row, and the register runs in it until
// Esc while its caller waits; the work areas are put back afterwards. A register already open underneath is
// not started a second time. The switching entries run the ordinary engines while the flag is off.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

// The switching entries: the window variant when FLAGMTEWID is on, else EWGRDO, EWIDENGR (12 arguments) and
// NFORM (24 arguments).
void MTEWGRDO(const Value& key);
void MTAEWIDENGR(std::vector<Value> args);
void MTANFORM(std::vector<Value> args);

// Starts a register in its own window: a numeric key takes the callback and the title (its label without
// trailing dots) from the group's register of that key. Nothing starts without a callback and a title, or
// while a window of that title is open.
void EWGRDOMT(const Value& key, const Value& callback, const Value& title);
// The window of one register: opened, the callback run in it, closed.
void MASTERMTEWID(const Value& callback, const std::string& title);

// The list engine (the 12 arguments of EWIDENGR and groupMenu) and the record-form engine (the 24 of NFORM and
// groupMenu) with a window menu; the action of the running one's menu.
void MTEWIDENGR(std::vector<Value> args);
void MTNFORM(std::vector<Value> args);
void MTDOEWID(int code);
// Binds the form's moving keys to its menu actions.
void SETNFORMKEYS();

// The titles of the register windows open now.
Value CHECKMTEWID();

// Saving and restoring the record and order of every open work area.
void MTSAVEAREAS();
bool MTRESTAREAS();
bool MTRESTAREA(const Value& area_or_alias);

void register_window_register_functions();

}  // namespace vk::screen
