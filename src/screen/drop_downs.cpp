/*
 * Drop-down lists and combo fields for forms, built over an array or over the current table. A
 * drop-down list is kept as a three-element array {labels, values, default index}, built with
 * DDARNEW, DDARADD and DDARDEFAULT. Each kind of field has a DISPLAY function that turns the
 * variable's value into the face text, and an EDIT function that opens a framed window below the
 * field (DDARPROLOG to DDAREPILOG) and stores the choice through the variable's get/set block and
 * the field's chosen slot. Combo buffers hold a code, the "»" mark and a description: the display
 * functions build them, CBDBAPPLYKEY edits the code part key by key, and the edit functions check
 * or choose the code. DDDBDISPLAY, DDDBEDIT, CBDBDISPLAY and CBDBEDIT save the work area and
 * restore it before returning.
 */
#include "screen/drop_downs.h"

#include <algorithm>

#include "platform/calls/helpers.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/browse.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/form_reader.h"
#include "screen/internal/reader_state.h"
#include "screen/register_group.h"

namespace vk::screen {

namespace {

// The code part of a combo buffer ends at the first place this character is found, so it must
// never enter the code itself.
constexpr char kCodeEnd = '\xAF';  // "»" between a combo's code and its description
constexpr int kMaxDropRows = 10;

// The variable is a get/set block; called without arguments, it gives the current value.
Value read_var(const Value& value_var) {
    return call_block(value_var);
}

// A variable that is not a block is not written; the field, when there is one, still records the
// value in its chosen slot.
void store(const GetRef& field, const Value& value_var, const Value& value) {
    if (value_var.is_block()) call_block(value_var, {value});
    if (field) field->slot(cargo::kChosen) = value;
}

std::string rtrimmed(const std::string& s) {
    return std::string(text::rtrim(s));
}

// Pads with the fill up to the width but never cuts a longer string.
std::string padded(std::string s, size_t width, char fill = ' ') {
    s.resize(std::max(s.size(), width), fill);
    return s;
}

// The code part and the rest (from "»" on) of a combo's buffer; a buffer without "»" is all code.
std::pair<std::string, std::string> split_code(const std::string& buffer) {
    // The rest keeps the "»" at its front, so code + rest gives back the buffer.
    const size_t at = buffer.find(kCodeEnd);
    if (at == std::string::npos) return {buffer, std::string()};
    return {buffer.substr(0, at), buffer.substr(at)};
}

void set_code(const GetRef& field, const std::string& code) {
    // The new code is padded to the old code's width, and a longer code widens it, so the
    // description never shifts left. With old "AB  ", the code "X" gives "X   " and "LONGER" gives
    // "LONGER". A buffer without "»" gets one.
    auto [old, rest] = split_code(field->buffer);
    field->buffer = padded(code, old.size()).substr(0, std::max(old.size(), code.size())) +
                    (rest.empty() ? std::string(1, kCodeEnd) : rest);
}

void set_description(const GetRef& field, const std::string& desc) {
    // Everything after "»" is replaced; the code part stays as it was.
    auto [code, rest] = split_code(field->buffer);
    field->buffer = code + kCodeEnd + desc;
}

// The field of the running form with the given name.
GetRef form_field(const std::string& name) {
    // Names are compared without regard to case. An empty name, or a reader with no field array,
    // gives null.
    const Value& fields = detail::reader_state().fields;
    if (name.empty() || !fields.is_array()) return nullptr;
    for (const Value& f : *fields.array())
        if (GetRef g = get_of(f); g && text::upper(g->name) == text::upper(name)) return g;
    return nullptr;
}

// Seeks the whole key in the current order: true when the key found equals it (trailing blanks aside).
bool seek_exact(const std::string& key) {
    // A seek can succeed on a longer key that only begins with the one sought; comparing the
    // trimmed keys rejects that match.
    if (!dbf::seek(Value(key))) return false;
    return rtrimmed(dbf::key_value()) == rtrimmed(key);
}

// Text comes back as it is, nil as an empty string, and any other value through text::transform
// with an empty picture.
std::string block_text(const Value& block, std::vector<Value> args = {}) {
    const Value v = call_block(block, std::move(args));
    return v.is_text() ? v.text() : v.is_nil() ? std::string() : text::transform(v, "");
}

// The list of a drop-down window: labels from row 1, column 1, starting on `start`; the chosen position, 0 on
// Esc.
int list_choice(const std::vector<std::string>& labels, int start, int rows) {
    using namespace term::key;
    // The cursor is clamped into the list, and the first shown line is set so the cursor fits.
    // With 15 labels, 10 rows and start 14, the cursor is on index 13 and the first shown index is
    // 5, which is the last full page.
    const int n = static_cast<int>(labels.size());
    int current = std::clamp(start, 1, n) - 1;
    int first = std::max(0, std::min(current, n - rows));
    const uint8_t normal = term::standard(), lit = var_attr("C_I");
    for (;;) {
        // Scrolling keeps the cursor inside the lines shown.
        if (current < first) first = current;
        if (current >= first + rows) first = current - rows + 1;
        for (int r = 0; r < rows && first + r < n; ++r)
            term::write_at(1 + r, 1, labels[static_cast<size_t>(first + r)],
                           first + r == current ? lit : normal);
        const term::Event e = term::next_event();
        const int k = e.code;
        if (k == Enter) return current + 1;
        if (k == Esc) return 0;
        // Movement keys stop at the ends and do not wrap.
        if (k == Up || k == WheelForward)
            current = std::max(0, current - 1);
        else if (k == Down || k == WheelBack)
            current = std::min(n - 1, current + 1);
        else if (k == PgUp)
            current = std::max(0, current - rows);
        else if (k == PgDn)
            current = std::min(n - 1, current + rows);
        else if (k == Home)
            current = 0;
        else if (k == End)
            current = n - 1;
        else if (k == detail::mouse_action_press() || k == detail::mouse_action_double()) {
            // The mouse row less one (labels start on row 1) gives the list line under the
            // pointer. A press moves the cursor there, and a double press also chooses it.
            const int r = term::mouse_row() - 1;
            if (r >= 0 && r < rows && first + r < n) {
                current = first + r;
                if (k == detail::mouse_action_double()) return current + 1;
            }
        } else if (k > 32 && k < 256) {
            const uint8_t letter = text::upper(static_cast<uint8_t>(k));
            for (int i = 1; i <= n; ++i) {
                const int at = (current + i) % n;
                const std::string& l = labels[static_cast<size_t>(at)];
                if (!l.empty() && text::upper(static_cast<uint8_t>(l[0])) == letter) {
                    current = at;
                    break;
                }
            }
        }
    }
}

// Where a drop-down window of rows x cols opens for a field: below it, or above when it would pass the last
// screen row.
std::pair<int, int> place_below(const GetRef& field, int rows, int cols) {
    // The field's row and column are inside the current window, so the window's origin is added to
    // get screen positions.
    const int row = term::window_top() + field->row;
    int top = row + 1;
    // When the window would pass the last screen row, it is placed to end on the row above the
    // field, but never above row 0.
    if (top + rows - 1 > term::kRows - 1) top = std::max(0, row - rows);
    // The left edge follows the field and is pulled left so the window fits the screen width.
    const int left = std::max(0, std::min(term::window_left() + field->col, term::kCols - cols));
    return {top, left};
}

}  // namespace

// ---- DropDown

Value DropDown::to_value() const {
    // Kept as {labels, values, default index}, the form that the DDAR functions and from_value
    // read.
    Value l = Value::make_array(), v = Value::make_array();
    for (const std::string& s : labels) l.push(Value(s));
    for (const Value& x : values) v.push(x);
    return Value::make_array({l, v, default_index});
}

DropDown DropDown::from_value(const Value& v) {
    DropDown d;
    // Anything that is not an array of at least two elements gives an empty list; elements are
    // read 1-based.
    if (!v.is_array() || v.size() < 2) return d;
    if (v.at(1).is_array())
        for (const Value& l : *v.at(1).array()) d.labels.push_back(l.text_or());
    if (v.at(2).is_array())
        for (const Value& x : *v.at(2).array()) d.values.push_back(x);
    if (v.size() >= 3) d.default_index = v.at(3);
    return d;
}

// Positions are 1-based and use exact comparison; 0 means the value is not in the list, and with
// duplicate values the first one wins.
int DropDown::position(const Value& value) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (exact_equal(values[i], value)) return static_cast<int>(i) + 1;
    return 0;
}

