/*
 * Keeps the insurance contracts of an asset card in table UBEZP and works out their premium dates
 * and instalments. register_insurance_functions binds the "UBEZ" register's handlers and exposes
 * the functions by name. STEWIUBEZ then declares the register, adds Shift+F3 (recompute due dates)
 * and Shift+F5 (reminder) and runs it. The register calls NAGUBEZ for the screen, DS_UBEZ per row,
 * US_UBEZ to fill a buffer, GT_UBEZ to edit it and RP_UBEZ to store it, and the buffer's slots
 * follow contract::k*. The reminder and the recomputation go through InsuranceTable, which opens
 * UBEZP only when no area holds it and restores the caller's selected area afterwards.
 */
#include "depreciation/insurance.h"

#include <algorithm>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/card_header.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "assets/text_helpers.h"
#include "depreciation/asset_registers.h"
#include "depreciation/internal/register_parts.h"
#include "depreciation/internal/table_numbers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "screen/frames.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "startup/helpers.h"
#include "startup/starter.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

using text::fitted;

namespace {

using assets::table_area;

// Only orders 2 and 3 begin with a date, so due_within can soft-seek them from today's date key;
// order 1 is keyed by card first.
constexpr int kByAsset = 1;  // NRINW + DTOS(DATAOD)
constexpr int kByDue = 2;    // DTOS(TERMIN) + NRINW
constexpr int kByEnd = 3;    // DTOS(DATADO) + NRINW

using dbf::text_field;
// The horizontal rule under the reminder's column headings and the register's left list heading.
std::string rules(size_t n) { return std::string(n, '\xc4'); }

// The date `months` calendar months after d, its day cut to the target month's last day.
Date months_after(Date d, int months) {
    // An empty date stays empty rather than being moved.
    if (d.empty()) return d;
    const Ymd ymd = d.ymd();
    // Counts months from year 0 so the carry into the year falls out of the division: 2023-11-30
    // plus 3 gives index 24289, year 2024, month 2, and the day is cut from 30 to 29.
    const int index = ymd.year * 12 + (ymd.month - 1) + months;
    const int year = index / 12, month = index % 12 + 1;
    return Date::from_ymd(year, month, std::min(ymd.day, days_in_month(year, month)));
}

// UBEZP opened for one operation when the program has not got it open; closed again with the object.
class InsuranceTable {
  public:
    // Remembers the selected area so the destructor can return to it even when the open fails.
    InsuranceTable() : caller_(dbf::select()) {
        // True when no area holds UBEZP, so this object must open it.
        opened_ = dbf::area_of("UBEZP") == 0;
        // ok_ is true when UBEZP was already open or when KORAOPEN succeeds.
        ok_ = !opened_ || tables::KORAOPEN(kInsurance, {}, "A");
    }
    ~InsuranceTable() {
        // Closes only a table this object itself opened successfully.
        if (opened_ && ok_) tables::KORACLOSE(kInsurance);
        dbf::select(caller_);
    }
    // Not copyable, so the table is never closed twice.
    InsuranceTable(const InsuranceTable&) = delete;
    InsuranceTable& operator=(const InsuranceTable&) = delete;
    bool ok() const { return ok_; }
    bool opened_here() const { return opened_; }

