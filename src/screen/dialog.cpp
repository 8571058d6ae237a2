/*
 * Modal dialog windows and bottom-line messages for the script runtime. A dialog first creates a
 * DialogScope to save and later restore the cursor, last row, colour and open windows. It then
 * calls open_window, which wraps the text with message_lines and sizes a framed window around it
 * and an item area. An event loop draws buttons, a scrolling list, a checklist or a form in that
 * area, with DialogHelp showing each item's help line and taking F1. MYALERT picks one of these
 * dialogs from the kinds of its arguments, and register_dialog_functions makes it and the message
 * helpers (KOMENT, CZEKAJ, KOMUWAGA, UWAGA) callable by name.
 */
#include "screen/dialog.h"

#include <algorithm>

#include "platform/calls/adapt.h"
#include "platform/term/alert_stand_in.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/form_reader.h"
#include "screen/help_entry.h"
#include "screen/selection.h"

namespace vk::screen {

namespace {

// Widest a message line may be before it wraps, and the widest a row of buttons may grow before
// the next button starts a new row.
constexpr int kUsableWidth = term::kCols - 9;
constexpr int kUsableHeight = term::kRows - 1;  // at least the main screen's last row number
// Rows that a form's fields and text share; a form keeps four rows fewer than kUsableHeight gives
// other dialogs.
constexpr int kFormUsableHeight = term::kRows - 5;
// Tag given to every window that open_window and DLGALERTPROLOG push, so those windows can be told
// apart from others.
constexpr std::string_view kTag = "ID_W_DLG";

// Everything a dialog changes on the screen, put back when it closes.
class DialogScope {
  public:
    // The last row is saved before it is cleared, so the destructor can put back whatever the
    // dialog's own clearing and drawing replaced there.
    DialogScope() {
        row_ = term::cursor_row();
        col_ = term::cursor_col();
        shape_ = term::set_cursor_shape(term::Cursor::Hidden);
        bottom_ = term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
        mask_ = term::set_event_mask(term::kMaskAll);
        colour_ = term::set_color(color_var("C_K", "W+/N"));
        term::clear_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    }
    // Pops every window pushed since construction, so any early return from a dialog loop still
    // closes its window; it ends with the keyboard-only event mask and the cursor where it was.
    ~DialogScope() {
        while (term::window_depth() > depth_) term::pop_window();
        term::restore_region(bottom_);
        term::set_color(colour_);
        term::set_event_mask(term::kMaskKeyboard);
        (void)mask_;
        term::set_cursor_shape(shape_);
        term::set_cursor(row_, col_);
    }
    // Not copyable: a copy's destructor would pop windows and restore the row and colour a second
    // time.
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