size_t DropDown::label_width() const {
    size_t w = 0;
    for (const std::string& l : labels) w = std::max(w, l.size());
    return w;
}

// ---- Over an array

Value DDARNEW(const Value& default_index) {
    // An empty list carrying its default index, to be filled by DDARADD.
    return Value::make_array({Value::make_array(), Value::make_array(), default_index});
}

// Labels and values are appended in step, so position n of one matches position n of the other. A
// list argument that is not such an array is ignored.
void DDARADD(const Value& list, const Value& label, const Value& value) {
    if (!list.is_array() || list.size() < 2) return;
    list.at(1).push(label);
    list.at(2).push(value);
}

void DDARDEFAULT(const Value& list, const Value& index) {
    if (list.is_array() && list.size() >= 3) list.at(3) = index;
}

int DDARPOSITION(const Value& value, const Value& list) {
    return DropDown::from_value(list).position(value);
}

std::string DDARDISPLAY(const Value& list, const Value& value_var) {
    const DropDown d = DropDown::from_value(list);
    Value value = read_var(value_var);
    int at = d.position(value);
    // A value not in the list is replaced by the default entry, when the default is a number
    // within the list, and that value is written back to the variable.
    if (at == 0 && d.default_index.is_number()) {
        const int def = static_cast<int>(d.default_index.num());
        if (def >= 1 && def <= static_cast<int>(d.values.size())) {
            value = d.values[static_cast<size_t>(def - 1)];
            if (value_var.is_block()) call_block(value_var, {value});
            at = def;
        }
    }
    const size_t w = d.label_width();
    return "[" + (at ? padded(d.labels[static_cast<size_t>(at - 1)], w) : std::string(w, '?')) + "]v";
}

