/*
 * Draws the program's fixed screen furniture: the register frame with its title and data-set rows,
 * the indicator at the top right, a vertical scroll bar, progress windows and bars, and two
 * spinners, and it saves and restores screen regions and key bindings. Frame helpers meet in
 * frame_title_rows, which writes rows 0 and 1 in the C_K colour and then restores the caller's
 * colour. The progress window keeps a process-wide record of what it last drew, so repeated calls
 * during a batch rewrite only the changing rows while the screen still matches that record.
 * register_screen_functions publishes all of this, plus the other screen modules, under the names
 * the program calls.
 */
#include "screen/frames.h"

#include "screen/browse.h"
#include "screen/search_dialog.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/calls/adapt.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/context_help.h"
#include "screen/colors.h"
#include "screen/record_form.h"
#include "screen/dialog.h"
#include "screen/drop_downs.h"
#include "screen/key_macros.h"
#include "screen/lookups.h"
#include "screen/register_engine.h"
#include "screen/record_form.h"
#include "screen/register_group.h"
#include "screen/selection.h"
#include "screen/stores.h"
#include "screen/window_menu.h"
#include "screen/window_registers.h"
#include "startup/helpers.h"
#include "tables/data_sets.h"

namespace vk::screen {

namespace {

// Cuts the text to the width and splits the leftover between both sides, the odd space going
// right: "AB" in 5 gives one space before and two after. A width of zero or less gives an empty
// string.
std::string centred(std::string_view t, int width) {
    if (width <= 0) return {};
    std::string s(t.substr(0, width));
    int gap = width - static_cast<int>(s.size());
    return std::string(gap / 2, ' ') + s + std::string(gap - gap / 2, ' ');
}

// The indicator at the right end of row 0: the public S, or the free memory while MEMMEMO is on.
std::string indicator() {
    // The free-memory text is right-aligned to the width of S, so the indicator keeps its place
    // when switching between the two; with no MemAvailable line (or no /proc/meminfo) it reads
    // "0k".
    std::string s = vars().get("S").text_or();
    if (vars().get("MEMMEMO").logical_or(false)) {
        long kb = 0;
        std::ifstream meminfo("/proc/meminfo");
        std::string label;
        while (meminfo >> label) {
            if (label == "MemAvailable:") {
                meminfo >> kb;
                break;
            }
        }
        std::string free = std::to_string(kb) + "k";
        if (free.size() < s.size()) free.insert(0, s.size() - free.size(), ' ');
        return free;
    }
    return s;
}

// Trims the ends and collapses every run of spaces to one, so "  A   B " becomes "A B".
std::string clean_name(std::string t) {
    t = std::string(text::alltrim(t));
    size_t p;
    while ((p = t.find("  ")) != std::string::npos) t.erase(p, 1);
    return t;
}

// Rows 0 and 1 of the register frames.
void frame_title_rows(const std::string& title, const std::string& name_part, bool data_set_row) {
    const std::string previous = term::set_color(color_var("C_K", "W+/N"));
    const std::string mark = indicator();
    // The title is centred in the room left by the name part, the indicator and the two separating
    // spaces, so the indicator ends at column 79 when the parts fit.
    std::string row0 =
        name_part + " " +
        centred(title, 78 - static_cast<int>(name_part.size()) - static_cast<int>(mark.size())) + " " + mark;
    term::write_at(0, 0, row0.substr(0, term::kCols));
    if (data_set_row) {
        std::string set_name = clean_name(tables::current_set().set_name);
        std::string branch_name = clean_name(tables::current_set().branch_code);
        std::string branch = branch_name.empty() ? std::string() : " Oddział:" + branch_name;
        std::string left = "Zestaw danych:" + set_name;
        // The data-set text is padded so that the branch text, when there is one, ends at the
        // right edge; both are cut to the screen width.
        const size_t width = term::kCols - branch.size();
        left.resize(std::max(left.size(), width), ' ');
        term::write_at(1, 0, (left + branch).substr(0, term::kCols));
    } else {
        term::write_at(1, 0, std::string(term::kCols, ' '));
    }
    // The caller's colour is restored before MW_LINIA is called.
    term::set_color(previous);
    MW_LINIA(2);
}

void RAMA1(Value title) {
    frame_title_rows(title.text_or(), "", false);
}

// A saved region as the program passes it: {top, left, bottom, right, contents}.
class SavedRegion : public Object {
  public:
    explicit SavedRegion(term::Region r) : region(std::move(r)) {}
    std::string class_name() const override { return "SCREENREGION"; }
    term::Region region;
};

// Omitted bounds default to the whole screen. The result is {top, left, bottom, right, object},
// the fifth element holding the saved cells for RSCREEN.
Value SSCREEN(Value top, Value left, Value bottom, Value right) {
    const int t = static_cast<int>(top.num_or(0)), l = static_cast<int>(left.num_or(0));
    const int b = static_cast<int>(bottom.num_or(term::max_row())),
              r = static_cast<int>(right.num_or(term::max_col()));
    auto saved = std::make_shared<SavedRegion>(term::save_region(t, l, b, r));
    return Value::make_array({t, l, b, r, Value(ObjectRef(saved))});
}

bool RSCREEN(Value region) {
    // The array is read one-based, so the saved object is at index 5; anything not made by SSCREEN
    // returns false and leaves the screen untouched.
    if (!region.is_array() || region.size() < 5 || !region.at(5).is_object()) return false;
    auto saved = std::dynamic_pointer_cast<SavedRegion>(region.at(5).object());
    if (!saved) return false;
    term::restore_region(saved->region);
    return true;
}

}  // namespace

void VSCROLLBAR(int top, int col, int bottom, int total, int pos, int offset) {
    const int row = term::cursor_row(), c = term::cursor_col();
    const int h = bottom - top + 1;
    // A bar is drawn only when the total does not fit the height; otherwise the column is blanked
    // so an earlier bar does not linger.
    if (total > h) {
        term::write_at(top, col, pos > offset + 1 ? "«" : "*");
        // The arrows turn to "*" at the ends: the top one once pos is no more than offset + 1, the
        // bottom one once the rest fits below.
        term::write_at(bottom, col, total > (bottom - top - offset) + pos ? "»" : "*");
        for (int r = top + 1; r < bottom; ++r) term::write_at(r, col, "░");
        // The thumb runs over the h - 3 rows after the top arrow: top 5, bottom 14 (h 10), pos 50
        // of 100 gives row 6 + 3 = 9.
        const int thumb = top + 1 + static_cast<int>(static_cast<double>(pos) / total * (h - 3));
        term::write_at(thumb, col, "█");
    } else {
        for (int r = top; r <= bottom; ++r) term::write_at(r, col, " ");
    }
    term::set_cursor(row, c);
}

namespace {

void draw_bar(int row, int col, double total, double done, int width) {
    Bar bar = progress_bar(total, done, width);
    // C_I1 takes over from C_I for the filled part only when it is set as text; the unfilled part
    // uses C_S.
    const uint8_t filled = vars().get("C_I1").is_text() ? var_attr("C_I1") : var_attr("C_I");
    term::write_at(row, col, bar.text.substr(0, bar.filled), filled);
    term::write_at(row, col + bar.filled, bar.text.substr(bar.filled), var_attr("C_S"));
}

// The progress window as it was last drawn. A batch redraws it for every record: while it still stands on the
// screen as drawn, in the same size and colour, only its title, text and bar rows are written again.
struct ShownOdometer {
    int h = 0;
    term::Attr attr = 0;
    term::Region drawn;
};

ShownOdometer& shown_odometer() {
    static ShownOdometer shown;
    return shown;
}

// Whether the screen still shows a region as it was saved, its corner at the same place of the screen.
bool still_shown(const term::Region& r, int top, int left) {
    // Saving a one-cell region at the expected corner yields the coordinates the terminal would
    // report now, so a window at another place fails before any cell is compared.
    const term::Region corner = term::save_region(top, left, top, left);
    if (r.cells.empty() || corner.top != r.top || corner.left != r.left) return false;
    size_t i = 0;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col, ++i) {
            const term::Cell c = term::cell_at(row, col);
            if (c.ch != r.cells[i].ch || c.attr != r.cells[i].attr) return false;
        }
    return true;
}

// The region's copy of the rows drawn again, taken from the screen.
void take_rows(term::Region& r, const std::vector<int>& rows) {
    // Rows are relative to the region's top and cells are stored row by row, so cell (row, col)
    // sits at row * width + col - left. Refreshing just the rewritten rows keeps the record
    // matching the screen, so the next still_shown check passes.
    const int width = r.right - r.left + 1;
    for (int row : rows) {
        const int screen_row = r.top + row;
        if (screen_row > r.bottom) continue;
        for (int col = r.left; col <= r.right; ++col)
            r.cells[static_cast<size_t>(row * width + col - r.left)] = term::cell_at(screen_row, col);
    }
}

// The progress window of height h with its contents.
void odometer(int h, const std::string& title, bool spin,
              const std::vector<std::pair<std::string, std::pair<double, double>>>& parts) {
    // Centred vertically by height and 30 columns left of the middle, 61 columns wide: with 25
    // rows and h 7, t is floor(12 - 3.5) = 8.
    const int t = static_cast<int>(std::floor((term::kRows - 1) / 2.0 - h / 2.0));
    const int left = static_cast<int>(std::floor((term::kCols - 1) / 2.0 - 30));
    // C_K is used only when it is set as text; either way the colour in force before is restored
    // at the end.
    const std::string previous =
        vars().get("C_K").is_text() ? term::set_color(color_var("C_K")) : term::color();
    term::begin_update();
    ShownOdometer& shown = shown_odometer();
    // The frame and background are repainted when the height or standard colour changed since the
    // last draw, or when anything on screen disturbed the window.
    const bool whole = shown.h != h || shown.attr != term::standard() || !still_shown(shown.drawn, t, left);
    if (whole) {
        term::fill(t, left, t + h, left + 60, ' ', term::standard());
        term::box(t + 1, left + 2, t + h - 1, left + 58, term::kDoubleFrame, term::standard());
    }
    std::string head = title;
    if (spin) head += std::string(" ") + next_spinner();
    term::write_at(t + 2, left + 4, centred(head, 53));
    int row = t + 4;
    for (const auto& p : parts) {
        term::write_at(row, left + 4, centred(p.first, 53));
        draw_bar(row + 1, left + 4, p.second.first, p.second.second, 53);
        row += 2;
    }
    shown.h = h;
    shown.attr = term::standard();
    if (whole) {
        shown.drawn = term::save_region(t, left, t + h, left + 60);
    } else {
        // Row offsets written again: the title at 2 and, for each part, its text and bar at 4 + 2i
        // and 5 + 2i.
        std::vector<int> rows{2};
        for (int i = 0; i < static_cast<int>(parts.size()); ++i) rows.insert(rows.end(), {4 + 2 * i, 5 + 2 * i});
        take_rows(shown.drawn, rows);
    }
    term::end_update();
    term::set_color(previous);
}

// A window with no bar, just the title and a spinner that advances on each call.
void ODOMETER0(std::string text) {
    odometer(4, text, true, {});
}

}  // namespace

