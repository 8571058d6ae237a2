// The record form's by-name face: the operation wrappers, the default mains, the paging keys, the state
// accessors and the bar editing; and the form's side of the register group's position memory.
#include <algorithm>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/internal/form_state.h"
#include "screen/internal/group_slots.h"
#include "screen/record_form.h"
#include "screen/register_group.h"

namespace vk::screen::form {

namespace {

// Returns the open registers stack's last entry, copied deeply so changes reach it only through
// put_top; an empty stack gives nil.
Value top_entry() {
    const Value stack = open_registers();
    return stack.size() > 0 ? stack.at(stack.size()).deep_copy() : Value();
}

void put_top(const Value& entry) {
    // Only an array is written back, as the stack's top entry, through SETIMAGE.
    if (entry.is_array()) SETIMAGE(entry);
}

}  // namespace

bool F_PSETIMAGE() {
    // Without a top entry there is nothing to record, yet the call still reports true.
    Value e = top_entry();
    if (!e.is_array()) return true;
    // The header's order, row and record are saved for form_header_image to restore.
    e.at(kSlotOrder) = Value(dbf::order());
    e.at(kSlotRow) = Value(state().header.position);
    e.at(kSlotRecno) = Value(static_cast<long>(dbf::recno()));
    put_top(e);
    return true;
}

void F_POZYCJA(int top, int bottom, int rows) {
    Part& h = state().header;
    // The page is the given row count, else the window's height in records: top 5, bottom 24 and
    // two lines per record give 10.
    const int page = rows > 0 ? rows : std::max(1, (bottom - top + 1) / std::max(1, h.lines));
    // At end of file the row is left as it was.
    if (dbf::eof()) return;
    const uint32_t rec = dbf::recno();
    int ahead = 0;
    while (ahead < page && skip_in_scope(1, h.scope) == 1) ++ahead;
    dbf::go_to(rec);
    const int f = ahead;  // records after the current one, at most a page
    // Places the record as low as the records before it allow, while leaving room for those after
    // it. On a page of 10 with 3 records after and 20 before, it goes to row 6; with only 2
    // before, to row 2.
    const int back = -skip_in_scope(-std::max(0, page - 1 - f), h.scope);
    dbf::go_to(rec);
    h.position = std::clamp(back, 0, std::max(0, page - 1));
}

void form_header_image(Value& part) {
    const Value e = top_entry();
    // A saved header order means a saved position. Order, record and row are restored, and for a
    // numeric part argument the part too, 1 when none was saved.
    if (e.is_array() && e.at(kSlotOrder).num_or(0) > 0) {
        dbf::set_order(int_of(e.at(kSlotOrder)));
        dbf::go_to(static_cast<uint32_t>(e.at(kSlotRecno).num_or(0)));
        state().header.position = int_of(e.at(kSlotRow));
        if (part.is_number()) part = e.at(kSlotPart).is_number() ? e.at(kSlotPart) : Value(1);
        vars().set("GO_TOP", Value(false));
        // A restored record outside the current scope falls back to the scope's first record at
        // row 0.
        if (!in_scope(state().header.scope)) {
            scope_home(state().header.scope);
            state().header.position = 0;
        }
        return;
    }
    // Without a saved position, the header stays on its record when that is in scope, and its row
    // is computed from the page.
    if (dbf::eof() || !in_scope(state().header.scope)) scope_home(state().header.scope);
    const Part& h = state().header;
    F_POZYCJA(h.window.top, h.window.bottom, h.page);
}

void F_NSETIMAGEEPILOG() {
    Value e = top_entry();
    if (!e.is_array()) return;
    // The order and record of the area selected now are saved as the detail's own slots, which
    // F_NGETIMAGE reads.
    e.at(kSlotOwnOrder) = Value(dbf::order());
    e.at(kSlotOwnRecno) = Value(static_cast<long>(dbf::recno()));
    put_top(e);
}

bool F_NGETIMAGE() {
    const Value e = top_entry();
    // Returns false when no detail position was saved, leaving the record as it is.
    if (!e.is_array() || e.at(kSlotOwnOrder).num_or(0) <= 0) return false;
    dbf::set_order(int_of(e.at(kSlotOwnOrder)));
    dbf::go_to(static_cast<uint32_t>(e.at(kSlotOwnRecno).num_or(0)));
    // A restored record outside the detail scope falls back to the scope's first record.
    if (!in_scope(state().detail.scope)) scope_home(state().detail.scope);
    return true;
}

void form_save_position() {
    Value e = top_entry();
    if (!e.is_array()) return;
    State& s = state();
    const int selected = dbf::select();
    // The detail counts as active when a detail exists and its area is the one selected at entry.
    const bool detail_active = s.has_detail && selected == s.detail.area;
    select_part(true);
    e.at(kSlotOrder) = Value(dbf::order());
    e.at(kSlotRecno) = Value(static_cast<long>(dbf::recno()));
    e.at(kSlotRow) = Value(s.header.position);
    // The header's scope and the area selected at entry are saved along with its order, record and
    // row.
    e.at(kSlotScope) = s.header.scope;
    e.at(kSlotArea) = Value(selected);
    if (s.has_detail) {
        select_part(false);
        e.at(kSlotOwnOrder) = Value(dbf::order());
        e.at(kSlotOwnRecno) = Value(static_cast<long>(dbf::recno()));
        // Part 2 means the detail was active; part 1 means the header was.
        e.at(kSlotPart) = Value(detail_active ? 2 : 1);
    }
    // The area selected at entry is selected again before the entry is written.
    dbf::select(selected);
    put_top(e);
}


// ---- The form's keys around a hot key

void F_SETT() {
    // ZER_DEF_KLAW runs, when registered, before SET_T; F_UNSETT undoes the two in the reverse
    // order.
    call_if_registered("ZER_DEF_KLAW", {});
    SET_T();
}

void F_UNSETT() {
    // The F10 binding is cleared before UNSET_T, and CZYT_DEF_KLAW runs last.
    term::bind_key(term::key::F10, Value());
    UNSET_T();
    call_if_registered("CZYT_DEF_KLAW", {});
}

// ---- Page keys of the active part

void dp_home() {
    dim();
    Part& p = active();
    // Steps back one record further than the current row and resets the row to 0 before the HOME
    // operation works on the buffer.
    skip_in_scope(-(p.position + 1), p.scope);
    p.position = 0;
    std::vector<Value> pre{Value(state().header_active), state().current, Value(true)};
    std::vector<Value> main{state().current, Value(true)};
    run_op(kHome, pre, 2, main, 1, 1, 0);
    // The buffer the operation leaves becomes the form's current buffer. It is redisplayed, loaded
    // from the record, and its row highlighted.
    state().current = main[0];
    redisplay(state().current);
    current(state().current);
    highlight();
}

void dp_end() {
    dim();
    std::vector<Value> pre{Value(state().header_active), state().current, Value(true)};
    std::vector<Value> main{state().current, Value(true)};
    // END runs with the header-active flag in pre. The buffer it leaves becomes the current
    // buffer, and the part's filled count is cleared before the page is redrawn.
    run_op(kEnd, pre, 2, main, 1, 1, 0);
    state().current = main[0];
    active().filled = 0;
    redisplay(state().current);
    highlight();
}

void dp_down() {
    Part& p = active();
    dim();
    // A page of one record pages by 15 records; falling short of 15, or reaching end of file, ends
    // at the last record.
    if (p.page <= 1) {
        if (skip_in_scope(15, p.scope) != 15 || dbf::eof()) {
            message("Koniec zbioru.");
            dp_end();
            return;
        }
    } else if (p.position < p.page - 1) {
        // Off the last row, the cursor moves to the page's last row; a move past the scope steps
        // back one record.
        const int moved = skip_in_scope(p.page - 1 - p.position, p.scope);
        if (dbf::eof() || !in_scope(p.scope)) skip_in_scope(-1, p.scope), (void)0;
        if (moved == 0) {
            message("Koniec zbioru.");
        }
        // The row grows by the records moved, but not beyond the last filled row. From row 3 on a
        // full page of 10, six records are moved and the row becomes 9; with 5 rows filled it
        // becomes 4.
        p.position += std::max(0, std::min(moved, p.filled - 1 - p.position));
    } else {
        const uint32_t rec = dbf::recno();
        // On the last row, moving a page less one record forward shows the next page with the
        // current record on its last row.
        const int moved = skip_in_scope(p.page - 1, p.scope);
        // No move, or a record outside the scope, returns to the record and goes to the end.
        if (moved <= 0) {
            dbf::go_to(rec);
            message("Koniec zbioru.");
            dp_end();
            return;
        }
        if (dbf::eof() || !in_scope(p.scope)) {
            dbf::go_to(rec);
            message("Koniec zbioru.");
            dp_end();
            return;
        }
    }
    redisplay(state().current);
    current(state().current);
    highlight();
}

void dp_up() {
    Part& p = active();
    dim();
    if (p.page <= 1) {
        // A one-record page pages back by 15; fewer than 15 steps goes home.
        if (skip_in_scope(-15, p.scope) != -15) {
            message("Początek zbioru.");
            dp_home();
            return;
        }
    } else if (p.position > 0) {
        // Off the first row, the cursor moves to the page's first row.
        skip_in_scope(-p.position, p.scope);
        p.position = 0;
    } else {
        const uint32_t rec = dbf::recno();
        // On the first row, the cursor moves back a page less one; a skip that did not move
        // backwards means the start was reached.
        if (skip_in_scope(-(p.page - 1), p.scope) >= 0) {
            dbf::go_to(rec);
            message("Początek zbioru.");
            dp_home();
            return;
        }
        p.position = 0;
        redisplay(state().current);
        // The page redrawn from its first row is taken as full.
        p.filled = p.page;
    }
    // Going back past the first record returns to the top.
    if (dbf::bof()) dbf::go_top();
    redisplay(state().current);
    current(state().current);
    highlight();
}

// Dim, one record on or back (NEXT/PREVIOUS), the record shown on its row, highlight.
void dp_step(bool down) {
    dim();
    std::vector<Value> pre{Value(state().header_active), state().current, Value(true)};
    // The main block gets a third true argument, as named_op passes when F_NEXT or F_PREVIOUS has
    // no logical second argument.
    std::vector<Value> main{state().current, Value(true), Value(true)};
    run_op(down ? kNext : kPrevious, pre, 2, main, 1, 1, 0);
    state().current = main[0];
    // Only the row of the new record is redrawn.
    display(page_row(active()), state().current);
    highlight();
}

void dp_next() {
    dp_step(true);
}
void dp_prev() {
    dp_step(false);
}

namespace {

// ---- Accessors

Value window_value(const Window& w) {
    // Ordered top, left, bottom, right, the same order set_window reads.
    return Value::make_array({Value(w.top), Value(w.left), Value(w.bottom), Value(w.right)});
}

Value set_window(Window& w, const Value& v) {
    const Value old = window_value(w);
    // Only an array of at least four numbers changes the window. The old window is returned either
    // way, so the GET and SET names can share one function.
    if (v.is_array() && v.size() >= 4) w = {int_of(v.at(1)), int_of(v.at(2)), int_of(v.at(3)), int_of(v.at(4))};
    return old;
}

Value set_buffer(Value& slot, const Value& v) {
    // The old buffer is returned as a deep copy, so later changes to the slot do not reach it;
    // only an array replaces it.
    const Value old = slot.deep_copy();
    if (v.is_array()) slot = v;
    return old;
}

Value set_scope(Value& slot, const Value& v) {
    const Value old = slot;
    // Only a block replaces the scope.
    if (v.is_block()) slot = v;
    return old;
}

Value bool_setter(bool& flag, const Value& v) {
    const bool old = flag;
    // Only a logical value changes the flag; the old one is returned.
    if (v.is_logical()) flag = v.logical();
    return Value(old);
}

}  // namespace

// Builds the pre and main argument lists for an operation from the caller's arguments. pf and mf
// give the index of the trailing logical slot in pre and main, pb and mb that of the buffer, and
// -1 means none.
Value named_op(int code, int main_code, Args a) {
    State& s = state();
    std::vector<Value> pre, main;
    int pf = -1, mf = -1, pb = -1, mb = -1;
    // The pre blocks of most operations get the header-active flag in front of the caller's
    // arguments.
    const Value h(s.header_active);
    auto A = [&a](size_t i) { return arg(a, i); };
    switch (code) {
        case kOpen: case kLoad: case kGTrace:
            pre = {A(0), A(1), Value(true)}; main = pre; pf = mf = 2; break;
        case kSTrace:
            pre = {A(0), Value(true)}; main = pre; pf = mf = 1; break;
        case kClose:
            pre = {Value(true)}; main = {A(0), Value(true)}; pf = 0; mf = 1; break;
        case kPrint: case kExit: case kToEwid: case kFSpec: case kSetImage:
            pre = {Value(true)}; main = pre; pf = mf = 0; break;
        case kImage:
            // IMAGE has no logical or buffer slot; its argument comes back through main[1] below.
            pre = {h, A(0)}; main = pre; break;
        case kDisp: case kSupplement:
            pre = {h, A(0), A(1), Value(true)}; main = {A(0), A(1), Value(true)}; pf = 3; mf = 2; pb = 2; mb = 1;
            break;
        case kGet:
            pre = {h, A(0), A(1), A(2), Value(true)}; main = {A(0), A(1), A(2), Value(true)}; pf = 4; mf = 3;
            pb = 3; mb = 2; break;
        case kNext: case kPrevious:
            // A missing or non-logical second argument to NEXT or PREVIOUS becomes true.
            pre = {h, A(0), Value(true)}; main = {A(0), Value(true), A(1).is_logical() ? A(1) : Value(true)};
            pf = 2; mf = 1; pb = 1; mb = 0; break;
        case kReplace:
            pre = {h, A(0), A(1), Value(true)}; main = {A(1), Value(true)}; pf = 3; mf = 1; pb = 2; mb = 0; break;
        case kMiscell: case kFilter:
            pre = {A(0), h, A(1), Value(true)}; main = {A(0), A(1), Value(true)}; pf = 3; mf = 2; pb = 2; mb = 1;
            break;
        case kGroup:
            pre = {A(0), h, A(1), Value(true), A(2)}; main = {A(0), A(1), Value(true), A(2)}; pf = 3; mf = 2;
            pb = 2; mb = 1; break;
        case kOrder:
            pre = {A(0), A(1), h, A(2), Value(true)}; main = {A(0), A(1), A(2), Value(true)}; pf = 4; mf = 3;
            pb = 3; mb = 2; break;
        default:
            pre = {h, A(0), Value(true)}; main = {A(0), Value(true)}; pf = 2; mf = 1; pb = 1; mb = 0; break;
    }
    // run_op gets both layouts and the second operation code from the name's table entry, -1 when
    // there is none.
    const bool ok = run_op(code, pre, pf, main, mf, pb, mb, main_code);
    // After DELE the redisplay main runs on the buffer, and a successful deletion re-homes the
    // other part as after_change does.
    if (code == kDele) {
        std::vector<Value> m{main[0], Value(true)};
        expr::eval_block(s.blocks[kRedisp].main, Args(m));
        if (ok) {
            if (s.header_active) rehome_detail();
            else if (s.refresh) rehome_header(true);
        }
    }
    // The caller's buffer slot receives what the blocks left in it.
    const size_t back = code == kReplace || code == kDisp || code == kSupplement || code == kMiscell ||
                                code == kGroup || code == kFilter
                            ? 1
                        : code == kGet || code == kOrder ? 2
                                                         : 0;
    // back is the index of the caller's argument that gets the buffer: F_GET(row, mode, buffer)
    // gets main[2] back into its third argument. Operations with no buffer slot write nothing
    // back.
    if (code == kImage && !a.empty())
        a[0] = main[1];
    else if (mb >= 0 && a.size() > back)
        a[back] = main[static_cast<size_t>(mb)];
    return Value(ok);
}

namespace {

void add_op(Registry& r, const char* name, int code, int main_code = -1) {
    // Each name runs named_op with its own codes, fixed when it is registered.
    r.add(name, [code, main_code](Args a) { return named_op(code, main_code, a); });
}

// A default main by name: the block of the operation as it stands in the defaults.
void add_main(Registry& r, const char* name, int code) {
    // The default block runs on the caller's arguments as given, without pre blocks and regardless
    // of what is installed in the form's own blocks.
    r.add(name, [code](Args a) { return expr::eval_block(default_blocks()[static_cast<size_t>(code)].main, a); });
}

void add_void(Registry& r, const char* name, void (*fn)()) {
    // Adapts a function without arguments to a by-name call that returns nil.
    r.add(name, [fn](Args) {
        fn();
        return Value();
    });
}

}  // namespace

}  // namespace vk::screen::form

