/*
 * Runs a record form with a header table and an optional detail table, steered from a bar of ten
 * captions. The shared state lives in one thread-local State that state() returns: two Parts, the
 * active-part flag, the current buffer, and the user blocks for each operation code. Those blocks
 * can be swapped with BLCHANGE and reset with CLEARBLOCK. NFORM saves an outer form's state when
 * nested, fills State from 24 arguments and declares the form's private variables. It then calls
 * run_form, which loads, opens, assigns, positions and draws through run_op, then loops EWCHOICE
 * into dispatch until an exit choice, and finally finish_form, which traces and closes each part.
 * A FormExit thrown anywhere inside unwinds to NFORM, which closes the windows and restores the
 * key bindings.
 */
#include "screen/record_form.h"

#include <algorithm>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/help_entry.h"
#include "screen/internal/form_state.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "startup/users.h"

namespace vk::screen {

namespace form {

State& state() {
    // Each thread builds its State once with the default blocks; NFORM replaces everything else
    // but carries the blocks over.
    static thread_local State s = [] {
        State fresh;
        fresh.blocks = default_blocks();
        return fresh;
    }();
    return s;
}

void register_edit_functions();

namespace {

constexpr std::array<const char*, 10> kCaptions = {"Szukaj", "Następny", "Poprzedni", "Dopisz", "Aktualizuj",
                                                   "Kasuj",  "Różne",    "Wydrukuj",  "F-spec", "Zakończ"};

// ---- Operations the engine runs on the active part: "header, buffer, flag" around "buffer, flag"

bool op_buffer(int code, Value& buffer, int main_code = -1) {
    // The header flag, buffer and true go to the pre blocks, and the buffer and true go to main;
    // main[0] is copied back, so a block's replacement buffer reaches the caller.
    std::vector<Value> pre{Value(state().header_active), buffer, Value(true)};
    std::vector<Value> main{buffer, Value(true)};
    const bool ok = run_op(code, pre, 2, main, 1, 1, 0, main_code);
    buffer = main[0];
    return ok;
}

bool op_move(int code, Value& buffer, bool scroll, int main_code = -1) {
    std::vector<Value> pre{Value(state().header_active), buffer, Value(true)};
    std::vector<Value> main{buffer, Value(true), Value(scroll)};
    const bool ok = run_op(code, pre, 2, main, 1, 1, 0, main_code);
    buffer = main[0];
    return ok;
}

bool op_area(int code, int area, const Value& extra) {
    std::vector<Value> pre{Value(area), extra, Value(true)};
    std::vector<Value> main = pre;
    return run_op(code, pre, 2, main, 2);
}

bool op_close(int area) {
    std::vector<Value> pre{Value(true)};
    std::vector<Value> main{Value(area), Value(true)};
    return run_op(kClose, pre, 0, main, 1);
}

bool op_image(bool header, Value& part) {
    std::vector<Value> pre{Value(header), part};
    std::vector<Value> main = pre;
    // The return value of run_op is ignored and true is returned; the part comes back from
    // main[1].
    run_op(kImage, pre, -1, main, -1);
    part = main[1];
    return true;
}

}  // namespace

void toggle(Value& buffer) {
    std::vector<Value> m{buffer, Value(true)};
    // The switch block gets the buffer and true, and the new buffer is then taken from
    // state().current and not from the arguments.
    expr::eval_block(state().blocks[kSwitch].main, Args(m));
    buffer = state().current;
}

void rehome_header(bool redraw) {
    State& s = state();
    const int selected = dbf::select();
    select_part(true);
    // The header returns to the start of its scope when it is at eof or out of scope. It is
    // redrawn only while the detail is active, by toggling to the header and back; the previously
    // selected area is then restored.
    if (dbf::eof() || !in_scope(s.header.scope)) {
        scope_home(s.header.scope);
        s.header.position = 0;
    }
    current(s.header.buffer);
    if ((redraw || s.refresh) && !s.header_active) {
        toggle(s.current);
        redisplay(s.current);
        toggle(s.current);
    }
    dbf::select(selected);
}

namespace {

// The detail's record back at the start of its scope when it lies outside the current header's scope; whether
// it moved to a line (a detail already at the end of an empty scope stays as it is).
bool home_stray_detail() {
    State& s = state();
    const int selected = dbf::select();
    select_part(false);
    bool moved = false;
    // found is saved and put back around scope_home so homing the detail does not change it; a
    // detail at eof both before and after counts as not moved.
    if (!in_scope(s.detail.scope)) {
        const bool was_end = dbf::eof();
        const int found = s.found;
        scope_home(s.detail.scope);
        s.found = found;
        s.detail.position = 0;
        moved = !(was_end && dbf::eof());
    }
    dbf::select(selected);
    return moved;
}

}  // namespace

void keep_detail_in_line(bool redraw) {
    State& s = state();
    if (!s.has_detail) return;
    // A redraw is needed when the detail moved, when the caller asks, or when it was last drawn
    // for a different header record.
    redraw = home_stray_detail() || redraw || s.detail_drawn_for != detail_owner();
    if (!redraw) return;
    const int found = s.found;
    // With the header active, the form toggles to the detail to redraw it and then back, restoring
    // found afterwards.
    if (s.header_active) {
        toggle(s.current);
        redisplay(s.current);
        toggle(s.current);
        s.found = found;
    } else {
        select_part(false);
        redisplay(s.current);
        s.detail.buffer = s.current;
    }
}

void rehome_detail() {
    State& s = state();
    // This does something only when a detail exists and the header is active.
    if (!s.has_detail || !s.header_active) return;
    toggle(s.current);
    Part& d = active();
    d.position = 0;
    scope_home(d.scope);
    redisplay(s.current);
    toggle(s.current);
}

Value at(Args a, size_t i) {
    return arg(a, i);
}

void set_flag(Args a, size_t i, bool v) {
    // The flag is written only when the caller passed that argument.
    if (a.size() > i) a[i] = Value(v);
}

}  // namespace form

using namespace form;

namespace {

std::vector<std::string> caption_texts() {
    std::vector<std::string> out;
    const Value am = pv("AM_K");
    if (am.is_array())
        for (const Value& c : *am.array()) out.push_back(c.is_text() ? c.text() : std::string());
    return out;
}

Value as_scope(const Value& v) {
    // A block is used as it is, and nonblank text is compiled at program trust and wrapped in a
    // block; anything else gives a block returning "".
    if (v.is_block()) return v;
    if (v.is_text() && !text::alltrim(v.text()).empty()) {
        const expr::CompileResult r = expr::compile(v.text(), Trust::Program);
        if (r) {
            const Value text = v;
            return block_of([code = r.code](Args) { return expr::eval(code); });
        }
    }
    return block_of([](Args) { return Value(""); });
}

Window window_of(const std::vector<Value>& a, size_t first) {
    return {int_of(a[first]), int_of(a[first + 1]), int_of(a[first + 2]), int_of(a[first + 3])};
}

bool recall_of(const Value& v) {
    // Recall is off only for a logical false while a logical variable RECAL exists; every other
    // value gives true.
    if (v.is_logical() && !v.logical()) {
        const Value* r = vars().find("RECAL");
        return !(r && r->is_logical());
    }
    return true;
}

int lines_of(const Value& v) {
    // Negative and non-numeric values give 0 lines.
    return v.is_number() ? std::max(0, int_of(v)) : 0;
}

// The bar's scroll-mark and record hits of the action button.
int bar_mouse_code(int row, int col) {
    State& s = state();
    const Part& p = active();
    // With more than one page, clicks just right of the window's bottom or top row give 12 or 11,
    // the same codes as Down and Up.
    if (p.page > 1 && col == p.window.right + 1) {
        if (row == p.window.bottom) return 12;
        if (row == p.window.top) return 11;
    }
    if (p.lines > 0 && row >= p.window.top && row <= p.last_row && col >= p.window.left &&
        col <= p.window.right) {
        // For example, with top 5 and 2 lines per record, a click on row 10 hits record 2; from
        // position 0 that gives 2 moves and code 21.
        const int hit = (row - p.window.top) / p.lines;
        if (hit != p.position && hit < p.filled) {
            s.mouse_moves = std::abs(hit - p.position);
            return hit > p.position ? 21 : 20;
        }
    }
    return -1;
}

}  // namespace

int EWCHOICE(int row, int col, int gap, const std::vector<std::string>& captions, int last_action, int current,
             const std::vector<std::string>& help_ids) {
    // A gap of 0 or less becomes 1.
    if (gap <= 0) gap = 1;
    struct Entry {
        std::string text;
        int col;
        int position;
        HelpEntry help;
    };
    std::vector<Entry> entries;
    auto build = [&](const std::vector<std::string>& items) {
        entries.clear();
        int offset = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].empty()) continue;
            const int len = static_cast<int>(items[i].size());
            // Captions that would pass column 80 are skipped. position keeps the 1-based index in
            // the full list, so skipped and empty captions do not renumber the others.
            if (offset + len + gap > 81 - col) continue;
            entries.push_back({items[i], col + offset, static_cast<int>(i) + 1,
                               HelpEntry(i < help_ids.size() ? std::string(text::alltrim(help_ids[i])) : "")});
            offset += len + gap;
        }
    };
    build(captions);
    if (entries.empty()) return 0;
    const uint8_t normal = var_attr("C_R1"), lit = var_attr("C_I1");
    auto draw_all = [&](uint8_t attr) {
        for (const Entry& e : entries) term::write_at(row, e.col, e.text, attr);
    };
    auto index_of = [&](int position) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].position >= position) return static_cast<int>(i);
        return 0;
    };
    // A current above 10 is a movement code, not a caption, so the highlight goes back to
    // last_action; index_of picks the first shown entry at or after that position, or else entry
    // 0.
    int cur = index_of(current > 10 ? last_action : current);
    draw_all(normal);
    const size_t shown = entries.size();
    int result = -1;
    while (result < 0) {
        if (!term::key_waiting()) entries[static_cast<size_t>(cur)].help.show_line();
        term::write_at(row, entries[static_cast<size_t>(cur)].col, entries[static_cast<size_t>(cur)].text, lit);
        const term::Event ev = term::next_event();
        const int k = ev.code;
        // Mouse movement leaves the highlight as it is.
        if (k == term::key::MouseMove) continue;
        term::write_at(row, entries[static_cast<size_t>(cur)].col, entries[static_cast<size_t>(cur)].text, normal);
        const int last = static_cast<int>(entries.size()) - 1;
        switch (k) {
            // Enter and letters return caption positions 1 to 10, Esc returns 0, and the movement
            // keys return 11 to 19, which dispatch and run_form act on.
            case term::key::Enter: result = entries[static_cast<size_t>(cur)].position; continue;
            case term::key::Esc: result = 0; continue;
            case term::key::Left: cur = cur == 0 ? last : cur - 1; continue;
            case term::key::Right: cur = cur == last ? 0 : cur + 1; continue;
            case term::key::Up: result = 11; continue;
            case term::key::Down: result = 12; continue;
            case term::key::Home: result = 13; continue;
            case term::key::End: result = 14; continue;
            case term::key::PgDn: result = 17; continue;
            case term::key::PgUp: result = 18; continue;
            case term::key::F2: result = 19; continue;
            case term::key::RightDouble: result = 0; continue;
            default: break;
        }
        // The help entry gets the key first and consumes any key it handles.
        if (entries[static_cast<size_t>(cur)].help.apply(k)) continue;
        if (k == term::key::LeftDown) {
            const int code = bar_mouse_code(term::mouse_row(), term::mouse_col());
            if (code > 0) {
                result = code;
                continue;
            }
            for (const Entry& e : entries)
                if (term::mouse_row() == row && term::mouse_col() >= e.col &&
                    term::mouse_col() < e.col + static_cast<int>(e.text.size()))
                    result = e.position;
            continue;
        }
        if (k == term::key::RightDown) {
            SCANCONTEXT(term::mouse_row(), term::mouse_col());
            continue;
        }
        if (!term::key_binding(k).is_nil()) {
            // bar_changed is cleared so that only this binding's change triggers a rebuild; the
            // earlier flag is ORed back afterwards. The result is the code the binding requested,
            // which is then reset to 0, or 99.
            const bool changed_before = state().bar_changed;
            state().bar_changed = false;
            run_key_binding(k, {Value(k)});
            term::set_last_key(0);
            if (state().bar_changed) {
                build(caption_texts());
                if (entries.empty()) return 0;
                cur = std::min(cur, static_cast<int>(entries.size()) - 1);
                draw_all(normal);
            }
            state().bar_changed = state().bar_changed || changed_before;
            result = state().requested > 0 ? std::exchange(state().requested, 0) : 99;
            continue;
        }
        // A key matches the first caption that starts with the same letter, ignoring case.
        if (k > 32 && k < 256) {
            const std::string letter = text::upper(std::string(1, static_cast<char>(k)));
            for (const Entry& e : entries)
                if (text::upper(e.text.substr(0, 1)) == letter) {
                    result = e.position;
                    break;
                }
        }
    }
    // When a binding changed the bar, it is redrawn in C_R on the way out.
    if (entries.size() != shown) draw_all(var_attr("C_R"));
    return result;
}