// The spinner shows whenever spin holds anything at all, whatever its value.
void ODOMETER1(std::string title, std::string text, double total, double done, Value spin) {
    odometer(7, title, !spin.empty(), {{text, {total, done}}});
}

namespace {

// Arguments: 0 title; 1 to 3 the first bar's text, total and done; 4 to 6 the same for the second;
// 7 any value to show the spinner.
void ODOMETER2(Args a) {
    odometer(9, arg(a, 0).text_or(), !arg(a, 7).empty(),
             {{arg(a, 1).text_or(), {arg(a, 2).num_or(0), arg(a, 3).num_or(0)}},
              {arg(a, 4).text_or(), {arg(a, 5).num_or(0), arg(a, 6).num_or(0)}}});
}

void ODOMETERYY(int row, double total, double done, Value label) {
    std::string l = label.is_text() ? label.text() : std::string("Przetwarzanie");
    // The label is padded to the column where the progress window puts its bars, so this line's
    // bar lines up with theirs.
    const int width = (term::kCols - 1) / 2 - 30 + 4;
    l.resize(width, ' ');
    term::write_at(row, 0, l);
    draw_bar(row, width, total, done, 53);
}

// Its own counter, separate from next_spinner, so the two cycles do not disturb each other.
void SMIGLO(int row, int col) {
    static int next = 0;
    static const char* const kChars[] = {"\\", "|", "/", "─"};
    term::write_at(row, col, kChars[next], var_attr("C_K"));
    next = (next + 1) % 4;
}

// Returns the shape in force before; a non-number argument only queries it, and numbers are
// clamped to shapes 0 to 2.
Value CURSOR(Value shape) {
    const int previous = static_cast<int>(term::cursor_shape());
    if (shape.is_number())
        term::set_cursor_shape(static_cast<term::Cursor>(std::clamp(static_cast<int>(shape.num()), 0, 2)));
    return Value(previous);
}

// Non-numeric codes count as key 0. The current bindings are saved before every code is bound to
// the block, and the returned list of {code, action} pairs is what RESTSETKEY expects.
Value SAVESETKEY(Value keys, Value block) {
    std::vector<int> codes;
    if (keys.is_array())
        for (const Value& k : *keys.array()) codes.push_back(static_cast<int>(k.num_or(0)));
    Value list = Value::make_array();
    for (const auto& b : term::save_bindings(codes)) list.push(Value::make_array({b.code, b.action}));
    for (int code : codes) term::bind_key(code, block);
    return list;
}

void RESTSETKEY(Value list) {
    if (!list.is_array()) return;
    std::vector<term::Binding> saved;
    for (const Value& b : *list.array())
        if (b.is_array() && b.size() >= 2) saved.push_back({static_cast<int>(b.at(1).num_or(0)), b.at(2)});
    term::restore_bindings(saved);
}

}  // namespace

