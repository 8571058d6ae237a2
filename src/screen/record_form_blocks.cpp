// The record form's operation blocks: the main block each operation runs when the form sets none of its own,
// the table of defaults, and run_op, which runs an operation's pre, main and post blocks.
#include "screen/record_form.h"

#include <algorithm>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "screen/internal/form_state.h"
#include "screen/register_group.h"
#include "tables/opener.h"

namespace vk::screen::form {

// Declared here and defined elsewhere; default_blocks calls it last, so any operation it fills
// replaces the main set above it.
void add_edit_defaults(std::array<Blocks, kOpCount>& b);

namespace {

// The index must lie within the vector; run_op reaches its argument slots through this.
Value& slot_ref(std::vector<Value>& a, int i) {
    return a[static_cast<size_t>(i)];
}

Value block(Value (*fn)(Args)) {
    return block_of(fn);
}

// ---- Default mains

Value main_open(Args a) {
    // Arguments are area, order and a flag slot. A non-positive area fails without calling
    // KORAOPEN, and the result is written to slot 2, where run_op reads it.
    const int area = int_of(at(a, 0));
    const bool ok = area > 0 && tables::KORAOPEN(area);
    set_flag(a, 2, ok);
    if (ok) {
        dbf::select(area);
        const Value order = at(a, 1);
        // A non-numeric order falls back to order 1.
        dbf::set_order(order.is_number() ? int_of(order) : 1);
        dbf::go_top();
    }
    return Value(ok);
}

// Pads each array element to kElementSlots and fills missing prompts with "" and missing rows with
// 0, so later code can index every slot. Non-array entries are skipped.
Value main_assign(Args a) {
    const Value buffer = at(a, 0);
    if (!buffer.is_array()) return {};
    for (const Value& e : *buffer.array()) {
        if (!e.is_array()) continue;
        while (e.size() < kElementSlots) e.push(Value());
        if (!e.at(kPrompt).is_text()) e.at(kPrompt) = Value("");
        if (!e.at(kRow).is_number()) e.at(kRow) = Value(0);
        const std::string field = trimmed(e.at(kField));
        // The value is loaded only when a table is in use and has the field; otherwise the element
        // keeps its value.
        if (!field.empty() && dbf::used() && dbf::field_pos(field) > 0) e.at(kValue) = dbf::get(field);
    }
    return {};
}

void compute_page(Part& p) {
    p.page = p.lines > 0 ? std::max(0, (p.window.bottom - p.window.top + 1) / p.lines) : 0;
    p.last_row = p.lines > 0 ? p.window.top + p.page * p.lines - 1 : p.window.bottom;
}

// Resets both parts to an empty first page. The areas come from slots 0 and 1, with each part's
// current area passed to int_of as the fallback.
Value main_load(Args a) {
    State& s = state();
    s.bar_changed = false;
    for (Part* p : {&s.header, &s.detail}) {
        p->position = 0;
        p->filled = 0;
        compute_page(*p);
    }
    s.found = 0;
    s.header.area = int_of(at(a, 0), s.header.area);
    s.detail.area = int_of(at(a, 1), s.detail.area);
    s.refresh = false;
    s.std_print = false;
    return {};
}

// Copies each bound field of the current record into its element's value slot, without the padding
// main_assign does.
Value main_current(Args a) {
    for_each_bound_field(at(a, 0), [](const Value& e, const std::string& field) { e.at(kValue) = dbf::get(field); });
    return {};
}

// An element is shown only when its column slot holds a number above 0.
bool displayed(const Value& e) {
    return e.is_array() && e.size() >= kCol && e.at(kCol).is_number() && e.at(kCol).num() > 0;
}

// Writes only the prompts; the values are written by main_disp after them. Empty prompts are
// skipped.
Value main_draw(Args a) {
    const Value buffer = at(a, 0);
    if (!buffer.is_array()) return {};
    for (const Value& e : *buffer.array()) {
        if (!displayed(e)) continue;
        const std::string prompt = e.at(kPrompt).text_or();
        if (!prompt.empty()) term::write_at(int_of(e.at(kRow)), int_of(e.at(kCol)), prompt);
    }
    return {};
}

}  // namespace

// Skips non-arrays, elements shorter than kField, blank names, and names that field_pos does not
// find in the selected table.
void for_each_bound_field(const Value& buffer, const std::function<void(const Value&, const std::string&)>& fn) {
    if (!buffer.is_array()) return;
    for (const Value& e : *buffer.array()) {
        if (!e.is_array() || e.size() < kField) continue;
        const std::string field = trimmed(e.at(kField));
        if (field.empty() || dbf::field_pos(field) == 0) continue;
        fn(e, field);
    }
}

// The text an element shows: its display callback's value with the picture, or the callback's result given
// the buffer; the value itself when there is no callback.
std::string element_text(const Value& e, const Value& buffer) {
    const std::string picture = e.at(kPicture).text_or();
    const Value& cb = e.at(kDisplay);
    if (!picture.empty()) {
        // With a picture, the callback gets no arguments, unlike the branch below, which passes
        // the buffer.
        const Value v = cb.is_block() ? expr::eval_block(cb, {}) : e.at(kValue);
        return text::transform(v, picture);
    }
    if (cb.is_block()) {
        std::vector<Value> args{buffer};
        const Value v = expr::eval_block(cb, Args(args));
        // A non-text callback result is formatted with an empty picture.
        return v.is_text() ? v.text() : text::transform(v, "");
    }
    return text::transform(e.at(kValue), "");
}

namespace {

Value main_disp(Args a) {
    const Value rowv = at(a, 0);
    // A missing or non-positive row offset counts as 0.
    const int row = rowv.is_number() && rowv.num() > 0 ? int_of(rowv) : 0;
    const Value buffer = at(a, 1);
    if (!buffer.is_array()) return {};
    for (const Value& e : *buffer.array()) {
        if (!displayed(e)) continue;
        // The value starts right after the prompt. For example, column 10 with prompt "Name: "
        // puts it at column 16, on row offset plus the element's row.
        const int col = int_of(e.at(kCol)) + static_cast<int>(e.at(kPrompt).text_or().size());
        term::write_at(row + int_of(e.at(kRow)), col, element_text(e, buffer));
    }
    return {};
}

bool move_one(Args a, bool down) {
    // Slot 2 defaults to true unless it holds a logical. A successful move reloads the buffer
    // through the current operation's main block only, not its pre or post.
    const bool moved = line_move(down, !at(a, 2).is_logical() || at(a, 2).logical());
    if (moved) {
        Value buffer = at(a, 0);
        std::vector<Value> m{buffer, Value(true)};
        expr::eval_block(state().blocks[kCurrent].main, Args(m));
    }
    set_flag(a, 1, moved);
    return moved;
}

Value main_next(Args a) {
    return Value(move_one(a, true));
}
Value main_previous(Args a) {
    return Value(move_one(a, false));
}

// Sets found to 1 and moves to the scope's first record at the top row, then reloads the buffer.
Value main_home(Args a) {
    Part& p = active();
    p.position = 0;
    state().found = 1;
    scope_home(p.scope);
    std::vector<Value> m{at(a, 0), Value(true)};
    expr::eval_block(state().blocks[kCurrent].main, Args(m));
    return {};
}

// Records in scope before the current one, at most limit.
int count_back(int limit) {
    const uint32_t rec = dbf::recno();
    // Skips back at most limit records in scope and then returns to the starting record. For
    // example, a limit of 4 with 2 records before gives 2.
    const int n = -skip_in_scope(-limit, active().scope);
    dbf::go_to(rec);
    return n;
}

Value main_end(Args a) {
    Part& p = active();
    // The scope's value picks the case: nil or empty text means the whole table, a logical means a
    // filter, and anything else is a key prefix.
    const Value v = p.scope.is_block() ? expr::eval_block(p.scope, {}) : Value();
    if (v.is_nil() || (v.is_text() && v.text().empty())) {
        dbf::go_bottom();
    } else if (v.is_logical()) {
        if (dbf::eof() || !in_scope(p.scope)) scope_home(p.scope);
        if (!dbf::eof()) {
            // The last record satisfying the filter.
            uint32_t last = dbf::recno();
            while (skip_in_scope(1, p.scope) == 1) last = dbf::recno();
            dbf::go_to(last);
        }
    } else {
        // The prefix's last key, as the list's End finds it.
        const uint32_t rec = dbf::recno();
        // If the seek fails or lands outside the scope, the code returns to the prior record and,
        // when that record is in scope, skips to the end.
        if (!dbf::seek(v, false, true) || !in_scope(p.scope)) {
            dbf::go_to(rec);
            if (in_scope(p.scope)) skip_to_end();
        }
    }
    // Places the last record as low on the page as the records before it allow. For example, with
    // page 10, 3 records before give row 3, and 20 records before give 9, the bottom row.
    p.position = dbf::eof() || p.page <= 0 ? 0 : count_back(p.page - 1);
    std::vector<Value> m{at(a, 0), Value(true)};
    expr::eval_block(state().blocks[kCurrent].main, Args(m));
    return {};
}

Value main_image(Args a) {
    // A non-logical slot 0 counts as true; the header image written into slot 1 goes back to the
    // caller.
    if (at(a, 0).logical_or(true)) {
        Value part = at(a, 1);
        form_header_image(part);
        if (a.size() > 1) a[1] = part;
    } else {
        F_NGETIMAGE();
    }
    return {};
}

Value main_setimage(Args) {
    // The header's image is set first, then the detail's epilog, and the active part is reselected
    // last because select_part changes the selected part.
    select_part(true);
    F_PSETIMAGE();
    if (state().has_detail) {
        select_part(false);
        F_NSETIMAGEEPILOG();
    }
    select_active();
    return Value(true);
}

Value main_close(Args a) {
    // Closes the area in slot 0 and reports success in slot 1.
    tables::KORACLOSE(int_of(at(a, 0)));
    set_flag(a, 1, true);
    return Value(true);
}

Value main_nredisp(Args a) {
    // The selected area is saved because select_part(false) switches to the detail's area. The
    // display main then runs with a nil row, which means offset 0.
    const int selected = dbf::select();
    select_part(false);
    std::vector<Value> m{Value(), at(a, 0), Value(true)};
    expr::eval_block(state().blocks[kDisp].main, Args(m));
    dbf::select(selected);
    return {};
}

Value main_redisp(Args a) {
    Value buffer = at(a, 0);
    redisplay(buffer);
    // Writes the buffer that redisplay leaves back into slot 0 so the caller sees it.
    if (a.size() > 0) a[0] = buffer;
    return {};
}

Value main_alldisp(Args a) {
    Value buffer = at(a, 0);
    all_display(buffer);
    return {};
}

// The toggle: the other part becomes the active one.
Value main_toggle(Args a) {
    State& s = state();
    // Does nothing without a detail part. At bof it moves to the top first so that current reads a
    // record.
    if (!s.has_detail) return {};
    s.header_active = !s.header_active;
    select_active();
    Part& p = active();
    s.current = p.buffer;
    if (dbf::bof()) dbf::go_top();
    current(s.current);
    p.buffer = s.current;
    if (a.size() > 0) a[0] = s.current;
    return {};
}

Value main_outer_switch(Args a) {
    State& s = state();
    if (!s.has_detail) return {};
    const bool header = s.header_active;
    // Records which part was active before the toggle.
    s.slave_header = header;
    Value buffer = s.current;
    // When the detail is active and a layout window exists, the detail is refitted around it, and
    // redrawn if it holds records.
    if (!header && s.layout.is_array()) {
        fit_detail(s.layout);
        if (active().filled > 0) {
            redisplay(buffer);
            highlight();
        }
    }
    std::vector<Value> pre{Value(s.header_active), buffer, Value(true)};
    std::vector<Value> main{buffer, Value(true)};
    // Runs the switch's main between the toggle's pre and post blocks. Pre slot 2 is the flag that
    // lets the pre block veto, and pre slot 1 feeds main slot 0.
    run_op(kToggle, pre, 2, main, 1, 1, 0, kSwitch);
    redisplay(s.current);
    if (a.size() > 0) a[0] = s.current;
    return {};
}

Value main_find(Args a) {
    Value buffer = at(a, 0);
    current(buffer);
    redisplay(buffer);
    // With the detail active, the header is repositioned as well.
    if (!state().header_active) rehome_header(false);
    return {};
}

Value main_exit(Args) {
    // Ends by throwing FormExit rather than returning, after setting exit code 1.
    ps("MW_K", Value(0));
    SETEXIT(Value(1));
    throw FormExit{};
}

Value main_toewid(Args) {
    // Inside a running form it only records request 23; otherwise ENDEWID ends the other screen.
    // The exit code is 2 in both cases.
    if (GETNFORM())
        state().requested = 23;
    else
        ENDEWID(9, Value(true));
    SETEXIT(Value(2));
    return {};
}

Value main_fspec(Args) {
    return Value(EWGRMACTIONS());
}

Value main_mhome(Args a) {
    select_part(false);
    dbf::go_top();
    Value buffer = at(a, 0);
    current(buffer);
    // current runs again after redisplay so the buffer is read from the record that redisplay
    // leaves selected.
    redisplay(buffer);
    current(buffer);
    select_active();
    return {};
}

}  // namespace

void fit_detail(const Value& layout) {
    State& s = state();
    Part& d = s.detail;
    if (!layout.is_array() || layout.size() < 4 || d.lines <= 0) return;
    // Slots 1 and 3 of the layout are its top and bottom rows.
    const int lt = int_of(layout.at(1)), lb = int_of(layout.at(3));
    // The part of the detail window above the layout window, or below it when the detail starts under it.
    d.window.bottom = d.window.bottom <= lb ? std::min(lt - 1, d.given.bottom) : d.given.bottom;
    // For example, a detail window of 10-18 over a layout of 15-20 keeps rows 10-14, which with 1
    // line per record gives a page of 5 and a last row of 14.
    d.window.top = d.window.top >= lt ? std::max(lb + 1, d.given.top) : d.given.top;
    d.page = std::max((d.window.bottom - d.window.top + 1) / d.lines, 0);
    d.last_row = d.window.top + d.page * d.lines - 1;
    d.position = std::clamp(d.position, 0, std::max(0, d.page - 1));
    // Keeps the position at least (window top − given top) / page, then caps it at page − 1.
    if (d.page > 0) d.position = std::max(d.position, (d.window.top - d.given.top) / d.page);
    d.position = std::min(d.position, std::max(0, d.page - 1));
}

std::array<Blocks, kOpCount> default_blocks() {
    // Only mains are set; pre and post stay empty, so run_op runs the main alone until BLCHANGE
    // installs more.
    std::array<Blocks, kOpCount> b;
    b[kOpen].main = block(&main_open);
    b[kAssign].main = block(&main_assign);
    b[kLoad].main = block(&main_load);
    b[kCurrent].main = block(&main_current);
    b[kDraw].main = block(&main_draw);
    b[kDisp].main = block(&main_disp);
    b[kNext].main = block(&main_next);
    b[kPrevious].main = block(&main_previous);
    // Up and Down share the Previous and Next mains.
    b[kUp].main = block(&main_previous);
    b[kDown].main = block(&main_next);
    b[kHome].main = block(&main_home);
    b[kEnd].main = block(&main_end);
    b[kImage].main = block(&main_image);
    b[kSetImage].main = block(&main_setimage);
    b[kClose].main = block(&main_close);
    b[kNRedisp].main = block(&main_nredisp);
    b[kRedisp].main = block(&main_redisp);
    b[kAllDisp].main = block(&main_alldisp);
    b[kSwitch].main = block(&main_toggle);
    b[kOuterSwitch].main = block(&main_outer_switch);
    b[kFind].main = block(&main_find);
    b[kExit].main = block(&main_exit);
    b[kToEwid].main = block(&main_toewid);
    b[kFSpec].main = block(&main_fspec);
    b[kMHome].main = block(&main_mhome);
    add_edit_defaults(b);
    return b;
}

bool run_op(int code, std::vector<Value>& pre, int pre_flag, std::vector<Value>& main, int main_flag, int pre_buf,
            int main_buf, int main_code) {
    // Protocol: the pre flag slot is set true, and a pre block may clear it to skip the main. The
    // pre_buf slot is copied into main_buf before the main and back after it, and ok is written to
    // the pre flag. Post always runs with the pre arguments. A negative main_code uses the
    // operation's own main.
    const Blocks blocks = state().blocks[static_cast<size_t>(code)];
    const Value main_block = state().blocks[static_cast<size_t>(main_code < 0 ? code : main_code)].main;
    bool ok = true;
    if (pre_flag >= 0) slot_ref(pre, pre_flag) = Value(true);
    if (blocks.pre.is_block()) {
        expr::eval_block(blocks.pre, Args(pre));
        // A flag left non-logical counts as success.
        if (pre_flag >= 0) ok = slot_ref(pre, pre_flag).logical_or(true);
    }
    if (pre_buf >= 0 && main_buf >= 0) slot_ref(main, main_buf) = slot_ref(pre, pre_buf);
    if (ok && main_block.is_block()) {
        if (main_flag >= 0) slot_ref(main, main_flag) = Value(true);
        expr::eval_block(main_block, Args(main));
        if (main_flag >= 0) ok = slot_ref(main, main_flag).logical_or(true);
    }
    if (pre_buf >= 0 && main_buf >= 0) slot_ref(pre, pre_buf) = slot_ref(main, main_buf);
    if (pre_flag >= 0) slot_ref(pre, pre_flag) = Value(ok);
    if (blocks.post.is_block()) expr::eval_block(blocks.post, Args(pre));
    return ok;
}

}  // namespace vk::screen::form