std::string DDARDESC(const Value& list, const Value& value) {
    const DropDown d = DropDown::from_value(list);
    const int at = d.position(value);
    const size_t w = d.label_width();
    // Uses the same padding as DDARDISPLAY, set between one blank and two blanks, without the
    // brackets.
    return " " + (at ? padded(d.labels[static_cast<size_t>(at - 1)], w) : std::string(w, '?')) + "  ";
}

void DDARPROLOG(int top, int left, int rows, int cols, const Value& colour) {
    // The window's last row and column are top + rows - 1 and left + cols - 1; the frame takes the
    // outer rows and columns.
    term::push_window(top, left, top + rows - 1, left + cols - 1, {true, "ID_W_DLG"});
    term::set_title("Win KORA");
    // Without a text colour, C_K is used, or "W+/N" when C_K is not set.
    term::set_color(colour.is_text() ? colour.text() : color_var("C_K", "W+/N"));
    term::clear();
    term::box(0, 0, rows - 1, cols - 1, term::kSingleFrame, term::standard());
}

void DDAREPILOG() {
    // Closing the window can change the last key, so the key that closed the list is put back into
    // the input for the caller to see.
    const int last = term::last_key();
    term::pop_window();
    if (term::last_key() != last) {
        term::drain();
        term::stuff_key(last);
    }
}

void DDAREDIT(const GetRef& field, const Value& list, const Value& value_var) {
    // The field is marked changed even when no list opens.
    if (field) field->changed = true;
    const DropDown d = DropDown::from_value(list);
    if (d.labels.empty() || !field) {
        detail::tone();
        return;
    }
    // At most kMaxDropRows labels show at once; two more rows and two more columns hold the frame.
    const int shown = std::min(kMaxDropRows, static_cast<int>(d.labels.size()));
    const size_t w = d.label_width();
    const int rows = shown + 2, cols = static_cast<int>(w) + 2;
    const auto [top, left] = place_below(field, rows, cols);
    std::vector<std::string> labels;
    for (const std::string& l : d.labels) labels.push_back(padded(l, w));
    DDARPROLOG(top, left, rows, cols);
    // The list starts on the current value, or on the first label when the value is not in the
    // list. Esc stores nothing.
    const int chosen = list_choice(labels, std::max(1, d.position(read_var(value_var))), shown);
    if (chosen > 0) store(field, value_var, d.values[static_cast<size_t>(chosen - 1)]);
    DDAREPILOG();
}

// ---- Over a table