  private:
    int caller_;
    bool opened_ = false, ok_ = false;
};

// ---- The reminder

struct Due {
    // One reminder row: the card's inventory number, the contract number and kind, the date that
    // matched, and the instalment taken from SKLADKA.
    std::string number, contract, kind;
    Date date;
    double instalment = 0;
};

// The contracts whose date (in the order's date field) lies from today to the horizon.
std::vector<Due> due_within(int order, const char* date_field, Date horizon) {
    std::vector<Due> out;
    // Works in UBEZP's area for the lifetime of `in`.
    assets::InArea in(table_area("UBEZP"));
    dbf::set_order(order);
    const Date today = Date::today();
    // The soft seek to today's key starts at the first record dated today or later, and records
    // then follow in date order.
    for (dbf::seek(Value(today.dtos()), true); !dbf::eof(); dbf::skip(1)) {
        const Date d = dbf::date_field(date_field);
        // The order is by date, so the first record past the horizon ends the scan.
        if (d > horizon) break;
        if (d < today) continue;
        // A SKLADKA that is not a number counts as 0.
        out.push_back({text_field("NRINW"), text_field("NRUMOWY"), text_field("RODZUMOWY"), d,
                       dbf::get("SKLADKA").num_or(0)});
    }
    return out;
}

std::string row_text(const Due& due) {
    // Widths 11, 10 and 10 plus separating spaces line up with the headings "Nr inwent.", "Nr
    // umowy" and "Rodzaj um.".
    return fitted(due.number, 11) + " " + fitted(due.contract, 10) + " " + fitted(due.kind, 10) + " " + date_text(due.date);
}

std::string centred(const std::string& s, size_t width) {
    // Text as wide as the field or wider is returned unchanged.
    if (s.size() >= width) return s;
    // An odd leftover blank goes to the right: "ab" in 5 gives 1 blank left and 2 right.
    const size_t left = (width - s.size()) / 2;
    return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
}

// ---- The register

std::string contract_date(const char* name) { return date_text(dbf::date_field(name)); }

void clear_details() {
    // Blanks exactly the spots and widths that details() writes, so a stale contract never shows
    // beside an empty list.
    for (const auto& [row, col, width] :
         {std::tuple{8, 49, 10}, {8, 64, 10}, {10, 35, 10}, {11, 35, 10}, {13, 60, 14}, {14, 60, 14},
          {15, 62, 14}, {16, 64, 10}, {17, 60, 14}, {21, 28, 50}})
        term::write_at(row, col, std::string(static_cast<size_t>(width), ' '));
}

// Writes the current contract into the right-hand panel, or blanks the panel at end of file.
void details() {
    if (dbf::eof()) {
        clear_details();
        return;
    }
    term::write_at(8, 49, contract_date("DATAOD"));
    term::write_at(8, 64, contract_date("DATADO"));
    term::write_at(10, 35, text_field("NRUMOWY"));
    term::write_at(11, 35, text_field("RODZUMOWY"));
    term::write_at(13, 60, text::transform(dbf::get("WARTOSC"), kAmount));
    term::write_at(14, 60, text::transform(dbf::get("SKLADKAC"), kAmount));
    // The form's drop-down brackets reach three columns further.
    term::write_at(15, 62, payment_label(text_field("PLATNOSC")) + "   ");
    term::write_at(16, 64, contract_date("TERMIN"));
    term::write_at(17, 60, text::transform(dbf::get("SKLADKA"), kAmount));
    term::write_at(21, 28, text_field("UWAGI"));
}

// The register's list drawn again from its top row, when a register runs.
void redraw_list() {
    // X_WP is only a number while the register's variables exist; otherwise there is no list to
    // redraw.
    if (!vars().get("X_WP").is_number()) return;
    screen::CZPOL();
    screen::WYSCAL(-static_cast<long>(vars().get("PR").num_or(0)), static_cast<int>(vars().get("X_WP").num_or(10)),
                   static_cast<int>(vars().get("X_IL").num_or(1)));
}

bool above_zero(const screen::GetRef& g) {
    // Accepts only a value above 0; otherwise the result is what assets::refuse returns after
    // showing its message.
    return assets::field_value(g->self()).num_or(0) > 0 || assets::refuse("Wartość nie może być ujemna lub równa 0");
}

}  // namespace

std::string payment_label(const std::string& mode) {
    const char* label = mode == "M" ? "Miesięcznie" : mode == "K" ? "Kwartalnie" : mode == "R" ? "Rocznie" : "";
    const std::string l = label;
    // Padded on the left to 11; any code other than M, K or R gives 11 blanks.
    return std::string(11 - l.size(), ' ') + l;
}

Date PODAJTERMIN(const std::string& mode, Date start, Date end) {
    const Date today = Date::today();
    Date d = start;
    // Only monthly (1) and quarterly (3) modes step; any other mode gets step 0.
    const int step = mode == "M" ? 1 : mode == "K" ? 3 : 0;
    // Each date counts from the start, so a day cut short in one month is whole again in the next.
    for (int k = 1; !d.empty() && d < today; ++k) d = step == 0 ? Date() : months_after(start, k * step);
    // A due date beyond the end of cover is no due date.
    if (d > end) d = Date();
    return d;
}

double PODAJSKLADKE(const std::string& mode, double premium) {
    // Rounded to 2 places: a premium of 1000 paid monthly gives 83.33.
    if (mode == "M") return startup::XROUND(premium / 12, 2);
    if (mode == "K") return startup::XROUND(premium / 4, 2);
    if (mode == "R") return premium;
    return 0;
}

