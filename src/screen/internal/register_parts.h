// What the register engine's files share (internal to src/screen): the module state a run reads, the
// privates and hooks by name, the running list's geometry and record drawing, the scroll marks, and the
// dispatch of a bar choice. The run and its handlers are register_engine.cpp; the list's scope, drawing and
// paging register_list.cpp; the bar's actions register_actions.cpp; the pick list register_pick_list.cpp.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/value/value.h"
#include "screen/register_engine.h"

namespace vk::screen {

// ---- Module state that outlives a run (register_engine.cpp)
int& bar_row();
bool& conjunction();
// The last special function chosen, per running register.
std::vector<int>& special_choice();
// Registers whose write handler appends a new record itself.
std::set<std::string>& own_appends();

// ---- Privates and hooks by name (register_engine.cpp)
int pn(const char* name, int fallback = 0);
bool has_value(const char* name);
Value call_hook(std::string_view name, std::vector<Value> args = {});
void select_register_area();
std::string handler_name(int slot, const std::string& name);

// Puts the saved register buffer back whatever way the run ends.
class BufferGuard {
  public:
    BufferGuard() : saved_(std::exchange(register_buffer(), Value())) {}
    ~BufferGuard() { register_buffer() = std::move(saved_); }
    BufferGuard(const BufferGuard&) = delete;
    BufferGuard& operator=(const BufferGuard&) = delete;

  private:
    Value saved_;
};

// ---- The running list (register_list.cpp)
// Geometry of the running list.
struct Geometry {
    int wp, kp, wk, kk, lin, il, wkl;
};
Geometry geometry();
int current_row();
Value display_record(int row, const char* mode, bool lit);
std::string screen_cell(int row, int col);
void draw_mark(bool upper, bool on);
int records_back(int limit);
void redraw_keeping_row();
// A record just written: it stays current while the register's order and filter still hold it, else the next
// record they hold (the last one when none follows) takes its place. False when they hold no record.
bool follow_written(uint32_t recno);

// ---- The bar's actions (register_actions.cpp)
void dispatch_choice(int choice);

}  // namespace vk::screen
