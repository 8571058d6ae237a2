// The plan register: the plan of one financial year asset by asset, the asset's data on top, its entries by
// date on the left and the selected entry's data and twelve monthly amounts of one side on the right.
#include <functional>
#include <memory>
#include <string>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/code_lookups.h"
#include "assets/numbering_tables.h"
#include "assets/calendar.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "depreciation/internal/plan_register.h"
#include "depreciation/internal/register_parts.h"
#include "depreciation/plan.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/get_field.h"
#include "screen/drop_downs.h"
#include "screen/register_engine.h"
#include "screen/search_dialog.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

namespace {

using startup::alert;

using dbf::text_field;

// Runs the yearly depreciation plan register. The PLAM area holds one header per asset, kept in
// number order. The PLAP area holds that asset's dated entries, linked by STID and found by
// seeking id_key(STID) in kEntriesByDate. Moving, searching and deleting among headers move PLAP
// with entries_of_header and redraw through NAGPLAP, which draws the frame and then calls
// asset_values and entry_values. DS_PLAP redraws those parts when the engine highlights an entry.
// State is shared through the function-local RegisterState of shown() (the year shown and whether
// it is an earlier one) and through CONTAINER(1), which picks the book or tax side; STEWIPLAM sets
// both up, opens the tables, binds the hot keys and runs the register.
double header_id() {
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return dbf::eof() ? 0 : dbf::get("STID").num_or(0);
}

// Indexed by calendar month minus one. Each name is right-aligned to eleven characters so that the
// month captions in NAGPLAP line up.
const char* const kMonthNames[12] = {"    styczeń", "       luty", "     marzec", "   kwiecień",
                                     "        maj", "   czerwiec", "     lipiec", "   sierpień",
                                     "   wrzesień", "październik", "   listopad", "   grudzień"};

// Maps the first letter of STAN to its label. An empty, blank or unknown state reads as active.
std::string state_label(const std::string& state) {
    switch (state.empty() ? ' ' : state[0]) {
        case 'N': return "Trw.niecz.";
        case 'L': return "Częśc.zlik";
        case 'Z': return "Zlikwid.";
        case 'C': return "Czas.niecz";
        default: return "Aktywny";
    }
}
// Labels for RODZAMK/RODZAMP, right-aligned to 15 characters. An unknown or empty method gives 15
// blanks, so a previous label is overwritten.
std::string plan_method_label(const std::string& method) {
    switch (method.empty() ? ' ' : method[0]) {
        case 'L': return "        Liniowa";
        case 'D': return "     Degresywna";
        case 'J': return "    Jednorazowa";
        case 'N': return "Nie amortyzować";
        default: return std::string(15, ' ');
    }
}
// Both texts and the blank fallback are 26 characters wide. Only the exact values "S" and "R" are
// recognised, so the caller passes a trimmed field.
std::string season_label(const std::string& mode) {
    if (mode == "S") return "Amortyzacja sezonowa      ";
    if (mode == "R") return "Amortyzacja przez cały rok";
    return std::string(26, ' ');
}

// Draws the asset band in rows 4-6: captions first, then values at fixed columns. With no current
// header only the captions remain, plus the not-generated line when PLAM is empty. The name is
// upper-cased and cut to 50 characters.
void asset_values() {
    const int plam = dbf::area_of("PLAM");
    for (int row = 4; row <= 6; ++row) term::write_at(row, 1, std::string(78, ' '));
    term::write_at(4, 0, "│ Nr inw.             Nazwa                                                    │");
    term::write_at(5, 0, "│ Grupa               Data przyjęcia                Data likwidacji            │");
    term::write_at(6, 0, "│ Dział                      Os.odp.                          Stan             │");
    if (!has_header()) {
        // A plan never generated (documents do not make one) is said so, with the key that generates it.
        bool generated = true;
        {
            dbf::AreaScope in(plam);
            // lastrec counts records whatever the position, so an empty PLAM is told apart from a
            // header area that is merely at its end.
            generated = dbf::lastrec() > 0;
        }
        // F5 is offered only for the current year (see STEWIPLAM), so the hint is shown only then.
        if (!generated && !shown().earlier) {
            std::string line = " Plan amortyzacji za rok " + shown().year + " nie został wygenerowany (F5 - Generowanie planu)";
            // Padded with blanks to the 78 columns inside the frame, so the caption row drawn
            // above is fully overwritten.
            line.resize(78, ' ');
            term::write_at(5, 1, line);
        }
        return;
    }
    dbf::AreaScope in(plam);
    term::write_at(4, 10, text_field("NRINW"));
    term::write_at(4, 28, text::transform(dbf::get("NAZWA"), "@!").substr(0, 50));
    term::write_at(5, 37, text::transform(dbf::get("DATAP"), ""));
    term::write_at(5, 68, text::transform(dbf::get("DATAL"), ""));
    // Group, department, person and state: the selected entry's, else the header's.
    const int source = entry_shown() ? dbf::area_of("PLAP") : plam;
    dbf::AreaScope from(source);
    term::write_at(5, 8, text::transform(dbf::get("GRUPA"), "@R !99-9999 "));
    term::write_at(6, 8, assets::CZYTAJKOD(0, text_field("DZIAL"), kDepartmentNameWidth));
    term::write_at(6, 37, assets::CZYTAJOS(text_field("OSOBA"), 24));
    term::write_at(6, 66, state_label(text_field("STAN")));
}

// Draws the right pane for the side from side_shown: fields ending in "K" for book (0), in "P" for
// tax (1). The side caption is drawn even with no entry, but every value needs entry_shown.
void entry_values() {
    const int side = side_shown();
    term::write_at(8, 26, side ? "PODATKOWA:" : "KSIĘGOWA: ", term::enhanced());
    if (!entry_shown()) return;
    dbf::AreaScope in(dbf::area_of("PLAP"));
    const std::string s = side ? "P" : "K";
    const std::string season = text_field("SEZON");
    for (int k = 1; k <= 12; ++k) {
        const int cal = calendar_month(k);
        // SEZON holds one character per calendar month. A blank, or a position past the string's
        // end, means the month is depreciated. Example: SEZON "  X" and cal 3 gives season[2] ==
        // 'X', so the box shows "[ ]".
        const bool active = static_cast<size_t>(cal) > season.size() || season[cal - 1] == ' ';
        // Months run down three rows, then across four columns. For example, k=5 is row 1, column
        // 1, so its box is drawn at row 11, column 58.
        term::write_at(10 + month_row(k), 51 + 7 * month_col(k), active ? "[X]" : "[ ]");
    }
    // Padded over the drop-down faces the form draws there.
    term::write_at(13, 50, season_label(dbf::trimmed_field("SEZONAM")) + "   ");
    // Field names get the side letter appended, for example MCZMIAK for book and MCZMIAP for tax.
    term::write_at(8, 71, text::transform(dbf::get("MCZMIA" + s), "@R 9999/99"));
    term::write_at(9, 31, plan_method_label(text_field(("RODZAM" + s).c_str())) + "   ");
    term::write_at(10, 41, text::transform(dbf::get("STAWKA" + s), "999.99"));
    term::write_at(11, 42, text::transform(dbf::get("WSPOLCZ" + s), "99.99"));
    term::write_at(12, 33, text::transform(dbf::get("W_B" + s), "999,999,999.99"));
    term::write_at(13, 33, text::transform(dbf::get("W_UM" + s), "999,999,999.99"));
    for (int k = 1; k <= 12; ++k) {
        const int cal = calendar_month(k);
        // Amount fields are named by calendar month with two digits: side P with cal 7 gives
        // WARTP07.
        const std::string field = "WART" + s + (cal < 10 ? "0" : "") + std::to_string(cal);
        // Each amount sits on the line under its month name (rows 17, 19 and 21), in four
        // 16-column bands that match NAGPLAP's captions.
        term::write_at(17 + 2 * month_row(k), 16 + 16 * month_col(k),
                       text::transform(dbf::get(field), "999,999,999.99"));
    }
    term::write_at(22, 20, text_field("OPIS"));
}

// ---- Search over the headers

// The department or person of the current header as the search sees it: its last entry's (where the asset ends
// the year), the header's own when it has no entry. The entry file's order and record are kept.
std::string header_code(const char* field) {
    // An area of 0 (PLAM not found) gives an empty code.
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    if (!plam) return {};
    std::string code;
    double stid = 0;
    {
        dbf::AreaScope in(plam);
        // At end of file there is no current header, so there is nothing to compare.
        if (dbf::eof()) return {};
        code = text_field(field);
        stid = dbf::get("STID").num_or(0);
    }
    // Without the entry area, the header's own code stands.
    if (!plap) return code;
    assets::InArea in(plap);
    dbf::set_order(kEntriesByDate);
    // The soft seek lands on the header's first entry by date. Each matching entry overwrites
    // code, so after the loop it holds the latest entry's value; with no entries it keeps the
    // header's.
    for (dbf::seek(Value(id_key(static_cast<int64_t>(stid))), true);
         !dbf::eof() && dbf::get("STID").num_or(-1) == stid; dbf::skip())
        code = text_field(field);
    return code;
}

// The search's values, kept for the next search while the program runs.
struct PlanSearchValues {
    // Each field starts as blanks of its width: 11 for the inventory numbers, 55 for the name, 6
    // for the department and the persons.
    std::shared_ptr<Value> number_from = text(11), number_to = text(11), name = text(55), department = text(6),
                           person_from = text(6), person_to = text(6);
    static std::shared_ptr<Value> text(size_t width) { return std::make_shared<Value>(Value(std::string(width, ' '))); }
};
// Function-local static, created on the first search and kept until the program exits.
PlanSearchValues& plan_search_values() {
    static PlanSearchValues v;
    return v;
}

// The headers by number, shown with their names.
void pick_header_number(const Value& field) {
    // Picker over PLAM in number order. Each list row shows the number and the name, and the
    // chosen row's NRINW goes into the field.
    assets::pick_into_field(field, {"PLAM", kHeadersByNumber, "", "Podpowiedź dla pola Nr Inwentarzowy:",
                                    "NR INWENT.  NAZWA",
                                    [] { return text_field("NRINW") + " " + text_field("NAZWA"); },
                                    [] { return dbf::get("NRINW"); }});
}

}  // namespace

