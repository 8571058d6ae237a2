/*
 * Runs the two read-only registers that list one asset card's rows: write-offs from AMORT and
 * yearly values from ROCZ. STEWIAMORT and STEWIROCZ declare a register's private variables and hot
 * keys through declare_card_register, then hand the table to the screen engine through
 * run_card_register. The engine calls back the handlers installed by
 * register_asset_register_functions: header, row display and search. Card movement steps KST to
 * another card and soft-seeks the register's table back to that card's first row. The L_SAYSUM
 * flag makes the next AMORT row display redraw the year total once, and SUMAMORT clears it again.
 */
#include "depreciation/asset_registers.h"

#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_header.h"
#include "assets/card_register.h"
#include "assets/card_search.h"
#include "assets/module_params.h"
#include "assets/value_formulas.h"
#include "depreciation/internal/register_parts.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "screen/stores.h"
#include "startup/starter.h"
#include "startup/work_areas.h"

namespace vk::depreciation {

namespace {

using assets::CONTAINER;
using assets::number_key;
using assets::table_area;

constexpr int kRowsByAsset = 1;  // AMORT: NRINW + RRRRMM; ROCZ: NRINW + ROK

using dbf::text_field;

// Converts cents to a money value before formatting, so every amount shown here goes through the
// same picture.
std::string money_text(int64_t cents, const std::string& picture = kAmount) {
    return text::transform(assets::money(cents), picture);
}

// A single horizontal line inside the double box, from a column to the right side.
void rule(int row, int from = 1) {
    // Writes 79 - from characters, so the line always ends at column 78, inside the box's right
    // edge, whatever the start column.
    term::write_at(row, from, std::string(static_cast<size_t>(79 - from), '\xc4'));
}

// An undeclared or non-logical L_SAYSUM counts as false, so no total is drawn outside STEWIAMORT's
// frame.
bool asks_year_total() { return vars().get("L_SAYSUM").logical_or(false); }
void ask_year_total() { vars().set("L_SAYSUM", Value(true)); }

// The card shown next in KST's order by the key, its rows in the running register's table, the header and the
// list from its top.
void move_to_card(int key) {
    // Select SELS before and after the header handler: the header can leave another area selected,
    // and the list must continue in the register's table.
    assets::step_card(key);
    const Value area = vars().get("SELS");
    if (area.is_number()) dbf::select(static_cast<int>(area.num()));
    dbf::set_order(kRowsByAsset);
    // A soft seek leaves the cursor on the first row at or after the card key, and at end of file
    // when no later key exists.
    dbf::seek(Value(number_key(card_number())), true);
    screen::CONTROL(screen::kHandlerHeader);
    if (area.is_number()) dbf::select(static_cast<int>(area.num()));
    screen::LHOME();
}

}  // namespace

// All four of NZ, NT, ZB and ZBS carry the register name; they are private, so they last only as
// long as the caller's Variables::Frame.
void declare_card_register(const std::string& name, void (*move)(int), const char* print_function) {
    for (const char* v : {"NZ", "NT", "ZB", "ZBS"}) vars().declare_private(v, Value(name));
    vars().declare_private("GO_TOP", Value(false));
    vars().declare_private("PGDNUP", block_of([move](Args a) {
                               const std::string letter = arg(a, 0).text_or();
                               // A text argument passes its first character's code as the key, an
                               // empty one passes 0, so PGDNUP and the hot keys share one move
                               // function.
                               move(letter.empty() ? 0 : static_cast<unsigned char>(letter[0]));
                               return Value();
                           }));
    vars().declare_private("FUNSPECX", block_of([](Args) { return Value(screen::EWGRMACTIONS()); }));
    const std::string fn = print_function;
    // The same registered function serves both callbacks, told apart only by its argument: false
    // for CZYM_DRUK, true for CZYM_PRZEG.
    vars().declare_private("CZYM_DRUK", block_of([fn](Args) { return call_if_registered(fn, Value(false)); }));
    vars().declare_private("CZYM_PRZEG", block_of([fn](Args) { return call_if_registered(fn, Value(true)); }));
    struct Move {
        int key;
        const char* label;
    };
    static const Move kMoves[] = {{term::key::CtrlDown, "Następny środek trwały (N)"},
                                  {term::key::CtrlUp, "Poprzedni środek trwały (P)"},
                                  {term::key::CtrlPgDn, "Skok o 15 środków do przodu"},
                                  {term::key::CtrlPgUp, "Skok o 15 środków do tyłu"},
                                  {term::key::CtrlEnd, "Ostatni środek trwały"},
                                  {term::key::CtrlHome, "Pierwszy środek trwały"}};
    for (const Move& m : kMoves) {
        const int key = m.key;
        // Copy the key into the block: each of the six bindings must call move with its own key
        // code, not the loop variable.
        screen::HKEYADD(Value(key), block_of([move, key](Args) {
                            move(key);
                            return Value();
                        }),
                        Value(m.label));
    }
}

void run_card_register(const std::string& name, const std::string& alias, int bottom, int right, bool editable) {
    // Save the caller's areas and state slot 6 first: they are restored in reverse order at the
    // end, RAREA last, so the caller gets its selected area back.
    const startup::AreaState caller = startup::SAREA();
    const Value saved_context = CONTAINER(6);
    CONTAINER(6, Value(name));
    {
        dbf::AreaScope kst(table_area("KST"));
        screen::EWGRPROLOG();
    }
    assets::lift_department_restriction();
    // Remember the table's order; the register forces order 1, and the caller's order is put back
    // after the run.
    const int area = table_area(alias);
    dbf::select(area);
    const int saved_order = dbf::order();
    dbf::set_order(kRowsByAsset);
    dbf::seek(Value(number_key(card_number())), true);

    screen::RegisterOptions reg;
    reg.top = 10;
    reg.left = 1;
    reg.bottom = bottom;
    reg.right = right;
    reg.area = Value(area);
    // The scope is a block, not a fixed key, so after a card move the engine limits the list to
    // the new card's rows.
    reg.scope = block_of([](Args) { return Value(number_key(card_number())); });
    reg.filter = Value(".t.");
    reg.name = name;
    reg.lines = Value(1);
    Value ids = Value::make_array();
    static const char* const kIds[] = {"_SZUKAJ", "_NASTEPN", "_POPRZED", "_DOPISZ", "_AKTUALI",
                                       "_KASUJ",  "",         "_WYDRUK",  "_F-SPEC", "_ZAKONCZ"};
    for (size_t n = 0; n < std::size(kIds); ++n) {
        // Entries 3 to 5 are the adding, changing and deleting actions; the empty entry 6 always
        // yields a nil slot. For name AMORT and editable false the list is AMORT_SZUKAJ,
        // AMORT_NASTEPN, AMORT_POPRZED, four nils, then AMORT_WYDRUK, AMORT_F-SPEC, AMORT_ZAKONCZ.
        const bool editing = n >= 3 && n <= 5;
        ids.push(*kIds[n] && (editable || !editing) ? Value(name + kIds[n]) : Value());
    }
    reg.help_ids = ids;
    screen::run_register(reg);

    {
        dbf::AreaScope kst(table_area("KST"));
        screen::EWGREPILOG();
        // Record the card the user ended on, unless the KST cursor stands past the last card.
        if (!dbf::eof()) screen::trace_set(screen::kTraceCardNumber, dbf::get("NRINW"));
    }
    {
        dbf::AreaScope own(area);
        dbf::set_order(saved_order);
    }
    CONTAINER(6, saved_context);
    startup::RAREA(caller);
}

namespace {

// The register's bar: nothing is added, changed, deleted or grouped.
void read_only_bar() {
    const Value bar = vars().get("AM_K");
    // Clears entries 4 through 7 when AM_K is an array with at least seven entries; anything else
    // leaves the bar unchanged.
    if (bar.is_array() && bar.size() >= 7)
        for (size_t n : {4, 5, 6, 7}) bar.at(n) = Value(0);
}

}  // namespace

void search_card_rows() {
    // The card search keeps to the liquidated cards when state slot 3 holds ZL, and to active
    // cards otherwise; slot 3 defaults to BI.
    assets::SZUKST(CONTAINER(3).text_or("BI") == "ZL" ? assets::CardKind::Liquidated : assets::CardKind::Active);
    const Value area = vars().get("SELS");
    if (area.is_number()) dbf::select(static_cast<int>(area.num()));
    dbf::set_order(kRowsByAsset);
    dbf::seek(Value(number_key(card_number())), true);
    // IL_REK is 1 only when the soft seek stopped on a row of this very card; a stop on the next
    // card's rows or at end of file gives 0.
    const bool rows = !dbf::eof() && text_field("NRINW") == number_key(card_number());
    vars().set("IL_REK", Value(rows ? 1 : 0));
    screen::CONTROL(screen::kHandlerHeader);
    if (area.is_number()) dbf::select(static_cast<int>(area.num()));
}

std::string method_label(const std::string& code, bool right_aligned) {
    static const std::pair<const char*, const char*> kMethods[] = {
        {"L", "Liniowa"}, {"D", "Degresywna"}, {"J", "Jednorazowa"}, {"N", "Nie amortyzować"}};
    for (const auto& [c, label] : kMethods) {
        if (code != c) continue;
        const std::string l = label;
        // Pads to 15 characters: "L" gives "Liniowa" and eight blanks, or eight blanks first when
        // right_aligned.
        const std::string fill(15 - l.size(), ' ');
        return right_aligned ? fill + l : l + fill;
    }
    return std::string(15, ' ');
}

int write_off_view() {
    const int v = static_cast<int>(CONTAINER(2).num_or(1));
    // Out-of-range or missing values fall back to view 1, so 0 or 4 both show book and tax.
    return v >= 1 && v <= 3 ? v : 1;
}

// ---- The write-off register

void NAGAMORT() {
    static const char* const kTitles[] = {"AMORTYZACYJNYCH", "AMORTYZACJI KSIĘGOWEJ", "AMORTYZACJI PODATKOWEJ"};
    static const char* const kHeaders[] = {
        " rrrr-mm            Amortyzacja księgowa                Amortyzacja podatkowa ",
        " rrrr-mm   Rodzaj           Stawka     Współczynnik      Amortyzacja księgowa ",
        " rrrr-mm   Rodzaj           Stawka     Współczynnik     Amortyzacja podatkowa "};
    const int view = write_off_view();
    // The view indexes both tables, so the title and the column header always match.
    startup::RAMA0(Value(std::string("EWIDENCJA ODPISÓW ") + kTitles[view - 1]), Value());
    term::clear_region(3, 0, 23, 79);
    assets::EKR_NAGL();
    assets::PISZ_NAGL();
    term::box(7, 0, 23, 79, kDoubleFrame, term::standard());
    term::write_at(8, 1, kHeaders[view - 1]);
    // Rows 10 to 20 hold the list; the rule on row 21 separates it from row 22, where SUMAMORT
    // writes the total.
    rule(9);
    rule(21);
}

YearTotal year_total(const std::string& nrinw) {
    const std::string rm = assets::module_text(assets::kStRm);
    // The bounds come from the module's current period, not from the row under the cursor, so the
    // total always covers the running financial year.
    const std::string from = assets::BEGINFIN(rm), to = assets::ENDFIN(rm);
    YearTotal total;
    assets::InArea in(table_area("AMORT"));
    dbf::set_order(kRowsByAsset);
    const std::string key = number_key(nrinw);
    // Starts at the first row at or after the year's first month and stops at another card or,
    // inside the loop, at a month past the year's end. Rows of earlier years are skipped by the
    // seek itself.
    for (dbf::seek(Value(key + from), true); !dbf::eof() && text_field("NRINW") == key; dbf::skip(1)) {
        if (text_field("RRRRMM") > to) break;
        total.book += assets::field_cents("WARTOSCK");
        total.tax += assets::field_cents("WARTOSCP");
    }
    return total;
}

void SUMAMORT(const std::string& picture) {
    const YearTotal total = year_total(card_number());
    term::clear_region(22, 1, 22, 78);
    term::write_at(22, 2, "Razem w roku");
    switch (write_off_view()) {
        case 1:
            // In view 1 both amounts appear, under their own columns; views 2 and 3 each show one
            // amount in column 64, under the list's single amount column.
            term::write_at(22, 27, money_text(total.book, picture));
            term::write_at(22, 64, money_text(total.tax, picture));
            break;
        case 2:
            term::write_at(22, 64, money_text(total.book, picture));
            break;
        default:
            term::write_at(22, 64, money_text(total.tax, picture));
            break;
    }
    // Clearing the flag stops DS_AMORT from redrawing the total for every row it paints.
    vars().set("L_SAYSUM", Value(false));
}

void DS_AMORT(int row, bool lit) {
    // The total is checked before the row test, so a call with row 0 can still redraw it.
    if (asks_year_total()) SUMAMORT();
    if (row <= 0) return;
    if (dbf::eof()) {
        term::write_at(row, 1, std::string(78, ' '));
        return;
    }
    term::write_at(row, 2, text::transform(dbf::get("RRRRMM"), "@R 9999-99"), lit ? term::enhanced() : term::standard());
    const int view = write_off_view();
    if (view == 1) {
        term::write_at(row, 27, text::transform(dbf::get("WARTOSCK"), kAmount));
        term::write_at(row, 64, text::transform(dbf::get("WARTOSCP"), kAmount));
        return;
    }
    // Views 2 and 3 read the same field stems with the suffix K or P; view 2 shows RODZAMK,
    // STAWKAK, WSPOLCZK and WARTOSCK.
    const char* side = view == 2 ? "K" : "P";
    auto f = [side](const char* stem) { return std::string(stem) + side; };
    term::write_at(row, 12, method_label(text_field(f("RODZAM").c_str()), false));
    term::write_at(row, 29, text::transform(dbf::get(f("STAWKA")), "999.99"));
    term::write_at(row, 47, text::transform(dbf::get(f("WSPOLCZ")), "99.99"));
    term::write_at(row, 64, text::transform(dbf::get(f("WARTOSC")), kAmount));
}

void SZUKAMORT() {
    search_card_rows();
    // The search may land on another card, whose total must replace the old one.
    ask_year_total();
}

void ZMEKRAM() {
    // Cycles 1 → 2 → 3 → 1: 3 % 3 + 1 is 1.
    CONTAINER(2, Value(write_off_view() % 3 + 1));
    ask_year_total();
    const Value area = vars().get("SELS");
    if (area.is_number()) dbf::select(static_cast<int>(area.num()));
    NAGAMORT();
    screen::CZPOL();
    // PR, X_WP and X_IL default to 0, 10 and 1 when they are not numbers.
    screen::WYSCAL(-static_cast<long>(vars().get("PR").num_or(0)), static_cast<int>(vars().get("X_WP").num_or(10)),
                   static_cast<int>(vars().get("X_IL").num_or(1)));
}

void F_AMDNUP(int key) {
    // Only the write-off register shows a total, so only its movement requests one; F_UBDNUP moves
    // without it.
    ask_year_total();
    move_to_card(key);
}

void F_UBDNUP(int key) { move_to_card(key); }

bool STEWIAMORT() {
    Variables::Frame privates;
    // Declared true, so the first row display draws the total.
    vars().declare_private("L_SAYSUM", Value(true));
    declare_card_register("AMORT", F_AMDNUP, "PRINTAMORT");
    // Key code -7 switches the view through ZMEKRAM.
    screen::HKEYADD(Value(-7), block_of([](Args) {
                        ZMEKRAM();
                        return Value();
                    }),
                    Value("Inny widok ewidencji "));
    // The list ends at row 20, leaving row 21 for the rule and row 22 for the total.
    run_card_register("AMORT", "AMORT", 20, 78, false);
    return true;
}

// ---- The yearly-values register

void NAGROCZ() {
    startup::RAMA0(Value("EWIDENCJA WARTOŚCI ROCZNYCH"), Value());
    term::clear_region(3, 0, 23, 79);
    assets::EKR_NAGL();
    {
        // The header's positioning of ROCZ must not move the list.
        assets::InArea list(table_area("ROCZ"));
        assets::PISZ_NAGL();
    }
    term::box(7, 0, 23, 79, kDoubleFrame, term::standard());
    term::write_at(8, 1, "  Rok ");
    term::write_at(8, 8, " AMORTYZACJA                                KSIĘGOWA         PODATKOWA ");
    // Column 7 splits the narrow year list, columns 1 to 6, from the value panel that DS_ROCZ
    // fills.
    for (int row = 8; row <= 22; ++row) term::write_at(row, 7, "\xb3");
    term::write_at(7, 7, "\xcb");
    term::write_at(23, 7, "\xca");
    rule(9);
    term::write_at(9, 7, "\xc5");
    static const std::pair<int, const char*> kLabels[] = {{10, " Rodzaj amort. na początku okresu"},
                                                          {11, " Stawka amort. na początku okresu"},
                                                          {12, " Współczynnik amortyzacji"},
                                                          {14, " Wartość BO"},
                                                          {15, " Zmiany wartości"},
                                                          {16, " Wartość BZ"},
                                                          {18, " Umorzenie BO"},
                                                          {19, " Zmiany umorzenia"},
                                                          {20, " Umorzenie BZ"},
                                                          {22, " Wartość Netto na koniec okresu"}};
    for (const auto& [row, label] : kLabels) term::write_at(row, 8, label);
    for (int row : {13, 17, 21}) {
        // Rules start at column 8, so they cross only the panel and leave the year column open.
        rule(row, 8);
        term::write_at(row, 7, "\xc3");
    }
}

void DS_ROCZ(int row, bool lit) {
    if (row <= 0) return;
    if (dbf::eof()) {
        term::write_at(row, 1, std::string(6, ' '));
        return;
    }
    term::write_at(row, 2, text_field("ROK"), lit ? term::enhanced() : term::standard());
    // Unlit rows show only their year; the lit row's values fill the panel on rows 10 to 22.
    if (!lit) return;
    // The year's closing values come from YearRowValues for the selected row; rows 16 and 20 show
    // those values, not a sum of the lines above them.
    const assets::YearRowValues values(dbf::select());
    for (const bool tax : {false, true}) {
        const char* side = tax ? "P" : "K";
        auto f = [side](const char* stem) { return std::string(stem) + side; };
        auto cents = [&](const char* stem) { return assets::field_cents(f(stem).c_str()); };
        // Book values go in column 46 and tax values in column 64; the method label is
        // right-aligned from col - 1, so it ends at col + 13.
        const int col = tax ? 64 : 46;
        term::write_at(10, col - 1, method_label(text_field(f("RODZAM").c_str()), true));
        term::write_at(11, col + 8, text::transform(dbf::get(f("STAWKA")), "999.99"));
        term::write_at(12, col + 9, text::transform(dbf::get(f("WSPOLCZ")), "99.99"));
        const int64_t gross = values.gross(tax), accumulated = values.depreciation(tax);
        term::write_at(14, col, money_text(cents("W_PRZESZ")));
        term::write_at(15, col, money_text(cents("W_ZW") - cents("W_ZM") + cents("W_KB")));
        term::write_at(16, col, money_text(gross));
        term::write_at(18, col, money_text(cents("UM_PRZESZ")));
        term::write_at(19, col, money_text(cents("UM_KOR") + cents("UM_ROKU")));
        term::write_at(20, col, money_text(accumulated));
        // Net value is gross less accumulated depreciation, for example 1,000.00 less 250.00 shows
        // 750.00.
        term::write_at(22, col, money_text(gross - accumulated));
    }
}

void SZUKROCZ() { search_card_rows(); }

bool STEWIROCZ() {
    Variables::Frame privates;
    declare_card_register("ROCZ", F_UBDNUP, "PRINTROCZ");
    // right 6 keeps the list to the year column; the panel to its right is drawn by DS_ROCZ.
    run_card_register("ROCZ", "ROCZ", 22, 6, false);
    return true;
}

void register_asset_register_functions() {
    screen::RegisterHandlers amort;
    amort.display = [](int row, const std::string&, bool lit, Value&) { DS_AMORT(row, lit); };
    amort.search = [](int, Value&) { SZUKAMORT(); };
    amort.header = [](Value&) { NAGAMORT(); };
    // Both registers refuse changes. write, prepare and form do nothing, accept returns true, and
    // remove returns false.
    amort.start = [](const std::string&, Value&) { read_only_bar(); };
    // Nothing is written: preparing, the form and writing do nothing, deleting is refused.
    amort.write = [](const std::string&, Value&) {};
    amort.prepare = [](const Value&, Value&) {};
    amort.form = [](int, const std::string&, Value&) {};
    amort.accept = [](const std::string&, Value&) { return true; };
    amort.remove = [](int, Value&) { return false; };
    // ROCZ copies every AMORT handler, read-only ones included, and replaces only display, search
    // and header.
    screen::RegisterHandlers rocz = amort;
    rocz.display = [](int row, const std::string&, bool lit, Value&) { DS_ROCZ(row, lit); };
    rocz.search = [](int, Value&) { SZUKROCZ(); };
    rocz.header = [](Value&) { NAGROCZ(); };
    screen::register_handlers("AMORT", amort);
    screen::register_handlers("ROCZ", rocz);

    registry().add("STEWIAMORT", [](Args) { return Value(STEWIAMORT()); });
    registry().add("STEWIROCZ", [](Args) { return Value(STEWIROCZ()); });
    registry().add("SUMAMORT", [](Args a) {
        // Without an argument the amount picture kAmount is used.
        SUMAMORT(arg(a, 0).text_or(kAmount));
        return Value();
    });
    register_function("ZMEKRAM", &ZMEKRAM);
    for (const auto& [name, fn] : {std::pair{"F_AMDNUP", &F_AMDNUP}, std::pair{"F_UBDNUP", &F_UBDNUP}}) {
        auto move = fn;
        registry().add(name, [move](Args a) {
            const Value k = arg(a, 0);
            // A text key passes its first character's code, an empty text 0, a number its value,
            // as in PGDNUP.
            move(k.is_text() ? (k.text().empty() ? 0 : static_cast<unsigned char>(k.text()[0]))
                             : static_cast<int>(k.num_or(0)));
            return Value();
        });
    }
}

}  // namespace vk::depreciation