long DDSKIP(long n, const Value& key_block, const std::string& prefix) {
    // Moves at most |n| records, one at a time, while staying within the records whose key block
    // text begins with the prefix. The result is the signed count moved, which is 0 when n is 0.
    long moved = 0;
    const long step = n < 0 ? -1 : 1;
    auto under_prefix = [&] {
        return !dbf::eof() && block_text(key_block).compare(0, prefix.size(), prefix) == 0;
    };
    while (moved != n) {
        const uint32_t rec = dbf::recno();
        dbf::skip(step);
        // Past the first record, at end of file, or on a key outside the prefix, it returns to the
        // last record that qualified and stops.
        if (dbf::bof() || !under_prefix()) {
            dbf::go_to(rec);
            break;
        }
        moved += step;
    }
    return moved;
}

std::string DDDBDISPLAY(const Value& value_var, const Value& key_block, const Value& display_block, int order,
                        int prefix_order, const std::string& prefix) {
    const startup::AreaState saved = SS_AREA();
    dbf::set_order(order);
    const std::string value = read_var(value_var).text_or();
    // A value not found in `order` is replaced by the key of the first record under the prefix in
    // `prefix_order`. With no such record, the table goes past its last record and the variable is
    // set to an empty string, so the face shows the blank record's display text.
    if (!seek_exact(prefix + value)) {
        dbf::set_order(prefix_order);
        if (dbf::seek(Value(prefix))) {
            call_block(value_var, {call_block(key_block)});
        } else {
            dbf::go_bottom();
            dbf::skip(1);
            call_block(value_var, {Value(std::string())});
        }
    }
    const std::string face = "[" + block_text(display_block) + "]v";
    // The work area, with its order and record, is restored after the face is built.
    SR_AREA(saved);
    return face;
}

void DDDBEDIT(const GetRef& field, const Value& value_var, const Value& key_block, const Value& display_block,
              int order, int prefix_order, const std::string& prefix) {
    using namespace term::key;
    if (!field) return;
    const startup::AreaState saved = SS_AREA();
    dbf::set_order(prefix_order);
    int count = 0;
    if (dbf::seek(Value(prefix))) {
        // Counts the records under the prefix, up to nine (the first and eight more); that count
        // becomes the window's height in rows.
        count = 1 + static_cast<int>(DDSKIP(8, key_block, prefix));
        dbf::seek(Value(prefix));
    }
    // When no record is under the prefix, a tone sounds and no window opens.
    if (count == 0) {
        detail::tone();
        SR_AREA(saved);
        return;
    }
    dbf::set_order(order);
    // The list starts on the record of the current value, or on the first record under the prefix.
    if (!seek_exact(prefix + read_var(value_var).text_or())) {
        dbf::set_order(prefix_order);
        dbf::seek(Value(prefix));
    }
    // The display text of the starting record sets the width of every line; the window is three
    // columns wider, to hold the frame.
    const int width = static_cast<int>(block_text(display_block).size());
    const auto [top, left] = place_below(field, count + 2, width + 3);
    DDARPROLOG(top, left, count + 2, width + 3);
    // The current record in the middle of the window.
    int row = static_cast<int>(-DDSKIP(-(count / 2), key_block, prefix));
    // `row` is the window line of the current record: the number of records that could be skipped
    // back, up to count/2. With nine lines and only two records before the current one, it is 2.
    // Each pass steps back `row` records to the first line shown, draws from there, and returns to
    // the current record.
    for (;;) {
        const uint32_t rec = dbf::recno();
        DDSKIP(-row, key_block, prefix);
        for (int r = 0; r < count; ++r) {
            term::write_at(1 + r, 1, padded(block_text(display_block), static_cast<size_t>(width)),
                           r == row ? var_attr("C_I") : term::standard());
            if (DDSKIP(1, key_block, prefix) == 0) break;
        }
        dbf::go_to(rec);
        const int k = term::next_event().code;
        long moved = 0;
        // Home and End skip as far as the prefix allows. Moves that stop at its ends return a
        // smaller count, so the clamp keeps the highlighted line on the current record.
        if (k == Up)
            moved = DDSKIP(-1, key_block, prefix);
        else if (k == Down)
            moved = DDSKIP(1, key_block, prefix);
        else if (k == PgUp || k == Home)
            moved = DDSKIP(k == Home ? -1000000 : -count, key_block, prefix);
        else if (k == PgDn || k == End)
            moved = DDSKIP(k == End ? 1000000 : count, key_block, prefix);
        else if (k == Enter) {
            // Enter stores the key block's value of the current record; Esc leaves the variable
            // unchanged.
            store(field, value_var, call_block(key_block));
            break;
        } else if (k == Esc) {
            break;
        }
        row = std::clamp(row + static_cast<int>(moved), 0, count - 1);
    }
    DDAREPILOG();
    SR_AREA(saved);
}

