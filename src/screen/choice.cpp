/*
 * Runs the vertical and horizontal menus and the right-click context menus. Both menus build
 * ChoiceEntry lists with offsets from the menu's corner and hand them to run(), which moves the
 * highlight, handles keys, mouse and bindings, and returns an index among the entries. Callers get
 * back the 1-based position in their own list, where blank items are skipped but still counted.
 * Context menus are kept by screen rectangle in an active list and a pending list: SETCONTEXT
 * moves the pending list into the active one, and SCANCONTEXT opens the menu under a clicked
 * point. Keys queued by SETKBUFFER are fed one at a time, one to each vertical menu as it opens.
 */
#include "screen/choice.h"

#include <algorithm>
#include <limits>

#include "platform/calls/adapt.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/colors.h"
#include "screen/dialog.h"
#include "screen/frames.h"
#include "screen/help_entry.h"

namespace vk::screen {

namespace {

// Filled by SETKBUFFER. Each vertical menu takes its first character and stuffs it into the
// keyboard before it runs.
std::string& scripted_keys() {
    static std::string keys;
    return keys;
}

// Vertical entries sit on rows 1 to n at column 2 inside the frame. Horizontal entries sit on row
// 0 at increasing column offsets.
struct ChoiceEntry {
    std::string text;
    int row = 0;  // offsets from the menu's corner
    int col = 0;
    int position = 0;  // in the caller's list
    HelpEntry help;
};

// The rectangle is inclusive. labels and actions are parallel arrays, and MYALERT's 1-based choice
// indexes actions.
struct ContextMenu {
    int top, left, bottom, right;
    Value labels, actions;
};
std::vector<ContextMenu>& context_menus() {
    static std::vector<ContextMenu> menus;
    return menus;
}
// Holds menus until SETCONTEXT makes them the active list.
std::vector<ContextMenu>& pending_context() {
    static std::vector<ContextMenu> menus;
    return menus;
}

// The mouse codes can be changed through variables; `fallback` is used when the variable has no
// number.
int mouse_code(const char* variable, int fallback) {
    return static_cast<int>(vars().get(variable).num_or(fallback));
}

// The entries of a menu that are on the screen: all of them, or `rows` of them from `first` on when a
// pick list is taller than the screen and scrolls.
struct View {
    // By default the view has no row limit, so every entry from 0 on is shown.
    int first = 0;
    int rows = std::numeric_limits<int>::max();
    bool shows(int i) const { return i >= first && i - first < rows; }
    // Scrolls as little as needed for entry i to be shown; true when it scrolled.
    bool follow(int i) {
        // For example, with first 0 and 5 rows, following entry 7 sets first to 3, which shows
        // entries 3 to 7.
        const int was = first;
        if (i < first) first = i;
        else if (i - first >= rows) first = i - rows + 1;
        return first != was;
    }
};

void draw_entry(int row, int col, const ChoiceEntry& e, uint8_t attr, const View& view = {}) {
    // Subtracting view.first moves scrolled entries up to the visible rows.
    term::write_at(row + e.row - view.first, col + e.col, e.text, attr);
}

// The next event of a menu. In the menu shell it comes through the shell's own key wait, which shows the
// messages of other users while the menu waits; elsewhere straight from the terminal.
term::Event wait_for_event() {
    const Registry& r = registry();
    if (r.exists("IAMSHELL") && r.exists("SHELLINKEY") && r.call("IAMSHELL", {}).logical_or(false)) {
        r.call("SHELLINKEY", {});
        return term::last_event();
    }
    return term::next_event();
}

// The shared run of both menus. Returns the index among entries, -1 on Esc. The view follows the current
// entry.
int run(int row, int col, std::vector<ChoiceEntry>& entries, int current, bool vertical, View& view) {
    // The help line is written on the screen's bottom row, so that row is saved here and restored
    // on exit.
    const term::Region bottom = term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    const term::Cursor shape = term::set_cursor_shape(term::Cursor::Hidden);
    const uint8_t normal = var_attr("C_R1"), highlight = var_attr("C_I1");
    const int last = static_cast<int>(entries.size()) - 1;
    int chosen = -1;
    // Only shown entries can be hit. Vertically, the mouse row must match, and the column can run
    // from the menu's left edge to one past the text. Horizontally, the click must fall within the
    // entry's own span.
    auto area_hit = [&](int mr, int mc) -> int {
        for (int i = 0; i <= last; ++i) {
            const ChoiceEntry& e = entries[i];
            if (!view.shows(i)) continue;
            if (vertical
                    ? mr == row + e.row - view.first && mc >= col &&
                          mc <= col + e.col + static_cast<int>(e.text.size())
                    : mr == row && mc >= col + e.col && mc <= col + e.col + static_cast<int>(e.text.size()))
                return i;
        }
        return -1;
    };
    while (chosen < 0) {
        // After a scroll, every visible entry is redrawn in the normal colour before the current
        // one is highlighted.
        if (view.follow(current))
            for (int i = view.first; i <= last && view.shows(i); ++i)
                draw_entry(row, col, entries[i], normal, view);
        // The help line is drawn only when no key is waiting, so typed-ahead keys don't redraw it
        // on every step.
        if (!term::key_waiting()) entries[current].help.show_line();
        draw_entry(row, col, entries[current], highlight, view);
        DISPMEMO();
        const int k = wait_for_event().code;
        // A mouse move keeps the highlight in place.
        if (k != term::key::MouseMove) draw_entry(row, col, entries[current], normal, view);
        // Esc also ends the loop. The final return tells it apart from Enter by the last key.
        if (k == term::key::Enter || k == term::key::Esc) {
            chosen = current;
        } else if (k == term::key::F1) {
            draw_entry(row, col, entries[current], var_attr("C_I"), view);
            entries[current].help.show_text();
        } else if (k == term::key::ShiftF1) {
            entries[current].help.edit();
        } else if (run_key_binding(k, {Value(entries[current].position)})) {
        } else if (k == term::key::Left || k == term::key::Up || k == term::key::WheelForward) {
            // Moving wraps around: up from the first entry goes to the last, and down from the
            // last goes to the first.
            current = current == 0 ? last : current - 1;
        } else if (k == term::key::Right || k == term::key::Down || k == term::key::WheelBack) {
            current = current == last ? 0 : current + 1;
        } else if (k == term::key::Home || k == term::key::PgUp) {
            current = 0;
        } else if (k == term::key::End || k == term::key::PgDn) {
            current = last;
        } else if (k == mouse_code("DODMOUSEBTNREV", term::key::RightDown)) {
            SCANCONTEXT(term::mouse_row(), term::mouse_col());
        } else if (k == mouse_code("DODMOUSEBTN", term::key::LeftDown)) {
            int hit = area_hit(term::mouse_row(), term::mouse_col());
            if (hit >= 0) current = hit;
        } else if (k == mouse_code("DODMOUSEDBL", term::key::LeftDouble)) {
            if (area_hit(term::mouse_row(), term::mouse_col()) >= 0) chosen = current;
        } else if (k == mouse_code("DODMOUSEDBLREV", term::key::RightDouble)) {
            // A right double click drains pending input and counts as Esc, so the menu returns -1.
            term::drain();
            term::set_last_key(term::key::Esc);
            chosen = current;
        } else if (k > 0 && k < 256 && !term::is_mouse(k)) {
            // A letter picks and accepts at once the first entry whose first character matches it
            // without regard to case. If no entry matches, the letter does nothing.
            const uint8_t letter = text::upper(static_cast<uint8_t>(k));
            for (int i = 0; i <= last; ++i) {
                if (!entries[i].text.empty() &&
                    text::upper(static_cast<uint8_t>(entries[i].text[0])) == letter) {
                    current = i;
                    chosen = i;
                    break;
                }
            }
        }
    }
    term::restore_region(bottom);
    term::set_cursor_shape(shape);
    // Returns -1 whenever the last key is Esc; otherwise the chosen index.
    return term::last_key() == term::key::Esc ? -1 : chosen;
}

// Finds the entry with the caller's 1-based position, or falls back to the first entry.
int start_index(const std::vector<ChoiceEntry>& entries, int current) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].position == current) return static_cast<int>(i);
    return 0;
}