  private:
    // Taken when the scope is built, before open_window pushes the dialog window; the destructor
    // pops back down to this depth.
    int depth_ = term::window_depth();
    int row_, col_, mask_;
    term::Cursor shape_;
    term::Region bottom_;
    std::string colour_;
};

// Align 1 pads on the left, 2 on the right, anything else centres with the odd space on the right:
// "abc" in width 10 gives 3 spaces, "abc", 4 spaces. A line wider than width comes back unchanged.
std::string aligned_line(const std::string& line, int width, int align) {
    int gap = std::max(0, width - static_cast<int>(line.size()));
    if (align == 1) return std::string(gap, ' ') + line;
    if (align == 2) return line + std::string(gap, ' ');
    return std::string(gap / 2, ' ') + line + std::string(gap - gap / 2, ' ');
}

// The dialog's window: lays out text, footer and an item area and opens it. Item-area coordinates are
// relative to the window.
struct Layout {
    int item_row = 0, item_col = 0, item_rows = 0, item_width = 0;
};

Layout open_window(std::string_view text, int item_rows, int item_width, const AlertOptions& o,
                   bool form = false) {
    std::vector<std::string> lines = message_lines(text, kUsableWidth, o.trim);
    const bool has_items = item_rows > 0;
    const int footer_rows = o.footer.empty() ? 0 : 1;
    // One blank row between text and items, used only when both exist.
    const int separator = has_items && !lines.empty() ? 1 : 0;
    if (form) {
        // A form keeps its fields first; the text gets what remains.
        const int usable = kFormUsableHeight;
        // A form's item rows are capped at kFormUsableHeight - 2, and the text is cut to whatever
        // rows are then left.
        item_rows = std::min(item_rows, usable - 2);
        const int room = std::max(0, usable - 2 - item_rows - separator - footer_rows);
        if (static_cast<int>(lines.size()) > room) lines.resize(room);
    } else if (has_items && static_cast<int>(lines.size()) > kUsableHeight - 4) {
        lines.resize(kUsableHeight - 4);
    }
    const int separators = (has_items && !lines.empty() ? 1 : 0) + footer_rows;
    const int room = kUsableHeight - 2 - static_cast<int>(lines.size()) - separators;
    // The item area shrinks to the rows left, but never below one when there are items. With 5
    // rows left and 12 items, 5 are shown and the list scrolls; with none left, 1 is shown.
    if (!form) item_rows = std::min(item_rows, std::max(room, has_items ? 1 : 0));
    int content = item_width;
    for (const auto& l : lines) content = std::max(content, static_cast<int>(l.size()));
    content = std::max(content, static_cast<int>(o.footer.size()));
    const int cols = content + 4;
    const int rows = static_cast<int>(lines.size()) + item_rows + separators + 2;
    const int top = o.top >= 0 ? o.top : (term::kRows - rows) / 2;
    const int left = o.left >= 0 ? o.left : (term::kCols - cols) / 2;
    // Coordinates here are absolute; every write after this push is relative to the window.
    term::push_window(top, left, top + rows - 1, left + cols - 1, {true, std::string(kTag)});
    term::set_color(color_var("C_K", "W+/N"));
    term::clear();
    term::box(0, 0, rows - 1, cols - 1, term::kSingleFrame, term::standard());
    for (size_t i = 0; i < lines.size(); ++i)
        term::write_at(1 + static_cast<int>(i), 2, aligned_line(lines[i], content, o.align));
    Layout layout;
    layout.item_rows = item_rows;
    layout.item_width = item_width;
    // Items start below the frame row, the text lines and the separator rows. Example: 2 lines and
    // a footer give separators 2, so item_row 5, the footer on row 4, text on rows 1–2 and row 3
    // blank.
    layout.item_row = static_cast<int>(lines.size()) + separators + 1 - (lines.empty() ? 0 : 0);
    // With no text, the item area sits just under the frame, or under the footer when there is
    // one.
    if (lines.empty()) layout.item_row = 1 + footer_rows;
    // Align 0 centres the item area in the window; any other align starts it at column 2, inside
    // the frame.
    layout.item_col = o.align == 0 ? (cols - item_width + 1) / 2 : 2;
    // The footer goes on the row directly above the item area, padded to the item width.
    if (!o.footer.empty())
        term::write_at(layout.item_row - 1, layout.item_col, aligned_line(o.footer, item_width, 2));
    return layout;
}

std::string shown(const AlertItem& item, bool trim) {
    return trim ? std::string(text::alltrim(item.text)) : item.text;
}

// The help of a dialog's items: one entry per help identifier, item i on the i-th (the last serves the items
// after it), each looked up once while the dialog is open.
class DialogHelp {
  public:
    // One HelpEntry per identifier, kept for the dialog's lifetime so each is looked up once.
    explicit DialogHelp(const std::vector<std::string>& ids) : entries_(ids.begin(), ids.end()) {}
    // While the item is current: its help line (which the help leaves out of dialog windows).
    void current(size_t item) {
        if (HelpEntry* e = of(item)) e->show_line();
    }
    // F1 and Shift+F1 on the item's help; true when the key was one of them.
    bool apply(int key, size_t item) {
        // F1 counts as handled even when there are no entries, so the caller's loop restarts
        // instead of treating it as another key.
        if (key != term::key::F1 && key != term::key::ShiftF1) return false;
        if (HelpEntry* e = of(item)) e->apply(key);
        return true;
    }

  private:
    // Item indexes past the end use the last entry: with ids {"A","B"}, item 5 gets B. With no ids
    // there is no entry, and current and apply do nothing.
    HelpEntry* of(size_t item) {
        return entries_.empty() ? nullptr : &entries_[std::min(item, entries_.size() - 1)];
    }
    std::vector<HelpEntry> entries_;
};

// Scroll marks in the column right of a list.
void scroll_marks(const Layout& l, int first, int total) {
    // Drawn only when the list has more entries than visible rows. The column is filled, then its
    // top and bottom cells show a mark only while entries lie above or below the visible rows.
    if (total <= l.item_rows) return;
    const int col = l.item_col + l.item_width;
    for (int r = 0; r < l.item_rows; ++r) term::write_at(l.item_row + r, col, "\xB0");
    term::write_at(l.item_row, col, first > 0 ? "«" : " ");
    term::write_at(l.item_row + l.item_rows - 1, col, first + l.item_rows < total ? "»" : " ");
}

}  // namespace

// Opens the window without a DialogScope, so it stays open after return. The corners given are the
// item area's, relative to the window: bottom = item_row + item_rows - 1.
AlertBox alert_box(std::string_view text, int item_rows, int item_width, const AlertOptions& options) {
    const Layout l = open_window(text, item_rows, item_width, options);
    return {l.item_row, l.item_col, l.item_row + l.item_rows - 1, l.item_col + l.item_width - 1};
}

namespace {

// Stands for a ";" of kept text until the message is split into lines.
constexpr char kKeptSemicolon = '\x1E';

}  // namespace

// A ';' passed through here no longer splits the message in message_lines, which turns the marker
// back into ';' after splitting: "a;b" becomes one line "a;b".
std::string kept_semicolons(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), ';', kKeptSemicolon);
    return out;
}