// ---- Combos over a table

std::string CBDBDISPLAY(const Value& value_var, const Value& key_block, const Value& display_block, int order,
                        int prefix_order, const std::string& prefix, bool strict, const Value& desc_block,
                        const std::string& field_name) {
    const startup::AreaState saved = SS_AREA();
    Value value = read_var(value_var);
    const GetRef field = form_field(field_name);
    if (field) {
        // The field's chosen slot follows the variable. A combo picture in the field replaces the
        // field's picture, with one more "X" added.
        if (!exact_equal(field->slot(cargo::kChosen), value)) field->slot(cargo::kChosen) = value;
        if (const Value pic = field->slot(cargo::kComboPicture); pic.is_text())
            field->picture = pic.text() + "X";
    }
    // The code's width: the display text of a blank record.
    dbf::go_bottom();
    dbf::skip(1);
    const size_t code_width = block_text(display_block).size();
    const Value self = field ? field->self() : Value();
    // The blank description has one more blank than the blank record's description, matching the
    // leading blank of a description that is shown.
    const std::string desc_blank =
        desc_block.is_block() ? std::string(1 + block_text(desc_block, {self}).size(), ' ') : std::string();
    dbf::set_order(order);
    const std::string typed = value.text_or();
    std::string code;
    // If the value is found, the record's display text is the code. If a strict value is not empty
    // and not found, the first record under the prefix is taken and its key stored, or blanks are
    // used when there is none. Otherwise the blank record is current: a non-strict field keeps the
    // typed text as its code and stores it trimmed.
    if (seek_exact(prefix + typed)) {
        code = block_text(display_block);
    } else if (strict && !value.empty()) {
        dbf::set_order(prefix_order);
        if (dbf::seek(Value(prefix))) {
            value = call_block(key_block);
            store(field, value_var, value);
            code = block_text(display_block);
        } else {
            code = std::string(code_width, ' ');
        }
    } else {
        dbf::go_bottom();
        dbf::skip(1);
        if (!strict && !value.empty()) {
            code = padded(typed, code_width);
            store(field, value_var, Value(rtrimmed(typed)));
        } else {
            code = std::string(code_width, ' ');
        }
    }
    std::string desc;
    // The description is read on the current record; an empty value gives blanks of the
    // description's width.
    if (desc_block.is_block()) desc = value.empty() ? desc_blank : " " + block_text(desc_block, {self});
    SR_AREA(saved);
    return code + kCodeEnd + desc;
}

