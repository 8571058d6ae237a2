// The record form's paging: scopes, moves within them, the page of a list part with its highlight and scroll
// marks, and the display of records.
#include <algorithm>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/dialog.h"
#include "screen/internal/form_state.h"

namespace vk::screen::form {

namespace {

// The scope's value on the current record: NIL for no scope.
Value scope_value(const Value& scope) {
    // Without a block there is no scope, so NIL comes back, and in_scope then takes every record
    // that is not at either end of the table.
    if (!scope.is_block()) return {};
    return expr::eval_block(scope, {});
}

// NIL and an empty text both count as no scope, so they let every record through.
bool empty_scope_value(const Value& v) {
    return v.is_nil() || (v.is_text() && v.text().empty());
}

bool key_has_prefix(const Value& prefix) {
    // A text scope is a prefix of the index key, e.g. "AB" takes the keys "AB12" and "AB" but not
    // "A". Any other value must equal the key as a whole.
    if (prefix.is_text()) return dbf::key_value().compare(0, prefix.text().size(), prefix.text()) == 0;
    const bool exact = expr::settings().exact;
    // The exact setting is switched off for this one comparison and then put back to what it was.
    expr::settings().exact = false;
    const bool eq = expr::equal(Value(dbf::key_value()), prefix);
    expr::settings().exact = exact;
    return eq;
}

// The row of the page row n.
int row_of(const Part& p, int n) {
    return p.window.top + n * std::max(1, p.lines);
}

std::string cell_at_window(int row, int col) {
    // Window coordinates are turned into screen coordinates. The character and its attribute are
    // packed into a two-byte string, which put_saved_cell writes back.
    const term::Cell c = term::cell_at(row + term::window_top(), col + term::window_left());
    return std::string{static_cast<char>(c.ch), static_cast<char>(c.attr)};
}

void put_saved_cell(int row, int col, const std::string& saved) {
    // Any string that is not exactly two bytes is ignored, such as one that was never saved.
    if (saved.size() != 2) return;
    term::write_at(row, col, saved.substr(0, 1), static_cast<uint8_t>(saved[1]));
}

// True when a record in scope lies beyond the current one in the direction (the record is kept).
bool in_scope_beyond(int direction, int distance) {
    const uint32_t rec = dbf::recno();
    const bool was_eof = dbf::eof();
    const int moved = skip_in_scope(direction * distance, active().scope);
    dbf::go_to(rec);
    // Going to the saved record would leave end of file. The skip puts the table back at end of
    // file when it started there.
    if (was_eof) dbf::skip(1);
    return moved == direction * distance;
}

void draw_page_mark(bool upper, bool on) {
    const Part& p = active();
    // Marks are drawn only on lists of more than one row, in the column just right of the window.
    // Switching a mark off writes back the cell saved by save_mark_cells.
    if (p.page <= 1) return;
    const int row = upper ? p.window.top : p.window.bottom;
    if (on)
        term::write_at(row, p.window.right + 1, upper ? "«" : "»", var_attr("C_I"));
    else
        put_saved_cell(row, p.window.right + 1, upper ? p.mark_top : p.mark_bottom);
}

void supplement(int row, Value& buffer);

}  // namespace

// ---- Scope

bool in_scope(const Value& scope) {
    // A record at either end of the table is never in scope, whatever the scope says.
    if (dbf::eof() || dbf::bof()) return false;
    const Value v = scope_value(scope);
    if (empty_scope_value(v)) return true;
    if (v.is_logical()) return v.logical();
    return key_has_prefix(v);
}

bool scope_home(const Value& scope) {
    const Value v = scope_value(scope);
    // A filter or an empty scope has no key to seek, so the table is scanned from the top for the
    // first record that passes.
    if (empty_scope_value(v) || v.is_logical()) {
        dbf::go_top();
        while (!dbf::eof() && !in_scope(scope)) dbf::skip(1);
    } else {
        dbf::seek(v, false);
        // A seek that lands on a record outside the key range is turned into end of file, so that
        // found is reported as false.
        if (!dbf::eof() && !in_scope(scope)) dbf::go_bottom(), dbf::skip(1);
    }
    const bool found = !dbf::eof();
    if (!found) state().found = 0;
    return found;
}

int skip_in_scope(long n, const Value& scope) {
    if (n == 0) return 0;
    const Value v = scope_value(scope);
    const bool filter = v.is_logical();
    // For a key scope, the records in scope are taken as one run. If a single skip of n lands
    // inside it, the call counts as n moves.
    if (!filter) {
        const uint32_t rec = dbf::recno();
        dbf::skip(n);
        if (!dbf::eof() && !dbf::bof() && in_scope(scope)) return static_cast<int>(n);
        // The single skip missed, so the table goes back and steps one record at a time. This
        // finds how far the scope really reaches.
        dbf::go_to(rec);
    }
    const int dir = n > 0 ? 1 : -1;
    int moved = 0;
    while (moved != n) {
        dbf::skip(dir);
        if (dbf::eof() || dbf::bof()) break;
        if (in_scope(scope)) {
            moved += dir;
        } else if (!filter) {
            break;
        }
    }
    return moved;
}

bool step(int direction) {
    const uint32_t rec = dbf::recno();
    const bool was_eof = dbf::eof();
    if (skip_in_scope(direction, active().scope) == direction) return true;
    dbf::go_to(rec);
    // On failure the record and the end-of-file state are both restored, so a failed step changes
    // nothing.
    if (was_eof) dbf::skip(1);
    return false;
}

int page_row(const Part& p) {
    return p.lines > 0 ? row_of(p, p.position) : 0;
}

void select_part(bool header) {
    const int area = header ? state().header.area : state().detail.area;
    // A part without an area of its own leaves the current selection as it is.
    if (area > 0) dbf::select(area);
}

void select_active() {
    select_part(state().header_active);
}

// ---- Moves of the active part by name

bool line_move(bool down, bool scroll) {
    Part& p = active();
    if (!step(down ? 1 : -1)) {
        message(down ? "Koniec zbioru." : "Początek zbioru.");
        return false;
    }
    // The page row follows the record. When it would leave the page it is clamped to the first or
    // last row, and the window scrolls instead. E.g. page 5, position 4, down: 5 > 4, so it stays
    // at 4 and the list scrolls up.
    if (down ? ++p.position > p.page - 1 : --p.position < 0) {
        p.position = down ? std::max(0, p.page - 1) : 0;
        if (scroll && p.lines > 0) {
            // Scrolling down pushes a new row in at the top, so one more row is filled, up to the
            // page size.
            if (!down) p.filled = std::min(p.filled + 1, p.page);
            scroll_records(down ? 1 : -1);
            draw_marks();
        }
    }
    return true;
}

void move_records(bool down, int n) {
    State& s = state();
    for (int i = 0; i < n; ++i) {
        select_active();
        std::vector<Value> pre{Value(s.header_active), s.current, Value(true)};
        std::vector<Value> main{s.current, Value(true)};
        // Each step runs the operation once and redraws the new current record on its page row.
        // The loop stops early when the operation reports that nothing moved.
        const bool moved = run_op(down ? kDown : kUp, pre, 2, main, 1, 1, 0, down ? kNext : kPrevious);
        active().buffer = s.current;
        display(page_row(active()), s.current);
        if (!moved) break;
    }
    // After the moves, the part that was not moved is put back in line with the new position.
    if (!s.header_active)
        rehome_header(false);
    else
        rehome_detail();
}

// Steps of a jump to the end: repeats the step while the record stays in scope, then goes back to the last one in it.
long jumps(long stepn) {
    long moved = 0;
    for (;;) {
        const uint32_t last = dbf::recno();
        dbf::skip(stepn);
        // Only the landing record is checked. The first jump that leaves the scope or the table is
        // undone, and the loop ends.
        if (dbf::eof() || dbf::bof() || !in_scope(active().scope)) {
            dbf::go_to(last);
            return moved;
        }
        moved += stepn;
    }
}

long skip_to_end() {
    long moved = 0;
    // Jumps of 100, then 10, then 1 reach the last record in scope. E.g. 237 records ahead: 2×100,
    // 3×10, 7×1.
    for (const long s : {100L, 10L, 1L}) moved += jumps(s);
    return moved;
}

void scroll_records(int direction) {
    const Part& p = active();
    if (p.lines <= 0) return;
    // The window scrolls by the rows of one record. The upper mark is then refreshed, since a
    // record may now lie above the page.
    term::scroll(p.window.top, p.window.left, p.last_row, p.window.right, direction * p.lines, term::standard());
    upper_mark();
}

void clear_records() {
    const Part& p = active();
    if (p.lines > 0) term::clear_region(p.window.top, p.window.left, p.last_row, p.window.right);
}

void upper_mark() {
    // The top row is position rows above the current record, so a record position+1 steps back
    // lies above the page. E.g. position 2 looks 3 back.
    draw_page_mark(true, !dbf::eof() && in_scope_beyond(-1, active().position + 1));
}

void lower_mark() {
    const Part& p = active();
    // The page shows filled−position records from the current one on, counting it, so the step of
    // that size checks for a record below the page. E.g. filled 5 and position 1 look 4 ahead. At
    // least one step is always checked.
    draw_page_mark(false, !dbf::eof() && in_scope_beyond(1, std::max(1, p.filled - p.position)));
}

void arrow(bool upper, bool restore) {
    draw_page_mark(upper, !restore);
}

// ---- Display

void current(Value& buffer) {
    std::vector<Value> pre{Value(state().header_active), buffer, Value(true)};
    std::vector<Value> main{buffer, Value(true)};
    run_op(kCurrent, pre, 2, main, 1, 1, 0);
    // The operation's result replaces the caller's buffer.
    buffer = main[0];
}

void display(int row, Value& buffer) {
    std::vector<Value> pre{Value(state().header_active), Value(row), buffer, Value(true)};
    std::vector<Value> main{Value(row), buffer, Value(true)};
    run_op(kDisp, pre, 3, main, 2, 2, 1);
}

namespace {

void supplement(int row, Value& buffer) {
    std::vector<Value> pre{Value(state().header_active), Value(row), buffer, Value(true)};
    std::vector<Value> none;
    // The supplement operation gets only the prior arguments and no main ones.
    run_op(kSupplement, pre, 3, none, -1, 2, -1);
}

}  // namespace

void save_mark_cells() {
    // These cells must be read before any mark is drawn, so that switching a mark off brings back
    // what lay under it.
    for (Part* p : {&state().header, &state().detail}) {
        p->mark_top = cell_at_window(p->window.top, p->window.right + 1);
        p->mark_bottom = cell_at_window(p->window.bottom, p->window.right + 1);
    }
}

void draw_marks() {
    const Part& p = active();
    // Nothing is drawn at end of file.
    if (p.page <= 1 || dbf::eof()) return;
    upper_mark();
    lower_mark();
}

void highlight() {
    select_active();
    Part& p = active();
    // At the start of the table, the first record is taken as current.
    if (dbf::bof()) dbf::go_top();
    if (!in_scope(p.scope)) {
        // found tells dim whether a highlighted row exists to put back.
        state().found = 0;
        return;
    }
    state().found = 1;
    // The row is drawn in the C_1 color, and the color before it is put back at the end.
    const std::string previous = term::set_color(color_var("C_1"));
    const int row = page_row(p);
    // The ">" pointer is shown only on lists of more than one row.
    if (p.page > 1) term::write_at(row, p.window.left, ">");
    display(row, state().current);
    supplement(row, state().current);
    term::set_color(previous);
}

void dim() {
    Part& p = active();
    // The color is not changed here. The pointer is blanked, and the row is redrawn in the color
    // already in effect.
    if (p.page <= 1 || state().found == 0 || !in_scope(p.scope)) return;
    const int row = page_row(p);
    term::write_at(row, p.window.left, " ");
    display(row, state().current);
    supplement(row, state().current);
}

void all_display(Value& buffer) {
    Part& p = active();
    // A part showing one record just loads and draws the current record at row 0.
    if (p.lines <= 0) {
        current(buffer);
        display(0, buffer);
        if (&p == &state().detail) state().detail_drawn_for = detail_owner();
        return;
    }
    term::clear_region(p.window.top, p.window.left, p.last_row, p.window.right);
    const uint32_t rec = dbf::recno();
    const bool at_end = dbf::eof();
    // If the current record is out of scope or at an end of the table, the page starts empty at
    // row 0.
    if (at_end || dbf::bof() || !in_scope(p.scope)) p.position = 0;
    p.filled = 0;
    bool more = !dbf::eof() && in_scope(p.scope);
    // The page is filled from the current record forward. The caller must therefore stand on the
    // record meant for the top row.
    while (more && p.filled < p.page) {
        current(buffer);
        display(row_of(p, p.filled), buffer);
        ++p.filled;
        more = skip_in_scope(1, p.scope) == 1;
    }
    // The lower mark shows when a record in scope is left over after a full page.
    draw_page_mark(false, more && !dbf::eof());
    // The table goes back to the record it started on. At end of file no skip was made, so there
    // is nothing to undo.
    if (!at_end) dbf::go_to(rec);
    // The owner string is kept so that a later check can tell whether the detail shown still
    // belongs to the header record.
    if (&p == &state().detail) state().detail_drawn_for = detail_owner();
}

void redisplay(Value& buffer) {
    Part& p = active();
    if (p.lines > 0) {
        const uint32_t rec = dbf::recno();
        const bool at_end = dbf::eof();
        p.filled = 0;
        if (!at_end && in_scope(p.scope)) {
            // The table moves back to the record on the top row. If fewer records lie before it,
            // the position shrinks to match. E.g. position 3 with one record before it gives
            // position 1.
            p.position = -skip_in_scope(-p.position, p.scope);
            // A short move can stop on a record outside the scope. The page then starts from the
            // first record in scope.
            if (!in_scope(p.scope)) {
                scope_home(p.scope);
                p.position = 0;
            }
        } else {
            p.position = 0;
        }
        const int pos = p.position;
        all_display(buffer);
        // The upper mark shows when any record in scope comes before the top of the page.
        draw_page_mark(true, in_scope_beyond(-1, 1));
        if (!at_end) dbf::go_to(rec);
        // all_display may reset the position, so the position worked out above is put back after
        // it.
        p.position = pos;
    } else {
        // With the detail part active, the header is realigned under its own area, and then the
        // detail area is selected again.
        if (!state().header_active) {
            select_part(true);
            rehome_header(false);
            select_part(false);
        }
        current(buffer);
        display(0, buffer);
        if (&p == &state().detail) state().detail_drawn_for = detail_owner();
    }
    // all_display leaves the buffer holding the last row it drew, so the buffer is loaded again
    // for the current record.
    current(buffer);
}

std::string detail_owner() {
    State& s = state();
    const int selected = dbf::select();
    select_part(true);
    // The owner is the header's record number, or "-" at the header's end of file. The text key of
    // the detail scope follows it, e.g. "17|AB".
    std::string owner = dbf::eof() ? std::string("-") : std::to_string(dbf::recno());
    dbf::select(selected);
    const Value key = scope_value(s.detail.scope);
    if (key.is_text()) owner += "|" + key.text();
    return owner;
}

}  // namespace vk::screen::form