int GETGETPOS() {
    Part& p = active();
    if (p.lines <= 0) return 0;
    // After a find, the position goes to the record after the last filled one. When that is past
    // the page, the window scrolls up by one record's lines and a mark is written at the top
    // right: with page 5 and filled 5, position 5 becomes 4. The return value is the screen row,
    // top + position * lines.
    if (state().found == 1) {
        p.position = std::min(p.filled, p.page);
        if (p.position > p.page - 1) {
            term::scroll(p.window.top, p.window.left, p.last_row, p.window.right, p.lines, term::standard());
            p.position = std::max(0, p.page - 1);
            term::write_at(p.window.top, p.window.right + 1, "«", var_attr("C_I"));
        }
    } else {
        p.position = 0;
    }
    return p.window.top + p.position * p.lines;
}

Value BLCHANGE(int code, const Value& pre, const Value& main, const Value& post) {
    // Codes outside 1..kSTrace, and code 3, are refused with an empty Value. Otherwise the old
    // pre, main and post come back as an array, and a NIL argument keeps its block.
    if (code < 1 || code > kSTrace || code == 3) return {};
    Blocks& b = state().blocks[static_cast<size_t>(code)];
    Value old = Value::make_array({b.pre, b.main, b.post});
    if (!pre.is_nil()) b.pre = pre;
    if (!main.is_nil()) b.main = main;
    if (!post.is_nil()) b.post = post;
    return old;
}