bool CBDBEDIT(const GetRef& field, const Value& value_var, const Value& key_block, const Value& display_block,
              const Value& columns, int order, int prefix_order, const std::string& prefix, bool strict,
              const Value& not_in_list, const Value& desc_block, bool seek_with_prefix) {
    if (!field) return true;
    const startup::AreaState saved = SS_AREA();
    bool ok = true;
    // Exit states from kExitUp to kExitWrite check the typed code; any other state opens the
    // browse to choose one.
    if (field->exit_state >= kExitUp && field->exit_state <= kExitWrite) {
        const std::string code = std::string(text::alltrim(split_code(field->buffer).first));
        bool found = false;
        // With a prefix order, the code is sought exactly, with the prefix in front only when
        // seek_with_prefix is set. Without one, every record in `order` is scanned for a trimmed
        // display text equal to the code.
        if (prefix_order > 0) {
            dbf::set_order(prefix_order);
            found = seek_exact((seek_with_prefix ? prefix : std::string()) + code);
        } else {
            dbf::set_order(order);
            for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
                if (rtrimmed(block_text(display_block)) == code) {
                    found = true;
                    break;
                }
        }
        // A match stores the record's key and rewrites the buffer with its display text and
        // description. A strict, non-empty code with no match calls not_in_list with the field and
        // the prefixed code (or NOTINLIST), and false is returned. Any other code is stored as
        // typed.
        if (found) {
            store(field, value_var, call_block(key_block));
            set_code(field, block_text(display_block));
            if (desc_block.is_block()) set_description(field, " " + block_text(desc_block, {field->self()}));
        } else if (strict && !code.empty()) {
            if (not_in_list.is_block())
                call_block(not_in_list, {field->self(), Value(prefix + code)});
            else
                NOTINLIST(field->self());
            ok = false;
        } else {
            store(field, value_var, Value(code));
        }
    } else {
        // The browse of the records under the prefix, starting at the typed code.
        dbf::set_order(prefix_order > 0 ? prefix_order : order);
        const std::string typed = std::string(text::alltrim(split_code(field->buffer).first));
        // The browse starts on the typed code under the prefix; when that seek fails or lands
        // outside the prefix, it starts on the prefix alone.
        if (!dbf::seek(Value(prefix + typed), true) ||
            dbf::key_value().compare(0, prefix.size(), prefix) != 0)
            dbf::seek(Value(prefix), true);
        const BrowseWindow window = UST_WSP(columns, 9);
        // The browse is limited to records whose key begins with the prefix.
        const Value skip_condition = block_of(
            [prefix](Args) { return Value(dbf::key_value().compare(0, prefix.size(), prefix) == 0); });
        const uint32_t chosen = KORABROWSE(window.top, window.left, window.bottom, window.right, columns,
                                           Value(prefix + typed), Value(), 0, skip_condition);
        // A chosen record (a non-zero number) is made current and taken as in the check above; a
        // browse ended without a choice changes nothing.
        if (chosen > 0) {
            dbf::go_to(chosen);
            store(field, value_var, call_block(key_block));
            set_code(field, block_text(display_block));
            if (desc_block.is_block()) set_description(field, " " + block_text(desc_block, {field->self()}));
        }
    }
    SR_AREA(saved);
    return ok;
}

// ---- Combos over an array

namespace {

// The cell of a row: element n of the row (the row itself for column 0), or the parallel list's element when
// the column is an array.
Value cell(const Value& rows, size_t index, const Value& column) {
    // Rows and columns are 1-based, and a missing element gives nil. For example, column 2 of row
    // {"A", "Alfa"} gives "Alfa".
    if (column.is_array()) return column.size() >= index ? column.at(index) : Value();
    const Value& row = rows.at(index);
    const size_t n = static_cast<size_t>(column.num_or(0));
    if (n == 0 || !row.is_array()) return row;
    return row.size() >= n ? row.at(n) : Value();
}

std::string cell_text(const Value& v) {
    return v.is_text() ? v.text() : v.is_nil() ? std::string() : text::transform(v, "");
}

// The row whose value equals the value (exact comparison); 0 when none.
size_t row_of_value(const Value& rows, const Value& value_column, const Value& value) {
    if (!rows.is_array()) return 0;
    for (size_t i = 1; i <= rows.size(); ++i)
        if (exact_equal(cell(rows, i, value_column), value)) return i;
    return 0;
}

}  // namespace

int CBARSEEK(const Value& value, const Value& column, const Value& rows, int position) {
    if (!rows.is_array()) return 0;
    // The value's text is right-trimmed and compared with the start of each cell from `position`
    // on, so "AB " finds a row "ABC". An empty value matches the first row searched.
    const std::string wanted = rtrimmed(cell_text(value));
    for (size_t i = static_cast<size_t>(std::max(1, position)); i <= rows.size(); ++i)
        if (cell_text(cell(rows, i, column)).compare(0, wanted.size(), wanted) == 0)
            return static_cast<int>(i);
    return 0;
}