// Items that are not text become empty strings. The menus skip empty items but keep counting
// positions past them.
std::vector<std::string> item_texts(const Value& items) {
    std::vector<std::string> out;
    if (items.is_array())
        for (const Value& v : *items.array()) out.push_back(v.is_text() ? v.text() : std::string());
    return out;
}

// One help text applies to every item; an array gives each item its own, read 1-based. Items
// without one get an empty id.
std::vector<std::string> helps_of(const Value& helps, size_t n) {
    std::vector<std::string> out(n);
    if (helps.is_text()) std::fill(out.begin(), out.end(), helps.text());
    if (helps.is_array())
        for (size_t i = 0; i < n && i < helps.size(); ++i) out[i] = helps.at(i + 1).text_or();
    return out;
}

Value VACHOICE(int row, int col, Value items, Value current, Value title, Value helps) {
    auto texts = item_texts(items);
    return vachoice(row, col, texts, static_cast<int>(current.num_or(1)), title.text_or(),
                    helps_of(helps, texts.size()));
}

// The fifth argument is ignored. The gap defaults to 1, and the starting item to the first.
Value HACHOICE(int row, int col, Value gap, Value items, Value, Value current, Value helps) {
    auto texts = item_texts(items);
    return hachoice(row, col, static_cast<int>(gap.num_or(1)), texts, static_cast<int>(current.num_or(1)),
                    helps_of(helps, texts.size()));
}