void CLEARBLOCK() {
    state().blocks = default_blocks();
}

namespace {

// A form operation run as its by-name function runs it (F_APPE ...), on copies of the arguments.
void run_named(int code, std::vector<Value> args) {
    named_op(code, -1, Args(args));
}

// One pass of the bar's dispatch; false when the form ends.
void dispatch(int choice) {
    State& s = state();
    switch (choice) {
        case 19:
            if (s.has_detail) {
                // F2 switches between header and detail only when a detail exists, using the outer
                // switch code.
                std::vector<Value> pre{Value(s.header_active), s.current, Value(true)};
                std::vector<Value> main{s.current, Value(true)};
                run_op(kSwitch, pre, 2, main, 1, 1, 0, kOuterSwitch);
            }
            return;
        case 11:
        case 12:
            move_records(choice == 12, 1);
            return;
        case 20:
        case 21:
            // A mouse jump moves at least one record.
            move_records(choice == 21, std::max(1, s.mouse_moves));
            return;
        case 13:
        case 14:
        case 17:
        case 18: {
            // After a page movement on one part, the other is kept in step: an active detail
            // re-aligns the header, and an active header sends the detail back to its start.
            choice == 13 ? dp_home() : choice == 14 ? dp_end() : choice == 17 ? dp_down() : dp_up();
            if (!s.header_active)
                rehome_header(false);
            else
                rehome_detail();
            return;
        }
        case 4:
            ps("F", Value("D"));
            run_named(kAppe, {s.current});
            return;
        case 5:
            // Update and delete run only when found is 1.
            if (s.found == 1) {
                ps("F", Value("A"));
                run_named(kUpdate, {s.current});
            }
            return;
        case 6:
            if (s.found == 1) {
                ps("F", Value("K"));
                run_named(kDele, {s.current});
            }
            return;
        case 2:
        case 3: {
            const bool next = choice == 2;
            if (!s.has_detail) {
                // Without a detail, the move is followed by redrawing only the current row.
                op_move(next ? kNext : kPrevious, s.current, true);
                active().buffer = s.current;
                display(page_row(active()), s.current);
                return;
            }
            const bool header = s.header_active;
            // An active header first switches to the detail and fits it to the layout. The move
            // dims and highlights when the header was active or the detail's row lies outside
            // layout rows at(1)..at(3); otherwise only the row is redrawn. Afterwards the header
            // is re-aligned and the form switches back.
            s.slave_header = header;
            if (header) {
                toggle(s.current);
                if (s.layout.is_array()) fit_detail(s.layout);
            }
            const Part& d = active();
            const bool outside = s.layout.is_array() && d.lines > 0 &&
                                 (page_row(d) < int_of(s.layout.at(1)) || page_row(d) > int_of(s.layout.at(3)));
            if (header || outside) dim();
            op_move(next ? kNext : kPrevious, s.current, true);
            active().buffer = s.current;
            if (header || outside) highlight();
            else display(page_row(active()), s.current);
            rehome_header(header);
            if (header) toggle(s.current);
            return;
        }
        case 1: {
            // The flag starts false, so a pre block must set it before main runs; post sees the
            // final buffer and flag.
            std::vector<Value> pre{Value(s.header_active), s.current, Value(false)};
            std::vector<Value> main{s.current, Value(true)};
            // FIND's main runs only when a pre block sets the flag.
            const Blocks b = s.blocks[kFind];
            if (b.pre.is_block()) expr::eval_block(b.pre, Args(pre));
            const bool go = pre[2].logical_or(false);
            main[0] = pre[1];
            if (go && b.main.is_block()) expr::eval_block(b.main, Args(main));
            pre[1] = main[0];
            pre[2] = Value(go);
            if (b.post.is_block()) expr::eval_block(b.post, Args(pre));
            s.current = main[0];
            return;
        }
        case 7:
            run_named(kMiscell, {GETS_F(), s.current});
            return;
        case 8:
            if (s.std_print)
                run_named(kPrint, {});
            else
                call_by_name("PFWYDRUK");
            return;
        case 9: {
            std::vector<Value> pre{Value(true)};
            std::vector<Value> main{Value(true)};
            run_op(kFSpec, pre, 0, main, 0);
            return;
        }
        default:
            return;
    }
}

// The key help tells of F2 after its first line, in the lines of the key list (each ended by CR LF).
void add_switch_help() {
    std::string text = key_description();
    // The F2 lines go after the first CR LF, or at the end when there is none, under a line of 76
    // copies of one character.
    const size_t first = text.find("\r\n");
    text.insert(first == std::string::npos ? text.size() : first + 2,
                std::string(76, '\xC4') +
                    "\r\nF2        przełączanie aktywnej części ewidencji między część nagłówkową,\r\n"
                    "          a część specyfikacji\r\n");
    call_if_registered("HLPPUT", {Value("KLAWISZEFUNKCYJNE"), Value(text)});
}

void run_form(int image_mode) {
    State& s = state();
    // Each form starts on the header. The load step gets both areas, and the detail is opened and
    // the F2 help added only when a detail exists.
    s.header_active = true;
    {
        std::vector<Value> pre{Value(s.header.area), Value(s.detail.area), Value(true)};
        std::vector<Value> main = pre;
        run_op(kLoad, pre, 2, main, 2);
    }
    select_part(true);
    op_area(kOpen, s.header.area, s.header.open_arg);
    if (s.has_detail) {
        add_switch_help();
        op_area(kOpen, s.detail.area, s.detail.open_arg);
    }
    for (const bool header : {true, false}) {
        if (!header && !s.has_detail) break;
        select_part(header);
        Part& p = header ? s.header : s.detail;
        std::vector<Value> pre{Value(header), p.buffer, Value(true)};
        std::vector<Value> main{p.buffer, Value(true)};
        run_op(kAssign, pre, 2, main, 1, 1, 0);
        p.buffer = main[0];
        // Every field element is padded to kElementSlots, and a missing valid or when becomes a
        // block returning true.
        if (p.buffer.is_array())
            for (const Value& e : *p.buffer.array()) {
                if (!e.is_array()) continue;
                while (e.size() < kElementSlots) e.push(Value());
                for (const size_t n : {kValid, kWhen})
                    if (!e.at(n).is_block()) e.at(n) = block_of([](Args) { return Value(true); });
            }
    }
    // Position by the start mode.
    const int mode = GETEXIT();
    auto home = [&](bool header) {
        select_part(header);
        Part& p = header ? s.header : s.detail;
        p.position = 0;
        scope_home(p.scope);
    };
    if (mode == 1) {
        Value part(1);
        select_part(true);
        op_image(true, part);
        if (s.has_detail) {
            select_part(false);
            if (!F_NGETIMAGE()) home(false);
        }
        if (part.is_number() && int_of(part) == 2 && s.has_detail) image_mode = 2;
    }
    if (mode == 3) {
        home(true);
        if (s.has_detail) {
            home(false);
            current(s.detail.buffer);
        }
    } else if (mode != 1 || s.event_loop) {
        // The header first: the detail's traced line counts only within the header's scope.
        for (const bool header : {true, false}) {
            if (!header && !s.has_detail) continue;
            select_part(header);
            Part& p = header ? s.header : s.detail;
            std::vector<Value> pre{Value(p.area), p.scope, Value(true)};
            std::vector<Value> main = pre;
            if (!run_op(kGTrace, pre, 2, main, 2)) home(header);
        }
    }
    // Whatever positioning ran, the detail is pulled back inside the header's scope.
    if (s.has_detail) home_stray_detail();
    select_part(true);
    current(s.header.buffer);
    s.current = s.header.buffer;
    save_mark_cells();
    // Image mode 2 draws the header first and then the detail, without toggling back; otherwise
    // the detail is drawn first and the header last.
    if (image_mode == 2) {
        op_buffer(kDraw, s.current);
        redisplay(s.current);
        if (s.has_detail) {
            toggle(s.current);
            op_buffer(kDraw, s.current);
            redisplay(s.current);
        }
    } else {
        if (s.has_detail) {
            toggle(s.current);
            op_buffer(kDraw, s.current);
            redisplay(s.current);
            toggle(s.current);
        }
        op_buffer(kDraw, s.current);
        redisplay(s.current);
        // The header's drawing may have cleared the screen the lines stood on.
        keep_detail_in_line(true);
    }
    ps("WSK_KON", Value(true));

    // An event loop replaces the bar; when it returns, the exit is set to 1.
    if (s.event_loop) {
        term::set_cursor_shape(term::Cursor::Hidden);
        select_active();
        highlight();
        s.event_loop();
        SETEXIT(Value(1));
        return;
    }
    const int bar = MW_LINIA();
    for (;;) {
        // MW_K holds the previous choice; when it is above 10 the bar highlights MW_LAST, which is
        // updated only for caption choices.
        const int mw = int_of(pv("MW_K"), 1);
        ps("F", Value(" "));
        term::set_cursor_shape(term::Cursor::Hidden);
        keep_detail_in_line();
        select_active();
        highlight();
        F_SETT();
        s.mouse_moves = 0;
        const int choice = EWCHOICE(bar, int_of(pv("MW_POCZ")), std::max(1, int_of(pv("MW_ODST"), 1)),
                                    caption_texts(), mw > 10 ? int_of(pv("MW_LAST"), 1) : mw, mw, s.help_ids);
        if (mw >= 1 && mw <= 10) ps("MW_LAST", Value(mw));
        ps("MW_K", Value(choice));
        F_UNSETT();
        select_active();
        // A false WSK_KON, set during the bar, skips this pass's dispatch once and is reset to
        // true.
        if (!pv("WSK_KON").logical_or(true)) {
            ps("WSK_KON", Value(true));
        } else {
            ps("WSK_REPL", Value(false));
            dim();
            // Zakończ (10) exits with 0, Esc (0) with 1, and 23 ends the form and exits with 2.
            if (choice == 10) {
                SETEXIT(Value(0));
                break;
            }
            if (choice == 0) {
                SETEXIT(Value(1));
                break;
            }
            if (choice == 23) {
                ENDEWID(9, Value(true));
                SETEXIT(Value(2));
                break;
            }
            dispatch(choice);
            select_active();
        }
        // The dispatched operation may rewrite MW_K. The loop goes on only for 99 or 1 to 21, and
        // 23 ends the form here too.
        const int now = int_of(pv("MW_K"));
        if (now == 23) {
            ENDEWID(9, Value(true));
            SETEXIT(Value(2));
            break;
        }
        if (!(now == 99 || (now >= 1 && now <= 21))) break;
    }
}

void finish_form() {
    State& s = state();
    // Each part gets its trace-store operation and is then closed; the detail only when one
    // exists.
    for (const bool header : {true, false}) {
        if (!header && !s.has_detail) continue;
        select_part(header);
        Part& p = header ? s.header : s.detail;
        std::vector<Value> pre{Value(p.area), Value(true)};
        std::vector<Value> main = pre;
        run_op(kSTrace, pre, 1, main, 1);
        op_close(p.area);
    }
}

}  // namespace