std::string CBARDISPLAY(const Value& value_var, const Value& rows, const Value& columns,
                        const Value& key_column, const Value& display_column, bool strict,
                        const Value& desc_block, const std::string& field_name) {
    (void)columns;
    Value value = read_var(value_var);
    const GetRef field = form_field(field_name);
    if (field) {
        if (!exact_equal(field->slot(cargo::kChosen), value)) field->slot(cargo::kChosen) = value;
        if (const Value pic = field->slot(cargo::kComboPicture); pic.is_text())
            field->picture = pic.text() + "X";
    }
    // The code width is that of the widest display cell.
    size_t width = 0;
    if (rows.is_array())
        for (size_t i = 1; i <= rows.size(); ++i)
            width = std::max(width, cell_text(cell(rows, i, display_column)).size());
    std::string code;
    size_t at = row_of_value(rows, key_column, value);
    // When a strict combo's non-empty value is in no row, the first row is used and its key
    // stored.
    if (at == 0 && strict && !value.empty() && rows.is_array() && rows.size() > 0) {
        at = 1;
        value = cell(rows, 1, key_column);
        store(field, value_var, value);
    }
    // A found row shows its display cell, a non-strict value shows its own text, and anything else
    // shows blanks; each is padded to the width.
    if (at > 0)
        code = padded(cell_text(cell(rows, at, display_column)), width);
    else if (!strict && !value.empty())
        code = padded(rtrimmed(cell_text(value)), width);
    else
        code = std::string(width, ' ');
    std::string desc;
    // The description stays empty when the value is empty.
    if (desc_block.is_block() && !value.empty())
        desc = " " + block_text(desc_block, {field ? field->self() : Value()});
    return code + kCodeEnd + desc;
}

bool CBAREDIT(const GetRef& field, const Value& value_var, const Value& rows, const Value& rows_text,
              const Value& columns, const Value& value_column, const Value& display_column,
              const std::string& prefix, bool strict, const Value& not_in_list, const Value& desc_block) {
    if (!field) return true;
    const std::string code = std::string(text::alltrim(split_code(field->buffer).first));
    // Taking a row stores its value cell, writes its display cell as the code, and refreshes the
    // description.
    auto take = [&](size_t at) {
        store(field, value_var, cell(rows, at, value_column));
        set_code(field, cell_text(cell(rows, at, display_column)));
        if (desc_block.is_block()) set_description(field, " " + block_text(desc_block, {field->self()}));
    };
    if (field->exit_state >= kExitUp && field->exit_state <= kExitWrite) {
        // The typed code must equal a trimmed display cell exactly; the first such row wins.
        size_t found = 0;
        if (rows.is_array())
            for (size_t i = 1; i <= rows.size() && !found; ++i)
                if (rtrimmed(cell_text(cell(rows, i, display_column))) == code) found = i;
        if (found) {
            take(found);
            return true;
        }
        if (strict && !code.empty()) {
            if (not_in_list.is_block())
                call_block(not_in_list, {field->self(), Value(prefix + code)});
            else
                NOTINLIST(field->self());
            return false;
        }
        store(field, value_var, Value(code));
        return true;
    }
    // The browse starts on the first row whose display cell begins with the typed code, or on row
    // 1 when none does. When rows_text is an array, it is what the browse shows, while the chosen
    // position still indexes `rows`.
    const int start = std::max(1, CBARSEEK(Value(code), display_column, rows));
    Value shown = rows_text.is_array() ? rows_text : rows;
    // The browse opens one screen row below the field, at the field's column.
    const int chosen = KORAABROWSE(term::window_top() + field->row + 1, term::window_left() + field->col, -1, -1,
                                   columns, Value(start), Value(), shown);
    if (chosen > 0) take(static_cast<size_t>(chosen));
    return true;
}

void CBDBAPPLYKEY(const GetRef& field, int key) {
    using namespace term::key;
    if (!field) return;
    // Editing keeps the code at its length, so the "»" and the description never move.
    auto [code, rest] = split_code(field->buffer);
    if (rest.empty()) rest = std::string(1, kCodeEnd);
    const int len = static_cast<int>(code.size());
    int pos = std::clamp(field->pos, 0, std::max(0, len - 1));
    // The "»" key is refused with a tone, since it would end the code part early.
    if (key == static_cast<unsigned char>(kCodeEnd)) {
        detail::tone();
        return;
    }
    // In insert mode, the character goes in at the cursor and the last character drops off;
    // otherwise it replaces the character under the cursor. The cursor never passes the code's
    // last position.
    if (key >= 32 && key <= 255 && !term::is_mouse(key) && len > 0) {
        const char c = static_cast<char>(key);
        if (reader_settings().insert) {
            code.insert(static_cast<size_t>(pos), 1, c);
            code.resize(static_cast<size_t>(len));
        } else {
            code[static_cast<size_t>(pos)] = c;
        }
        pos = std::min(pos + 1, len - 1);
        field->changed = true;
    } else if (key == Backspace && pos > 0) {
        code.erase(static_cast<size_t>(pos - 1), 1);
        code.push_back(' ');
        --pos;
        field->changed = true;
    } else if (key == Del && len > 0) {
        code.erase(static_cast<size_t>(pos), 1);
        code.push_back(' ');
        field->changed = true;
    } else if (key == Left) {
        pos = std::max(0, pos - 1);
    } else if (key == Right) {
        pos = std::min(len - 1, pos + 1);
    } else if (key == Home) {
        pos = 0;
    } else if (key == End) {
        // End puts the cursor after the last non-blank, but within the code: "AB   " gives
        // position 2.
        pos = std::max(0, static_cast<int>(rtrimmed(code).size()));
        pos = std::min(pos, len - 1);
    } else if (!term::is_mouse(key)) {
        detail::tone();
        return;
    }
    field->buffer = code + rest;
    field->pos = pos;
    field->display();
}