Date F_DATADO(const std::string& mode, int count) {
    const Date today = Date::today();
    // A count of 0 or below, or any mode other than M or D, leaves the horizon at today.
    if (count <= 0) return today;
    if (mode == "M") return months_after(today, count);
    if (mode == "D") return today + count;
    return today;
}

Reminder insurance_reminder(const std::string& end_mode, int end_count, const std::string& premium_mode,
                            int premium_count) {
    Reminder r;
    std::vector<Due> ends, premiums;
    // A list is gathered only for a mode other than "N"; contract ends are matched on DATADO and
    // premiums on TERMIN.
    if (end_mode != "N") ends = due_within(kByEnd, "DATADO", F_DATADO(end_mode, end_count));
    if (premium_mode != "N") premiums = due_within(kByDue, "TERMIN", F_DATADO(premium_mode, premium_count));
    // Nothing found: empty title and no lines, which KTRUBEZP tests for.
    if (ends.empty() && premiums.empty()) return r;
    // The Polish singular endings are used only when exactly one row was found.
    const bool one_end = ends.size() == 1, one_premium = premiums.size() == 1;
    const std::string contracts = std::string("UWAGA!!! Zbliża się koniec um") + (one_end ? "owy" : "ów") +
                                  " ubezpieczeniow" + (one_end ? "ej" : "ych");
    if (!ends.empty() && !premiums.empty())
        r.title = contracts + ";oraz termin płatności skład" + (one_premium ? "ki" : "ek") + ":";
    else if (!ends.empty())
        r.title = contracts + ";dla środków trwałych:";
    else
        r.title = std::string("UWAGA!!! Zbliża się termin płatności skład") + (one_premium ? "ki" : "ek") +
                  ";od ubezpieczeń środków trwałych:";
    const std::string gap = "." + std::string(59, ' ') + ".";
    if (!ends.empty()) {
        r.lines.push_back("Nr inwent.  Nr umowy   Rodzaj um. Data końca");
        r.lines.push_back(rules(44));
        for (const Due& d : ends) r.lines.push_back(row_text(d));
    }
    if (!ends.empty() && !premiums.empty()) {
        r.lines.push_back(gap);
        r.lines.push_back(rules(61));
    }
    if (!premiums.empty()) {
        // The amount heading is right-aligned over the instalment column that N2W appends after
        // each row.
        r.lines.push_back("Nr inwent.  Nr umowy   Rodzaj um. Termin pł. " + std::string(16 - std::string("Składka").size(), ' ') + "Składka");
        r.lines.push_back(rules(61));
        for (const Due& d : premiums) r.lines.push_back(row_text(d) + " " + assets::N2W(d.instalment));
    }
    r.lines.push_back(gap);
    r.lines.push_back(centred("Naciśnij ENTER lub ESC", 61));
    return r;
}

void KTRUBEZP(const std::string& end_mode, int end_count, const std::string& premium_mode, int premium_count) {
    // Both reminders off returns before UBEZP is opened.
    if (end_mode == "N" && premium_mode == "N") return;
    // Opens UBEZP when needed; it is closed and the area restored on every return below.
    const InsuranceTable table;
    if (!table.ok()) return;
    const Reminder r = insurance_reminder(end_mode, end_count, premium_mode, premium_count);
    if (r.lines.empty()) return;
    std::vector<screen::AlertItem> items;
    for (const std::string& l : r.lines) items.push_back({l, std::nullopt});
    screen::AlertOptions options;
    // Untrimmed lines keep their columns aligned.
    options.trim = false;
    screen::alert_choice(r.title, items, 3, options);
}

