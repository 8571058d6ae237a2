/*
 * Runs the stock-taking register, with inventory headers in INWM and their positions in INWP,
 * generated from asset cards in KST and valued from ROCZ. STEWIINWENT opens the tables, fills
 * missing person names, binds the hot keys, makes the last header the shown inventory and runs the
 * register engine. The engine calls the handlers bound in register_stock_taking_functions, which
 * lead to NAGINWENT, DS_INWENT, US_INWENT, GT_INWENT, RP_INWENT and KAS_INWENT. The shown
 * inventory is whichever INWM record is current, and its key scopes the INWP list. The positions'
 * order and the generation ranges are static and outlive each run. STATUS "T" marks an approved
 * inventory, which refuses edits, additions and deletions.
 */
#include "depreciation/stock_taking.h"

#include <algorithm>
#include <memory>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/card_register.h"
#include "assets/code_lookups.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"
#include "depreciation/internal/register_parts.h"
#include "depreciation/internal/stock_taking_shown.h"
#include "depreciation/internal/table_numbers.h"
#include "documents/document_register.h"
#include "documents/document_writer.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/drop_downs.h"
#include "screen/frames.h"
#include "screen/get_field.h"
#include "screen/lookups.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "screen/search_dialog.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

using text::fitted;

namespace {

using assets::table_area;

// Table numbers opened and closed around the register in STEWIINWENT.
constexpr int kHeaders = 105, kPositions = 106, kDepartments = 98, kPersons = 97, kGroups = 104;
// Used for duplicate checks during generation, for the deletion walk and for the search's pick
// list.
constexpr int kPositionsByNumber = 3;     // symbol + date + NRINW
constexpr int kCardsByDepartment = 4;     // ARCHIWUM + DZIAL + OSOBA + GRUPA + NAZWA + NRINW
// Indexed by order minus one in stock_order_name. The sequence matches the four choices offered by
// ZMKOLEJN.
const char* const kOrderNames[] = {"Dział,Osoba,Grupa,Nazwa", "Osoba,Dział,Grupa,Nazwa", "Numer inwentarzowy",
                                   "Grupa,Numer inwentarzowy"};

using dbf::text_field;
using text::trimmed;
using text::blank;

// The positions' order for this visit of the register (ST_INWO at its start).
int& positions_order() {
    // Besides the start of the register, ZMKOLEJN and forget_stock_taking_ranges also set it. The
    // value is the INWP index order used for the list and restored after a search.
    static int order = 1;
    return order;
}

// The generation dialog's ranges, kept until the program ends.
GenerationRanges& kept_ranges() {
    // The fields are department, person from, person to, group from and group to, as GENERINWENT
    // fills them. The widths 6 and 7 match the blanks US_INWENT uses for persons, departments and
    // groups.
    static GenerationRanges ranges{std::string(6, ' '), std::string(6, ' '), std::string(6, ' '),
                                   std::string(7, ' '), std::string(7, ' ')};
    return ranges;
}

// The inventory key of the current position: symbol + DTOS(date).
std::string position_key() { return text_field("SYMBOL") + dbf::get("DATAINW").date_or().dtos(); }

// The person's name of a number (blank when the person is missing).
std::string person_name(const std::string& nrewid) {
    // When OSOBY is not open the result is an empty string. A number that is not found gives 47
    // spaces instead.
    const int area = dbf::area_of("OSOBY");
    if (area == 0) return {};
    assets::InArea in(area);
    // The seek uses index 1 with the person's number as its key.
    dbf::set_order(1);
    return dbf::seek(Value(nrewid)) ? text_field("NAZWISKO") : std::string(47, ' ');
}

// The positions of the shown inventory from their top in the register's order, the header and the list drawn.
void show_positions() {
    // Moves the INWP pointer to the shown inventory's key in the current order. The register then
    // redraws its header and its list from the top, with INWP selected.
    const Inventory inv = shown_inventory();
    {
        dbf::AreaScope in(table_area("INWP"));
        dbf::set_order(positions_order());
        dbf::seek(Value(inv.key()), true);
    }
    screen::CONTROL(screen::kHandlerHeader);
    dbf::select(table_area("INWP"));
    vars().set("IL_REK", Value(0));
    screen::LHOME();
}

// Fills NAZWISKO of every position from the persons' table (positions written before the field was kept).
void fill_person_names() {
    // Only the first record in natural order is checked. If it already holds a NAZWISKO, the table
    // counts as filled and nothing is written.
    assets::InArea in(table_area("INWP"));
    dbf::set_order(0);
    dbf::go_top();
    if (dbf::eof() || !blank(text_field("NAZWISKO"))) return;
    // The record count is the odometer's total. done counts every visited record, including those
    // that could not be locked.
    const double total = static_cast<double>(dbf::lastrec());
    tables::write_records_whole(dbf::select(), [total] {
        double done = 0;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            screen::ODOMETER1("Uzupełnienie inwentaryzacji o nazwiska osób odpowiedzialnych", text_field("NRINW"),
                              total, ++done);
            // A record that cannot be locked is skipped and keeps its blank name.
            if (!tables::LOCKREC()) continue;
            dbf::put("NAZWISKO", Value(person_name(text_field("OSOBA"))));
            dbf::commit();
            dbf::unlock_record(dbf::recno());
        }
        return true;
    });
}

// The lookup of a form field as a block.
Value lookup_of(bool (*pick)(const Value&)) {
    // Wraps a pick function in a block that passes the block's first argument and returns the
    // pick's result as a logical value. Form fields use it as their lookup.
    return block_of([pick](Args a) { return Value(pick(arg(a, 0))); });
}

bool filled(const screen::GetRef& g) { return assets::BufferForm::filled(g); }

// A text compared with a range whose blank bounds are open.
bool within(const std::string& value, const std::string& from, const std::string& to) {
    // Example: value "B" with from "A" and a blank to gives true, and two blank bounds accept
    // every value. The comparison is plain string order, so bounds must have the same width and
    // alignment as the stored values.
    return (blank(from) || value >= from) && (blank(to) || value <= to);
}

// A person's number bounding a range stands as the persons' table keeps numbers: right-aligned.
std::string person_bound(const std::string& typed) {
    return assets::stored_code(assets::kPersonCodes, typed);
}

bool justified_bound(const screen::GetRef& g) {
    // Replaces the typed bound with its stored form and always accepts.
    assets::put_field_value(g->self(), Value(person_bound(assets::field_value(g->self()).text_or())));
    return true;
}