// Each ';' starts a new part and each part is wrapped at the last space at or before width. Width
// 10, trimmed "hello world again" gives "hello", "world", "again". With no usable space the cut is
// hard at width. A trailing ';' adds an empty line, and empty text gives no lines.
std::vector<std::string> message_lines(std::string_view text, size_t width, bool trim) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        std::string part(text.substr(start, end - start));
        std::replace(part.begin(), part.end(), kKeptSemicolon, ';');
        if (trim) part = std::string(text::alltrim(part));
        do {
            if (part.size() <= width) {
                lines.push_back(part);
                break;
            }
            size_t cut = part.rfind(' ', width);
            if (cut == std::string::npos || cut == 0) cut = width;
            lines.push_back(trim ? std::string(text::rtrim(part.substr(0, cut))) : part.substr(0, cut));
            part = part.substr(cut);
            if (trim) part = std::string(text::ltrim(part));
        } while (!part.empty());
        start = end + 1;
    }
    return lines;
}

// Returns the chosen button's 1-based position in the given list, so buttons skipped for empty
// text still count. Esc, or no button to show, gives 0. Buttons "Tak","Nie" sit at columns 0 and 5
// of one row, 8 wide.
int alert_buttons(std::string_view text, const std::vector<AlertItem>& buttons, const AlertOptions& o) {
    struct Button {
        std::string text;
        int position;
        int row, col;
    };
    // Buttons go on one row while they fit the screen, then on further rows.
    std::vector<Button> shown_buttons;
    int width = 0, row = 0, col = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        std::string t = shown(buttons[i], o.trim);
        if (t.empty()) continue;
        const int size = static_cast<int>(t.size());
        // A button starts a new row when it and its two-space gap would pass kUsableWidth;
        // otherwise the gap is added before it.
        if (col > 0 && col + 2 + size > kUsableWidth) {
            ++row;
            col = 0;
        } else if (col > 0) {
            col += 2;
        }
        shown_buttons.push_back({t, static_cast<int>(i) + 1, row, col});
        col += size;
        width = std::max(width, col);
    }
    if (shown_buttons.empty()) return 0;
    DialogScope scope;
    Layout l = open_window(text, row + 1, width, o);
    int current = 0;
    // o.initial is matched by position; when no shown button has it, the first one is current.
    for (size_t i = 0; i < shown_buttons.size(); ++i)
        if (shown_buttons[i].position == o.initial) current = static_cast<int>(i);
    const int last = static_cast<int>(shown_buttons.size()) - 1;
    auto draw = [&](int i, bool lit) {
        term::write_at(l.item_row + shown_buttons[i].row, l.item_col + shown_buttons[i].col, shown_buttons[i].text,
                       lit ? term::enhanced() : term::standard());
    };
    for (int i = 0; i <= last; ++i) draw(i, false);
    DialogHelp help(o.help_ids);
    while (true) {
        draw(current, true);
        // Every button shares the first help identifier.
        help.current(0);
        const term::Event ev = term::next_event();
        const int k = ev.code;
        // The help window leaves the dialog as it stands, its current button lit.
        if (help.apply(k, 0)) continue;
        draw(current, false);
        if (k == term::key::Enter) return shown_buttons[current].position;
        if (k == term::key::Esc) return 0;
        // Left/Right and the Tab keys wrap around from one end of the buttons to the other.
        if (k == term::key::Left || k == term::key::ShiftTab) {
            current = current == 0 ? last : current - 1;
        } else if (k == term::key::Right || k == term::key::Tab) {
            current = current == last ? 0 : current + 1;
        } else if (k == term::key::LeftDown || k == term::key::LeftDouble) {
            // A click inside a button's text chooses it straight away; a click elsewhere does
            // nothing.
            for (int i = 0; i <= last; ++i) {
                const int c = l.item_col + shown_buttons[i].col;
                if (term::mouse_row() == l.item_row + shown_buttons[i].row && term::mouse_col() >= c &&
                    term::mouse_col() < c + static_cast<int>(shown_buttons[i].text.size()))
                    return shown_buttons[i].position;
            }
        } else if (k > 32 && k < 256) {
            const uint8_t letter = text::upper(static_cast<uint8_t>(k));
            for (const auto& b : shown_buttons)
                if (text::upper(static_cast<uint8_t>(b.text[0])) == letter) return b.position;
        }
    }
}

// Its only button returns 1 on Enter and 0 on Esc.
int alert_message(std::string_view text, const AlertOptions& o) {
    return alert_buttons(text, {{"Naciśnij ENTER lub ESC", std::nullopt}}, o);
}