void KTRUTERMIN() {
    auto stored = [](int mode_param, int count_param, const char* fallback_mode, int fallback_count) {
        const std::string mode = assets::module_text(mode_param);
        // Any stored mode other than M or D, "N" included, falls back to the defaults: 1 month for
        // contract ends, 10 days for premiums.
        if (mode == "N" || (mode != "M" && mode != "D"))
            return std::pair{assets::held_value(Value(fallback_mode)), assets::held_value(Value(fallback_count))};
        return std::pair{assets::held_value(Value(mode)),
                         assets::held_value(Value(assets::module_param(count_param).num_or(0)))};
    };
    const auto [end_mode, end_count] = stored(assets::kStUbezpk, assets::kStUbezpki, "M", 1);
    const auto [premium_mode, premium_count] = stored(assets::kStUbezps, assets::kStUbezpsi, "D", 10);
    const std::vector<assets::DialogForm::Choice> modes = {{"Liczba miesięcy", Value("M")},
                                                            {"Liczba dni", Value("D")}};
    auto not_negative = [](const screen::GetRef& g) {
        // Unlike above_zero, 0 is accepted here; it makes the horizon today.
        return assets::field_value(g->self()).num_or(0) >= 0 || assets::refuse("Wartość nie może być ujemna");
    };
    assets::DialogForm form;
    form.drop(0, 4, "Okres kontroli końca umowy: ", end_mode, modes, "ub_ktrk");
    form.entry(0, 52, "Liczba: ", end_count, "99", "ub_ktrki", not_negative);
    form.drop(1, 0, "Okres kontroli terminu składek: ", premium_mode, modes, "ub_ktrs");
    form.entry(1, 52, "Liczba: ", premium_count, "99", "ub_ktrsi", not_negative);
    form.buttons(3, 22, 33);
    // A cancelled form shows no reminder.
    if (!form.run("Podaj kryteria kontroli końców umów;i terminów płatności składek")) return;
    // The pairs are read back through ->, so the values passed on are the ones edited in the form.
    KTRUBEZP(end_mode->text_or("M"), static_cast<int>(end_count->num_or(0)), premium_mode->text_or("D"),
             static_cast<int>(premium_count->num_or(0)));
}

void WYZNACZTERMIN() {
    const InsuranceTable table;
    if (!table.ok()) return;
    const Date today = Date::today();
    bool written = false;
    {
        assets::InArea in(table_area("UBEZP"));
        // Counts overdue contracts across the whole table, ended ones included, to size the
        // progress display.
        long overdue = 0;
        dbf::set_order(kByDue);
        // In due-date order the count stops at the first contract not yet due.
        for (dbf::go_top(); !dbf::eof() && dbf::date_field("TERMIN") < today; dbf::skip(1)) ++overdue;
        dbf::set_order(kByEnd);
        // Soft seek in end-date order skips contracts whose cover has already ended.
        dbf::seek(Value(today.dtos()), true);
        if (dbf::eof()) {
            // The early return still closes the table through `table` but does not redraw the
            // list.
            screen::alert("Brak nowych terminów");
            return;
        }
        // The dates moved, whole or none.
        written = tables::write_records_whole(dbf::select(), [&] {
            long done = 0;
            for (; !dbf::eof(); dbf::skip(1)) {
                // Only contracts still overdue are moved.
                if (dbf::date_field("TERMIN") >= today) continue;
                ++done;
                // max keeps the total at or above the running count, so the progress never exceeds
                // its total.
                screen::ODOMETER1("Wyznaczenie nowych terminów płatności składek",
                                  text_field("NRINW") + " " + text_field("NRUMOWY") + " " + text_field("RODZUMOWY"),
                                  static_cast<double>(std::max(overdue, done)), static_cast<double>(done));
                // A contract another station holds keeps its date until the next run.
                if (!tables::LOCKREC()) continue;
                // The new date is computed by PODAJTERMIN and becomes empty when it would fall
                // past DATADO.
                dbf::put("TERMIN", Value(PODAJTERMIN(text_field("PLATNOSC"), dbf::date_field("DATAOD"),
                                                     dbf::date_field("DATADO"))));
                // Committed and unlocked record by record so other stations see each change at
                // once.
                dbf::commit();
                dbf::unlock_record(dbf::recno());
            }
            return true;
        });
    }
    if (written) screen::alert("Nowe terminy składek zostały wyznaczone");
    // When the register already had UBEZP open, its list is redrawn to show the new dates.
    if (!table.opened_here()) redraw_list();
}

// ---- The register

