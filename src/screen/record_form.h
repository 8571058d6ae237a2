// The record-form engine: a table shown as a form of a header part (a list, or one record) and an optional
// detail part of the header's rows, under an action bar. Every step runs as an operation of three replaceable
// blocks (pre, main, post); a screen installs its blocks with BLCHANGE before it calls NFORM, which puts the
// defaults back when it returns.
//
// An element of a part's buffer is a 10-slot array: value, display callback, write callback, prompt, picture,
// row, column (shown and read when above 0), field name, validation callback, entry callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

// The 24 arguments in their order: header window (top, left, bottom, right), area, open argument, scope,
// recall, lines per record, help identifiers, continuous add; detail window, area, open argument, scope,
// recall, lines, continuous add; image mode, layout window, reserved.
void NFORM(std::vector<Value> args);
// The form in the window variant: event_loop runs in place of the bar until Esc (the window's menu and its
// keys), and the parts are positioned as in start mode 1 and then by their traced keys.
void NFORM(std::vector<Value> args, std::function<void()> event_loop);
// An action of the window variant's menu: the bar's codes 1-9, 11-14 and 17-19; 23 only sets start mode 2.
void form_menu_action(int code);

// Shows the running form's current header record again, whichever part is active: an action run from a key
// (an export stamping the record) may have changed its fields.
void redisplay_header();

// Replaces the given blocks of an operation (NIL keeps one); the previous {pre, main, post}.
Value BLCHANGE(int code, const Value& pre, const Value& main, const Value& post);
void CLEARBLOCK();

// The form bar: the chosen caption's position, 0 on Esc, or the internal code of a moving key (Up 11,
// Down 12, Home 13, End 14, PgDn 17, PgUp 18, F2 19, a record clicked above 20 or below 21, a bound key 99).
int EWCHOICE(int row, int col, int gap, const std::vector<std::string>& captions, int last_action, int current,
             const std::vector<std::string>& help_ids);

// The screen row for a record being added (the page scrolls when it is full).
int GETGETPOS();

void register_record_form_functions();

}  // namespace vk::screen