// The box spans rows 3 to kRows - 2 across the full width, below the title rows and the line drawn
// under them.
void RAMA(Value title, Value suffix) {
    term::box(3, 0, term::kRows - 2, term::kCols - 1, term::kSingleFrame, var_attr("C_S"));
    // A text suffix wins over the fourth name; the fourth name is used only when not empty.
    std::string name_part = startup::GCFGNSS();
    const std::string fourth = startup::GCFGNSSSS();
    if (suffix.is_text())
        name_part += " " + suffix.text();
    else if (!fourth.empty())
        name_part += " " + fourth;
    frame_title_rows(title.text_or(), name_part, true);
}

// Rewrites only the indicator, right-aligned on row 0, and puts the cursor back where it was.
void DISPMEMO() {
    const int row = term::cursor_row(), col = term::cursor_col();
    const std::string mark = indicator();
    Value k = vars().get("C_K");
    const uint8_t attr = k.is_text() ? var_attr("C_K") : term::attr_of("W/N");
    term::write_at(0, term::kCols - static_cast<int>(mark.size()), mark, attr);
    term::set_cursor(row, col);
}

Bar progress_bar(double total, double done, int width) {
    // A total of zero or less counts as nothing done. For 50 of 200 in width 53: f 0.25, "25%"
    // written from index 26, 13 cells filled.
    const double f = total > 0 ? done / total : 0;
    std::string percent = std::to_string(static_cast<int>(f * 100)) + "%";
    std::string text;
    for (int i = 0; i < width; ++i) text += "░";
    const size_t at = static_cast<size_t>(width / 2);
    for (size_t i = 0; i < percent.size() && at + i < text.size(); ++i) text[at + i] = percent[i];
    // The filled count is clamped to 0..width, so done beyond total still draws a full bar.
    return {text, std::clamp(static_cast<int>(f * width), 0, width)};
}