void NAGUBEZ() {
    startup::RAMA0(Value("EWIDENCJA UBEZPIECZEŃ"), Value());
    term::clear_region(3, 0, 23, 79);
    assets::EKR_NAGL();
    assets::PISZ_NAGL();
    term::box(7, 0, 23, 79, kDoubleFrame, term::standard());
    // The divider at column 24 separates the period list (columns 1 to 23) from the details panel,
    // with joins where it meets the frame.
    for (int row = 8; row <= 22; ++row) term::write_at(row, 24, "\xb3");
    term::write_at(7, 24, "\xcb");
    term::write_at(23, 24, "\xca");
    term::write_at(8, 1, " Od         Do");
    term::write_at(9, 1, rules(23));
    term::write_at(9, 24, "\xb4");
    // The label positions sit just left of the columns details() writes to.
    static const std::tuple<int, int, const char*> kLabels[] = {
        {8, 26, "Okres obowiązywania od             do"},
        {10, 26, "Nr umowy "},
        {11, 26, "Rodzaj"},
        {13, 28, "Wartość ubezpieczenia"},
        {14, 28, "Składka całkowita"},
        {15, 28, "Płatność"},
        {16, 28, "Termin zapłaty"},
        {17, 28, "Wysokość składki do zapłaty"},
        {20, 26, "Uwagi:"}};
    for (const auto& [row, col, label] : kLabels) term::write_at(row, col, label);
}

void DS_UBEZ(int row, bool lit) {
    // A row of 0 or below draws no list row, only the details when lit.
    if (row > 0) {
        if (dbf::eof()) {
            // Past the end of file the list row is blanked across its 23 columns.
            term::write_at(row, 1, std::string(23, ' '));
        } else {
            term::write_at(row, 1, " ");
            // The lit row's dates are drawn in the enhanced colour.
            term::write_at(row, 2, contract_date("DATAOD"), lit ? term::enhanced() : term::standard());
            term::write_at(row, 12, " ");
            term::write_at(row, 13, contract_date("DATADO"), lit ? term::enhanced() : term::standard());
        }
    }
    if (lit) details();
}

Value US_UBEZ(const std::string& mode) {
    Value b = Value::make_array();
    // Mode "A" on a record copies its ten fields in slot order, so slot 1 is DATAOD; this order
    // must match RP_UBEZ's field list.
    if (mode == "A" && !dbf::eof()) {
        for (const char* name : {"DATAOD", "DATADO", "NRUMOWY", "RODZUMOWY", "WARTOSC", "SKLADKAC", "PLATNOSC",
                                 "TERMIN", "SKLADKA", "UWAGI"})
            b.push(dbf::get(name));
        return b;
    }
    // Otherwise the buffer starts empty: blank dates, 10-wide texts, amounts with 2 decimals,
    // payment "M" and 50-wide remarks.
    for (Value v : {Value(Date()), Value(Date()), Value(std::string(10, ' ')), Value(std::string(10, ' ')),
                    Value::number(0, 2), Value::number(0, 2), Value("M"), Value(Date()), Value::number(0, 2),
                    Value(std::string(50, ' '))})
        b.push(v);
    return b;
}

void GT_UBEZ(const std::string& mode, Value& buffer) {
    assets::BufferForm f(buffer);
    auto today = [](const Value& field) { assets::put_field_value(field, Value(Date::today())); };
    auto due = [buffer] {
        return PODAJTERMIN(buffer.at(contract::kPayment).text_or(), buffer.at(contract::kStart).date_or(),
                           buffer.at(contract::kEnd).date_or());
    };
    // The field's key action fills in today's date.
    assets::BufferForm::key_action(f.required(8, 49, contract::kStart, ""), today);
    assets::BufferForm::key_action(f.required(8, 64, contract::kEnd, ""), today);
    f.required(10, 35, contract::kNumber, "@!");
    f.required(11, 35, contract::kKind, "@!");
    f.entry(13, 60, contract::kValue, kAmount, above_zero);
    f.entry(14, 60, contract::kPremium, kAmount, above_zero);
    const screen::GetRef payment = f.drop(15, 62, contract::kPayment,
                                          {{"M", "Miesięcznie"}, {"K", " Kwartalnie"}, {"R", "    Rocznie"}});
    // Leaving the payment mode sets the due date and the instalment from it.
    payment->post_block = block_of([buffer, due, &f](Args) {
        buffer.at(contract::kDue) = Value(due());
        buffer.at(contract::kInstalment) = Value::number(
            PODAJSKLADKE(buffer.at(contract::kPayment).text_or(), buffer.at(contract::kPremium).num_or(0)),
            2);
        f.redisplay();
        return Value(true);
    });
    // The due field's key action puts in the date computed from the buffer's payment mode and
    // period.
    assets::BufferForm::key_action(f.entry(16, 64, contract::kDue, ""),
                                   [due](const Value& field) { assets::put_field_value(field, Value(due())); });
    f.number(17, 60, contract::kInstalment, kAmount);
    f.entry(21, 28, contract::kRemarks, "");
    (void)mode;  // adding and updating edit the same fields
    f.read();
}