// The one state shared by every function here. STEWIPLAM resets it to the current plan year and
// STAREPLANY switches it to another year.
RegisterState& shown() {
    static RegisterState state;
    return state;
}

// A value of 2 in CONTAINER(1) means tax, returned as 1. Any other value, or none (num_or gives
// 1), means book, returned as 0. The result picks "P" or "K" and indexes e.side.
int side_shown() { return assets::CONTAINER(1).num_or(1) == 2 ? 1 : 0; }

// The current PLAM record counts as a header unless the area is at end of file. The header-bound
// hot keys use this as their condition.
bool has_header() {
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return !dbf::eof();
}

// Moves PLAP to the current header's first entry by date and leaves it there, so the register
// starts on that entry. With no entries the soft seek leaves PLAP elsewhere, which entry_shown
// detects.
void entries_of_header() {
    const double stid = header_id();
    dbf::AreaScope in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    dbf::seek(Value(id_key(static_cast<int64_t>(stid))), true);
}

// Returns the record numbers of every entry of the current header, oldest first. assets::InArea
// puts PLAP's order and record back afterwards, so the register's position is kept.
std::vector<uint32_t> entries_of_shown_header() {
    const double stid = header_id();
    std::vector<uint32_t> out;
    assets::InArea in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    for (dbf::seek(Value(id_key(static_cast<int64_t>(stid))), true);
         !dbf::eof() && dbf::get("STID").num_or(-1) == stid; dbf::skip())
        out.push_back(dbf::recno());
    return out;
}