namespace vk::screen {

using namespace form;

void register_record_form_functions() {
    Registry& r = registry();
    r.add("NFORM", [](Args a) {
        // NFORM receives the arguments as a vector.
        NFORM(std::vector<Value>(a.begin(), a.end()));
        return Value();
    });
    r.add("BLCHANGE", [](Args a) {
        const Value& second = arg(a, 1);
        // With an array as the second of at most two arguments, its first three entries are the
        // three blocks; otherwise arguments 2 to 4 are.
        if (second.is_array() && a.size() <= 2)
            return BLCHANGE(int_of(arg(a, 0)), second.size() >= 1 ? second.at(1) : Value(),
                            second.size() >= 2 ? second.at(2) : Value(), second.size() >= 3 ? second.at(3) : Value());
        return BLCHANGE(int_of(arg(a, 0)), second, arg(a, 2), arg(a, 3));
    });
    add_void(r, "CLEARBLOCK", &CLEARBLOCK);
    const struct {
        const char* name;
        int code;
        int main_code;
    } ops[] = {{"F_OPEN", kOpen, -1},       {"F_ASSIGN", kAssign, -1},   {"F_LOAD", kLoad, -1},
               {"F_CURRENT", kCurrent, -1}, {"F_DRAW", kDraw, -1},       {"F_DISP", kDisp, -1},
               {"F_SUPDISP", kSupplement, -1}, {"F_GET", kGet, -1},      {"F_NEXT", kNext, -1},
               {"F_PREVIOUS", kPrevious, -1}, {"F_UP", kUp, kPrevious},  {"F_DOWN", kDown, kNext},
               {"F_APPE", kAppe, -1},       {"F_UPDATE", kUpdate, -1},   {"F_REPLACE", kReplace, -1},
               {"F_DELE", kDele, -1},       {"F_HOME", kHome, -1},       {"F_END", kEnd, -1},
               {"F_IMAGE", kImage, -1},     {"F_SETIMAGE", kSetImage, -1}, {"F_CLOSE", kClose, -1},
               {"F_NREDISP", kNRedisp, -1}, {"F_REDISP", kRedisp, -1},   {"F_SWITCH", kSwitch, kOuterSwitch},
               {"F_TSWITCH", kToggle, kSwitch}, {"F_PRINT", kPrint, -1}, {"F_FIND", kFind, -1},
               {"F_MISCELL", kMiscell, -1}, {"F_GROUP", kGroup, -1},     {"F_FILTER", kFilter, -1},
               {"F_ORDER", kOrder, -1},     {"F_GETTRACE", kGTrace, -1}, {"F_SETTRACE", kSTrace, -1},
               {"F_EXIT", kExit, -1},       {"F_TOEWID", kToEwid, -1}};
    // F_UP, F_DOWN, F_SWITCH and F_TSWITCH carry a second operation code; the others pass -1.
    for (const auto& o : ops) add_op(r, o.name, o.code, o.main_code);
    const struct {
        const char* name;
        int code;
    } mains[] = {{"F_FRMOPEN", kOpen},         {"F_FRMASSIGN", kAssign},     {"F_FRMLOAD", kLoad},
                 {"F_FRMCURRENT", kCurrent},   {"F_FRMDRAW", kDraw},         {"F_FRMDISP", kDisp},
                 {"F_FRMGET", kGet},           {"F_FRMNEXT", kNext},         {"F_FRMPREVIOUS", kPrevious},
                 {"F_FRMUP", kUp},             {"F_FRMDOWN", kDown},         {"F_FRMREPLACE", kReplace},
                 {"F_FRMHOME", kHome},         {"F_FRMEND", kEnd},           {"F_FRMIMAGE", kImage},
                 {"F_FRMSETIMAGE", kSetImage}, {"F_FRMCLOSE", kClose},       {"F_FRMNREDISP", kNRedisp},
                 {"F_FRMREDISP", kRedisp},     {"F_FRMALLDISP", kAllDisp},   {"F_DPSWITCH", kOuterSwitch},
                 {"F_FRMSWITCH", kSwitch},     {"F_FRMFIND", kFind},         {"F_FRMMISCELL", kMiscell},
                 {"F_FRMGROUP", kGroup},       {"F_FRMFILTER", kFilter},     {"F_FRMORDER", kOrder},
                 {"F_FRMGTRACE", kGTrace},     {"F_FRMSTRACE", kSTrace},     {"F_FRMPRINT", kPrint},
                 {"F_FRMFSPEC", kFSpec},       {"F_FRMEXIT", kExit},         {"F_FRMTOEWID", kToEwid},
                 {"F_FRMMHOME", kMHome},       {"F_FRMAPPE", kAppe},         {"F_FRMUPDATE", kUpdate},
                 {"F_FRMDELE", kDele}};
    // Each of these names runs the default main of its operation.
    for (const auto& m : mains) add_main(r, m.name, m.code);

    // Paging of the active part.
    r.add("F_ISINSCOPE", [](Args a) { return Value(a.empty() ? in_scope(active().scope) : in_scope(arg(a, 0))); });
    r.add("F_SCOPEHOME", [](Args a) { return Value(scope_home(a.empty() ? active().scope : arg(a, 0))); });
    r.add("F_SKIP", [](Args a) {
        return Value(skip_in_scope(int_of(arg(a, 0), 1), a.size() > 1 ? arg(a, 1) : active().scope));
    });
    add_void(r, "F_DPHOME", &dp_home);
    add_void(r, "F_DPEND", &dp_end);
    add_void(r, "F_DPDN", &dp_down);
    add_void(r, "F_DPUP", &dp_up);
    add_void(r, "F_DPNEXT", &dp_next);
    add_void(r, "F_DPPREV", &dp_prev);
    r.add("F_LDOWN", [](Args a) { return Value(line_move(true, arg(a, 0).logical_or(true))); });
    r.add("F_LUP", [](Args a) { return Value(line_move(false, arg(a, 0).logical_or(true))); });
    r.add("FRM_NDOWN", [](Args a) {
        move_records(true, int_of(arg(a, 0), 1));
        return Value();
    });
    r.add("FRM_NUP", [](Args a) {
        move_records(false, int_of(arg(a, 0), 1));
        return Value();
    });
    // The position after a move to the last record in scope, at most the page's last row.
    r.add("F_SKEND", [](Args a) {
        const long distance = skip_to_end();
        // Row 3, 4 records to the end and a page of 10 give row 7; with 8 records to the end the
        // row stops at 9.
        const long position = std::min<long>(int_of(arg(a, 1), 1) - 1, int_of(arg(a, 0)) + distance);
        active().position = static_cast<int>(std::max<long>(position, 0));
        return Value(active().position);
    });
    r.add("F_SKOKI", [](Args a) { return Value(static_cast<double>(jumps(int_of(arg(a, 0), 1)))); });
    // Only the END main runs, without its pre blocks, and the buffer it leaves becomes the current
    // one.
    r.add("F_GOEND", [](Args) {
        std::vector<Value> m{state().current, Value(true)};
        expr::eval_block(state().blocks[kEnd].main, Args(m));
        state().current = m[0];
        return Value();
    });
    r.add("F_SCROLL", [](Args a) {
        // Only the sign of the argument counts: one record up for a negative value, down
        // otherwise.
        scroll_records(int_of(arg(a, 0), 1) < 0 ? -1 : 1);
        return Value();
    });
    add_void(r, "F_CZPOL", &clear_records);
    add_void(r, "F_SPRGORA", &upper_mark);
    add_void(r, "F_SPRDOL", &lower_mark);
    r.add("F_STRZG", [](Args a) {
        arrow(true, arg(a, 0).logical_or(false));
        return Value();
    });
    r.add("F_STRZD", [](Args a) {
        arrow(false, arg(a, 0).logical_or(false));
        return Value();
    });
    register_function("F_DODAJREK", &add_record);
    add_void(r, "F_FRMZAPL", &highlight);
    add_void(r, "F_FRMZGAS", &dim);
    r.add("F_USTWSP", [](Args a) {
        fit_detail(arg(a, 0));
        return Value();
    });
    r.add("F_FRMSTDPRINT", [](Args a) {
        standard_print(arg(a, 1).logical_or(false));
        return Value();
    });
    register_function("FRM_LENCONV", +[](Value e) { return static_cast<double>(FRM_LENCONV(e)); });
    register_function("FRM_LENHEAD", &FRM_LENHEAD);
    register_function("FRM_VALCONV", &FRM_VALCONV);
    register_function("FRM_DEFARRAY", &FRM_DEFARRAY);
    register_function("PRNLINE", &PRNLINE);
    register_function("F_SETT", &F_SETT);
    register_function("F_UNSETT", &F_UNSETT);
    register_function("GETGETPOS", &GETGETPOS);

    // Accessors.
    r.add("GETNAREA", [](Args) { return Value(state().detail.area); });
    // Only a number changes the detail area, and the old one is returned; SETPAREA does the same
    // for the header.
    r.add("SETNAREA", [](Args a) {
        const int old = state().detail.area;
        if (arg(a, 0).is_number()) state().detail.area = int_of(arg(a, 0));
        return Value(old);
    });
    r.add("GETPAREA", [](Args) { return Value(state().header.area); });
    r.add("SETPAREA", [](Args a) {
        const int old = state().header.area;
        if (arg(a, 0).is_number()) state().header.area = int_of(arg(a, 0));
        return Value(old);
    });
    r.add("GETSLAVEAREA", [](Args) { return Value(state().slave_header); });
    // Each GET and SET pair shares one function: called without a fitting argument, it only
    // returns the value.
    for (const char* n : {"GETCARGO", "SETCARGO"})
        r.add(n, [](Args a) { return set_buffer(state().current, arg(a, 0)); });
    for (const char* n : {"GETCARGON", "SETCARGON", "SETNCARGO"})
        r.add(n, [](Args a) { return set_buffer(state().detail.buffer, arg(a, 0)); });
    for (const char* n : {"GETCARGOP", "SETCARGOP", "SETPCARGO"})
        r.add(n, [](Args a) { return set_buffer(state().header.buffer, arg(a, 0)); });
    r.add("SETREFRESH", [](Args a) { return bool_setter(state().refresh, arg(a, 0)); });
    for (const char* n : {"GETSTDPRINT", "SETSTDPRINT"})
        r.add(n, [](Args a) { return bool_setter(state().std_print, arg(a, 0)); });
    for (const char* n : {"GETS_FN", "SETS_FN"})
        r.add(n, [](Args a) { return set_scope(state().detail.scope, arg(a, 0)); });
    for (const char* n : {"GETS_FP", "SETS_FP"})
        r.add(n, [](Args a) { return set_scope(state().header.scope, arg(a, 0)); });
    for (const char* n : {"GETXY", "SETXY"}) r.add(n, [](Args a) { return set_window(active().window, arg(a, 0)); });
    for (const char* n : {"GETXYN", "SETXYN"})
        r.add(n, [](Args a) { return set_window(state().detail.window, arg(a, 0)); });
    for (const char* n : {"GETXYP", "SETXYP"})
        r.add(n, [](Args a) { return set_window(state().header.window, arg(a, 0)); });
    // The page size in records of the active part, the detail and the header.
    r.add("GETXIL", [](Args) { return Value(active().page); });
    r.add("GETXILN", [](Args) { return Value(state().detail.page); });
    r.add("GETXILP", [](Args) { return Value(state().header.page); });
    r.add("GETXWP", [](Args) { return Value(active().window.top); });
    r.add("GETXWK", [](Args) { return Value(active().window.bottom); });
    r.add("GETXWPN", [](Args) { return Value(state().detail.window.top); });
    r.add("GETXWKN", [](Args) { return Value(state().detail.window.bottom); });
    r.add("GETXWPP", [](Args) { return Value(state().header.window.top); });
    r.add("GETXWKP", [](Args) { return Value(state().header.window.bottom); });
    for (const char* n : {"GETPOSITION", "SETPOSITION"})
        r.add(n, [](Args a) {
            const int old = active().position;
            // Only a number changes the row.
            if (arg(a, 0).is_number()) active().position = int_of(arg(a, 0));
            return Value(old);
        });

    // Bar editing while a form runs.
    r.add("DELMENU", [](Args a) {
        const int n = int_of(arg(a, 0));
        const Value am = vars().get("AM_K");
        if (!am.is_array() || n < 1 || n > static_cast<int>(am.size())) return Value();
        // A removed item becomes 0 in AM_K rather than leaving the array, so later item numbers
        // keep their places.
        am.at(static_cast<size_t>(n)) = Value(0);
        const int mw = int_of(pv("MW_K"), 1);
        // MW_K, when at or after the removed item and above 1, moves back one: 3 becomes 2 when
        // item 2 is removed.
        if (mw >= n && mw > 1) vars().set("MW_K", Value(mw - 1));
        // bar_changed is set on every removal, restore and put that passes the range check.
        state().bar_changed = true;
        return Value();
    });
    r.add("RESTMENU", [](Args a) {
        const int n = int_of(arg(a, 0));
        const Value am = vars().get("AM_K");
        const Value& def = state().captions;
        if (!am.is_array() || !def.is_array() || n < 1 || n > static_cast<int>(am.size())) return Value();
        // The item is restored from the form's captions at the same number.
        am.at(static_cast<size_t>(n)) = def.at(static_cast<size_t>(n));
        state().bar_changed = true;
        return Value();
    });
    r.add("PUTMENU", [](Args a) {
        const int n = int_of(arg(a, 0));
        const Value am = vars().get("AM_K");
        if (!am.is_array() || n < 1 || n > static_cast<int>(am.size())) return Value();
        const Value old = am.at(static_cast<size_t>(n));
        // Only a text replaces the item, but the old caption is returned and the bar flagged
        // changed either way.
        if (arg(a, 1).is_text()) am.at(static_cast<size_t>(n)) = arg(a, 1);
        state().bar_changed = true;
        return old;
    });
    r.add("EWCHOICE", [](Args a) {
        std::vector<std::string> captions, helps;
        if (arg(a, 3).is_array())
            for (const Value& c : *arg(a, 3).array()) captions.push_back(c.is_text() ? c.text() : std::string());
        if (arg(a, 6).is_array())
            for (const Value& c : *arg(a, 6).array()) helps.push_back(c.text_or());
        // The third, fifth and sixth arguments default to 1 when missing.
        return Value(EWCHOICE(int_of(arg(a, 0)), int_of(arg(a, 1)), int_of(arg(a, 2), 1), captions,
                              int_of(arg(a, 4), 1), int_of(arg(a, 5), 1), helps));
    });

    // The form's side of the register group's position memory.
    r.add("F_PSETIMAGE", [](Args) { return Value(F_PSETIMAGE()); });
    r.add("F_PGETIMAGE", [](Args a) {
        Value part = arg(a, 0);
        form_header_image(part);
        // The part chosen by form_header_image is written back into the caller's first argument.
        if (!a.empty()) a[0] = part;
        return Value();
    });
    r.add("F_NGETIMAGE", [](Args) { return Value(F_NGETIMAGE()); });
    r.add("F_NSETIMAGEEPILOG", [](Args) {
        F_NSETIMAGEEPILOG();
        return Value();
    });
    r.add("F_POZYCJA", [](Args a) {
        // The arguments are the top row, the bottom row and a row count; 0 rows derives the page
        // from the window.
        F_POZYCJA(int_of(arg(a, 0)), int_of(arg(a, 1)), int_of(arg(a, 2)));
        return Value();
    });
}

}  // namespace vk::screen