// Cycles the four characters, wrapping after the fourth; the counter lives for the whole process.
char next_spinner() {
    static int next = 0;
    static const char kChars[] = {'|', '/', '-', '\\'};
    char c = kChars[next];
    next = (next + 1) % 4;
    return c;
}

void register_screen_functions() {
    register_color_functions();
    register_color_screen_functions();
    register_selection_functions();
    register_store_functions();
    register_choice_functions();
    register_dialog_functions();
    register_register_engine_functions();
    register_register_group_functions();
    register_record_form_functions();
    register_window_menu_functions();
    register_window_register_functions();
    register_drop_down_functions();
    register_lookup_functions();
    register_browse_functions();
    register_search_functions();
    register_context_help_functions();
    register_key_macro_functions();
    register_function("RAMA", &RAMA);
    register_function("RAMA1", &RAMA1);
    register_function("DISPMEMO", &DISPMEMO);
    register_function("SSCREEN", &SSCREEN);
    register_function("RSCREEN", &RSCREEN);
    register_function("VSCROLLBAR", &VSCROLLBAR);
    register_function("ODOMETER0", &ODOMETER0);
    register_function("ODOMETER1", &ODOMETER1);
    // ODOMETER2 takes its arguments as a raw list because it reads up to eight positions, so it
    // goes through a lambda that returns nil.
    registry().add("ODOMETER2", [](Args a) {
        ODOMETER2(a);
        return Value();
    });
    register_function("ODOMETERYY", &ODOMETERYY);
    register_function("SMIGLO", &SMIGLO);
    register_function("CURSOR", &CURSOR);
    register_function("SAVESETKEY", &SAVESETKEY);
    register_function("RESTSETKEY", &RESTSETKEY);
    // Hooks and message-box stand-ins: they accept their calls and do nothing.
    for (const char* name : {"SHADOW", "FUNSPEC", "PGDN_UP", "STARTFUN", "STARTGR", "SZUK_EW", "TABKLAW",
                             "MSGEXCLAMATION", "MSGSTOP", "MSGOKCANCEL", "MSGYESNO", "ALTMSGBOX"})
        registry().add(name, [](Args) { return Value(); });
}

}  // namespace vk::screen