// Returns the chosen entry's 1-based position in items, or 0 on cancel, when no entry is shown, or
// when none may be chosen.
int alert_choice(std::string_view text, const std::vector<AlertItem>& items, int start,
                 const AlertOptions& o) {
    struct Row {
        std::string text;
        int position;
        bool enabled;
    };
    std::vector<Row> rows;
    // Enabled flags count only when every shown item has one: with items flagged true, false and
    // unflagged, all three are enabled.
    bool all_flagged = true;
    for (const auto& item : items)
        if (!shown(item, o.trim).empty() && !item.enabled) all_flagged = false;
    int width = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string t = shown(items[i], o.trim);
        if (t.empty()) continue;
        bool enabled = all_flagged ? items[i].enabled.value_or(true) : true;
        width = std::max(width, static_cast<int>(t.size()));
        rows.push_back({t, static_cast<int>(i) + 1, enabled});
    }
    if (rows.empty() || std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.enabled; }))
        return 0;
    DialogScope scope;
    Layout l = open_window(text, static_cast<int>(rows.size()), width, o);
    const int total = static_cast<int>(rows.size());
    int current = 0;
    for (int i = 0; i < total; ++i)
        if (rows[i].position == start) current = i;
    auto next_enabled = [&](int from, int step) {
        for (int i = from; i >= 0 && i < total; i += step)
            if (rows[i].enabled) return i;
        return -1;
    };
    // A starting entry that may not be chosen gives way to the next enabled one below, else the
    // nearest one above.
    if (!rows[current].enabled)
        current = next_enabled(current, 1) >= 0 ? next_enabled(current, 1) : next_enabled(current, -1);
    // The first visible row is current minus the smaller of total/2 and start-1, kept within
    // 0..total-item_rows. Total 20, 8 rows, start 15 (current 14): 14-10=4, so rows 4–11 show.
    int first =
        std::max(0, std::min(current - std::min(total / 2, std::max(0, start - 1)), total - l.item_rows));
    const uint8_t list_attr = var_attr("C_R1"), lit_attr = var_attr("C_I1"), off_attr = disabled_attr();
    DialogHelp help(o.help_ids);
    while (true) {
        // Scrolls just enough to keep the current entry visible.
        if (current < first) first = current;
        if (current >= first + l.item_rows) first = current - l.item_rows + 1;
        for (int r = 0; r < l.item_rows; ++r) {
            const int i = first + r;
            std::string t = i < total ? rows[i].text : std::string();
            t.resize(width, ' ');
            // An entry that may not be chosen is drawn as a disabled menu item is.
            const uint8_t attr = i == current ? lit_attr : i < total && !rows[i].enabled ? off_attr : list_attr;
            term::write_at(l.item_row + r, l.item_col, t, attr);
        }
        scroll_marks(l, first, total);
        // Help follows the entry's position in the original list, so help identifiers line up with
        // the caller's items even when empty ones were skipped.
        const size_t item = static_cast<size_t>(rows[current].position - 1);
        help.current(item);
        const int k = term::next_event().code;
        int target = -1;
        if (k == term::key::Enter) return rows[current].position;
        // Besides Esc, the key code held in DODMOUSEDBLREV (1007 when unset) cancels.
        if (k == term::key::Esc || k == static_cast<int>(vars().get("DODMOUSEDBLREV").num_or(1007))) return 0;
        if (help.apply(k, item)) continue;
        // Moves skip entries that may not be chosen; when the search finds none, target stays -1
        // and current stays put.
        if (k == term::key::Up)
            target = next_enabled(current - 1, -1);
        else if (k == term::key::Down)
            target = next_enabled(current + 1, 1);
        else if (k == term::key::PgUp)
            target = next_enabled(std::max(0, current - l.item_rows), 1);
        else if (k == term::key::PgDn)
            target = next_enabled(std::min(total - 1, current + l.item_rows), -1);
        else if (k == term::key::Home)
            target = next_enabled(0, 1);
        else if (k == term::key::End)
            target = next_enabled(total - 1, -1);
        else if (k == term::key::LeftDown || k == term::key::LeftDouble) {
            // A click makes an enabled row current; a double-click also chooses it.
            const int r = term::mouse_row() - l.item_row;
            if (r >= 0 && r < l.item_rows && first + r < total && rows[first + r].enabled) {
                target = first + r;
                if (k == term::key::LeftDouble) return rows[target].position;
            }
        } else if (k > 32 && k < 256) {
            const uint8_t letter = text::upper(static_cast<uint8_t>(k));
            // Searches forward from the entry after current, wrapping round; the current entry is
            // tried last.
            for (int step = 1; step <= total; ++step) {
                const int i = (current + step) % total;
                if (rows[i].enabled && text::upper(static_cast<uint8_t>(rows[i].text[0])) == letter) {
                    target = i;
                    break;
                }
            }
        }
        if (target >= 0) current = target;
    }
}

