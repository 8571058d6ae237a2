/*
 * Serves context help from the table opened as KORAHELP, whose seek key is a 10-character
 * upper-case identifier plus a two-digit module number. GETHELPITEM finds a record (for the user's
 * module first, then the general one, following a "#" redirect in LINIA) and returns its line with
 * the record number, or 0 when it has no text. GETHELPLINE and DISPHELPLINE draw that line, and
 * DISPHELPTEXT shows the text in a read-only memo editor after expanding "#" references and "$"
 * placeholders from an in-memory dictionary. EDITHELP creates, modifies or deletes records, noting
 * each change. One static HelpState is shared between the display and the editor callback.
 */
#include "screen/context_help.h"

#include <cstdlib>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/form_reader.h"
#include "screen/frames.h"
#include "screen/memo_edit.h"
#include "startup/users.h"
#include "tables/change_register.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"
#include "screen/dialog.h"
#include "screen/get_field.h"

namespace vk::screen {

namespace {

constexpr std::string_view kAlias = "KORAHELP";
constexpr int kHelpArea = 1;  // the help table's number, and so its work area
// Identifiers are padded or cut to this width. Followed by the two-digit module, they make a
// 12-character seek key.
constexpr size_t kKeyWidth = 10;
constexpr size_t kMaxExpanded = 64 * 1024;  // a help text stops growing there
// A help window shows at most this many text rows.
constexpr int kMaxHelpRows = 18;
// Appended to the help line only when the item has a text.
constexpr std::string_view kMark = " F1-POMOC ";

struct HelpState {
    // Once CHKFORHELP fails, GETHELPITEM turns this off and stops checking until SETHELPING turns
    // it back on.
    bool enabled = true;
    // A vector rather than a map, so "$" placeholders are replaced in the order HLPPUT first
    // stored them.
    std::vector<std::pair<std::string, std::string>> texts;  // the dictionary, in insertion order
    // While a long text is shown.
    int window_rows = 0;
    int text_lines = 0;
    // Set by the key hooks of DISPHELPTEXT and consumed once by help_display.
    int recorded_key = 0;
    // The line the scroll bar was last drawn for. -1 forces the first draw.
    int bar_line = -1;
};

HelpState& help_state() {
    static HelpState s;
    return s;
}

// Right-aligned in two columns, so 5 gives " 5" and 0 gives " 0". Three-digit numbers take three
// columns.
std::string str2(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2d", n);
    return buf;
}

// Centres text and puts the odd space on the right, so "AB" in width 5 becomes " AB  ". Text that
// is too long is cut to the width.
std::string padc(std::string_view text, size_t width) {
    if (text.size() >= width) return std::string(text.substr(0, width));
    const size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + std::string(text) + std::string(width - text.size() - left, ' ');
}

// Runs fn with the help table's area selected, then selects the caller's area again.
template <class Fn>
auto in_help_area(Fn&& fn) {
    const int previous = dbf::select();
    dbf::select(kAlias);
    auto result = fn();
    dbf::select(previous);
    return result;
}

// The help table is open, or is opened now (silently, shared) in its own work area. A table of the program's in
// that area is never closed for it: the help then stays off.
bool CHKFORHELP() {
    // Already open in any area counts as available.
    if (dbf::area_of(kAlias) != 0) return true;
    // When area 1 already holds another table, the check gives up without opening anything.
    if (dbf::used(kHelpArea)) return false;
    const int previous = dbf::select();
    tables::KORAOPEN(kHelpArea, {}, "EH");
    dbf::select(previous);
    return dbf::area_of(kAlias) != 0;
}

// Seeks the record of the identifier for the module, else the general one; the help area is selected.
bool FINDHELPRECORD(std::string_view identifier, int module) {
    const std::string key = help_key(identifier);
    // The seek runs in the current area, so callers select the help area first. For example "NAZWA
    // " + " 3" is tried, then "NAZWA     " + " 0".
    return dbf::seek(Value(key + str2(module))) || dbf::seek(Value(key + str2(0)));
}

int module() { return startup::USER_SYSTEM(); }

std::string memo_text() { return dbf::get("TEKST").text_or(); }

// Replaces each "#" + identifier by that record's text. A reference to a text already being expanded stays as
// written, so a text referring to itself ends; the expansion stops growing past kMaxExpanded.
std::string expand_references(std::string text, std::set<std::string>& active, size_t from) {
    for (size_t pos = text.find('#', from); pos != std::string::npos && text.size() < kMaxExpanded;
         pos = text.find('#', pos + 1)) {
        // The reference is the next 10 characters after "#", normalised by help_key. So "#ADRES,
        // dalej" looks up "ADRES, DAL", and a shorter name must be space-padded to be found.
        const std::string ref = help_key(text.substr(pos + 1, kKeyWidth));
        // Unknown references and records with an empty text are left as written.
        if (active.contains(ref) || !FINDHELPRECORD(ref, module())) continue;
        std::string inserted = memo_text();
        if (inserted.empty()) continue;
        active.insert(ref);
        inserted = expand_references(std::move(inserted), active, 1);
        active.erase(ref);
        // Replaces the "#" and up to 10 following characters, fewer at the end of the text.
        text.replace(pos, 1 + std::min(kKeyWidth, text.size() - pos - 1), inserted);
    }
    if (text.size() > kMaxExpanded) text.resize(kMaxExpanded);
    return text;
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again. An empty from would never advance, hence the early return.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Lines of the text as the window shows them (79 wide), counted up to the first empty one.
int shown_lines(const std::string& text) {
    // Each line takes ceil(length/79) rows, so 100 characters count as 2. An empty text yields 0,
    // which makes DISPHELPTEXT show nothing.
    int lines = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (text::rtrim(line).empty()) break;
        lines += static_cast<int>((line.size() + 78) / 79);
        start = end + 1;
    }
    return lines;
}

int total_lines(const std::string& text) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The memo editor's callback while a help text is shown: the scroll bar, and the keys the hooks recorded.
Value help_display(int mode, int line) {
    HelpState& s = help_state();
    const int top = term::max_row() - s.window_rows - 1;
    // On idle with no recorded key, the bar is redrawn only when the line changed and the text is
    // taller than the window. Both the total and the position are scaled by 10.
    if (mode == memo::kIdle && s.recorded_key == 0 && line != s.bar_line && s.text_lines > s.window_rows + 1) {
        VSCROLLBAR(top, term::max_col(), term::max_row() - 2, s.text_lines * 10, line * 10, 0);
        s.bar_line = line;
        return Value(0);
    }
    // Taking the key with exchange makes each recorded key act only once.
    const int key = std::exchange(s.recorded_key, 0);
    if (key == 0) return Value(0);
    if (key == term::key::End) return Value(30);
    if (key == term::key::Home) return Value(31);
    if (key == 1001) return Value(32);
    // Mouse key codes come from the DODMOUSE variables, defaulting to 1006, 1007 and 1002.
    if (key == static_cast<int>(vars().get("DODMOUSEDBL").num_or(1006))) return Value(23);
    if (key == static_cast<int>(vars().get("DODMOUSEDBLREV").num_or(1007))) return Value(27);
    if (key == static_cast<int>(vars().get("DODMOUSEBTN").num_or(1002))) {
        const term::Event& e = term::last_event();
        // A single click counts only in the last column, on the bar's top row or on row max_row-2,
        // its bottom end.
        if (e.col == term::max_col() && e.row == top) return Value(5);
        if (e.col == term::max_col() && e.row == term::max_row() - 2) return Value(24);
    }
    return Value(0);
}

// Keys whose bindings the text display clears while it runs.
std::vector<int> display_keys() {
    // The bindings of these keys are cleared so the memo editor receives the keys itself. The
    // range loop skips -20 because it is already listed.
    std::vector<int> keys = {6, 1, 5, 24, 19, 4, 3, 18, 9, 271, -20, 28};
    for (int k = -1; k >= -9; --k) keys.push_back(k);
    for (int k : {-40, -41, -42, -43, -44, -45, -46, -47}) keys.push_back(k);
    for (int k = -10; k >= -39; --k)
        if (k != -20) keys.push_back(k);
    return keys;
}

// The memo editor's callback while a help text is edited: Ins toggles the insert mode with the cursor's shape;
// Esc after a change asks first.
Value help_memo(int mode) {
    // Ins is handled in any mode, by flipping the shared insert setting and the cursor shape
    // together.
    const int key = term::last_key();
    if (key == term::key::Ins) {
        ReaderSettings& r = reader_settings();
        r.insert = !r.insert;
        term::set_cursor_shape(r.insert ? term::Cursor::Insert : term::Cursor::Normal);
        return Value(memo::kShowInsert);
    }
    // The question is asked only in the changed mode. Any answer but the second ("Tak") returns
    // kShowInsert instead of letting 0 through.
    if (mode == memo::kChanged && key == term::key::Esc && alert("Wyjście bez zapisu ?", {"Nie", "Tak"}) != 2)
        return Value(memo::kShowInsert);
    return Value(0);
}

// A change-register row of the help table: {field, before, after}.
void note_change(const std::string& id, int module, Value changes) {
    // The change row is keyed by identifier plus two-digit module, with the current record number.
    tables::ZAPRZ(changes, std::string(kAlias), id + str2(module), "", "", "", dbf::recno());
}

// A help's bottom line and text as the user saved them.
struct HelpTexts {
    std::string line;
    Value text;
};

// Edits a help's bottom line and text, starting from the given ones; none when the user left without saving.
std::optional<HelpTexts> edit_texts(const std::string& id, const std::string& line_now, const std::string& text) {
    // The line is held through a shared pointer so the field's get/set block can read and write it
    // after this scope's locals are gone.
    const term::Region rows = term::save_region(term::max_row() - 15, 0, term::max_row(), term::max_col());
    auto line = std::make_shared<Value>(Value(line_now));
    std::optional<HelpTexts> saved;
    for (;;) {
        // Padded to 80 every round so the field always offers the full width.
        line->text().resize(80, ' ');
        const Value field = ALERTGET(block_of([line](Args a) {
                                         if (!a.empty() && !a[0].is_nil()) *line = a[0];
                                         return *line;
                                     }),
                                     "LINIA", "@S60")
                                ->self();
        // Leaving the line dialog with anything but 1 ends the edit with no result.
        if (alert_form("Podaj dolną linię helpa: " + id, Value::make_array({field})) != 1) break;
        const int top = term::max_row() - 15, bottom = term::max_row();
        term::box(top, 0, bottom, term::max_col(), term::kSingleFrame, term::standard());
        term::write_at(top + 1, 2, padc("P O M O C dla " + id, 76));
        term::write_at(top + 2, 2, padc(text::alltrim(line->text_or()), 76));
        term::set_cursor_shape(reader_settings().insert ? term::Cursor::Insert : term::Cursor::Normal);
        const std::string colour = term::set_color(vars().get("C_K").text_or("W+/N"));
        std::vector<Value> args = {Value(text),          Value(top + 3),       Value(2),
                                   Value(bottom - 1),    Value(term::max_col() - 1), Value(true),
                                   Value("___HELPMEMO"), Value(79)};
        const Value edited = MEMOEDIT(Args(args));
        term::set_color(colour);
        term::restore_region(rows);
        // Esc in the memo editor goes back to the line dialog, keeping the line as typed but
        // starting the text again from the original.
        if (term::last_key() == term::key::Esc) continue;
        // The line is right-trimmed. When the editor returns no text, the starting text is kept.
        saved = HelpTexts{std::string(text::rtrim(line->text())), edited.is_text() ? edited : Value(text)};
        break;
    }
    // Restored again because leaving through the line dialog skips the restore inside the loop.
    term::restore_region(rows);
    term::set_cursor_shape(term::Cursor::Hidden);
    return saved;
}

// Puts the texts into the current (locked) record, the change noted.
void put_texts(const std::string& id, const HelpTexts& texts) {
    // Built before the puts, so each entry pairs the field's old value with the new one.
    const Value before = Value::make_array(
        {Value::make_array({Value("LINIA"), dbf::get("LINIA"), Value(texts.line)}),
         Value::make_array({Value("TEKST"), dbf::get("TEKST"), texts.text})});
    dbf::put("LINIA", Value(texts.line));
    dbf::put("TEKST", texts.text);
    // The module comes from the record's own SYSTEM field.
    note_change(id, static_cast<int>(dbf::get("SYSTEM").num_or(0)), before);
}

std::vector<int> editor_keys() { return {9, 271, 28, 22, 4, 19, 5, 24, 18, 3, 31, 30, 1, 6, 13, 27, 23}; }

}  // namespace

bool EDITHELP(const Value& identifier) {
    const char* authoring = std::getenv("RMAKE");
    // Without a non-empty RMAKE and right 0 nothing happens. Every path returns true.
    if (!authoring || !*authoring || !startup::USER_RIGHT(0)) return true;
    const std::vector<term::Binding> saved = term::save_bindings(editor_keys());
    for (int k : editor_keys()) term::bind_key(k, Value());
    const term::Cursor shape = term::cursor_shape();
    const int row = term::cursor_row(), col = term::cursor_col();
    const bool insert = reader_settings().insert;
    const std::string colour = term::set_color(vars().get("C_H").text_or("W+/N"));
    // Undoes what was set on entry: insert mode, colour, cursor shape and position, and key
    // bindings.
    const auto finish = [&] {
        reader_settings().insert = insert;
        term::set_color(colour);
        term::set_cursor_shape(shape);
        term::set_cursor(row, col);
        term::restore_bindings(saved);
        return true;
    };
    // A non-text identifier becomes empty and only gets the alert.
    const std::string id = identifier.is_text() ? help_key(identifier.text()) : std::string();
    if (text::alltrim(id).empty()) {
        alert("Brak nazwy dla pozycji helpa");
        return finish();
    }
    // Only checks that the table is open; it is never opened here.
    if (dbf::area_of(kAlias) == 0) {
        alert("Zbiór HELP'a nie jest dostępny");
        return finish();
    }
    const int previous = dbf::select();
    dbf::select(kAlias);
    const uint32_t remembered = dbf::recno();
    struct Choice {
        int module;
        long record;  // above 0 modify, below 0 delete, 0 create
    };
    std::vector<AlertItem> texts;
    std::vector<Choice> choices;
    // The user's module comes first, then the general help. An existing record offers modify and
    // delete; a missing one offers create. For example, with module 3 present and general missing:
    // 1 modify 3, 2 delete 3, 3 create general.
    for (const int m : {module(), 0}) {
        const std::string ending =
            m == 0 ? std::string(" helpa ogólnego") : " helpa dla systemu " + std::to_string(m);
        if (dbf::seek(Value(id + str2(m)))) {
            const long record = static_cast<long>(dbf::recno());
            texts.push_back({"Modyfikacja" + ending, {}});
            choices.push_back({m, record});
            texts.push_back({"Usunięcie" + ending, {}});
            choices.push_back({m, -record});
        } else {
            texts.push_back({"Tworzenie" + ending, {}});
            choices.push_back({m, 0});
        }
    }
    const int chosen = alert_choice("Help dla pola " + std::string(text::rtrim(id)), texts, 1);
    if (chosen > 0) {
        // chosen is 1-based, matching the order texts and choices were filled.
        const Choice c = choices[static_cast<size_t>(chosen) - 1];
        const std::string trimmed(text::alltrim(id));
        // Each change of the help table, with its rows in the record of changes, is written whole or not at all.
        const int helps = dbf::select();
        if (c.record < 0) {
            if (alert("Usunąć help: " + trimmed + " ??????????", {"Nie", "Tak"}) == 2) {
                // A negative record number means delete, so it is turned back into the record
                // number.
                dbf::go_to(static_cast<uint32_t>(-c.record));
                // The change row is written before the record is cleared and deleted, inside the
                // same whole-or-nothing write.
                if (tables::LOCKREC(true, true))
                    tables::write_records_whole(helps, [&] {
                        note_change(trimmed, c.module, Value::make_array({Value::make_array(
                                                            {Value("SKASOWANO"), Value(""), Value("")})}));
                        tables::CZYSCREK();
                        dbf::delete_record();
                        dbf::commit();
                        return true;
                    });
            }
        } else if (c.record == 0) {
            // The record is added only once its texts are saved: no empty help stays behind.
            if (const std::optional<HelpTexts> texts = edit_texts(trimmed, "", ""))
                tables::write_records_whole(helps, [&] {
                    if (!tables::ADDREC(true, true)) return false;
                    dbf::put("POLE", Value(id));
                    dbf::put("SYSTEM", Value::number(c.module, 0));
                    put_texts(trimmed, *texts);
                    note_change(trimmed, c.module, Value::make_array({Value::make_array(
                                                        {Value("DOPISANO"), Value(""), Value("")})}));
                    dbf::commit();
                    return true;
                });
        } else {
            dbf::go_to(static_cast<uint32_t>(c.record));
            // The lock is taken before the editor opens, so the record stays held during editing.
            if (tables::LOCKREC(true, true)) {
                const std::optional<HelpTexts> texts = edit_texts(trimmed, dbf::get("LINIA").text_or(), memo_text());
                if (texts)
                    tables::write_records_whole(helps, [&] {
                        put_texts(trimmed, *texts);
                        dbf::commit();
                        return true;
                    });
            }
        }
        // Whichever branch ran, the help area is committed and unlocked.
        dbf::select(helps);
        dbf::commit();
        dbf::unlock();
    }
    // Restores the help area's record from before the menu, then the caller's area.
    dbf::go_to(remembered);
    dbf::select(previous);
    return finish();
}

std::string help_key(std::string_view identifier) {
    std::string id(identifier);
    // Drops everything up to and including the first "->". For example "KLIENT->nazwa" becomes
    // "NAZWA     ".
    if (const size_t arrow = id.find("->"); arrow != std::string::npos) id.erase(0, arrow + 2);
    std::erase_if(id, [](char c) { return c == '\r' || c == '\n' || c == '\a'; });
    id.resize(kKeyWidth, ' ');
    return text::upper(id);
}

Value GETHELPITEM(const Value& identifier) {
    HelpState& s = help_state();
    // While disabled, nothing is checked or opened.
    if (!s.enabled) return {};
    // Rechecked on every call; a failure disables help.
    s.enabled = CHKFORHELP();
    if (!s.enabled || !identifier.is_text()) return {};
    return in_help_area([&]() -> Value {
        const uint32_t remembered = dbf::recno();
        Value item;
        if (FINDHELPRECORD(identifier.text(), module())) {
            const std::string line = dbf::get("LINIA").text_or();
            bool found = true;
            // A LINIA starting with "#" redirects to another identifier. The item is then built
            // from that record, and a missing target gives nil.
            if (line.starts_with('#')) found = FINDHELPRECORD(std::string(text::alltrim(line.substr(1))), module());
            if (found) {
                // 0 marks an empty text, so GETHELPLINE adds no F1 mark and DISPHELPTEXT refuses
                // to show it.
                const double record = memo_text().empty() ? 0 : dbf::recno();
                item = Value::make_array({Value(std::string(text::alltrim(dbf::get("LINIA").text_or()))),
                                          Value::number(record, 0)});
            }
        }
        dbf::go_to(remembered);
        return item;
    });
}

std::string GETHELPLINE(const Value& item) {
    // Element 1 is the line and element 2 the record number.
    const bool has_text = item.is_array() && item.size() >= 2 && item.at(2).num_or(0) > 0;
    const std::string mark = has_text ? std::string(kMark) : std::string();
    const std::string line = item.is_array() && item.size() >= 1 ? item.at(1).text_or() : std::string();
    // The line is centred in the screen width minus the mark. On 80 columns that is 70 characters
    // followed by the 10-character mark.
    return padc(line, static_cast<size_t>(term::max_col() + 1) - mark.size()) + mark;
}

void DISPHELPLINE(const Value& item) {
    // Nothing is drawn while the current window is tagged "ID_W_DLG".
    if (term::window_tag() == "ID_W_DLG") return;
    const int row = term::cursor_row(), col = term::cursor_col();
    term::write_at(term::max_row(), 0, GETHELPLINE(item), var_attr("C_K"));
    term::set_cursor(row, col);
}

bool DISPHELPTEXT(const Value& item) {
    HelpState& s = help_state();
    const std::vector<int> keys = display_keys();
    const std::vector<term::Binding> saved = term::save_bindings(keys);
    for (int k : keys) term::bind_key(k, Value());
    // Records the key and drains pending input, leaving help_display to turn it into a return
    // code.
    const Value recorder = block_of([](Args) {
        help_state().recorded_key = term::last_key();
        term::drain();
        return Value();
    });
    // Home, End and the three mouse codes are bound to the recorder; the other display keys are
    // unbound.
    const std::vector<int> hooked = {term::key::Home, term::key::End,
                                     static_cast<int>(vars().get("DODMOUSEBTN").num_or(1002)),
                                     static_cast<int>(vars().get("DODMOUSEDBL").num_or(1006)),
                                     static_cast<int>(vars().get("DODMOUSEDBLREV").num_or(1007))};
    const std::vector<term::Binding> saved_hooks = term::save_bindings(hooked);
    for (int k : hooked) term::bind_key(k, recorder);
    const term::Cursor shape = term::set_cursor_shape(term::Cursor::Hidden);
    const int row = term::cursor_row(), col = term::cursor_col();
    const std::string colour = term::set_color(vars().get("C_H").text_or("W+/N"));
    const auto finish = [&](bool shown) {
        term::set_color(colour);
        term::set_cursor_shape(shape);
        term::set_cursor(row, col);
        term::restore_bindings(saved_hooks);
        term::restore_bindings(saved);
        return shown;
    };

    // No record number, or an unavailable table, ends without drawing.
    if (!item.is_array() || item.size() < 2 || item.at(2).num_or(0) <= 0 || !CHKFORHELP()) return finish(false);
    std::string text = in_help_area([&] {
        const uint32_t remembered = dbf::recno();
        dbf::go_to(static_cast<uint32_t>(item.at(2).num()));
        std::string t = memo_text();
        // The record's own identifier starts as active, so a direct self-reference is not
        // expanded.
        std::set<std::string> active = {help_key(dbf::get("POLE").text_or())};
        t = expand_references(std::move(t), active, 0);
        dbf::go_to(remembered);
        return t;
    });
    for (const auto& [key, value] : s.texts) replace_all(text, "$" + key, value);
    // The window shows 1 to 18 text rows but is never smaller than 4.
    const int lines = std::min(shown_lines(text), kMaxHelpRows);
    if (lines == 0) return finish(false);
    s.window_rows = std::max(lines, 4);
    // Removed after the shown rows are counted, so text_lines counts the lines handed to the
    // editor.
    replace_all(text, "\x8d\n", "");
    s.text_lines = total_lines(text);
    s.recorded_key = 0;
    s.bar_line = -1;

    // Inside a window (a dialog's) the help is drawn over the whole screen, not clipped to that window.
    const bool over_window = term::window_depth() > 0;
    if (over_window) term::push_window(0, 0, term::kRows - 1, term::kCols - 1);
    // The frame ends one row above the last screen row and spans window_rows+3 rows.
    const int bottom = term::max_row() - 1, top = bottom - s.window_rows - 2;
    const term::Region last_row = term::save_region(term::max_row(), 0, term::max_row(), term::max_col());
    // The last row is saved before the comment line overwrites it.
    CMT("Strzałki - przewijanie, Esc - wyjście");
    const term::Region window = term::save_region(top, 0, bottom, term::max_col());
    term::box(top, 0, bottom, term::max_col(), term::kSingleFrame, term::standard());
    term::write_at(top + 1, 2, padc("P O M O C", 76));
    std::vector<Value> args = {Value(text), Value(top + 2),         Value(2), Value(bottom - 1),
                               Value(term::max_col() - 1), Value(false), Value("___HELPDISPLAY"), Value(79)};
    // false makes the editor read-only. ___HELPDISPLAY is the callback registered below, and 79 is
    // the line width.
    MEMOEDIT(Args(args));
    term::restore_region(window);
    term::restore_region(last_row);
    if (over_window) term::pop_window();
    return finish(true);
}

void HLPPUT(const Value& key, const Value& text) {
    // Non-text arguments or an empty key are ignored. An existing key keeps its place and gets the
    // new text.
    if (!key.is_text() || key.text().empty() || !text.is_text()) return;
    auto& texts = help_state().texts;
    for (auto& entry : texts)
        if (entry.first == key.text()) {
            entry.second = text.text();
            return;
        }
    texts.emplace_back(key.text(), text.text());
}

Value HLPGET(const Value& key) {
    if (!key.is_text() || key.text().empty()) return {};
    for (const auto& [k, v] : help_state().texts)
        if (k == key.text()) return Value(v);
    return {};
}

void HLPDEL(const Value& key) {
    if (!key.is_text() || key.text().empty()) return;
    // Removes every entry with that key.
    std::erase_if(help_state().texts, [&](const auto& entry) { return entry.first == key.text(); });
}

void HLPINIT() { help_state().texts.clear(); }

// Always returns the previous state. With no flag it only queries.
bool SETHELPING(std::optional<bool> flag) {
    const bool previous = help_state().enabled;
    if (flag) help_state().enabled = *flag;
    return previous;
}

void register_context_help_functions() {
    // ___HELPMEMO and ___HELPDISPLAY are the names passed to MEMOEDIT, which the editor calls back
    // by name.
    registry().add("GETHELPITEM", [](Args a) { return GETHELPITEM(arg(a, 0)); });
    registry().add("GETHELPLINE", [](Args a) { return Value(GETHELPLINE(arg(a, 0))); });
    registry().add("DISPHELPLINE", [](Args a) {
        DISPHELPLINE(arg(a, 0));
        return Value();
    });
    registry().add("DISPHELPTEXT", [](Args a) { return Value(DISPHELPTEXT(arg(a, 0))); });
    registry().add("EDITHELP", [](Args a) { return Value(EDITHELP(arg(a, 0))); });
    registry().add("___HELPMEMO", [](Args a) { return help_memo(static_cast<int>(arg(a, 0).num_or(0))); });
    registry().add("___HELPDISPLAY", [](Args a) {
        return help_display(static_cast<int>(arg(a, 0).num_or(0)), static_cast<int>(arg(a, 1).num_or(0)));
    });
    registry().add("HLPPUT", [](Args a) {
        HLPPUT(arg(a, 0), arg(a, 1));
        return Value();
    });
    registry().add("HLPGET", [](Args a) { return HLPGET(arg(a, 0)); });
    registry().add("HLPDEL", [](Args a) {
        HLPDEL(arg(a, 0));
        return Value();
    });
    registry().add("HLPINIT", [](Args) {
        HLPINIT();
        return Value();
    });
    registry().add("SETHELPING", [](Args a) {
        const Value& flag = arg(a, 0);
        return Value(SETHELPING(flag.is_logical() ? std::optional<bool>(flag.logical()) : std::nullopt));
    });
}

}  // namespace vk::screen