// True only when PLAP stands on an entry of a real header. A header id of 0 (no header) never
// counts, even if an entry carries STID 0.
bool entry_shown() {
    dbf::AreaScope in(dbf::area_of("PLAP"));
    return !dbf::eof() && dbf::get("STID").num_or(-1) == header_id() && header_id() > 0;
}

// Turns position k (1 to 12) in the financial year into a calendar month. Example: with a year
// starting in month 10, k=3 gives 12, and k=4 gives 13, which becomes (13-1)%12+1 = 1.
int calendar_month(int k) {
    int m = std::atoi(assets::financial_year_start().c_str()) + k - 1;
    return (m - 1) % 12 + 1;
}

// Grid position of month k: rows 0-2 inside a column, columns 0-3. Months k=1 to 3 fill the first
// column.
int month_row(int k) { return (k - 1) % 3; }
int month_col(int k) { return (k - 1) / 3; }

// The action bar without the group action.
void STR_PLAP() {
    // Only an array of at least seven elements is changed; any other value of AM_K is left alone.
    const Value bar = vars().get("AM_K");
    if (bar.is_array() && bar.size() >= 7) bar.at(7) = Value(0);
}

void NAGPLAP() {
    // Full redraw: the title with the shown year, a cleared body, the frame, then the asset band
    // and the entry pane with current values. Every header change in this register ends here.
    startup::RAMA0(Value("PLAN AMORTYZACJI za ROK " + shown().year), Value());
    term::clear_region(3, 0, 23, 79);
    term::write_at(3, 0, "┌" + std::string(78, '\xc4') + "┐");
    asset_values();
    term::box(7, 0, 23, 79, "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba", term::standard());
    term::write_at(8, 1, "Data zmiany");
    // The divider at column 12 separates the date list (columns 1-11, the register's area in
    // STEWIPLAM) from the entry pane.
    for (int row = 8; row <= 22; ++row) term::write_at(row, 12, "\xb3");
    term::write_at(7, 12, "\xcb");
    term::write_at(23, 12, "\xca");
    term::write_at(8, 13, " AMORTYZACJA KSIĘGOWA:                Zmiana od miesiąca:        ");
    const char* const labels[] = {" Rodzaj amortyz.", " Stawka amortyzacyjna", " Współczynnik amortyzacji",
                                  " Wartość brutto", " Wartość umorzeń"};
    for (int i = 0; i < 5; ++i) term::write_at(9 + i, 13, labels[i]);
    term::write_at(9, 50, "Sezonowość:");
    for (int k = 1; k <= 12; ++k) {
        const int cal = calendar_month(k);
        // Month numbers head the seasonal boxes that entry_values draws three columns to their
        // left. Both follow calendar_month, starting at the financial year's first month.
        term::write_at(10 + month_row(k), 54 + 7 * month_col(k), (cal < 10 ? "0" : "") + std::to_string(cal));
    }
    term::write_at(14, 13, std::string(66, '\xc4'));
    term::write_at(15, 13, " Planowana wartość amortyzacji w miesiącach:");
    for (int k = 1; k <= 12; ++k)
        term::write_at(16 + 2 * month_row(k), 19 + 16 * month_col(k), kMonthNames[calendar_month(k) - 1]);
    term::write_at(22, 13, " Opis:");
    entry_values();
}