// Returns the 1-based row current on Enter, counting any inserted "all" row, or 0 on Esc. Rows
// with an empty key are headings that cannot be marked. On Enter the marked keys replace
// selection, padded with spaces to its old length.
int alert_select(std::string_view text, const std::vector<SelectItem>& items, std::string& selection,
                 const std::string& all_label, const AlertOptions& o) {
    std::vector<SelectItem> rows = items;
    const bool has_heading =
        std::any_of(rows.begin(), rows.end(), [](const SelectItem& i) { return i.key.empty(); });
    // The "all" row, keyed kAllMark, is added only when a label is given and no heading row
    // exists.
    if (!all_label.empty() && !has_heading)
        rows.insert(rows.begin(), {"»" + all_label, std::string(kAllMark)});
    if (rows.empty()) return 0;
    std::vector<bool> marked(rows.size());
    int width = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        width = std::max(width, static_cast<int>(rows[i].label.size()) + 2);
        // The "all" row starts marked when the trimmed selection begins with kAllMark; other rows
        // start marked when their key is listed in the selection.
        marked[i] =
            !rows[i].key.empty() && (rows[i].key == kAllMark ? text::alltrim(selection).starts_with(kAllMark)
                                                             : is_listed(selection, rows[i].key));
    }
    AlertOptions opts = o;
    // Without its own help, the checklist uses the "___CHOOSER" entry.
    if (opts.help_ids.empty()) opts.help_ids = {"___CHOOSER"};
    DialogScope scope;
    Layout l = open_window(text, static_cast<int>(rows.size()), width, opts);
    const int total = static_cast<int>(rows.size());
    auto build = [&](const std::vector<bool>& marks) {
        std::vector<std::string> keys;
        for (int i = 0; i < total; ++i)
            if (marks[i]) keys.push_back(rows[i].key);
        return make_selection(keys, 0);
    };
    int current = 0, first = 0;
    const uint8_t list_attr = var_attr("C_R1"), lit_attr = var_attr("C_I1");
    DialogHelp help(opts.help_ids);
    while (true) {
        if (current < first) first = current;
        if (current >= first + l.item_rows) first = current - l.item_rows + 1;
        for (int r = 0; r < l.item_rows && first + r < total; ++r) {
            const int i = first + r;
            std::string t = std::string(rows[i].key.empty() ? "■"
                                        : marked[i]         ? ">"
                                                            : " ") +
                            " " + rows[i].label;
            t.resize(width, ' ');
            term::write_at(l.item_row + r, l.item_col, t, i == current ? lit_attr : list_attr);
        }
        scroll_marks(l, first, total);
        help.current(0);
        const int k = term::next_event().code;
        if (k == term::key::Enter) {
            std::string result = build(marked);
            if (result.size() < selection.size()) result.resize(selection.size(), ' ');
            selection = result;
            return current + 1;
        }
        if (k == term::key::Esc) return 0;
        if (help.apply(k, 0)) continue;
        if (k == term::key::Up)
            current = std::max(0, current - 1);
        else if (k == term::key::Down)
            current = std::min(total - 1, current + 1);
        else if (k == term::key::PgUp)
            current = std::max(0, current - l.item_rows);
        else if (k == term::key::PgDn)
            current = std::min(total - 1, current + l.item_rows);
        else if (k == term::key::Home)
            current = 0;
        else if (k == term::key::End)
            current = total - 1;
        else if (k == term::key::Space) {
            if (rows[current].key.empty()) {
                term::bell();
            } else if (marked[current]) {
                marked[current] = false;
            } else {
                std::vector<bool> trial = marked;
                trial[current] = true;
                // The selection string's length caps what may be marked: if the marks would build
                // a longer string, for example 12 characters where selection holds 10, the mark is
                // refused with a message.
                if (build(trial).size() > selection.size()) {
                    alert_message("Zbyt dużo wybranych!");
                } else {
                    marked[current] = true;
                }
            }
        }
    }
}

// Returns 1 when the form is left other than by Esc, 0 on Esc or when items holds no GET.
int alert_form(std::string_view text, const Value& items, const AlertOptions& o) {
    std::vector<GetRef> fields;
    if (items.is_array())
        for (const Value& item : *items.array())
            if (GetRef g = get_of(item)) fields.push_back(g);
    if (fields.empty()) return 0;
    // When every field is at row 0, column 0, none is placed, so fields are stacked one per row at
    // column 0. Negative coordinates are raised to 0.
    const bool placed =
        std::any_of(fields.begin(), fields.end(), [](const GetRef& g) { return g->row != 0 || g->col != 0; });
    int rows = 0, width = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        GetRef& g = fields[i];
        if (!placed) {
            g->row = static_cast<int>(i);
            g->col = 0;
        }
        g->row = std::max(0, g->row);
        g->col = std::max(0, g->col);
        rows = std::max(rows, g->row + 1);
        // A row's width counts from the field's column through its prompt, edit width and
        // description.
        width = std::max(width, g->col + static_cast<int>(g->prompt().size()) + g->width() +
                                    static_cast<int>(g->description().size()));
    }
    DialogScope scope;
    Layout l = open_window(text, rows, width, o, true);
    Value form = Value::make_array();
    for (const GetRef& g : fields)
        if (g->row < l.item_rows) form.push(g->self());
    // The item area's origin is passed so the fields' rows and columns land inside the dialog
    // window.
    READMODAL(form, l.item_row, l.item_col, Value(), true);
    return term::last_key() == term::key::Esc ? 0 : 1;
}