// A person's number typed in a form, taken as the card form takes it: completed to its stored form when the
// persons' table holds that.
std::string typed_person(const std::string& typed) {
    // Trailing spaces are dropped before the lookup, and the result is brought to six characters.
    const std::string t(text::rtrim(typed));
    return fitted(dbf::area_of("OSOBY") ? assets::held_code(assets::kPersonCodes, t) : t, 6);
}

bool justified_person(const screen::GetRef& g) {
    // An empty field is refused before any rewriting. A filled one is rewritten to its stored form
    // and accepted.
    if (!filled(g)) return false;
    assets::put_field_value(g->self(), Value(typed_person(assets::field_value(g->self()).text_or())));
    return true;
}

// Called after actions that change the shown header or the order, so the screen follows the
// current INWM record.
void refresh_shown() {
    if (!vars().get("X_WP").is_number()) return;  // no register runs
    NAGINWENT();
    show_positions();
}

}  // namespace

// True only when INWP's current record exists and carries the shown inventory's key. It serves as
// a hot-key condition and guards the remarks editing.
bool position_listed() {
    dbf::AreaScope in(table_area("INWP"));
    return !dbf::eof() && position_key() == shown_inventory().key();
}

// An inventory that exists and is not approved. This is the condition for approving or
// regenerating it.
bool open_shown() {
    const Inventory inv = shown_inventory();
    return inv.exists() && !inv.approved;
}

// Reads the current INWM record, with INWM selected only for the call. A default Inventory comes
// back when INWM is not open or is at end of file.
Inventory shown_inventory() {
    Inventory inv;
    const int area = dbf::area_of("INWM");
    if (area == 0) return inv;
    dbf::AreaScope in(area);
    if (dbf::eof()) return inv;
    inv.symbol = text_field("SYMBOL");
    inv.date = dbf::get("DATAINW").date_or();
    inv.approved = text_field("STATUS") == "T";
    return inv;
}

// Orders outside 1..4 give an empty name.
std::string stock_order_name(int order) { return order >= 1 && order <= 4 ? kOrderNames[order - 1] : ""; }

// ---- The register

void NAGINWENT() {
    // Draws the register's fixed frame. It shows the title, the shown header's symbol, date and
    // status, the column headings, the labels of the detail area that DS_INWENT fills, and the
    // current order's name.
    startup::RAMA0(Value("EWIDENCJA INWENTARYZACJI"), Value());
    term::clear_region(3, 0, 23, 79);
    const Inventory inv = shown_inventory();
    term::write_at(4, 2, "Symbol: ");
    term::write_at(4, 10, inv.symbol);
    term::write_at(4, 19, "Data inwentaryzacji: ");
    term::write_at(4, 40, date_text(inv.date));
    term::write_at(4, 55, "Status: ");
    // The status text is built from a prefix plus a shared suffix. Nothing is written when no
    // inventory is shown.
    if (inv.exists()) term::write_at(4, 63, std::string(inv.approved ? "   Z" : "Niez") + "atwierdzona");
    term::box(5, 0, 23, 79, "\xda\xc4\xbf\xb3\xd9\xc4\xc0\xb3", term::standard());
    term::write_at(6, 1, " Nr inwent.  Nazwa                                               Stan   Stan ");
    term::write_at(7, 1, "             Osoba odpowiedzialna           Dział               kart.  z nat.");
    term::write_at(8, 1, std::string(78, '\xc4'));
    term::write_at(19, 1, std::string(78, '\xc4'));
    term::write_at(20, 2, "Grupa: ");
    term::write_at(21, 2, "Uwagi: ");
    term::write_at(22, 2, "Brutto: ");
    term::write_at(22, 27, "Umorzenie: ");
    term::write_at(22, 56, "Netto: ");
    std::string name = "kolejność: " + stock_order_name(positions_order());
    // Padded to at least 26 characters, so a shorter order name covers a longer one drawn before
    // it.
    name.resize(std::max<size_t>(name.size(), 26), '\xcd');
    term::write_at(23, 2, name);
}

// Draws one position on two screen lines starting at row, with row 0 skipping the list lines. At
// end of file both lines are blanked. When lit, the number is highlighted and the detail lines are
// cleared and refilled from the current record.
void DS_INWENT(int row, bool lit) {
    if (row > 0) {
        if (dbf::eof()) {
            term::write_at(row, 1, std::string(78, ' '));
            term::write_at(row + 1, 1, std::string(78, ' '));
        } else {
            term::write_at(row, 1, " ");
            term::write_at(row, 2, text_field("NRINW"), lit ? term::enhanced() : term::standard());
            term::write_at(row, 13, " " + fitted(text_field("NAZWA"), 50) + " ");
            term::write_at(row, 66, text::transform(dbf::get("ST_KART"), "9999"));
            term::write_at(row, 74, text::transform(dbf::get("ST_NATURA"), "9999"));
            term::write_at(row + 1, 1, std::string(13, ' ') + fitted(text_field("NAZWISKO"), 30) + " ");
            term::write_at(row + 1, 45, fitted(assets::CZYTAJKOD(0, text_field("DZIAL")), 20));
        }
    }
    if (!lit) return;
    // Each tuple gives the row, column and width of a detail field. The field is blanked before
    // refilling, so nothing of the previous position remains.
    for (const auto& [r, c, w] : {std::tuple{20, 9, 70}, {21, 9, 69}, {22, 10, 14}, {22, 39, 14}, {22, 64, 14}})
        term::write_at(r, c, std::string(static_cast<size_t>(w), ' '));
    if (dbf::eof()) return;
    const std::string group = text_field("GRUPA");
    term::write_at(20, 9, text::transform(Value(group), "@R !99-9999") + " " + assets::CZYTAJGRUPE(group, 57));
    term::write_at(21, 9, text_field("UWAGI"));
    const double gross = dbf::get("WARTOSC").num_or(0), accumulated = dbf::get("UMORZ").num_or(0);
    term::write_at(22, 10, text::transform(Value::number(gross, 2), kAmount));
    term::write_at(22, 39, text::transform(Value::number(accumulated, 2), kAmount));
    // The net value is gross minus accumulated depreciation. For example, 1000.00 and 250.00 show
    // 750.00.
    term::write_at(22, 64, text::transform(Value::number(gross - accumulated, 2), kAmount));
}