void redisplay_header() {
    State& s = state();
    // With the detail active, rehome_header(true) does the redraw, toggling to the header and
    // back.
    if (!s.header_active) {
        rehome_header(true);
        return;
    }
    const int selected = dbf::select();
    select_part(true);
    redisplay(s.current);
    s.header.buffer = s.current;
    dbf::select(selected);
}

void form_menu_action(int code) {
    State& s = state();
    s.mouse_moves = 0;
    ps("WSK_REPL", Value(false));
    select_active();
    dim();
    // 20 and 21 move by the mouse's count, which is 0 here.
    if (code == 23)
        SETEXIT(Value(2));
    else if (code != 20 && code != 21)
        dispatch(code);
    keep_detail_in_line();
    select_active();
    highlight();
}

void NFORM(std::vector<Value> a) {
    NFORM(std::move(a), {});
}

void NFORM(std::vector<Value> a, std::function<void()> event_loop) {
    // The vector is resized to 24, so missing arguments become default Values.
    a.resize(24);
    State& s = state();
    // The outer form's State is kept only when nesting; the new State starts empty except for the
    // blocks and the depth.
    const State saved = s.depth > 0 ? s : State{};
    const bool was_form = SETNFORM(true);
    ++s.depth;
    const int depth = s.depth;
    const auto blocks = s.blocks;
    s = State{};
    s.blocks = blocks;
    s.depth = depth;
    s.event_loop = std::move(event_loop);
    s.header.given = s.header.window = window_of(a, 0);
    s.header.area = int_of(a[4]);
    s.header.open_arg = a[5];
    s.header.scope = as_scope(a[6]);
    s.header.recall = recall_of(a[7]);
    s.header.lines = lines_of(a[8]);
    // Continuous is on unless the argument is a logical false.
    s.header.continuous = !a[10].is_logical() || a[10].logical();
    // A detail exists only when argument 15 is a positive number.
    s.has_detail = a[15].is_number() && int_of(a[15]) > 0;
    s.detail.given = s.detail.window = window_of(a, 11);
    s.detail.area = int_of(a[15]);
    s.detail.open_arg = a[16];
    s.detail.scope = as_scope(a[17]);
    s.detail.recall = recall_of(a[18]);
    s.detail.lines = lines_of(a[19]);
    s.detail.continuous = !a[20].is_logical() || a[20].logical();
    s.layout = a[22].is_array() && a[22].size() >= 4 ? a[22] : Value();
    for (size_t i = 0; i < 10; ++i) {
        const Value& h = a[9];
        // Help ids come from array a[9], read 1-based with at(i + 1), falling back to
        // kDefaultHelp.
        s.help_ids.push_back(h.is_array() && i < h.size() && h.at(i + 1).is_text() ? h.at(i + 1).text()
                                                                                   : kDefaultHelp[i]);
    }
    const int image_mode = int_of(a[21]);

    Variables::Frame frame;
    Value labels = Value::make_array();
    for (const char* c : kCaptions) labels.push(Value(c));
    // Without right 4, entries 4 to 6 become 0, so the bar skips those captions and codes 4 to 6
    // cannot be picked.
    if (!startup::USER_RIGHT(4))
        for (size_t i = 4; i <= 6; ++i) labels.at(i) = Value(0);
    s.captions = labels.deep_copy();
    // The frame keeps these private variables, and AM_K, alive until NFORM returns.
    for (const char* name : {"MW_K", "WS_WYS", "MW_POCZ", "MW_ODST", "WSK_REPL", "WSK_KON", "MW_LAST", "F",
                             "BLAD", "NUREK"})
        vars().declare_private(name);
    vars().declare_private("AM_K", labels);
    ps("MW_K", Value(1));
    ps("MW_ODST", Value(1));
    ps("MW_POCZ", Value(0));
    ps("WS_WYS", Value(false));
    ps("WSK_REPL", Value(false));
    const std::vector<term::Binding> keys = term::save_bindings({term::key::F10});
    const int windows = term::window_depth();
    bool stuff_esc = false;
    // A FormExit pops the windows opened since the start, restores the F10 binding and still runs
    // finish_form, ignoring a second FormExit. An exit code of 1 then stuffs Esc for the caller;
    // any other exception resets the blocks, the depth and the form flag, and is rethrown.
    try {
        run_form(image_mode);
        finish_form();
    } catch (const FormExit&) {
        while (term::window_depth() > windows) term::pop_window();
        F_UNSETT();
        term::restore_bindings(keys);
        try {
            finish_form();
        } catch (const FormExit&) {
        }
        stuff_esc = GETEXIT() == 1;
    } catch (...) {
        CLEARBLOCK();
        --s.depth;
        SETNFORM(was_form);
        throw;
    }
    CLEARBLOCK();
    CLEARCONTEXT();
    SETNFORM(was_form);
    // The outer form's state comes back but keeps the cleared default blocks.
    if (saved.depth > 0) {
        const auto cleared = s.blocks;
        s = saved;
        s.blocks = cleared;
    } else {
        s.depth = 0;
    }
    if (stuff_esc) term::stuff_key(term::key::Esc);
}

}  // namespace vk::screen