// The search over the plan's headers; the asset found is shown with its entries. The typed values are compared
// with the headers as data.
void SZUKPLAP() {
    // With PLAM not found there is nothing to search.
    const int plam = dbf::area_of("PLAM");
    if (!plam) return;
    PlanSearchValues& v = plan_search_values();
    // The same padding block goes to both number fields, so both ends of the range are treated
    // alike.
    const Value padded = block_of([](Args a) { return Value(assets::PADLNRINW(arg(a, 0))); });
    screen::SearchDialog d;
    d.fields = Value::make_array(
        {search_field(v.number_from, 0, 0, "Nr inw. od: ", "@K!!!!!!!!!!9", pick_header_number, padded),
         search_field(v.number_to, 0, 30, "do: ", "@K!!!!!!!!!!9", pick_header_number, padded),
         search_field(v.name, 1, 0, "Nazwa: ", "@!K@S36", nullptr),
         search_field(v.department, 2, 0, "Dział: ", "@K!", [](const Value& f) { assets::ZDZIALYDZIAL(f); }),
         search_field(v.person_from, 3, 0, "Osoba od: ", "@K!", [](const Value& f) { assets::ZOSOBYNREWID(f); }),
         search_field(v.person_to, 3, 30, "do: ", "@K!", [](const Value& f) { assets::ZOSOBYNREWID(f); })});
    // {expression, order, range start, weight}: the number range seeks in the number order.
    auto description = [](const char* expression, int order, bool range_start, int weight) {
        return Value::make_array({Value(expression), Value(order), Value(range_start), Value(weight)});
    };
    // Entries pair with the fields above by position. Only the number range uses an index order,
    // kHeadersByNumber. The person fields use PLAN_OSOBA(), registered below, as a start/end pair.
    d.descriptions = Value::make_array(
        {description("NRINW", kHeadersByNumber, true, 1), description("NRINW", kHeadersByNumber, false, 1),
         description("NAZWA", 0, false, 0), description("PLAN_DZIAL()", 0, false, 0),
         description("PLAN_OSOBA()", 0, true, 0), description("PLAN_OSOBA()", 0, false, 0)});
    screen::DropDown orders;
    orders.labels = {"Nr Inw", "Nazwa", "Dział", "Osoba odp."};
    // Values 1-4 pair with order_keys by position; 1, the number order, is the default.
    for (int i = 1; i <= 4; ++i) orders.values.emplace_back(i);
    orders.default_index = Value(1);
    d.orders = orders.to_value();
    // PLAN_DZIAL() and PLAN_OSOBA() are evaluated per header through the registry, so these orders
    // follow each asset's latest entry. NRINW breaks ties.
    d.order_keys = Value::make_array({Value("NRINW"), Value("NAZWA+NRINW"), Value("PLAN_DZIAL()+NRINW"),
                                      Value("PLAN_OSOBA()+NRINW")});
    auto column = [](const char* heading, const char* expression) {
        return Value::make_array({Value(heading), Value(expression), Value("")});
    };
    d.columns = Value::make_array({column("NR INW", "NRINW"), column("NAZWA", "NAZWA"),
                                   column("DZIAŁ", "PLAN_DZIAL()"), column("OSOBA", "PLAN_OSOBA()")});
    d.area = plam;
    // The header under the cursor before the search, gone back to when the dialog ends without
    // confirmation.
    uint32_t before = 0;
    {
        dbf::AreaScope in(plam);
        before = dbf::recno();
    }
    const int caller = dbf::select();
    const bool found = screen::SZUKAJ_OG(d, 1).confirmed;
    {
        dbf::AreaScope in(plam);
        // The number order is put back whatever order the dialog used, because F_PLAMDNUP and
        // USUNPLAM step in that order.
        dbf::set_order(kHeadersByNumber);
        if (!found) dbf::go_to(before);
    }
    // The caller's selected area is restored before PLAP is moved and the screen redrawn.
    dbf::select(caller);
    entries_of_header();
    NAGPLAP();
}

// Called by the engine for each visible entry row; row 0 skips the date line. When the row is
// highlighted (lit), the asset band and the entry pane are also redrawn, so they follow the
// selected entry.
void DS_PLAP(int row, bool lit) {
    if (row > 0) {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        // At end of file the row is blanked over the date's ten columns.
        term::write_at(row, 1, dbf::eof() ? std::string(10, ' ') : text::transform(dbf::get("DATAPLAN"), ""),
                       lit ? term::enhanced() : term::standard());
    }
    if (!lit) return;
    asset_values();
    entry_values();
}