void RP_UBEZ(const std::string& mode, const Value& buffer) {
    // When the mode is "D", the record is also tied to the current card through NRINW.
    if (mode == "D") dbf::put("NRINW", Value(card_number()));
    static const char* const kFields[] = {"DATAOD", "DATADO",   "NRUMOWY", "RODZUMOWY", "WARTOSC",
                                          "SKLADKAC", "PLATNOSC", "TERMIN",  "SKLADKA",   "UWAGI"};
    // Buffer slot n+1 goes to field n, in the same order US_UBEZ reads them.
    for (size_t n = 0; n < contract::kSlots; ++n) dbf::put(kFields[n], buffer.at(n + 1));
}

bool STEWIUBEZ() {
    // Variables declared from here on vanish when the register ends.
    Variables::Frame privates;
    declare_card_register("UBEZ", F_UBDNUP, "PRINTUBEZ");
    screen::HKEYADD(Value(kShiftF3), block_of([](Args) {
                        WYZNACZTERMIN();
                        return Value();
                    }),
                    Value("Wyznaczenie nowych terminów płatności składek"), Value(5));
    screen::HKEYADD(Value(kShiftF5), block_of([](Args) {
                        KTRUTERMIN();
                        return Value();
                    }),
                    Value("Kontrola końców umów i płatności składek"), Value(5));
    // Always reports true, whatever the register did.
    run_card_register("UBEZ", "UBEZP", 22, 23, true);
    return true;
}

void register_insurance_functions() {
    screen::RegisterHandlers h;
    h.display = [](int row, const std::string&, bool lit, Value&) { DS_UBEZ(row, lit); };
    h.search = [](int, Value&) { search_card_rows(); };
    h.header = [](Value&) { NAGUBEZ(); };
    h.start = [](const std::string&, Value&) {
        // The group action is not offered.
        const Value bar = vars().get("AM_K");
        // Only an array of at least seven items is touched.
        if (bar.is_array() && bar.size() >= 7) bar.at(7) = Value(0);
    };
    h.prepare = [](const Value& mode, Value& buffer) { buffer = US_UBEZ(mode.text_or("A")); };
    h.form = [](int, const std::string& mode, Value& buffer) { GT_UBEZ(mode, buffer); };
    // Every buffer is accepted and every removal allowed without further checks.
    h.accept = [](const std::string&, Value&) { return true; };
    h.write = [](const std::string& mode, Value& buffer) { RP_UBEZ(mode, buffer); };
    h.remove = [](int, Value&) { return true; };
    screen::register_handlers("UBEZ", h);

    // Exposes the functions by name. A missing KTRUBEZP mode defaults to "N", meaning no reminder,
    // and instalments are returned with 2 decimals.
    registry().add("STEWIUBEZ", [](Args) { return Value(STEWIUBEZ()); });
    registry().add("PODAJTERMIN", [](Args a) {
        return Value(PODAJTERMIN(arg(a, 0).text_or(), arg(a, 1).date_or(), arg(a, 2).date_or()));
    });
    registry().add("PODAJSKLADKE", [](Args a) {
        return Value::number(PODAJSKLADKE(arg(a, 0).text_or(), arg(a, 1).num_or(0)), 2);
    });
    registry().add("F_DATADO", [](Args a) {
        return Value(F_DATADO(arg(a, 0).text_or(), static_cast<int>(arg(a, 1).num_or(0))));
    });
    registry().add("KTRUBEZP", [](Args a) {
        KTRUBEZP(arg(a, 0).text_or("N"), static_cast<int>(arg(a, 1).num_or(0)), arg(a, 2).text_or("N"),
                 static_cast<int>(arg(a, 3).num_or(0)));
        return Value();
    });
    register_function("KTRUTERMIN", &KTRUTERMIN);
    register_function("WYZNACZTERMIN", &WYZNACZTERMIN);
}

}  // namespace vk::depreciation