// A negative seconds returns at once, so DialogScope closes the window immediately. Zero waits for
// any event; otherwise it waits that many seconds or until an event.
void alert_wait(std::string_view text, int seconds) {
    DialogScope scope;
    open_window(text, 0, 0, {});
    if (seconds < 0) return;
    if (seconds == 0) {
        term::next_event();
    } else {
        term::next_event(seconds * 1000);
    }
}

// Row -1 means the last row and col -1 centres the text, e.g. a 20-character text gets
// (kCols-20)/2. With seconds, pending input is dropped, it waits (0 means until an event), then
// clears the row.
void koment(std::string_view text, std::optional<int> seconds, bool beep, int row, int col) {
    if (row < 0) row = term::kRows - 1;
    const std::string previous = term::set_color(color_var("C_K", "W+/N"));
    if (col < 0) col = std::max(0, (term::kCols - static_cast<int>(text.size())) / 2);
    // The row is written whole in one go: a message that replaces another (a status line moving on) is never
    // shown half drawn.
    std::string line(static_cast<size_t>(col), ' ');
    line += text;
    if (line.size() < static_cast<size_t>(term::kCols)) line.resize(static_cast<size_t>(term::kCols), ' ');
    term::write_at(row, 0, line);
    // The cursor is left just after the text.
    term::set_cursor(row, col + static_cast<int>(text.size()));
    if (beep) term::bell();
    if (seconds) {
        term::drain();
        const term::Cursor shape = term::set_cursor_shape(term::Cursor::Normal);
        term::next_event(*seconds == 0 ? term::kForever : *seconds * 1000);
        term::set_cursor_shape(term::Cursor::Hidden);
        (void)shape;
        term::clear_region(row, 0, row, term::kCols - 1);
    }
    term::set_color(previous);
}

// Passes 0 seconds, so it waits for an event and then clears the row.
void czekaj(std::string_view text, bool beep) {
    const std::string wait = "Naciśnij dowolny klawisz...";
    koment(text.empty() ? wait : std::string(text) + " - " + wait, 0, beep);
}