// Builds the edit buffer, taken from the current record in mode A. Otherwise, or at end of file,
// it holds blanks sized like the fields and a counted quantity of 0. The element order must match
// the position:: indexes that GT_INWENT and RP_INWENT use.
Value US_INWENT(const std::string& mode) {
    if (mode == "A" && !dbf::eof())
        return Value::make_array({dbf::get("NAZWA"), dbf::get("GRUPA"), dbf::get("ST_NATURA"), dbf::get("OSOBA"),
                                  dbf::get("DZIAL"), dbf::get("UWAGI")});
    return Value::make_array({Value(std::string(55, ' ')), Value(std::string(7, ' ')), Value::number(0, 0),
                              Value(std::string(6, ' ')), Value(std::string(6, ' ')), Value(std::string(69, ' '))});
}

void GT_INWENT(int row, const std::string& mode, Value& buffer) {
    // An approved inventory refuses both modes. Esc is set as the last key, just as when a form is
    // cancelled.
    if (shown_inventory().approved) {
        screen::alert(std::string("Inwentaryzacja zatwierdzona.;Nie można ") +
                      (mode == "A" ? "aktualizować" : "dopisać") + " pozycji.");
        term::set_last_key(term::key::Esc);
        return;
    }
    if (mode == "A") {
        // Mode A edits only the counted quantity and the remarks. The card quantity is read here
        // so the remarks' block can compare against it.
        const double on_card = dbf::get("ST_KART").num_or(0);
        assets::BufferForm f(buffer);
        f.entry(row, 74, position::kCounted, "9999", assets::BufferForm::not_negative);
        const Value b = buffer;
        // The last block answers whether the counted quantity held in b differs from the card
        // quantity. For example, 1 on card and 0 counted gives true.
        f.entry(21, 9, position::kRemarks, "", {}, {}, nullptr, block_of([b, on_card](Args) {
                    return Value(b.at(position::kCounted).num_or(0) != on_card);
                }));
        f.read();
        return;
    }
    // An asset found on site but not on record.
    assets::DialogForm form;
    // The buffer's elements are written back only after the dialog is accepted.
    auto name = assets::held_value(buffer.at(position::kName)),
         group = assets::held_value(buffer.at(position::kGroup));
    auto person = assets::held_value(buffer.at(position::kPerson));
    auto department = assets::held_value(buffer.at(position::kDepartment));
    // A new position starts with a counted quantity of 1.
    auto counted = assets::held_value(Value::number(1, 0)),
         remarks = assets::held_value(buffer.at(position::kRemarks));
    const Value active_names = block_of([](Args a) { return Value(assets::ZKSTNAZWA(arg(a, 0), Value(" "))); });
    form.entry(0, 0, "Nazwa: ", name, "@!", "inwnazwa", filled, active_names);
    form.entry(1, 0, "Grupa: ", group, "@R !99-9999", "inwgrupa", filled, lookup_of(assets::ZKRSTGRUPA));
    // The person's number is completed to its stored form on acceptance. RP_INWENT applies the
    // same rule again when writing.
    form.entry(2, 0, "Osoba: ", person, "@!", "inwosoba", justified_person, lookup_of(assets::ZOSOBYNREWID));
    form.entry(3, 0, "Dział: ", department, "@!", "inwdzial", filled, lookup_of(assets::ZDZIALYDZIAL));
    // The counted quantity of a new position must be positive.
    form.entry(4, 0, " Stan: ", counted, "9999", "inwstan", [](const screen::GetRef& g) {
        return assets::field_value(g->self()).num_or(0) > 0 || assets::refuse("Wartość nie może być ujemna lub równa 0");
    });
    form.entry(5, 0, "Uwagi: ", remarks, "@S55", "inwuwagi");
    form.buttons(7, 20, 31);
    if (!form.run("Nowy środek")) {
        term::set_last_key(term::key::Esc);
        return;
    }
    buffer.at(position::kName) = *name;
    buffer.at(position::kGroup) = *group;
    buffer.at(position::kPerson) = *person;
    buffer.at(position::kDepartment) = *department;
    buffer.at(position::kCounted) = *counted;
    buffer.at(position::kRemarks) = *remarks;
    // Esc is set on cancel and PgDn on acceptance, so the last key differs by outcome.
    term::set_last_key(term::key::PgDn);
}

// Writes the buffer into the current INWP record. Mode D, a new position, also sets the
// inventory's symbol and date and the card-like fields. Mode A changes only the person's name, the
// counted quantity and the remarks.
void RP_INWENT(const std::string& mode, const Value& buffer) {
    if (mode == "D") {
        const Inventory inv = shown_inventory();
        dbf::put("SYMBOL", Value(inv.symbol));
        dbf::put("DATAINW", Value(inv.date));
        dbf::put("NAZWA", buffer.at(position::kName));
        dbf::put("GRUPA", buffer.at(position::kGroup));
        // The person is stored in its completed six-character form, so person_name can find it.
        dbf::put("OSOBA", Value(typed_person(buffer.at(position::kPerson).text_or())));
        dbf::put("DZIAL", buffer.at(position::kDepartment));
    }
    // The name is looked up again in both modes. A person missing from OSOBY therefore gives 47
    // spaces.
    dbf::put("NAZWISKO", Value(person_name(text_field("OSOBA"))));
    dbf::put("ST_NATURA", buffer.at(position::kCounted));
    dbf::put("UWAGI", buffer.at(position::kRemarks));
}

bool KAS_INWENT() {
    // A position can be deleted only while its inventory is not approved.
    if (!shown_inventory().approved) return true;
    screen::alert("Inwentaryzacja zatwierdzona.;Nie można skasować pozycji.");
    return false;
}

void AKTUWAGI() {
    // Edits only the remarks of the current position, outside the register's own edit form. It
    // does nothing for an unlisted position or an approved inventory.
    if (!position_listed() || shown_inventory().approved) return;
    const int area = table_area("INWP");
    dbf::select(area);
    Value buffer = US_INWENT("A");
    // The top line is saved and replaced with an Esc hint while the field is read, then restored.
    const term::Region top = term::save_region(2, 0, 2, 79);
    term::write_at(2, 0, std::string(80, ' '));
    term::write_at(2, 1, "Esc", term::enhanced());
    term::write_at(2, 5, "- rezygnacja z aktualizacji");
    {
        assets::BufferForm f(buffer);
        f.entry(21, 9, position::kRemarks, "");
        f.read();
    }
    term::restore_region(top);
    dbf::select(area);
    // Esc ends without writing, and so does a record that cannot be locked.
    if (term::last_key() == term::key::Esc || !tables::LOCKREC()) return;
    tables::write_records_whole(area, [&buffer] {
        // Mode A writes the whole buffer. Only the remarks could have changed, so the other fields
        // get back the values US_INWENT read.
        RP_INWENT("A", buffer);
        dbf::commit();
        return true;
    });
    dbf::unlock_record(dbf::recno());
    // Row 0 redraws only the lit detail area for the updated record.
    DS_INWENT(0, true);
}