void SETKBUFFER(std::string keys) {
    scripted_keys() = keys;
}

// The rectangle is {top, left, bottom, right}, and the menu is {labels, actions}. Any other shape
// shows an alert and adds nothing.
void ADDCONTEXTMENU(Value rect, Value menu) {
    if (!rect.is_array() || rect.size() != 4) {
        alert("Błędny pierwszy parametr.");
        return;
    }
    if (!menu.is_array()) {
        alert("Błędny drugi parametr.");
        return;
    }
    ContextMenu cm{static_cast<int>(rect.at(1).num_or(0)),
                   static_cast<int>(rect.at(2).num_or(0)),
                   static_cast<int>(rect.at(3).num_or(0)),
                   static_cast<int>(rect.at(4).num_or(0)),
                   menu.size() >= 1 ? menu.at(1).deep_copy() : Value::make_array(),
                   menu.size() >= 2 ? menu.at(2).deep_copy() : Value::make_array()};
    // A second menu for the same rectangle adds its labels and actions to the end of the existing
    // one.
    for (auto& m : context_menus()) {
        if (m.top == cm.top && m.left == cm.left && m.bottom == cm.bottom && m.right == cm.right) {
            for (const Value& l : *cm.labels.array()) m.labels.push(l);
            for (const Value& a : *cm.actions.array()) m.actions.push(a);
            return;
        }
    }
    context_menus().push_back(std::move(cm));
}

// With nothing pending, the active menus stay as they are.
void SETCONTEXT() {
    if (pending_context().empty()) return;
    context_menus() = std::move(pending_context());
    pending_context().clear();
}