// Moves among headers for the given key. Single steps stop at either end with a message and stay
// on the starting header; 15-step jumps stop at the last or first header. Other keys move nothing
// but still redraw. Example: on the third asset, Ctrl+PgUp skips -15, reaches the top, shows the
// message and goes to the first.
void F_PLAMDNUP(int key) {
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        dbf::set_order(kHeadersByNumber);
        const uint32_t start = dbf::recno();
        auto end = [] { return dbf::eof() || dbf::bof(); };
        if (key == 'N' || key == 'n' || key == term::key::CtrlDown) {
            dbf::skip(1);
            if (end()) {
                alert("Koniec zbioru.");
                dbf::go_to(start);
            }
        } else if (key == 'P' || key == 'p' || key == term::key::CtrlUp) {
            dbf::skip(-1);
            if (end()) {
                alert("Początek zbioru.");
                dbf::go_to(start);
            }
        } else if (key == term::key::CtrlPgDn) {
            dbf::skip(15);
            if (end()) {
                alert("Koniec zbioru.");
                dbf::go_bottom();
            }
        } else if (key == term::key::CtrlPgUp) {
            dbf::skip(-15);
            if (end()) {
                alert("Początek zbioru.");
                dbf::go_top();
            }
        } else if (key == term::key::CtrlEnd) {
            dbf::go_bottom();
        } else if (key == term::key::CtrlHome) {
            dbf::go_top();
        }
        // Any move that still leaves the cursor at the beginning of the file returns to the header
        // it started on.
        if (dbf::bof()) dbf::go_to(start);
    }
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

void ZMEKRPLAP() {
    // Flips the side: from tax (side 1) it writes 1, book; from book it writes 2, tax. PLAP stays
    // on the same entry and only the pane changes.
    assets::CONTAINER(1, Value(side_shown() ? 1 : 2));
    NAGPLAP();
    screen::LEND();
}

// Shows the first asset of the plan (after generation or a change of year).
void show_first_asset() {
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        dbf::set_order(kHeadersByNumber);
        dbf::go_top();
    }
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

void STAREPLANY() {
    const std::vector<std::string> years = plan_years();
    if (years.empty()) {
        alert("Brak planów amortyzacji z lat ubiegłych");
        return;
    }
    // A list alert returns the 1-based choice; anything below 1 cancels with nothing changed.
    const int chosen = alert("Wybierz plan amortyzacji z roku:", years);
    if (chosen < 1) return;
    const std::string year = years[static_cast<size_t>(chosen - 1)];
    // Both plan tables are closed so that OPENPLAM and OPENPLAP can open the chosen year's.
    tables::KORACLOSE(kPlanHeaders);
    tables::KORACLOSE(kPlanEntries);
    // On any failure shown() is left as it was and the shown year's tables are opened again.
    if (!OPENPLAM(year, "P") || !OPENPLAP(year, "P")) {
        // Back to the year shown before.
        OPENPLAM(shown().year, "P");
        OPENPLAP(shown().year, "P");
        return;
    }
    shown().year = year;
    // earlier marks any year other than the current plan year; it hides the not-generated hint and
    // disables F5.
    shown().earlier = year != plan_year();
    show_first_asset();
}