namespace {

// Whether the system's message box stands in for the dialog (off by default).
bool& message_box_switch() {
    static bool on = false;
    return on;
}

// Returns the previous setting; any non-logical argument leaves the switch unchanged.
Value MSGBOXSWITCH(Value on) {
    bool previous = message_box_switch();
    if (on.is_logical()) message_box_switch() = on.logical();
    return Value(previous);
}

// A text becomes an item with no enabled flag. From an array, a block in its first element is
// called with the array itself to give the text, and a logical second element is the enabled flag.
// Anything else gives an empty item, which dialogs skip.
AlertItem item_of(const Value& v) {
    if (v.is_text()) return {v.text(), std::nullopt};
    if (v.is_array() && v.size() >= 1) {
        const Value& first = v.at(1);
        std::string text = first.is_block() ? first.block()->call(Args(&const_cast<Value&>(v), 1)).text_or()
                                            : first.text_or();
        std::optional<bool> enabled;
        if (v.size() >= 2 && v.at(2).is_logical()) enabled = v.at(2).logical();
        return {text, enabled};
    }
    return {};
}

std::vector<AlertItem> items_of(const Value& v) {
    std::vector<AlertItem> out;
    if (v.is_array())
        for (const Value& i : *v.array()) out.push_back(item_of(i));
    return out;
}

// Builds a {label, key} item, adding a deep copy of extra when one is given.
Value MYALCHADD(Value label, Value key, Value extra) {
    if (extra.is_nil()) return Value::make_array({std::move(label), std::move(key)});
    return Value::make_array({std::move(label), std::move(key), extra.deep_copy()});
}

// Argument 0 is the selection, 4 the list of {label, key} arrays (shorter ones skipped), 5 the
// text, and a non-empty 6 adds the "all" row. Returns the selection, unchanged after Esc.
Value CHOOSER(Args args) {
    std::string selection = arg(args, 0).text_or();
    std::vector<SelectItem> rows;
    const Value& items = arg(args, 4);
    if (items.is_array())
        for (const Value& i : *items.array())
            if (i.is_array() && i.size() >= 2) rows.push_back({i.at(1).text_or(), selection_key(i.at(2))});
    const std::string all = arg(args, 6).empty() ? std::string() : std::string("\xB0WSZYSTKIE");
    alert_select(arg(args, 5).text_or(), rows, selection, all, {});
    return Value(selection);
}

// Seconds count only when numeric; row and col default to -1, koment's last row and centring.
void KOMENT(Value text, Value seconds, Value beep, Value row, Value col) {
    koment(text.text_or(),
           seconds.is_number() ? std::optional<int>(static_cast<int>(seconds.num())) : std::nullopt,
           beep.logical_or(false), static_cast<int>(row.num_or(-1)), static_cast<int>(col.num_or(-1)));
}

void CZEKAJ(Value text, Value beep) {
    czekaj(text.text_or(), beep.logical_or(false));
}

int NCENTER(std::string text) {
    return std::max(0, (term::kCols - static_cast<int>(text.size())) / 2);
}

// A leading number is the row and shifts the other arguments on by one. Seconds default to
// PRNPRZER, then to 2, and 0 or less waits for any event. Text is wrapped to kCols-1 and cut to
// kRows-2 lines.
void KOMUWAGA(Args args) {
    size_t i = 0;
    int row = -1;
    if (arg(args, 0).is_number()) {
        row = static_cast<int>(arg(args, 0).num());
        i = 1;
    }
    std::string text = arg(args, i).text_or("U W A G A  !!!");
    if (text.empty()) text = "U W A G A  !!!";
    const int seconds = static_cast<int>(arg(args, i + 1).num_or(vars().get("PRNPRZER").num_or(2)));
    std::vector<std::string> lines = message_lines(text, term::kCols - 1, true);
    if (lines.size() > static_cast<size_t>(term::kRows - 2)) lines.resize(term::kRows - 2);
    const int n = static_cast<int>(lines.size());
    if (row < 0) row = (term::kRows - n) / 2 - 1;
    // The band ends above the message row; when its top rule is held at row 0 the band grows down again so
    // that no line is lost.
    const int upper = std::max(0, std::min(row + n, term::kRows - 2) - n - 1);
    const int lower = std::min(upper + n + 1, term::kRows - 2);
    const term::Region saved = term::save_region(upper, 0, lower, term::kCols - 1);
    const uint8_t attr = var_attr("C_K");
    term::fill(upper, 0, lower, term::kCols - 1, ' ', attr);
    // The band's first and last rows are overwritten as rules, framing the lines between them.
    term::fill(upper, 0, upper, term::kCols - 1, 0xC4, attr);
    term::fill(lower, 0, lower, term::kCols - 1, 0xC4, attr);
    // Stops before the lower rule when the band was shortened at the bottom of the screen.
    for (int r = 0; r < n && upper + 1 + r < lower; ++r)
        term::write_at(upper + 1 + r, std::max(2, (term::kCols - static_cast<int>(lines[r].size())) / 2),
                       lines[r], attr);
    term::drain();
    term::bell();
    const term::Cursor shape = term::set_cursor_shape(term::Cursor::Normal);
    term::next_event(seconds <= 0 ? term::kForever : seconds * 1000);
    term::set_cursor_shape(shape);
    term::restore_region(saved);
}

}  // namespace

// With pause true or unset, it beeps, then calls PRZERWA when registered or waits PRNPRZER seconds
// (2 when unset). Otherwise it asks for T or N: the answer's first letter upper-cased, "N" by
// default, is shown after the text, and the final letter is written back to answer. The last row
// is restored either way.
void UWAGA(Value text, Value pause, Value& answer) {
    const term::Region bottom = term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    const std::string t = text.text_or();
    koment(t);
    if (pause.logical_or(true)) {
        term::bell();
        if (registry().exists("PRZERWA"))
            call_by_name("PRZERWA");
        else
            term::next_event(static_cast<int>(vars().get("PRNPRZER").num_or(2)) * 1000);
    } else {
        std::string a = text::upper(answer.text_or("N")).substr(0, 1);
        if (a.empty()) a = "N";
        // The same centring koment used, plus the text length, so the answer sits right after the
        // message.
        const int col =
            std::max(0, (term::kCols - static_cast<int>(t.size())) / 2) + static_cast<int>(t.size());
        while (true) {
            term::write_at(term::kRows - 1, col, " " + a, var_attr("C_I"));
            const int k = term::next_event().code;
            // Enter accepts only a shown T or N; any other letter keeps the prompt waiting.
            if (k == term::key::Enter) {
                if (a == "N" || a == "T") break;
            } else if (k == term::key::Esc) {
                a = "N";
                break;
            } else if (k > 0 && k < 256) {
                a = std::string(1, static_cast<char>(text::upper(static_cast<uint8_t>(k))));
                if (a == "N" || a == "T") break;
            }
        }
        answer = Value(a);
    }
    term::restore_region(bottom);
}

// Opens a tagged window without a DialogScope, so nothing is restored later; DLGALERTEPILOG pops
// one window.
void DLGALERTPROLOG(int top, int left, int rows, int cols) {
    term::push_window(top, left, top + rows - 1, left + cols - 1, {true, std::string(kTag)});
    term::set_color(color_var("C_K", "W+/N"));
    term::clear();
    term::set_cursor(0, 0);
}