// The 1-based index of the active menu with exactly this rectangle. Gives 0 when there is none or
// the argument has the wrong shape.
int SCANCOORD(Value rect) {
    if (!rect.is_array() || rect.size() != 4) return 0;
    for (size_t i = 0; i < context_menus().size(); ++i) {
        const auto& m = context_menus()[i];
        if (m.top == rect.at(1).num_or(-1) && m.left == rect.at(2).num_or(-1) &&
            m.bottom == rect.at(3).num_or(-1) && m.right == rect.at(4).num_or(-1))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

}  // namespace

void CLEARCONTEXT(bool pending) {
    (pending ? pending_context() : context_menus()).clear();
}

// Only the first active menu whose rectangle contains the point is opened, through MYALERT at the
// clicked point. Its 1-based choice runs a block, or a function registered under that name. Other
// menus are not tried, even when nothing is chosen.
void SCANCONTEXT(int row, int col) {
    for (const auto& m : context_menus()) {
        if (row < m.top || row > m.bottom || col < m.left || col > m.right) continue;
        Value r(row), c(col);
        std::vector<Value> args{Value(""), m.labels, Value(""), Value(), Value(1), Value(), r, c};
        int chosen = static_cast<int>(MYALERT(Args(args)).num_or(0));
        if (chosen > 0 && static_cast<size_t>(chosen) <= m.actions.size()) {
            Value action = m.actions.at(chosen);
            if (action.is_block())
                action.block()->call({});
            else if (action.is_text() && registry().exists(action.text()))
                registry().call(action.text(), {});
        }
        return;
    }
}

// Reads the part of the colour variable before the first comma, trims it and turns it into an
// attribute. If that fails, the fallback layout's attribute is used.
uint8_t var_attr(const std::string& variable, const char* fallback) {
    std::string layout = color_var(variable, fallback);
    return term::attr_of(text::alltrim(layout.substr(0, layout.find(','))), term::attr_of(fallback));
}

uint8_t disabled_attr() {
    return var_attr("C_N", "N+/W");
}

// Code 0 is never bound. A text binding consumes the key even when no function is registered under
// that name.
bool run_key_binding(int code, std::vector<Value> args) {
    if (code == 0) return false;
    Value action = term::key_binding(code);
    if (action.is_block()) {
        action.block()->call(Args(args));
        return true;
    }
    if (action.is_text() && !action.text().empty()) {
        if (registry().exists(action.text())) registry().call(action.text(), Args(args));
        return true;
    }
    return false;
}

namespace {

// The vertical menu with at most max_rows entries on the screen at once; a longer one scrolls.
int vertical_menu(int row, int col, const std::vector<std::string>& items, int current,
                  const std::string& title, const std::vector<std::string>& help_ids, int max_rows) {
    // Empty items are skipped. Every entry is padded to the widest text, so the highlight always
    // has the same length.
    std::vector<ChoiceEntry> entries;
    size_t width = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) continue;
        width = std::max(width, items[i].size());
        entries.push_back({items[i], static_cast<int>(entries.size()) + 1, 2, static_cast<int>(i) + 1,
                           HelpEntry(i < help_ids.size() ? std::string(text::alltrim(help_ids[i])) : "")});
    }
    if (entries.empty()) return 0;
    for (auto& e : entries) e.text.resize(width, ' ');
    const int count = static_cast<int>(entries.size());
    View view;
    view.rows = std::max(1, std::min(count, max_rows));
    // The frame is 4 columns wider than the text and 2 rows taller than the visible entries. For
    // example, 3 items 5 wide at row 2, column 10 give bottom 6 and right 18.
    const int bottom = row + view.rows + 1;
    const int right = col + static_cast<int>(width) + 3;
    auto draw = [&](std::string_view frame, uint8_t attr) {
        term::box(row, col, bottom, right, frame, attr);
        std::string t(text::alltrim(title));
        // The title is cut to width minus 2 and centred on the top frame line; a menu narrower
        // than 2 shows no title.
        if (!t.empty() && width >= 2) {
            t = " " + t.substr(0, width - 2) + " ";
            term::write_at(row, col + (static_cast<int>(width) + 4 - static_cast<int>(t.size())) / 2, t,
                           attr);
        }
        for (int i = view.first; i < count && view.shows(i); ++i)
            draw_entry(row, col, entries[i], attr, view);
    };
    const int start = start_index(entries, current);
    view.follow(start);
    // A double frame marks the active menu. Afterwards it is redrawn with a single frame, and the
    // last entry stays highlighted.
    draw(term::kDoubleFrame, var_attr("C_R1"));
    if (!scripted_keys().empty()) {
        term::stuff(scripted_keys().substr(0, 1));
        scripted_keys().erase(0, 1);
    }
    const int index = run(row, col, entries, start, true, view);
    // After Esc, the first entry is the one redrawn as highlighted, while the function returns 0.
    const int last = index < 0 ? 0 : index;
    view.follow(last);
    draw(term::kSingleFrame, var_attr("C_R"));
    draw_entry(row, col, entries[last], var_attr("C_I"), view);
    return index < 0 ? 0 : entries[index].position;
}

}  // namespace