// Deletes the shown asset with all its entries.
void USUNPLAM() {
    // Nothing is deleted while PLAM is at end of file.
    if (!has_header()) return;
    // Only the first option, Kasowanie, goes on; anything else cancels.
    if (screen::vachoice(3, 65, {"Kasowanie", "Rezygnacja"}, 2, {}, {}) != 1) return;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    const std::vector<uint32_t> entries = entries_of_shown_header();
    // Every row held first: all of them go or none.
    std::vector<std::pair<int, uint32_t>> held;
    // Unlocks every record taken. It runs after the write whether the write happened or not.
    auto release = [&] {
        for (auto [area, recno] : held) {
            dbf::AreaScope in(area);
            dbf::unlock_record(recno);
        }
    };
    auto hold = [&](int area, uint32_t recno) {
        dbf::AreaScope in(area);
        dbf::go_to(recno);
        // A refused lock returns false, and that row is not added to held.
        if (!tables::LOCKREC(false, false, true)) return false;
        held.emplace_back(area, recno);
        return true;
    };
    // The asset shown afterwards: the next one, else (the last one gone) the new last one.
    uint32_t header, next = 0;
    {
        dbf::AreaScope in(plam);
        dbf::set_order(kHeadersByNumber);
        // next is found before anything is deleted. At the last header it stays 0, and afterwards
        // the code falls back to go_bottom.
        header = dbf::recno();
        dbf::skip(1);
        if (!dbf::eof()) next = dbf::recno();
        dbf::go_to(header);
    }
    bool all = hold(plam, header);
    // && stops at the first refused lock, so no further rows are tried and nothing is deleted.
    for (uint32_t r : entries) all = all && hold(plap, r);
    if (all)
        all = tables::write_records_whole(plam, [&held] {
            for (auto [area, recno] : held) {
                dbf::AreaScope in(area);
                dbf::go_to(recno);
                tables::CZYSCREK();
                dbf::delete_record();
                dbf::commit();
            }
            return true;
        });
    release();
    {
        dbf::AreaScope in(plam);
        dbf::set_order(kHeadersByNumber);
        // After a failure the same header is shown again; after success, the one that followed it
        // or the new last one.
        if (!all)
            dbf::go_to(header);
        else if (next)
            dbf::go_to(next);
        else
            dbf::go_bottom();
    }
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

// Before the engine deletes the selected entry: the later entries are recomputed without it (both sides);
// the header's only entry offers to delete the asset as well. True when the entry can go.
bool KAS_PLAP() {
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    // With no entry under the cursor, false stops the engine from deleting.
    if (!entry_shown()) return false;
    uint32_t selected;
    {
        dbf::AreaScope in(plap);
        selected = dbf::recno();
    }
    const std::vector<uint32_t> entries = entries_of_shown_header();
    // The count still includes the selected entry, so a size of 1 means it is the header's last
    // entry.
    if (entries.size() == 1) {
        if (alert("Po skasowaniu pozycji planu pozostanie jedynie nagłówek.;Czy skasować również dane o środku "
                  "trwałym?",
                  {"NIE", "TAK"}) == 2) {
            dbf::AreaScope in(plam);
            if (tables::LOCKREC()) {
                tables::CZYSCREK();
                dbf::delete_record();
                dbf::commit();
                dbf::unlock_record(dbf::recno());
            }
        }
        return true;
    }
    // With other entries left, the deletion depends on recompute_without_entry succeeding for the
    // shown year.
    return recompute_without_entry(selected, shown().year);
}

// The one-time premium of past years kept out of the degressive base; the entries are not recomputed.
void JEDNUM() {
    if (!has_header()) return;
    const int plam = dbf::area_of("PLAM");
    Value book, tax;
    {
        dbf::AreaScope in(plam);
        // Both sides' stored values are read first, so the dialog starts from them.
        book = dbf::get("UM_JEDNK");
        tax = dbf::get("UM_JEDNP");
    }
    // Validator for both fields: a negative amount is refused with the message, while zero and
    // more pass.
    auto not_negative = [](const screen::GetRef& g) {
        return assets::field_value(g->self()).num_or(0) >= 0 || assets::refuse("Wartość nie może być ujemna");
    };
    assets::DialogForm form;
    // The dialog edits held_book and held_tax. PLAM is written only after run returns confirmed.
    const auto held_book = assets::held_value(book), held_tax = assets::held_value(tax);
    form.entry(0, 0, "Amortyzacja  księgowa: ", held_book, "999,999,999.99", {}, not_negative);
    form.entry(1, 0, "Amortyzacja podatkowa: ", held_tax, "999,999,999.99", {}, not_negative);
    form.buttons(3, 6, 17);
    if (!form.run("Podaj wartość jednorazowej premii;amortyzacyjnej w ubiegłych latach")) return;
    dbf::AreaScope in(plam);
    // A refused lock leaves the header unchanged, with no message here.
    if (!tables::LOCKREC()) return;
    // Both amounts are written in one write_records_whole, and the header is unlocked afterwards.
    tables::write_records_whole(plam, [&] {
        dbf::put("UM_JEDNK", *held_book);
        dbf::put("UM_JEDNP", *held_tax);
        dbf::commit();
        return true;
    });
    dbf::unlock_record(dbf::recno());
}

// Same fallback as NALICZAMORT's year argument: the shown year, else the current plan year when no
// register has set one.
std::string plan_year_shown() { return shown().year.empty() ? plan_year() : shown().year; }

void USTEWDPA() {
    // The block runs STEWIPLAM by name; a result that is not logical counts as true.
    screen::EWGRADD(Value(-2), block_of([](Args) { return Value(call_by_name("STEWIPLAM").logical_or(true)); }),
                    Value("Plan amortyzacji"));
}

bool STEWIPLAM() {
    auto& v = vars();
    // NZ, NT, ZB and ZBS all name PLAP for the engine.
    for (const char* name : {"NZ", "NT", "ZB", "ZBS"}) v.declare_private(name, Value("PLAP"));
    v.declare_private("GO_TOP", Value(false));
    v.declare_private("DOPI", Value(true));
    v.declare_private("PGDNUP", block_of([](Args a) {
                          // The key arrives as text, and its first character's code is passed on,
                          // so "N" or "P" moves to the next or previous asset. Empty text gives 0,
                          // which moves nothing.
                          const std::string letter = arg(a, 0).text_or();
                          F_PLAMDNUP(letter.empty() ? 0 : static_cast<unsigned char>(letter[0]));
                          return Value();
                      }));
    // The plan's yearly printout, without and with preview, is reached by name.
    v.declare_private("CZYM_DRUK", block_of([](Args) { return call_if_registered("PRINT_PLAM", Value(false)); }));
    v.declare_private("CZYM_PRZEG", block_of([](Args) { return call_if_registered("PRINT_PLAM", Value(true)); }));
    // CONTAINER(6) is PLAP for the whole session and is restored at the end, whether or not the
    // opening succeeded.
    const Value saved_context = assets::CONTAINER(6);
    assets::CONTAINER(6, Value("PLAP"));
    // Every session starts on the current plan year; CONTAINER(1) is set to 1 (book) below.
    shown() = RegisterState{plan_year(), false};
    const int opened[] = {104, 98, 97};
    bool ok = true;
    // Opening stops at the first failure. The tables are closed at the end either way.
    for (int n : opened) ok = ok && tables::KORAOPEN(n, {}, "P");
    ok = ok && OPENPLAM(shown().year, "P") && OPENPLAP(shown().year, "P");
    if (ok) {
        assets::CONTAINER(1, Value(1));
        struct Key {
            int key;
            const char* label;
            int code;
        };
        // Ctrl+Down and Ctrl+Up pass 'N' and 'P', which F_PLAMDNUP treats like those keys. The
        // other moves pass their own key code.
        static const Key kMoves[] = {{term::key::CtrlDown, "Następny środek trwały (N)", 'N'},
                                     {term::key::CtrlUp, "Poprzedni środek trwały (P)", 'P'},
                                     {term::key::CtrlPgDn, "Skok o 15 środków do przodu", term::key::CtrlPgDn},
                                     {term::key::CtrlPgUp, "Skok o 15 środków do tyłu", term::key::CtrlPgUp},
                                     {term::key::CtrlEnd, "Ostatni środek trwały", term::key::CtrlEnd},
                                     {term::key::CtrlHome, "Pierwszy środek trwały", term::key::CtrlHome}};
        for (const Key& m : kMoves) {
            const int code = m.code;
            // code is captured by value, so each hot key keeps its own move.
            screen::HKEYADD(Value(m.key), block_of([code](Args) {
                                F_PLAMDNUP(code);
                                return Value();
                            }),
                            Value(m.label));
        }
        // Condition block: the header-bound keys are enabled only while PLAM has a current header.
        const Value shown_header = block_of([](Args) { return Value(has_header()); });
        const Value writing(kWritingLevel);
        screen::HKEYADD(Value(kAltF2), block_of([](Args) {
                            // DOPISZPLAM gets "D" to add an asset and "A" (below) to update the
                            // shown one.
                            DOPISZPLAM("D");
                            return Value();
                        }),
                        Value("Nowy środek trwały"), writing);
        screen::HKEYADD(Value(kCtrlF2), block_of([](Args) {
                            DOPISZPLAM("A");
                            return Value();
                        }),
                        Value("Aktualizacja danych środka trwałego"), writing, shown_header);
        screen::HKEYADD(Value(kShiftF2), block_of([](Args) {
                            USUNPLAM();
                            return Value();
                        }),
                        Value("Kasowanie środka trwałego"), writing, shown_header);
        screen::HKEYADD(Value(kF4), block_of([](Args) {
                            JEDNUM();
                            return Value();
                        }),
                        Value("Jednorazowa premia amort. w ubiegłych latach"), writing, shown_header);
        // Before the opening balance is approved the key, which the register offers, says why it generates nothing.
        screen::HKEYADD(Value(kF5), block_of([](Args) {
                            if (assets::module_flag(assets::kStBo))
                                GENPLAM();
                            else
                                alert("Pierwsze BO nie zatwierdzone;Operacja niemożliwa do przeprowadzenia");
                            return Value();
                        }),
                        Value("Generowanie planu"), writing, block_of([](Args) { return Value(!shown().earlier); }));
        screen::HKEYADD(Value(kF7), block_of([](Args) {
                            STAREPLANY();
                            return Value();
                        }),
                        Value("Plany amortyzacji z ubiegłych lat"));
        screen::HKEYADD(Value(kF8), block_of([](Args) {
                            ZMEKRPLAP();
                            return Value();
                        }),
                        Value("Amortyzacja księgowa/podatkowa"));
        // Set only while run_register runs; afterwards it is cleared to nullptr.
        plan_register_refresh() = [] { show_first_asset(); };
        {
            dbf::AreaScope in(dbf::area_of("PLAM"));
            dbf::set_order(kHeadersByNumber);
            dbf::go_top();
        }
        // The register starts on the first asset's first entry.
        entries_of_header();
        screen::RegisterOptions reg;
        // The register fills the date column left of the divider, rows 9-22, one line per entry.
        reg.top = 9;
        reg.left = 1;
        reg.bottom = 22;
        reg.right = 11;
        reg.area = Value(dbf::area_of("PLAP"));
        // The filter ".t." lets every record through. The scope block keys the list to the current
        // header's id, so it follows header moves.
        reg.filter = Value(".t.");
        reg.name = "PLAP";
        reg.lines = Value(1);
        reg.scope = block_of([](Args) { return Value(id_key(static_cast<int64_t>(header_id()))); });
        // Help ids are given by position; the seventh is empty.
        reg.help_ids = Value::make_array({Value("PLAM_SZUKAJ"), Value("PLAM_NASTEPN"), Value("PLAM_POPRZED"),
                                          Value("PLAM_DOPISZ"), Value("PLAM_AKTUALI"), Value("PLAM_KASUJ"), Value(),
                                          Value("PLAM_WYDRUK"), Value("PLAM_F-SPEC"), Value("PLAM_ZAKONCZ")});
        screen::run_register(reg);
        plan_register_refresh() = nullptr;
        // The hot keys are removed in the same groups they were added in.
        for (const Key& m : kMoves) screen::HKEYDEL(Value(m.key));
        for (int key : {kAltF2, kCtrlF2, kShiftF2, kF4, kF5, kF7, kF8}) screen::HKEYDEL(Value(key));
    }
    for (int n : {104, 98, 97, 100, 101}) tables::KORACLOSE(n);
    assets::CONTAINER(6, saved_context);
    // Always true: a failure to open only skips the register.
    return true;
}

void register_plan_register_functions() {
    // Connects the PLAP register's handler slots to the functions above and then adds the named
    // entry points to the registry.
    screen::RegisterHandlers h;
    h.display = [](int row, const std::string&, bool lit, Value&) { DS_PLAP(row, lit); };
    h.header = [](Value&) { NAGPLAP(); };
    h.start = [](const std::string&, Value&) { STR_PLAP(); };
    h.remove = [](int, Value&) { return KAS_PLAP(); };
    // A missing mode defaults to "A".
    h.prepare = [](const Value& mode, Value& buffer) { buffer = US_PLAP(mode.text_or("A")); };
    h.form = [](int row, const std::string& mode, Value& buffer) { GT_PLAP(row, mode, buffer); };
    h.accept = [](const std::string& mode, Value& buffer) { return SP_PLAP(mode, buffer); };
    h.write = [](const std::string& mode, Value& buffer) { RP_PLAP(mode, buffer); };
    h.search = [](int, Value&) { SZUKPLAP(); };
    // An add from the engine writes in mode "D" through RP_PLAP, the same path the write handler
    // uses.
    h.add = [](Value& buffer) { return RP_PLAP("D", buffer); };
    screen::register_handlers("PLAP", h);
    registry().add("USTEWDPA", [](Args) {
        USTEWDPA();
        return Value();
    });
    registry().add("STEWIPLAM", [](Args) { return Value(STEWIPLAM()); });
    registry().add("F_PLAMDNUP", [](Args a) {
        F_PLAMDNUP(static_cast<int>(arg(a, 0).num_or(0)));
        return Value();
    });
    registry().add("ZMEKRPLAP", [](Args) {
        ZMEKRPLAP();
        return Value();
    });
    registry().add("STAREPLANY", [](Args) {
        STAREPLANY();
        return Value();
    });
    registry().add("JEDNUM", [](Args) {
        JEDNUM();
        return Value();
    });
    // The amounts of one side (1 book, 2 tax) of an entry buffer into its slots 15-26: receipt and liquidation
    // dates, the one-time amounts of both sides, the side, the buffer, the previous amounts by calendar month
    // (the buffer's own when not given) and the year (the one shown).
    registry().add("NALICZAMORT", [](Args a) {
        Value b = arg(a, 5);
        // The buffer must have at least kEntrySlots elements; otherwise false is returned and
        // nothing is computed.
        if (!b.is_array() || b.size() < static_cast<size_t>(kEntrySlots)) return Value(false);
        // A side argument of 2 means tax (index 1); anything else means book (0).
        const int side = arg(a, 4).num_or(1) == 2 ? 1 : 0;
        const PlanEntry e = entry_of_buffer(b, side);
        PlanAsset asset;
        asset.received = arg(a, 0).date_or();
        asset.liquidated = arg(a, 1).date_or();
        asset.one_time[0] = assets::cents_of(arg(a, 2));
        asset.one_time[1] = assets::cents_of(arg(a, 3));
        // Only the chosen side's accumulated value from the buffer is brought in.
        asset.brought_in[side] = e.side[side].accumulated;
        std::array<int64_t, 12> previous = e.side[side].months;
        const Value given = arg(a, 6);
        // A given list is read from 1: its elements 1 to 12 become previous[0] to previous[11].
        // Lists shorter than 12 are ignored.
        if (given.is_array() && given.size() >= 12)
            for (size_t m = 0; m < 12; ++m) previous[m] = assets::cents_of(given.at(m + 1));
        const Value y = arg(a, 7);
        // A numeric year is formatted as four digits without decimals. Text is used as it is.
        // Anything else falls back to the shown year, else the plan year.
        const std::string year = y.is_number()   ? text::str(y.num(), 4, 0)
                                 : y.is_text()   ? y.text()
                                 : shown().year.empty() ? plan_year()
                                                        : shown().year;
        const std::array<int64_t, 12> months = NALICZAMORT(asset, side, e, previous, year);
        // The twelve results, held in cents, are turned back into money values in consecutive
        // slots from kFirstAmount.
        for (int m = 0; m < 12; ++m) b.at(static_cast<size_t>(kFirstAmount + m)) = assets::money(months[m]);
        return Value(true);
    });
    registry().add("DOPISZPLAM", [](Args a) {
        DOPISZPLAM(arg(a, 0).text_or("D"));
        return Value();
    });
    registry().add("ANOWYNRINW", [](Args) { return Value(ANOWYNRINW()); });
    registry().add("ANOWYN", [](Args a) { return Value(ANOWYN(arg(a, 0).text_or())); });
    registry().add("KTRDPL", [](Args a) { return Value(KTRDPL(arg(a, 0), arg(a, 1))); });
    registry().add("SZUKPLAP", [](Args) {
        SZUKPLAP();
        return Value();
    });
    // The department and person of the current header as the search compares and orders them.
    registry().add("PLAN_DZIAL", [](Args) { return Value(header_code("DZIAL")); });
    registry().add("PLAN_OSOBA", [](Args) { return Value(header_code("OSOBA")); });
    registry().add("USUNPLAM", [](Args) {
        USUNPLAM();
        return Value();
    });
}

}  // namespace vk::depreciation