void DLGALERTEPILOG() {
    term::pop_window();
}

Value MYALERT(Args args) {
    if (term::AlertStandIn* stand_in = term::alert_stand_in())
        if (std::optional<Value> answer = stand_in->answer(args)) return std::move(*answer);
    // With the message-box switch on, the system's own message box is asked instead.
    if (message_box_switch() && registry().exists("ALTMSGBOX")) return registry().call("ALTMSGBOX", args);
    const std::string text = arg(args, 0).text_or();
    const Value& items = arg(args, 1);
    AlertOptions o;
    o.footer = arg(args, 2).text_or();
    const Value& helps = arg(args, 5);
    if (helps.is_text()) o.help_ids = {helps.text()};
    if (helps.is_array())
        for (const Value& h : *helps.array()) o.help_ids.push_back(h.text_or());
    o.top = static_cast<int>(arg(args, 6).num_or(-1));
    o.left = static_cast<int>(arg(args, 7).num_or(-1));
    o.trim = arg(args, 9).logical_or(true);
    o.align = static_cast<int>(arg(args, 10).num_or(0));
    if (items.is_number()) {
        alert_wait(text, static_cast<int>(items.num()));
        return Value(0);
    }
    if (items.is_nil()) return Value(alert_message(text, o));
    // Only the first element is checked to choose the form.
    if (items.is_array() && items.size() > 0 && items.at(1).is_object())
        return Value(alert_form(text, items, o));
    if (args.size() > 4 && args[4].is_text()) {
        std::vector<SelectItem> rows;
        if (items.is_array()) {
            for (const Value& i : *items.array()) {
                if (!i.is_array() || i.size() < 2) continue;
                rows.push_back({i.at(1).text_or(), selection_key(i.at(2))});
            }
        }
        std::string selection = args[4].text();
        int r = alert_select(text, rows, selection, arg(args, 3).text_or(), o);
        // The updated selection is stored back into the fifth argument.
        args[4] = Value(selection);
        return Value(r);
    }
    if (arg(args, 4).is_number()) {
        return Value(alert_choice(text, items_of(items), static_cast<int>(arg(args, 4).num()), o));
    }
    // For buttons, the fourth argument is the initial button's position, 1 when absent.
    o.initial = static_cast<int>(arg(args, 3).num_or(1));
    return Value(alert_buttons(text, items_of(items), o));
}

// An empty button list passes nil items, so a one-button message is shown; the result is the
// chosen number or 0.
int alert(std::string_view text, const std::vector<std::string>& buttons) {
    std::vector<Value> args{Value(text), Value()};
    if (!buttons.empty()) {
        args[1] = Value::make_array();
        for (const std::string& b : buttons) args[1].push(Value(b));
    }
    return static_cast<int>(MYALERT(Args(args)).num_or(0));
}

// Each entry makes a function callable by name from scripts.
void register_dialog_functions() {
    registry().add("MYALERT", MYALERT);
    register_function("MSGBOXSWITCH", &MSGBOXSWITCH);
    registry().add("CHOOSER", CHOOSER);
    registry().add("KOMUWAGA", [](Args a) {
        KOMUWAGA(a);
        return Value();
    });
    register_function("MYALCHADD", &MYALCHADD);
    register_function("KOMENT", &KOMENT);
    register_function("CZEKAJ", &CZEKAJ);
    register_function("UWAGA", &UWAGA);
    register_function("NCENTER", &NCENTER);
    register_function("DLGALERTPROLOG", &DLGALERTPROLOG);
    register_function("DLGALERTEPILOG", &DLGALERTEPILOG);
    // MYALERTBOX(text, isList, itemRows, itemWidth, @top, @left, @bottom, @right, footer, trim, align)
    registry().add("MYALERTBOX", [](Args a) {
        AlertOptions o;
        o.footer = arg(a, 8).text_or();
        o.trim = arg(a, 9).logical_or(true);
        o.align = static_cast<int>(arg(a, 10).num_or(0));
        const AlertBox box = alert_box(arg(a, 0).text_or(), static_cast<int>(arg(a, 2).num_or(0)),
                                       static_cast<int>(arg(a, 3).num_or(0)), o);
        const int out[4] = {box.top, box.left, box.bottom, box.right};
        for (size_t i = 0; i < 4; ++i)
            if (a.size() > 4 + i) a[4 + i] = Value(out[i]);
        return Value();
    });
    // PREPLABELS returns its list unchanged, and both MOUSEINBTN functions always return false.
    register_function(
        "PREPLABELS", +[](Value list) { return list; });
    register_function(
        "MOUSEINBTNOK", +[](Value) { return false; });
    register_function(
        "MOUSEINBTNCANCEL", +[](Value) { return false; });
}

}  // namespace vk::screen