// ---- Generation

namespace {

// Walks the KST cards with a blank ARCHIWUM in department order, optionally for one department
// only. It writes a position for each card that was not liquidated by the inventory date and lies
// within the person and group ranges. It returns the number of positions written, and Esc stops
// the walk early while keeping what was already written.
int generate_positions(const std::string& symbol, Date date, bool add_header, const GenerationRanges& r) {
    const int inwm = table_area("INWM"), inwp = table_area("INWP"), kst = table_area("KST");
    if (add_header) {
        dbf::AreaScope in(inwm);
        // A header that cannot be added ends the run with 0 and nothing written.
        if (!tables::ADDRECALL(true)) return 0;
        dbf::put("STATUS", Value(" "));
        dbf::put("SYMBOL", Value(symbol));
        dbf::put("DATAINW", Value(date));
        dbf::commit();
        dbf::unlock_record(dbf::recno());
    }
    // With NRINW appended, this key finds duplicates through the position-number index.
    const std::string key = symbol + date.dtos();
    const std::string year = assets::processing_year();
    const term::Region bottom = term::save_region(24, 0, 24, 79);
    term::write_at(24, 0, fitted("Esc - przerwanie akcji", 80));
    // KST's area state is saved here and restored by RAREA at the end, because the walk moves
    // KST's order and pointer.
    const startup::AreaState cards_state = [kst] {
        dbf::AreaScope in(kst);
        return startup::SAREA();
    }();
    int answer = 0;  // to a duplicate, once for the whole run: 1 replace, 2 skip
    int written = 0;
    // The walk runs twice, once to count the cards for the odometer's total and once to write.
    long done = 0, total = 0;
    const bool one_department = !blank(r.department);
    dbf::select(kst);
    dbf::set_order(kCardsByDepartment);
    // The seek key starts with a blank ARCHIWUM, followed by the department when one is given.
    const std::string start = " " + (one_department ? r.department : std::string());
    auto in_walk = [&] {
        return !dbf::eof() && text_field("ARCHIWUM") == " " && (!one_department || text_field("DZIAL") == r.department);
    };
    for (dbf::seek(Value(start), true); in_walk(); dbf::skip(1)) ++total;
    // Person bounds are brought to their stored form so within compares them like the stored OSOBA
    // values. Group bounds are compared as typed.
    const std::string person_from = person_bound(r.person_from), person_to = person_bound(r.person_to);
    for (dbf::seek(Value(start), true); in_walk(); dbf::skip(1)) {
        const std::string nrinw = text_field("NRINW");
        screen::ODOMETER1("Generowanie inwentaryzacji", trimmed(nrinw) + " " + trimmed(text_field("NAZWA")),
                          static_cast<double>(total), static_cast<double>(++done));
        const Date liquidated = dbf::get("DATAL").date_or();
        // A card qualifies when it has no liquidation date or the inventory date is earlier than
        // it. A card liquidated on the inventory date itself is left out.
        const bool qualifies =
            (liquidated.empty() || date < liquidated) &&
            within(text_field("OSOBA"), person_from, person_to) &&
            within(text_field("GRUPA"), r.group_from, r.group_to);
        if (qualifies) {
            // The card's fields are read while KST is still current, before the reads below move
            // to ROCZ and INWP.
            struct Card {
                std::string nrinw, name, group, department, person;
            } const card{nrinw, text_field("NAZWA"), text_field("GRUPA"), text_field("DZIAL"), text_field("OSOBA")};
            double gross = 0, accumulated = 0;
            bool valued = false;
            {
                assets::InArea rocz(table_area("ROCZ"));
                dbf::set_order(1);
                // Values come from the card's ROCZ record for the processing year. When none is
                // found, WARTOSC and UMORZ are not written, and a replaced position keeps its
                // previous values.
                if (dbf::seek(Value(assets::number_key(nrinw) + year))) {
                    gross = assets::F_WBRUTTOK();
                    accumulated = assets::F_UMAKTK();
                    valued = true;
                }
            }
            dbf::AreaScope in(inwp);
            dbf::set_order(kPositionsByNumber);
            bool held = false;
            if (dbf::seek(Value(key + nrinw))) {
                // The question is asked at the first duplicate only, and its answer holds for
                // every later one in the run. Any answer other than the first button means skip.
                if (answer == 0)
                    answer = screen::alert("W inwentaryzacji znaleziono rekord o tym samym numerze inwentarzowym.;"
                                           "Zastąpić dotychczasowe dane czy pominąć?",
                                           {"Zastąpić", "Pominąć"}) == 1
                                 ? 1
                                 : 2;
                // A duplicate chosen for replacement is used only if its lock succeeds. Otherwise
                // the card is passed over.
                held = answer == 1 && tables::LOCKREC();
            } else {
                held = tables::ADDRECALL(true);
            }
            if (held) {
                dbf::put("SYMBOL", Value(symbol));
                dbf::put("DATAINW", Value(date));
                dbf::put("NRINW", Value(card.nrinw));
                dbf::put("NAZWA", Value(card.name));
                dbf::put("GRUPA", Value(card.group));
                dbf::put("DZIAL", Value(card.department));
                dbf::put("OSOBA", Value(card.person));
                dbf::put("NAZWISKO", Value(person_name(card.person)));
                // The card side counts as one unit, and ST_NATURA is not written here.
                dbf::put("ST_KART", Value::number(1, 0));
                if (valued) {
                    dbf::put("WARTOSC", Value::number(gross, 2));
                    dbf::put("UMORZ", Value::number(accumulated, 2));
                }
                dbf::commit();
                dbf::unlock_record(dbf::recno());
                ++written;
            }
        }
        // KST is selected again before the Esc check and the loop's skip, both of which act on the
        // selected area.
        dbf::select(kst);
        if (term::key_waiting() && term::peek_key() == term::key::Esc) {
            // The Esc is taken from the queue once it has stopped the walk.
            term::next_event(0);
            break;
        }
    }
    startup::RAREA(cards_state);
    term::restore_region(bottom);
    return written;
}

}  // namespace