// ---- By name

void register_drop_down_functions() {
    Registry& r = registry();
    register_function("DDARNEW", &DDARNEW);
    // DDARADD and DDARDEFAULT return the list they changed, so calls can be chained.
    r.add("DDARADD", [](Args a) {
        DDARADD(arg(a, 0), arg(a, 1), arg(a, 2));
        return arg(a, 0);
    });
    r.add("DDARDEFAULT", [](Args a) {
        DDARDEFAULT(arg(a, 0), arg(a, 1));
        return arg(a, 0);
    });
    register_function("DDARPOSITION", &DDARPOSITION);
    register_function("DDARDISPLAY", &DDARDISPLAY);
    register_function("DDARDESC", &DDARDESC);
    r.add("DDAREDIT", [](Args a) {
        DDAREDIT(get_of(arg(a, 0)), arg(a, 1), arg(a, 2));
        return Value();
    });
    r.add("DDARPROLOG", [](Args a) {
        // Missing arguments give 0 for the position and 3 for the size, which is a frame around
        // one inner row and column.
        DDARPROLOG(static_cast<int>(arg(a, 0).num_or(0)), static_cast<int>(arg(a, 1).num_or(0)),
                   static_cast<int>(arg(a, 2).num_or(3)), static_cast<int>(arg(a, 3).num_or(3)), arg(a, 4));
        return Value();
    });
    register_function("DDAREPILOG", &DDAREPILOG);
    // Missing numeric arguments read as 0.
    auto num = [](Args a, size_t i) { return static_cast<int>(arg(a, i).num_or(0)); };
    register_function("DDDBDISPLAY", &DDDBDISPLAY);
    r.add("DDDBEDIT", [num](Args a) {
        DDDBEDIT(get_of(arg(a, 0)), arg(a, 1), arg(a, 2), arg(a, 3), num(a, 4), num(a, 5),
                 arg(a, 6).text_or());
        return Value();
    });
    register_function("DDSKIP", &DDSKIP);
    register_function("CBDBDISPLAY", &CBDBDISPLAY);
    r.add("CBDBEDIT", [num](Args a) {
        return Value(CBDBEDIT(get_of(arg(a, 0)), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), num(a, 5),
                              num(a, 6), arg(a, 7).text_or(), arg(a, 8).logical_or(false), arg(a, 9),
                              arg(a, 10), arg(a, 11).logical_or(false)));
    });
    r.add("CBARDISPLAY", [](Args a) {
        return Value(CBARDISPLAY(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4),
                                 arg(a, 6).logical_or(false), arg(a, 7), arg(a, 8).text_or()));
    });
    r.add("CBAREDIT", [](Args a) {
        return Value(CBAREDIT(get_of(arg(a, 0)), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5),
                              arg(a, 6), arg(a, 7).text_or(), arg(a, 8).logical_or(false), arg(a, 9),
                              arg(a, 10)));
    });
    r.add("CBARSEEK", [](Args a) {
        // The search starts at row 1 when no position is given.
        return Value(CBARSEEK(arg(a, 0), arg(a, 1), arg(a, 2), static_cast<int>(arg(a, 3).num_or(1))));
    });
    r.add("CBDBAPPLYKEY", [](Args a) {
        CBDBAPPLYKEY(get_of(arg(a, 0)), static_cast<int>(arg(a, 1).num_or(0)));
        return Value();
    });
}

}  // namespace vk::screen
