// The record-form engine's state, shared by its files: the two parts (header and detail), which one is
// active, the three buffers, the operation blocks and the flags of a run.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"
#include "screen/internal/engine_rows.h"

namespace vk::screen::form {

// Operation codes: 1-33 as BLCHANGE numbers them (no 3); the ones above have no code of their own.
enum Op : int {
    kOpen = 1, kAssign = 2, kLoad = 4, kCurrent = 5, kDraw = 6, kDisp = 7, kSupplement = 8, kGet = 9,
    kNext = 10, kPrevious = 11, kAppe = 12, kUpdate = 13, kReplace = 14, kDele = 15, kHome = 16, kEnd = 17,
    kImage = 18, kClose = 19, kNRedisp = 20, kSwitch = 21, kUp = 22, kDown = 23, kToggle = 24, kRedisp = 25,
    kPrint = 26, kFind = 27, kMiscell = 28, kGroup = 29, kFilter = 30, kOrder = 31, kGTrace = 32,
    kSTrace = 33, kExit = 34, kToEwid = 35, kFSpec = 36, kSetImage = 37, kAllDisp = 38, kMHome = 39,
    kOuterSwitch = 40, kOpCount = 41
};

// Leaves NFORM at once; only NFORM catches it.
struct FormExit {};

struct Blocks {
    Value pre, main, post;
};

struct Window {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// One part of the form; the active part is the one the paging works on.
struct Part {
    Window window;       // as it stands (the detail's shrinks around a layout window)
    Window given;        // as NFORM was given it
    int area = 0;
    Value open_arg;
    Value scope;         // a callback, or NIL (every record)
    int lines = 0;       // per record; 0: a single record without a list
    int page = 0;        // records per page
    int last_row = 0;    // last row used by records
    int position = 0;    // page row of the current record
    int filled = 0;      // rows filled on the page
    bool recall = true;  // reuse deleted records when adding
    bool continuous = true;
    Value buffer = Value::make_array();
    std::string mark_top, mark_bottom;  // cells right of the window's first and last row, before the form
};

// Element slots (1-based).
inline constexpr size_t kValue = 1, kDisplay = 2, kWrite = 3, kPrompt = 4, kPicture = 5, kRow = 6, kCol = 7,
                        kField = 8, kValid = 9, kWhen = 10, kElementSlots = 10;

struct State {
    Part header, detail;
    bool has_detail = false;
    bool header_active = true;
    Value current = Value::make_array();  // the active part's buffer
    int found = 0;
    bool refresh = false;
    bool std_print = false;
    std::vector<std::string> help_ids;
    int mouse_moves = 0;
    bool bar_changed = false;
    bool slave_header = false;
    Value layout;  // {top, left, bottom, right} or NIL
    int depth = 0;  // running NFORM calls
    int requested = 0;  // an action code a bound key's callback asked for (23: register switch)
    // The window variant: runs in place of the bar until Esc.
    std::function<void()> event_loop;
    Value captions;     // the bar's default captions
    // The header record (and the detail scope's key) the detail's page was last drawn for.
    std::string detail_drawn_for;
    std::array<Blocks, kOpCount> blocks;
};

State& state();
inline Part& active() {
    State& s = state();
    return s.header_active ? s.header : s.detail;
}

// The default blocks of every operation.
std::array<Blocks, kOpCount> default_blocks();

// Runs an operation: pre (may clear the flag), main while the flag holds, post. pre and main are the argument
// lists of the pre/post and main blocks; *_flag the flag's index in each; *_buf the buffer's index (or -1), kept
// the same in both. Returns the flag; the lists keep what the blocks left in them.
// main_code: the operation whose main runs (-1: the same).
bool run_op(int code, std::vector<Value>& pre, int pre_flag, std::vector<Value>& main, int main_flag,
            int pre_buf = -1, int main_buf = -1, int main_code = -1);

// ---- Paging and display of the active part (record_form_paging.cpp)
bool in_scope(const Value& scope);
bool scope_home(const Value& scope);
int skip_in_scope(long n, const Value& scope);
bool step(int direction);
int page_row(const Part& p);
void highlight();
void dim();
void draw_marks();
void save_mark_cells();
void select_active();
void select_part(bool header);
// One record on (down) or back within the scope, the page scrolled at its edge when asked; false with the
// message at either end.
bool line_move(bool down, bool scroll);
// Up/Down or mouse moves of n records, the other part brought back in line.
void move_records(bool down, int n);
// Repeats a step while the record stays in scope, then back to the last one in it; the distance moved.
long jumps(long step);
// The last record in scope from the current one; the distance moved.
long skip_to_end();
// The record rows scrolled by one record (1 up, -1 down) and the upper mark drawn.
void scroll_records(int direction);
void clear_records();
void upper_mark();
void lower_mark();
// A scroll mark drawn, or its saved cell put back.
void arrow(bool upper, bool restore);
bool add_record();

// ---- Operations by name (record_form_names.cpp)
// An operation of the form (F_APPE, F_UPDATE ...) with its by-name arguments: its pre, main and post blocks run
// (main_code: the main block used in place of the operation's own, -1 none); gives the flag. The slots the blocks
// change travel back into the arguments.
Value named_op(int code, int main_code, Args args);
// The form's own keys taken back before a hot key runs (F_UNSETT) and set again after it (F_SETT).
void F_SETT();
void F_UNSETT();
// The page keys of the active part: first and last record, a page on and back.
void dp_home();
void dp_end();
void dp_down();
void dp_up();

// ---- The standard printout (record_form_edit.cpp)
// A header element's column: width (its picture's or field's length), heading (prompt, else field name) and
// value (the display callback with the picture, else a callback giving the element's text on the buffer).
int FRM_LENCONV(const Value& element);
std::string FRM_LENHEAD(const Value& element);
Value FRM_VALCONV(const Value& element, const Value& buffer);
// {headings, widths, values} of the buffer's displayed elements that have a width.
Value FRM_DEFARRAY(const Value& buffer);
// The report's line callback: counts the lines printed in the third slot of the report's cargo.
void PRNLINE(const Value& report);
void standard_print(bool preview);

// Each element of the buffer bound to a field of the current table: the element and the field's name.
void for_each_bound_field(const Value& buffer, const std::function<void(const Value&, const std::string&)>& fn);

// The main-block defaults called directly by the engine.
void all_display(Value& buffer);
void redisplay(Value& buffer);
void current(Value& buffer);
void display(int row, Value& buffer);
void toggle(Value& buffer);
// The header back at the start of its scope (or kept when its record is still in it) and reloaded; redrawn
// with the refresh flag or when asked.
void rehome_header(bool redraw);
// The detail back at the start of its scope and redrawn (after the header moved).
void rehome_detail();
// The detail kept to the current header: a line outside the header's scope gives way to the header's first
// line, and the page is drawn again when it strayed or was drawn for another header (or when asked).
void keep_detail_in_line(bool redraw = false);
// Which header the detail's lines belong to now: the header's record and the detail scope's key.
std::string detail_owner();

// ---- Position memory in the register group's stack (record_form_image.cpp)
bool F_PSETIMAGE();
// Puts the header's saved position back; part receives the saved active part when it is a number.
void form_header_image(Value& part);
bool F_NGETIMAGE();
void F_NSETIMAGEEPILOG();
void F_POZYCJA(int top, int bottom, int rows);
// ENDEWID's side for a running form: the top entry receives both parts' positions.
void form_save_position();

// ---- Small helpers of the form's files (record_form.cpp)
// A main's argument as it was called by name (NIL when missing), and a logical put back into it.
Value at(Args a, size_t i);
void set_flag(Args a, size_t i, bool v);

// The text an element shows on the buffer.
std::string element_text(const Value& element, const Value& buffer);
void fit_detail(const Value& layout);

}  // namespace vk::screen::form