int GENINW(const std::string& symbol, Date date, bool add_header, const GenerationRanges& ranges) {
    // The header and the positions, whole or none.
    int written = 0;
    // The lambda always returns true, and the count of written positions comes out through
    // written.
    tables::write_records_whole(table_area("INWP"), [&] {
        written = generate_positions(symbol, date, add_header, ranges);
        return true;
    });
    return written;
}

// Asks for the generation ranges and, for a new inventory, its date and symbol, then generates
// positions. For a new inventory the last INWM record gives the previous date and symbol.
// Otherwise the shown inventory is extended and no header is written.
void GENERINWENT(bool new_inventory) {
    const int inwm = table_area("INWM");
    Inventory previous;
    std::string symbol;
    Date date;
    {
        assets::InArea in(inwm);
        if (new_inventory) dbf::go_bottom();
        if (!dbf::eof()) {
            previous.symbol = text_field("SYMBOL");
            previous.date = dbf::get("DATAINW").date_or();
        }
    }
    auto exists = [inwm](const std::string& s, Date d) {
        assets::InArea in(inwm);
        dbf::set_order(1);
        return dbf::seek(Value(s + d.dtos()));
    };
    // Symbols count up within one date: a previous 03 on the same date gives 04. A different date
    // starts again at 01, and values below 10 get a leading zero.
    auto next_symbol = [previous](Date d) {
        if (previous.exists() && d == previous.date) {
            const int n = std::atoi(previous.symbol.c_str()) + 1;
            return std::string(n < 10 ? "0" : "") + std::to_string(n);
        }
        return std::string("01");
    };
    // Ranges start from the last accepted run and are written back only when this dialog is
    // accepted.
    GenerationRanges& r = kept_ranges();
    assets::DialogForm form;
    auto held_date = assets::held_value(Value(Date::today()));
    // The symbol proposed is the one for today's date. The date field's check proposes again when
    // the date changes.
    auto held_symbol = assets::held_value(Value(next_symbol(Date::today())));
    int row = 0;
    if (new_inventory) {
        form.entry(0, 0, "Inwentaryzacja na dzień: ", held_date, "", "inwdata",
                   [previous, held_symbol, next_symbol, exists](const screen::GetRef& g) {
                       const Date d = assets::field_value(g->self()).date_or();
                       if (d.empty()) return assets::refuse("Pole musi być wypełnione");
                       // Dates before the previous inventory are refused. The same date is allowed
                       // and gets the next symbol.
                       if (previous.exists() && d < previous.date)
                           return assets::refuse("Data inwentaryzacji nie może być mniejsza niż;data poprzedniej "
                                                 "inwentaryzacji (" + date_text(previous.date) + ")");
                       // When final_check answers true, the date is accepted without a new
                       // proposal, so the symbol already in the field stays.
                       if (assets::BufferForm::final_check()) return true;
                       *held_symbol = Value(next_symbol(d));
                       return true;
                   });
        form.entry(1, 17, "Symbol: ", held_symbol, "99", "inwsymbol",
                   [held_date, exists](const screen::GetRef& g) {
                       const std::string s = assets::field_value(g->self()).text_or();
                       if (blank(s)) return assets::refuse("Pole musi być wypełnione");
                       // The symbol and date pair must be new, which exists checks by seeking it
                       // in INWM's index 1.
                       if (exists(s, held_date->date_or()))
                           return assets::refuse("Inwentaryzacja " + s + " z dnia " + date_text(held_date->date_or()) +
                                                 " już istnieje");
                       return true;
                   });
        // The range fields start three rows lower when the date and symbol fields are shown.
        row = 3;
    }
    auto group_from = assets::held_value(Value(r.group_from)), group_to = assets::held_value(Value(r.group_to));
    auto department = assets::held_value(Value(r.department));
    auto person_from = assets::held_value(Value(r.person_from)), person_to = assets::held_value(Value(r.person_to));
    form.entry(row, 2, "Grupa od: ", group_from, "@R !99-9999", "inwgrod", {}, lookup_of(assets::ZKRSTGRUPA));
    form.entry(row, 25, "do: ", group_to, "@R !99-9999", "inwgrdo", {}, lookup_of(assets::ZKRSTGRUPA));
    form.entry(row + 1, 5, "Dział: ", department, "@!", "inwdzial", {}, lookup_of(assets::ZDZIALYDZIAL));
    form.entry(row + 2, 2, "Osoba od: ", person_from, "@!", "inwosod", justified_bound,
               lookup_of(assets::ZOSOBYNREWID));
    form.entry(row + 2, 25, "do: ", person_to, "@!", "inwosdo", justified_bound,
               lookup_of(assets::ZOSOBYNREWID));
    form.buttons(row + 4, 12, 23);
    if (!form.run("Generowanie inwentaryzacji:")) return;
    r = {department->text_or(), person_from->text_or(), person_to->text_or(), group_from->text_or(),
         group_to->text_or()};
    if (new_inventory) {
        symbol = held_symbol->text_or();
        date = held_date->date_or();
    } else {
        const Inventory shown = shown_inventory();
        if (!shown.exists()) return;
        symbol = shown.symbol;
        date = shown.date;
    }
    // ROCZ is opened for the run only if it was not open already, and in that case only it is
    // closed again afterwards.
    const bool yearly_open = dbf::area_of("ROCZ") != 0;
    if (!yearly_open && !tables::KORAOPEN(kYears, {}, "A")) return;
    GENINW(symbol, date, new_inventory, r);
    if (!yearly_open) tables::KORACLOSE(kYears);
    // After a new inventory, the INWM pointer moves to its header so it becomes the shown
    // inventory.
    if (new_inventory) {
        dbf::AreaScope in(inwm);
        dbf::set_order(1);
        dbf::seek(Value(symbol + date.dtos()));
    }
    refresh_shown();
}

// ---- Approval and deletion