int vachoice(int row, int col, const std::vector<std::string>& items, int current, const std::string& title,
             const std::vector<std::string>& help_ids) {
    return vertical_menu(row, col, items, current, title, help_ids, std::numeric_limits<int>::max());
}

int pick_list(int row, int col, const std::vector<std::string>& items, int current, const std::string& title) {
    int shown = 0;
    size_t width = 0;
    for (const std::string& item : items)
        if (!item.empty()) ++shown, width = std::max(width, item.size());
    if (shown == 0) return 0;
    // The window is at most the screen's size and is clamped to fit on it. The menu gets rows
    // minus 2 visible entries, so a list of 30 on a 25-row screen shows 23 at a time.
    const int rows = std::min(shown + 2, term::kRows);
    const int top = std::clamp(row, 0, term::kRows - rows);
    const int cols = std::min(static_cast<int>(width) + 4, term::kCols);
    const int left = std::clamp(col, 0, term::kCols - cols);
    term::push_window(top, left, top + rows - 1, left + cols - 1, {true, "ID_W_DLG"});
    // A list taller than the screen scrolls within the window's height.
    const int chosen = vertical_menu(0, 0, items, current, title, {}, rows - 2);
    term::pop_window();
    return chosen;
}

int hachoice(int row, int col, int gap, const std::vector<std::string>& items, int current,
             const std::vector<std::string>& help_ids) {
    // A gap of 0 or less becomes 1.
    if (gap <= 0) gap = 1;
    std::vector<ChoiceEntry> entries;
    int offset = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) continue;
        const int len = static_cast<int>(items[i].size());
        // An item that would pass column 81 is skipped, but a shorter item after it can still fit.
        // For example, at column 0 with gap 2, "File" and "Edit" get offsets 0 and 6.
        if (offset + len + gap > 81 - col) continue;
        entries.push_back({items[i], 0, offset, static_cast<int>(i) + 1,
                           HelpEntry(i < help_ids.size() ? std::string(text::alltrim(help_ids[i])) : "")});
        offset += len + gap;
    }
    if (entries.empty()) return 0;
    const ChoiceEntry& lastEntry = entries.back();
    // Clears the bar from the first entry to the end of the last, limited to the screen's last
    // column.
    term::fill(row, col, row,
               std::min(term::kCols - 1, col + lastEntry.col + static_cast<int>(lastEntry.text.size())), ' ',
               var_attr("C_R1"));
    for (const auto& e : entries) draw_entry(row, col, e, var_attr("C_R1"));
    View whole;
    int index = run(row, col, entries, start_index(entries, current), false, whole);
    for (const auto& e : entries) draw_entry(row, col, e, var_attr("C_R"));
    draw_entry(row, col, entries[index < 0 ? 0 : index], var_attr("C_I"));
    return index < 0 ? 0 : entries[index].position;
}

void register_choice_functions() {
    register_function("VACHOICE", &VACHOICE);
    register_function("HACHOICE", &HACHOICE);
    register_function("SETKBUFFER", &SETKBUFFER);
    register_function("ADDCONTEXTMENU", &ADDCONTEXTMENU);
    register_function("CLEARCONTEXT", &CLEARCONTEXT);
    register_function("SETCONTEXT", &SETCONTEXT);
    register_function("SCANCOORD", &SCANCOORD);
    register_function("SCANCONTEXT", &SCANCONTEXT);
}

}  // namespace vk::screen
