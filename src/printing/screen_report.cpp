/*
 * Shows a line report on the screen a page at a time and lets the user move through it from a
 * choice bar. PRZEGLADAJ sets up the run's private variables, binds the paging keys around each
 * wait of the bar and dispatches the chosen entry. The paging functions move the table's record
 * pointer and redraw through STRONA, which draws each record with the report's ELIN routine and
 * stores the count drawn in LW. Between calls the pointer stands just after the last record shown,
 * so each move first steps back over LW records. Marks in column 79 show whether records lie above
 * or below the window.
 */
#include "printing/screen_report.h"

#include <algorithm>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "printing/internal/report_vars.h"
#include "printing/line_report.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"

namespace vk::printing {
namespace {

// The row of the choice bar; PRZEGLADAJ clears it before each wait.
constexpr int kMenuRow = 3;

struct Window {
    int lines, records, first, last;
};

// Lines and records are held to at least 1, so a zero or negative variable can't give an empty
// page or a zero scroll; the first and last rows are taken as they are. With the defaults a page
// holds 18 one-line records from row 5.
Window window() {
    return {std::max(ivar("AILL", 1), 1), std::max(ivar("AILR", 18), 1), ivar("APOCZ", 5), ivar("DL", 22)};
}

// LW counts the records on screen; the moves below step back by it because the pointer stands
// after the last of them.
int shown() { return ivar("LW", 1); }
void set_shown(int n) { vars().set("LW", Value(n)); }

// The mark goes in column 79, beside the region of columns 1 to 78 that the pages use; bright
// takes the colour text in C_I when it is text, else the standard attribute.
void mark(int row, const char* text, bool bright) {
    const Value* c = vars().find("C_I");
    const term::Attr attr =
        bright && c && c->is_text() ? term::attr_of(c->text(), term::standard()) : term::standard();
    term::write_at(row, 79, text, attr);
}

// The report's ELIN routine draws the current record from the given row; the callers skip to the
// next record themselves.
void draw(int row) { call_report("ELIN", {Value(row)}); }

void message(const std::string& text) { screen::koment(text); }

// Where the record pointer stands, to come back to it (after the last record included).
struct Position {
    bool eof;
    uint32_t recno;
};
Position here() { return {dbf::eof(), dbf::recno()}; }
// At end of file the pointer is put past the last record by going to the bottom and one step
// further, since a record number alone can't place it there.
void back_to(const Position& p) {
    if (p.eof) {
        dbf::go_bottom();
        dbf::skip(1);
    } else {
        dbf::go_to(p.recno);
    }
}

// The current index key's first field ("_FIELD->" and "FIELD->" removed, cut before "+"), else the table's
// first field.
std::string key_field() {
    // Example: the key "_FIELD->NAZWA+_FIELD->DATA" loses both prefixes, is cut at "+" and gives
    // "NAZWA". The prefixes are looked for in an upper-cased copy, so lower-case ones are removed
    // too, and each removal searches again from the start.
    std::string key = dbf::order_key();
    for (const char* prefix : {"_FIELD->", "FIELD->"}) {
        for (size_t at = text::upper(key).find(prefix); at != std::string::npos; at = text::upper(key).find(prefix))
            key.erase(at, std::string_view(prefix).size());
    }
    key = std::string(text::alltrim(key.substr(0, key.find('+'))));
    // An empty key, as with no index order, falls back to field 1.
    if (key.empty() && dbf::field_count() > 0) key = dbf::field(1).name;
    return key;
}

// A value asked in the dialog as wide as the field; false on Esc.
bool ask_value(const std::string& text, int width, const std::string& help, std::string& value) {
    // The held value is shared with the dialog's get, which edits it; its blanks set the edit
    // width (at least one), and "@!" takes letters upper-cased.
    auto held = std::make_shared<Value>(std::string(static_cast<size_t>(std::max(width, 1)), ' '));
    Value fields = Value::make_array();
    fields.push(startup::alert_get(held, {.row = 0, .col = 0, .picture = "@!", .help = help}));
    // Only the result 1 counts as accepted; any other, Esc included, leaves value as it was.
    if (startup::alert_form(text, fields) != 1) return false;
    value = std::string(text::alltrim(held->text_or()));
    return true;
}

void search() {
    const Position remembered = here();
    // A report with its own szukekr variable searches through its WYDSZUK routine and nothing is
    // asked here.
    if (vars().exists("szukekr")) {
        call_report("WYDSZUK");
    } else {
        const std::string field = key_field();
        const int pos = dbf::field_pos(field);
        if (pos == 0) {
            // The key is no field: nothing to ask, the screen is drawn again.
            back_to(remembered);
            // Stepping back over LW records from the remembered place brings the pointer to the
            // first record shown, so the same page is drawn again.
            dbf::skip(-shown());
            STRONA();
            return;
        }
        std::string value;
        if (!ask_value("Podaj wartość klucza " + field, dbf::field(pos).len, "_WYDRSZUK", value)) {
            // On Esc the message line is cleared; the pointer has not moved, so the page on screen
            // still matches it.
            message("");
            return;
        }
        // With an index the value is sought through it; without one the table is read from the
        // top, comparing the value with the start of the field's text, so "AB" finds "ABC".
        if (dbf::order() > 0) {
            dbf::seek(Value(value));
        } else {
            // No order: the first record whose field begins with the value.
            dbf::go_top();
            while (!dbf::eof() && dbf::get(pos).text_or().compare(0, value.size(), value) != 0) dbf::skip(1);
        }
    }
    // Not found: a bell and back to where the pointer stood, so the page on screen and LW stay
    // valid.
    if (dbf::eof()) {
        message("Brak rekordu");
        term::bell();
        back_to(remembered);
        return;
    }
    // Found: the new page begins with the found record.
    STRONA();
    message("");
}

bool group() {
    // A report that defines gr does its grouping in STARTGR itself.
    if (vars().exists("gr")) {
        call_report("STARTGR");
        return true;
    }
    if (dbf::field_count() == 0) return false;
    const dbf::FieldDef first = dbf::field(1);
    std::string value;
    if (!ask_value("Podaj zakres pola " + first.name, first.len, "_WYDRZAKR", value)) return false;
    // An empty answer removes any filter, so the whole table is shown again.
    if (value.empty()) {
        dbf::clear_filter();
    } else {
        // The typed value is data: the filter compares the field with it, never a text built from it.
        dbf::set_filter(dbf::Expression{"GRUPA", [value] {
                                             const std::string field = dbf::get(1).text_or();
                                             return Value(field.compare(0, value.size(), value) == 0);
                                         }});
    }
    // True tells PRZEGLADAJ to redraw from the top under the new filter; false (Esc, or no fields)
    // leaves the screen as it is.
    call_report("STARTGR");
    return true;
}

}  // namespace

void SPR_GR() {
    const Window w = window();
    // Steps back one record to see whether any lies above the window; the step is undone only when
    // it did not reach the beginning, and then a bright "«" is written.
    dbf::skip(-1);
    if (dbf::bof()) {
        mark(w.first, "│", false);
    } else {
        mark(w.first, "«", true);
        dbf::skip(1);
    }
}

void SPR_DL() {
    const Window w = window();
    // A bright "»" while records remain after the page, a plain bar at end of file.
    mark(w.last, dbf::eof() ? "│" : "»", !dbf::eof());
}

void STRONA() {
    const Window w = window();
    // Draws up to AILR records from the pointer, AILL lines apart: with one line per record and
    // first row 5, the third record goes on row 7. It stops early at end of file, and LW takes the
    // count actually drawn, leaving the pointer after the last one.
    term::clear_region(w.first, 1, w.last, 78);
    SPR_GR();
    int n = 0;
    while (n < w.records && !dbf::eof()) {
        draw(w.first + n * w.lines);
        dbf::skip(1);
        ++n;
    }
    set_shown(n);
    SPR_DL();
}

void PRZEPGDN() {
    if (dbf::eof()) {
        message("Koniec zbioru.");
        return;
    }
    // Stepping back one puts the last record of the old page at the top of the new one, so one
    // record overlaps.
    dbf::skip(-1);
    STRONA();
}

void PRZEPGUP() {
    // A probe: back over the page and one more; reaching the beginning means the first record
    // shown is the table's first, and the pointer is put back unmoved.
    const Position p = here();
    dbf::skip(-shown());
    dbf::skip(-1);
    const bool top = dbf::bof();
    back_to(p);
    if (top) {
        message("Początek zbioru.");
        return;
    }
    // From after the last shown record, shown + records - 1 back: with 18 shown and 18 per page
    // that is 35, so the new page ends with the old first record, overlapping by one as PRZEPGDN
    // does.
    dbf::skip(-(shown() + window().records - 1));
    STRONA();
}

void PRZEPOCZ() {
    dbf::go_top();
    STRONA();
}

void PRZEKON() {
    dbf::go_bottom();
    // Back records - 1 from the last record, so the page ends on the table's last record: with 18
    // per page it starts 17 before it.
    dbf::skip(-(window().records - 1));
    STRONA();
}

void PRZEGORA() {
    const Window w = window();
    // From after the last shown record, shown + 1 back reaches the record just above the window.
    dbf::skip(-(shown() + 1));
    if (dbf::bof()) {
        mark(w.first, "│", false);
        message("Początek zbioru.");
    } else {
        SPR_GR();
        // The window scrolls down by one record's lines and the record above is drawn in the freed
        // top rows; LW grows until the page is full.
        term::scroll(w.first, 1, w.first + w.records * w.lines - 1, 78, -w.lines, term::standard());
        draw(w.first);
        set_shown(std::min(shown() + 1, w.records));
    }
    // Forward by LW puts the pointer back after the last record shown.
    dbf::skip(shown());
    SPR_DL();
}

void PRZEDOL() {
    const Window w = window();
    if (dbf::eof()) {
        mark(w.last, "│", false);
        message("Koniec zbioru.");
        return;
    }
    // A record is about to scroll off the top, so the upper mark turns bright.
    mark(w.first, "«", true);
    term::scroll(w.first, 1, w.first + w.records * w.lines - 1, 78, w.lines, term::standard());
    // After scrolling up by one record the current record, the one after the page, is drawn in the
    // last of the LW slots.
    draw(w.first + (shown() - 1) * w.lines);
    dbf::skip(1);
    SPR_DL();
}

void PRZEGLADAJ() {
    // The value SETCARGODR held before is kept to be restored when browsing ends; the current
    // filter is kept too, since grouping replaces it.
    const Value enclosing = SETCARGODR(Value());
    const dbf::Expression filter = dbf::current_filter();
    Variables::Frame frame;
    Value bar = Value::make_array({Value("Następny_ekr"), Value("Poprzedni_ekr"), Value("1-szy"), Value("Ostatni"),
                                   Value("Szukaj"), Value("Grupa"), Value("Zakończ_przeglądanie")});
    vars().declare_private("WM_P", bar);
    vars().declare_private("WSK_KON", Value(true));
    vars().declare_private("F2", Value(""));
    // An LW already visible is used as it is instead of being declared again.
    if (!vars().exists("LW")) vars().declare_private("LW", Value(1));
    term::clear_region(4, 1, 22, 78);
    call_report("ENAG");
    // LW 1 with PRZEPGDN draws the first page from one record before the current one.
    set_shown(1);
    PRZEPGDN();
    int choice = 1;
    const std::pair<int, void (*)()> keys[] = {{term::key::PgDn, &PRZEPGDN}, {term::key::PgUp, &PRZEPGUP},
                                               {term::key::Down, &PRZEDOL},  {term::key::Up, &PRZEGORA},
                                               {term::key::Home, &PRZEPOCZ}, {term::key::End, &PRZEKON}};
    for (;;) {
        std::vector<int> codes;
        for (const auto& k : keys) codes.push_back(k.first);
        // The paging keys are bound only while the bar waits, and the earlier bindings are
        // restored after, so they stay out of other screens.
        const std::vector<term::Binding> saved = term::save_bindings(codes);
        for (const auto& [code, fn] : keys)
            term::bind_key(code, block_of([fn = fn](Args) {
                               fn();
                               return Value();
                           }));
        term::clear_region(kMenuRow, 0, kMenuRow, 79);
        std::vector<std::string> items;
        const Value wm = vars().get("WM_P");
        for (size_t i = 1; wm.is_array() && i <= wm.size(); ++i) items.push_back(wm.at(i).text_or());
        // The user's function-key macros leave the keys to the bar while it waits.
        call_if_registered("ZER_DEF_KLAW", {});
        choice = screen::hachoice(kMenuRow, 1, 2, items, choice, {});
        call_if_registered("CZYT_DEF_KLAW", {});
        term::restore_bindings(saved);
        // WSK_KON set to false during the wait skips the choice once: it is reset to true and the
        // bar is shown again.
        if (!vars().get("WSK_KON").logical_or(true)) {
            vars().set("WSK_KON", Value(true));
            continue;
        }
        // 0 is Esc and 7 the bar's last entry.
        if (choice == 0 || choice == 7) break;
        switch (choice) {
            // F2 keeps a letter for the last paging move made from the bar.
            case 1: PRZEPGDN(); vars().set("F2", Value("N")); break;
            case 2: PRZEPGUP(); vars().set("F2", Value("P")); break;
            case 3: PRZEPOCZ(); vars().set("F2", Value("1")); break;
            case 4: PRZEKON(); vars().set("F2", Value("O")); break;
            case 5: search(); break;
            case 6:
                if (group()) PRZEPOCZ();
                break;
            default: break;
        }
    }
    // An earlier filter is put back itself (a group filter of the preview goes).
    if (filter && dbf::filter_text() != filter.text) dbf::set_filter(filter);
    // With no filter before browsing, any filter set while browsing is removed.
    if (!filter && !dbf::filter_text().empty()) dbf::clear_filter();
    SETCARGODR(enclosing);
}

void register_screen_report_functions() {
    // Registers the screen functions by name so report code can call them.
    for (const auto& [name, fn] : {std::pair{"PRZEGLADAJ", &PRZEGLADAJ}, {"PRZEPGDN", &PRZEPGDN},
                                   {"PRZEPGUP", &PRZEPGUP}, {"PRZEDOL", &PRZEDOL}, {"PRZEGORA", &PRZEGORA},
                                   {"PRZEPOCZ", &PRZEPOCZ}, {"PRZEKON", &PRZEKON}, {"STRONA", &STRONA},
                                   {"SPR_GR", &SPR_GR}, {"SPR_DL", &SPR_DL}})
        register_function(name, fn);
}

}  // namespace vk::printing