void ZATWINWENT() {
    if (!open_shown()) return;
    // Only the second button, TAK, goes on to approve.
    if (screen::alert("Funkcja Zatwierdzenie inwentaryzacji jest nieodwracalna.;Po wykonaniu tej funkcji nie można "
                      "nic zmieniać ani dopisać.;Czy zatwierdzić inwentaryzację?",
                      {"NIE", "TAK"}) != 2)
        return;
    {
        dbf::AreaScope in(table_area("INWM"));
        // Without the header's lock nothing is written and the screen is not refreshed.
        if (!tables::LOCKREC()) return;
        tables::write_records_whole(dbf::select(), [] {
            // STATUS "T" is the approved state that shown_inventory tests.
            dbf::put("STATUS", Value("T"));
            dbf::commit();
            return true;
        });
        dbf::unlock_record(dbf::recno());
    }
    refresh_shown();
}

void KASUJINWENT() {
    // Deletes the shown inventory's positions and then its header, under one write journal
    // covering INWP and INWM.
    const Inventory inv = shown_inventory();
    if (!inv.exists()) return;
    if (screen::alert("Skasowanie inwentaryzacji spowoduje usunięcie;wszystkich zapisów tej inwentaryzacji.;Czy na "
                      "pewno skasować?",
                      {"NIE", "TAK"}) != 2)
        return;
    const int inwm = table_area("INWM"), inwp = table_area("INWP");
    std::string error;
    // The positions and the header go in one unit: a run cut short leaves the inventory whole or gone.
    const std::unique_ptr<tables::WriteJournal> unit = tables::WriteJournal::begin({{inwp, inwm}, {}}, &error);
    if (!unit) {
        screen::alert("Nie można założyć dziennika zmian;" + error + ";Zmiany nie zostały zapisane.");
        return;
    }
    // The header held first, then the whole positions table: both or nothing is deleted.
    bool held_header, held_positions = false;
    {
        dbf::AreaScope header(inwm);
        // The positions table is locked whole only after the header's record lock succeeds.
        held_header = tables::LOCKREC();
    }
    if (held_header) {
        dbf::AreaScope in(inwp);
        held_positions = tables::LOCKFILE(true);
    }
    if (held_header && held_positions) {
        dbf::AreaScope in(inwp);
        dbf::set_order(kPositionsByNumber);
        // Record numbers are collected first and deleted afterwards, so the walk along the key
        // finishes before any record changes.
        std::vector<uint32_t> records;
        for (dbf::seek(Value(inv.key()), true); !dbf::eof() && position_key() == inv.key(); dbf::skip(1))
            records.push_back(dbf::recno());
        double n = 0;
        for (uint32_t rec : records) {
            screen::ODOMETER1("Kasowanie inwentaryzacji " + inv.symbol + " z dnia " + date_text(inv.date), "",
                              static_cast<double>(records.size()), ++n);
            dbf::go_to(rec);
            // Each record is cleared with CZYSCREK before being marked deleted.
            tables::CZYSCREK();
            dbf::delete_record();
        }
        dbf::commit();
        dbf::AreaScope header(inwm);
        tables::CZYSCREK();
        dbf::delete_record();
        dbf::commit();
    }
    // A unit that could not be completed is played back at once, under the locks still held.
    const bool completed = held_header && held_positions && unit->commit();
    if (!completed) {
        const bool restored = unit->roll_back();
        for (int area : {inwp, inwm}) {
            dbf::AreaScope in(area);
            // After the playback each area rereads its records, so it shows the restored data.
            dbf::reread_after_playback();
        }
        // The alert appears only when deletion was attempted. A failed lock ends with no message
        // here.
        if (held_header && held_positions)
            screen::alert("Inwentaryzacja nie została skasowana;" + tables::undone_text(restored));
    }
    {
        dbf::AreaScope in(inwp);
        if (held_positions) dbf::unlock();
    }
    {
        dbf::AreaScope in(inwm);
        if (held_header) dbf::unlock_record(dbf::recno());
    }
    {
        dbf::AreaScope in(inwm);
        // The last remaining header becomes the shown inventory.
        dbf::go_bottom();
    }
    refresh_shown();
}

// ---- Search

namespace {

// The search's values, kept for the next search while the program runs.
struct PositionSearchValues {
    // Widths match the searched fields: 11 for inventory numbers, 55 for names, 7 for groups, 6
    // for departments and persons.
    std::shared_ptr<Value> number_from = text(11), number_to = text(11), name = text(55), group_from = text(7),
                           group_to = text(7), department = text(6), person_from = text(6), person_to = text(6);
    static std::shared_ptr<Value> text(size_t width) { return std::make_shared<Value>(Value(std::string(width, ' '))); }
};
PositionSearchValues& position_search_values() {
    static PositionSearchValues v;
    return v;
}

// The numbers of the shown inventory's positions.
bool pick_position_number(const Value& field) {
    // The pick list shows only the shown inventory's positions, walked from its key in the
    // position-number index. The chosen NRINW goes into the field.
    const std::string key = shown_inventory().key();
    return assets::pick_into_field(field, {"INWP", kPositionsByNumber, key, "Podpowiedź dla pola Nr Inwentarzowy:",
                                           " NR INWENT. NAZWA",
                                           [] { return text_field("NRINW") + " " + fitted(text_field("NAZWA"), 50); },
                                           [] { return dbf::get("NRINW"); }});
}

}  // namespace

void SZUKINWENT() {
    // Runs the shared search dialog on INWP limited to the shown inventory. INWP is then left in
    // the register's order on the record where the search ended.
    const Inventory inv = shown_inventory();
    // The inventory's own key, digits only, is the search's program condition.
    const bool plain = std::all_of(inv.symbol.begin(), inv.symbol.end(),
                                   [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
    // The search runs only for an existing inventory whose symbol holds digits and spaces alone.
    if (!inv.exists() || !plain) return;
    PositionSearchValues& v = position_search_values();
    // A typed number aligned as the numbers are stored.
    const Value aligned = block_of([](Args a) {
        assets::put_field_value(arg(a, 0), Value(assets::aligned_nrinw(assets::field_value(arg(a, 0)).text_or())));
        return Value(true);
    });
    // A typed person's number aligned as the numbers are stored.
    const Value justified = block_of([](Args a) {
        assets::put_field_value(arg(a, 0), Value(person_bound(assets::field_value(arg(a, 0)).text_or())));
        return Value(true);
    });
    screen::SearchDialog d;
    d.fields = Value::make_array(
        {search_field(v.number_from, 0, 0, "Nr inwentarzowy od: ", "@K !!!!!!!!!!9", pick_position_number,
                      aligned),
         search_field(v.number_to, 0, 34, "do: ", "@K !!!!!!!!!!9", pick_position_number, aligned),
         search_field(v.name, 1, 13, "Nazwa: ", "@K!@S40"),
         search_field(v.group_from, 2, 9, "Grupa od: ", "@KR !99-9999", assets::ZKRSTGRUPA),
         search_field(v.group_to, 2, 34, "do: ", "@KR !99-9999", assets::ZKRSTGRUPA),
         search_field(v.department, 3, 13, "Dział: ", "@K!", assets::ZDZIALYDZIAL),
         search_field(v.person_from, 4, 0, "Osoba odpowiedzialna od: ", "@K!", assets::ZOSOBYNREWID,
                      justified),
         search_field(v.person_to, 4, 34, "do: ", "@K!", assets::ZOSOBYNREWID, justified)});
    // range_start is true for a from-field or a single field, and false for the matching to-field.
    auto description = [](const char* expression, bool range_start) {
        return Value::make_array({Value(expression), Value(0), Value(range_start), Value(0)});
    };
    // There is one description per dialog field, in the same order as d.fields.
    d.descriptions = Value::make_array({description("NRINW", true), description("NRINW", false),
                                        description("NAZWA", true), description("GRUPA", true),
                                        description("GRUPA", false), description("DZIAL", true),
                                        description("OSOBA", true), description("OSOBA", false)});
    screen::DropDown orders;
    orders.labels = {"Nr Inw", "Nazwa", "Grupa", "Dział", "Osoba odp."};
    for (int i = 1; i <= 5; ++i) orders.values.emplace_back(i);
    orders.default_index = Value(1);
    d.orders = orders.to_value();
    // Order keys follow the same sequence as the order labels. The last one sorts by the stored
    // name rather than the person's number.
    d.order_keys = Value::make_array({Value("NRINW"), Value("NAZWA"), Value("GRUPA"), Value("DZIAL"), Value("NAZWISKO")});
    auto column = [](const char* heading, const char* expression) {
        return Value::make_array({Value(heading), Value(expression), Value("")});
    };
    d.columns = Value::make_array({column("NR INW", "NRINW"), column("NAZWA", "NAZWA"), column("GRUPA", "GRUPA"),
                                   column("DZIAŁ", "DZIAL"), column("OSOBA", "NAZWISKO")});
    const int inwp = table_area("INWP");
    d.area = inwp;
    // The condition text limits results to positions with the shown symbol and date.
    d.extra_for = Value("SYMBOL == \"" + inv.symbol + "\" .AND. DTOS(DATAINW) == \"" + inv.date.dtos() + "\"");
    screen::SZUKAJ_OG(d, 1);
    dbf::AreaScope in(inwp);
    // The record number is kept across set_order, so the pointer stays on the record where the
    // search ended.
    const uint32_t chosen = dbf::recno();
    dbf::set_order(positions_order());
    dbf::go_to(chosen);
}

// ---- Choosing and ordering

void WYBORINWENT() {
    // Lets the user pick another inventory header. With fewer than two headers there is nothing to
    // choose.
    const int inwm = table_area("INWM");
    long count = 0;
    {
        assets::InArea in(inwm);
        // Counting stops at two, so a large table is not walked in full.
        for (dbf::go_top(); !dbf::eof() && count < 2; dbf::skip(1)) ++count;
    }
    if (count < 2) {
        screen::alert("Brak inwentaryzacji do wyboru");
        return;
    }
    uint32_t chosen = 0;
    {
        assets::InArea in(inwm);
        dbf::set_order(1);
        screen::Lookup l;
        l.title = "Wybór inwentaryzacji";
        l.heading = " Status Symbol Data inwentaryzacji";
        l.key = Value("");
        l.line_block = block_of([](Args) {
            // Approved headers are marked in the status column.
            return Value(std::string(text_field("STATUS") == "T" ? "   *   " : "       ") + "     " +
                         text_field("SYMBOL") + " " + date_text(dbf::get("DATAINW").date_or()) + std::string(9, ' '));
        });
        chosen = screen::MYDBCHOOSE(l);
    }
    // A result of 0 means no choice was made, and the shown inventory stays unchanged.
    if (chosen == 0) return;
    {
        dbf::AreaScope in(inwm);
        dbf::go_to(chosen);
    }
    refresh_shown();
}

void ZMKOLEJN() {
    // The list opens on the current order. An answer below 1 keeps the order as it is.
    const int chosen = screen::vachoice(4, 29,
                                        {"1 Dział, Osoba, Grupa, Nazwa", "2 Osoba, Dział, Grupa, Nazwa",
                                         "3 Numer inwentarzowy", "4 Grupa, Numer inwentarzowy"},
                                        positions_order(), "ZMIANA UPORZĄDKOWANIA KARTOTEKI",
                                        {"SORT_DZIAL", "SORT_OSOBA", "SORT_NRINW", "SORT_GRUPA"});
    if (chosen < 1) return;
    positions_order() = chosen;
    refresh_shown();
}

void forget_stock_taking_ranges() {
    // Puts the kept ranges and the positions' order back to the state they start with.
    kept_ranges() = GenerationRanges{std::string(6, ' '), std::string(6, ' '), std::string(6, ' '),
                                     std::string(7, ' '), std::string(7, ' ')};
    positions_order() = 1;
}

// ---- Entry

void USTEWDINW() {
    // Adds the stock-taking entry to a register group, and choosing it runs STEWIINWENT.
    screen::EWGRADD(Value(-3), block_of([](Args) { return Value(STEWIINWENT()); }), Value("Inwentaryzacja"));
}

bool STEWIINWENT() {
    Variables::Frame privates;
    // NZ, NT, ZB and ZBS all get the register's name, INWENT.
    for (const char* v : {"NZ", "NT", "ZB", "ZBS"}) vars().declare_private(v, Value("INWENT"));
    vars().declare_private("GO_TOP", Value(false));
    vars().declare_private("FUNSPECX", block_of([](Args) { return Value(screen::EWGRMACTIONS()); }));
    // Print and preview call PRINTINW only when it is registered, with false for printing and true
    // for preview.
    vars().declare_private("CZYM_DRUK", block_of([](Args) { return call_if_registered("PRINTINW", Value(false)); }));
    vars().declare_private("CZYM_PRZEG", block_of([](Args) { return call_if_registered("PRINTINW", Value(true)); }));
    // Container slot 6 is switched to INWENT for the register's run and restored afterwards.
    const Value saved_context = assets::CONTAINER(6);
    assets::CONTAINER(6, Value("INWENT"));
    const int caller = dbf::select();
    const int tables_used[] = {kHeaders, kCards, kDepartments, kPersons, kGroups, kPositions};
    bool ok = true;
    // Tables open in this order, and the first failure stops the later opens and skips the
    // register. KORACLOSE is still called for every table below.
    for (int n : tables_used) ok = ok && tables::KORAOPEN(n, {}, "A");
    if (ok) {
        fill_person_names();
        struct HotKey {
            int key;
            const char* label;
            void (*fn)();
            int level;
            bool (*condition)();
        };
        // Each entry holds a key, a menu label, an action, a level passed to HKEYADD, and an
        // optional condition that enables the key. nullptr means no condition.
        static const HotKey kKeys[] = {
            {kF2, "Nowa inwentaryzacja ", [] { GENERINWENT(true); }, 4, nullptr},
            {kF4, "Zatwierdzenie inwentaryzacji ", ZATWINWENT, 4, open_shown},
            {kCtrlF4, "Generowanie dokumentu ", GENERDOKUM, 4,
             [] {
                 // Document generation is offered only for an open inventory on a listed position
                 // whose card and counted quantities differ.
                 if (!open_shown() || !position_listed()) return false;
                 dbf::AreaScope in(table_area("INWP"));
                 return dbf::get("ST_KART").num_or(0) != dbf::get("ST_NATURA").num_or(0);
             }},
            {kF5, "Generowanie inwentaryzacji ", [] { GENERINWENT(false); }, 4, open_shown},
            {kCtrlF6, "Kasowanie inwentaryzacji ", KASUJINWENT, 4, [] { return shown_inventory().exists(); }},
            {kShiftF7, "Edycja pola UWAGI ", AKTUWAGI, 4, [] { return position_listed() && open_shown(); }},
            {kF8, "Wybór inwentaryzacji ", WYBORINWENT, 6, nullptr},
            {kCtrlF8, "Zmiana uporządkowania ", ZMKOLEJN, 6, position_listed},
        };
        for (const HotKey& k : kKeys) {
            // The blocks hold the plain function pointers, copied out of the entry.
            auto fn = k.fn;
            auto condition = k.condition;
            screen::HKEYADD(Value(k.key), block_of([fn](Args) {
                                fn();
                                return Value();
                            }),
                            Value(k.label), Value(k.level),
                            condition ? block_of([condition](Args) { return Value(condition()); }) : Value());
        }
        // The module parameter gives the starting order, with 1 as the default, clamped to 1..4.
        // For example, 7 becomes 4.
        positions_order() = std::clamp(static_cast<int>(assets::module_param(assets::kStInwo).num_or(1)), 1, 4);
        {
            // The last header becomes the shown inventory on entry.
            dbf::AreaScope in(table_area("INWM"));
            dbf::set_order(1);
            dbf::go_bottom();
        }
        const int inwp = table_area("INWP");
        dbf::select(inwp);
        dbf::set_order(positions_order());
        dbf::seek(Value(shown_inventory().key()), true);
        screen::RegisterOptions reg;
        reg.top = 9;
        reg.left = 1;
        reg.bottom = 18;
        reg.right = 78;
        reg.area = Value(inwp);
        // Being a block, the scope follows the current header rather than the one shown at entry.
        reg.scope = block_of([](Args) { return Value(shown_inventory().key()); });
        reg.filter = Value(".t.");
        reg.name = "INWENT";
        reg.lines = Value(2);
        reg.help_ids = Value::make_array({Value("INW_SZUKAJ"), Value("INW_NASTEPN"), Value("INW_POPRZED"),
                                          Value("INW_DOPISZ"), Value("INW_AKTUALI"), Value("INW_KASUJ"), Value(),
                                          Value("INW_WYDRUK"), Value("INW_F-SPEC"), Value("INW_ZAKONCZ")});
        screen::run_register(reg);
    }
    // The same six tables opened above are closed, whether or not the register ran.
    for (int n : {kHeaders, kPositions, kCards, kDepartments, kPersons, kGroups}) tables::KORACLOSE(n);
    assets::CONTAINER(6, saved_context);
    // The caller's selected area is restored last, after the tables are closed.
    dbf::select(caller);
    return true;
}

void register_stock_taking_functions() {
    // Connects the register named INWENT to this file's functions and makes the actions callable
    // by name through the call registry.
    screen::RegisterHandlers h;
    h.display = [](int row, const std::string&, bool lit, Value&) { DS_INWENT(row, lit); };
    h.header = [](Value&) { NAGINWENT(); };
    h.search = [](int, Value&) { SZUKINWENT(); };
    h.start = [](const std::string&, Value&) {
        const Value bar = vars().get("AM_K");
        if (bar.is_array() && bar.size() >= 7) bar.at(7) = Value(0);
    };
    // A mode that is not text counts as A.
    h.prepare = [](const Value& mode, Value& buffer) { buffer = US_INWENT(mode.text_or("A")); };
    h.form = [](int row, const std::string& mode, Value& buffer) { GT_INWENT(row, mode, buffer); };
    // Acceptance always succeeds, because the field checks run inside GT_INWENT's forms.
    h.accept = [](const std::string&, Value&) { return true; };
    h.write = [](const std::string& mode, Value& buffer) { RP_INWENT(mode, buffer); };
    h.remove = [](int, Value&) { return KAS_INWENT(); };
    screen::register_handlers("INWENT", h);

    register_function("USTEWDINW", &USTEWDINW);
    registry().add("STEWIINWENT", [](Args) { return Value(STEWIINWENT()); });
    registry().add("GENERINWENT", [](Args a) {
        // GENERINWENT called by name without an argument starts a new inventory.
        GENERINWENT(arg(a, 0).logical_or(true));
        return Value();
    });
    for (const auto& [name, fn] : {std::pair{"ZATWINWENT", &ZATWINWENT}, std::pair{"KASUJINWENT", &KASUJINWENT},
                                   std::pair{"GENERDOKUM", &GENERDOKUM}, std::pair{"AKTUWAGI", &AKTUWAGI},
                                   std::pair{"WYBORINWENT", &WYBORINWENT}, std::pair{"ZMKOLEJN", &ZMKOLEJN}})
        register_function(name, fn);
}

}  // namespace vk::depreciation
