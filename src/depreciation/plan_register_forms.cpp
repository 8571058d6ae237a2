// The plan register's forms: an entry edited on the shown side, with its amounts recomputed as it changes, and an
// asset's header edited in the asset box.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/code_lookups.h"
#include "assets/card_picker.h"
#include "assets/numbering.h"
#include "assets/numbering_tables.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "depreciation/internal/plan_register.h"
#include "depreciation/internal/register_parts.h"
#include "depreciation/plan.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "tables/opener.h"

namespace vk::depreciation {

namespace {

using dbf::text_field;
using startup::alert;

// The card and yearly tables for the header form's lookups, opened when not open and closed after.
class OpenedForLookups {
  public:
    // Opens each of the two tables only when no work area already carries its alias and the open
    // succeeds. It records only those it opened, so the destructor leaves alone any table the
    // caller already had open.
    OpenedForLookups() {
        for (auto [n, alias] : {std::pair{103, "KST"}, {96, "ROCZ"}})
            if (!dbf::area_of(alias) && tables::KORAOPEN(n, {}, "P")) opened_.push_back(n);
    }
    // Closes only the tables this object opened, in the order they were opened.
    ~OpenedForLookups() {
        for (int n : opened_) tables::KORACLOSE(n);
    }
    // Copying is deleted so that no two objects close the same table.
    OpenedForLookups(const OpenedForLookups&) = delete;
    OpenedForLookups& operator=(const OpenedForLookups&) = delete;

  private:
    // The numbers passed to KORAOPEN for the tables this object opened.
    std::vector<int> opened_;
};

// The department's code field of a form over the asset box, where the box shows the department's name: the name
// goes first, so that no end of it stays beside the code.
void department_field(assets::BufferForm& f, int slot) {
    term::write_at(6, 8, std::string(kDepartmentNameWidth, ' '));
    // The code field then writes its code over the cleared area, starting at row 6, column 8.
    f.code(6, 8, slot, "", assets::ZDZIALYDZIAL, 0, true);
}

}  // namespace

// ---- editing an entry

namespace {

// Holds state shared by the entry form's functions. US_PLAP stores the copy; recompute_buffer
// reads its monthly amounts; KTRDPL (through SP_PLAP) and RP_PLAP compare the edited buffer with
// it. There is one instance, so one entry is edited at a time.
struct Editing {
    Value copy;  // the buffer as prepared, before the form changed it
};
// A function-local static, created on the first call and shared by every later one.
Editing& editing() {
    static Editing e;
    return e;
}

// Pads to two digits for the monthly field names, so 3 gives "03" and 12 gives "12".
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
// Appends the financial year's start month to the shown year, giving the YYYYMM key that
// month_start and month_end split at positions 0–3 and 4–5.
std::string year_first_month() { return shown().year + assets::financial_year_start(); }
std::string year_last_month() { return assets::ENDFIN(year_first_month()); }
// Gives the first day of a YYYYMM month; "202404" gives 2024-04-01.
Date month_start(const std::string& rm) {
    return Date::from_ymd(std::atoi(rm.substr(0, 4).c_str()), std::atoi(rm.substr(4, 2).c_str()), 1);
}
// Gives the last day of a YYYYMM month, using days_in_month; "202402" gives 2024-02-29.
Date month_end(const std::string& rm) {
    const int y = std::atoi(rm.substr(0, 4).c_str()), m = std::atoi(rm.substr(4, 2).c_str());
    return Date::from_ymd(y, m, days_in_month(y, m));
}

const char* const kSideFieldBases[] = {"RODZAM", "STAWKA", "WSPOLCZ"};

// One side's values of the current record of PLAM or PLAP (the header has no monthly amounts).
PlanSide side_of_record(int side, bool with_months) {
    // Side 0 reads the fields ending in "K" (the book side) and side 1 those ending in "P" (the
    // tax side).
    const std::string x = side ? "P" : "K";
    PlanSide p;
    const std::string method = text_field(("RODZAM" + x).c_str());
    // A blank method field becomes a single space rather than an empty value.
    p.method = method.empty() ? ' ' : method[0];
    p.rate = assets::field_cents(("STAWKA" + x).c_str());
    p.factor = assets::field_cents(("WSPOLCZ" + x).c_str());
    p.gross = assets::field_cents(("W_B" + x).c_str());
    p.accumulated = assets::field_cents(("W_UM" + x).c_str());
    // The header record has no change month or monthly fields, so without with_months those
    // members keep their defaults.
    if (with_months) {
        p.change = dbf::trimmed_field("MCZMIA" + x);
        // Month m reads the field WARTK01 to WARTK12 (or WARTP…) into months[m-1].
        for (int m = 1; m <= 12; ++m) p.months[m - 1] = assets::field_cents(("WART" + x + two(m)).c_str());
    }
    return p;
}

// Writes a side into the entry buffer; the twelve amounts go to slots kFirstAmount to
// kFirstAmount+11 in calendar order.
void side_into_buffer(const PlanSide& p, Value& b) {
    b.at(kChange) = Value(p.change);
    b.at(kMethod) = Value(std::string(1, p.method));
    b.at(kRate) = assets::money(p.rate);
    b.at(kFactor) = assets::money(p.factor);
    b.at(kGross) = assets::money(p.gross);
    b.at(kAccumulated) = assets::money(p.accumulated);
    for (int m = 0; m < 12; ++m) b.at(static_cast<size_t>(kFirstAmount + m)) = assets::money(p.months[m]);
}

// The inverse of side_into_buffer, except that the change month is trimmed and a blank method
// becomes a space.
PlanSide side_of_buffer(const Value& b) {
    PlanSide p;
    const std::string method = b.at(kMethod).text_or();
    p.method = method.empty() ? ' ' : method[0];
    p.rate = assets::cents_of(b.at(kRate));
    p.factor = assets::cents_of(b.at(kFactor));
    p.gross = assets::cents_of(b.at(kGross));
    p.accumulated = assets::cents_of(b.at(kAccumulated));
    p.change = text::trimmed(b.at(kChange).text_or());
    for (int m = 0; m < 12; ++m) p.months[m] = assets::cents_of(b.at(static_cast<size_t>(kFirstAmount + m)));
    return p;
}

// The common data of the current record of PLAM or PLAP into the buffer.
void common_into_buffer(Value& b) {
    // Copies the six fields shared by both sides from the current record of the selected area into
    // their buffer slots.
    for (auto [slot, field] : {std::pair{kGroup, "GRUPA"}, {kDepartment, "DZIAL"}, {kPerson, "OSOBA"},
                               {kState, "STAN"}, {kSeason, "SEZON"}, {kSeasonMode, "SEZONAM"}})
        b.at(static_cast<size_t>(slot)) = dbf::get(field);
}

std::array<int64_t, 12> amounts_of(const Value& b) { return side_of_buffer(b).months; }

// The shown side's amounts recomputed from the buffer, the unedited copy's amounts standing for the months
// before its change month.
void recompute_buffer(Value& b) {
    // The entry is built for the shown side only, with today as its correction date.
    const PlanEntry e = entry_of_buffer(b, side_shown());
    const int side = side_shown();
    const std::array<int64_t, 12> months =
        NALICZAMORT(header_asset(e), side, e, amounts_of(editing().copy), shown().year);
    // Only the twelve amount slots are rewritten; the rest of the buffer keeps what the user
    // entered.
    for (int m = 0; m < 12; ++m) b.at(static_cast<size_t>(kFirstAmount + m)) = assets::money(months[m]);
}

}  // namespace

// Fills only the given side; the other side keeps PlanSide's defaults. The correction date is
// always today. A missing state or seasonal mode falls back to a single space.
PlanEntry entry_of_buffer(const Value& b, int side) {
    PlanEntry e;
    e.dataplan = b.at(kDate).date_or();
    e.datakor = Date::today();
    e.grupa = b.at(kGroup).text_or();
    e.dzial = b.at(kDepartment).text_or();
    e.osoba = b.at(kPerson).text_or();
    e.stan = b.at(kState).text_or(" ");
    e.sezon = b.at(kSeason).text_or();
    e.sezonam = b.at(kSeasonMode).text_or(" ");
    e.opis = b.at(kDescription).text_or();
    e.side[side] = side_of_buffer(b);
    return e;
}

// Prepares the entry buffer. Mode "D" builds a new entry from the asset's latest entry, or from
// its header when it has none. Any other mode loads the current PLAP record.
Value US_PLAP(const std::string& mode) {
    Value b = Value::make_array(kEntrySlots);
    b.at(4) = Value("");
    const int side = side_shown();
    if (mode == "D") {
        // With earlier entries, the last element of the list is the source. The date is today,
        // unless today's month is past the plan year's last month. For example, with a last month
        // of "202412" and today in January 2025, the date is 2024-12-31.
        const std::vector<uint32_t> entries = entries_of_shown_header();
        Date date;
        if (!entries.empty()) {
            dbf::AreaScope in(dbf::area_of("PLAP"));
            dbf::go_to(entries.back());
            common_into_buffer(b);
            side_into_buffer(side_of_record(side, true), b);
            date = assets::DTORM(Date::today()) > year_last_month() ? month_end(year_last_month()) : Date::today();
        } else {
            // With no entries, the header supplies the values and the date is the later of the
            // received date and the first day of the financial year.
            dbf::AreaScope in(dbf::area_of("PLAM"));
            common_into_buffer(b);
            side_into_buffer(side_of_record(side, false), b);
            const Date start = month_start(year_first_month()), received = dbf::get("DATAP").date_or();
            date = received > start ? received : start;
        }
        b.at(kDate) = Value(date);
        // The change month starts as the month of the proposed date.
        b.at(kChange) = Value(assets::DTORM(date));
        b.at(kDescription) = Value(std::string(58, ' '));
        // The copy is taken before any recompute, so KTRDPL and RP_PLAP compare against the values
        // as prepared.
        editing().copy = b.deep_copy();
        // Only the header-based proposal is recomputed. An entry-based proposal already carries
        // that entry's monthly amounts.
        if (entries.empty()) recompute_buffer(b);
    } else {
        // Editing keeps the record's own date, description and amounts, and nothing is recomputed.
        dbf::AreaScope in(dbf::area_of("PLAP"));
        common_into_buffer(b);
        side_into_buffer(side_of_record(side, true), b);
        b.at(kDate) = dbf::get("DATAPLAN");
        b.at(kDescription) = dbf::get("OPIS");
        editing().copy = b.deep_copy();
    }
    return b;
}

// A new entry identical to the unedited copy (of an asset with entries) is refused.
bool KTRDPL(const Value& buffer, const Value& copy) {
    if (entries_of_shown_header().empty()) return true;
    // Compares slots 1 to kEntrySlots inclusive; a difference in any one of them accepts the
    // entry.
    for (size_t n = 1; n <= static_cast<size_t>(kEntrySlots); ++n)
        if (!exact_equal(buffer.at(n), copy.at(n))) return true;
    alert("Nie stwierdzono żadnych zmian w pozycji planu!");
    return false;
}

void GT_PLAP(int row, const std::string& mode, Value& buffer) {
    class EntryFields : public assets::BufferForm {
      public:
        using BufferForm::BufferForm;
        using BufferForm::add;
    } f(buffer);
    Value b = buffer;
    // Each field that feeds the amounts gets this as its after-edit action, so the shown months
    // follow changes of date, group, change month, season, method, rate, factor, gross and
    // accumulated value.
    auto recompute = [b, &f]() mutable {
        recompute_buffer(b);
        f.redisplay();
    };
    using screen::GetRef;
    if (mode == "D") {
        // Only a new entry has an editable date; the 11 columns are cleared before the date field
        // is drawn.
        term::write_at(row, 1, std::string(11, ' '));
        f.entry(
            row, 2, kDate, "@D",
            [](const GetRef& g) {
                // An empty date is accepted. Otherwise its month must not be after the plan year's
                // last month; a December 2024 plan refuses any date in 2025.
                const Date d = assets::field_value(g->self()).date_or();
                return d.empty() || assets::DTORM(d) <= year_last_month() ||
                       assets::refuse("Rok niezgodny z rokiem Planu amortyzacji!");
            },
            [b, recompute]() mutable {
                // The change month follows the new date's month before the amounts are recomputed.
                b.at(kChange) = Value(assets::DTORM(b.at(kDate).date_or()));
                recompute();
            });
    }
    f.code(5, 8, kGroup, "@R !99-9999", assets::ZKRSTGRUPA, 4, true, [b, recompute]() mutable {
        dbf::AreaScope in(dbf::area_of("KRST"));
        // The rate is taken from the group table only when the group is found; otherwise the
        // entered rate stays.
        if (dbf::seek(Value(b.at(kGroup).text_or()))) b.at(kRate) = dbf::get("STAWKA");
        recompute();
    });
    department_field(f, kDepartment);
    f.code(6, 37, kPerson, "@!@S24", assets::ZOSOBYNREWID, 2, true);
    f.drop(6, 66, kState, {{" ", "Aktywny"}, {"N", "Trw.niecz."}, {"L", "Częśc.zlik"}, {"Z", "Zlikwid."},
                           {"C", "Czas.niecz"}});
    f.entry(
        8, 71, kChange, "@R 9999/99",
        [](const GetRef& g) {
            const std::string rm = assets::field_value(g->self()).text_or();
            // The month is read from positions 4–5. A text shorter than 6 gives 0 and is refused,
            // as is "202413".
            const int month = rm.size() >= 6 ? std::atoi(rm.substr(4, 2).c_str()) : 0;
            return (month >= 1 && month <= 12) ||
                   assets::refuse("Wartość określająca miesiąc;powinna być z zakresu 01 - 12");
        },
        recompute);
    std::vector<std::pair<int, int>> boxes;
    // Twelve season boxes, placed by month_row and month_col at row 10+row and column 51+7·col.
    for (int k = 1; k <= 12; ++k) boxes.emplace_back(10 + month_row(k), 51 + 7 * month_col(k));
    f.season(boxes, true, kSeason, recompute);
    f.seasonal_mode(13, 50, kSeason, kSeasonMode, recompute);
    f.drop(9, 31, kMethod,
           {{"L", "        Liniowa"}, {"D", "     Degresywna"}, {"J", "    Jednorazowa"}, {"N", "Nie amortyzować"}},
           recompute);
    f.number(10, 41, kRate, "999.99", nullptr, recompute);
    f.number(11, 42, kFactor, "99.99", nullptr, recompute);
    f.number(12, 33, kGross, kAmount, nullptr, recompute);
    f.number(13, 33, kAccumulated, kAmount, nullptr, recompute);
    for (int k = 1; k <= 12; ++k)
        f.number(17 + 2 * month_row(k), 16 + 16 * month_col(k), kFirstAmount + calendar_month(k) - 1, kAmount);
    f.entry(22, 20, kDescription, "");
    f.read();
    // On Esc the buffer's season is left as the form left it.
    if (term::last_key() == term::key::Esc) return;
    std::string season = buffer.at(kSeason).text_or();
    season.resize(12, ' ');
    // Normalises the season to exactly 12 characters, keeping 'N' and turning everything else into
    // a space; "NX" becomes "N" followed by eleven spaces.
    for (char& c : season) c = c == 'N' ? 'N' : ' ';
    buffer.at(kSeason) = Value(season);
}

bool SP_PLAP(const std::string& mode, const Value& buffer) {
    // Only new entries go through the no-change check.
    return mode != "D" || KTRDPL(buffer, editing().copy);
}

// Writes an entry edited on the shown side. A new entry's other side starts from the values of that side of
// the entry before it (or the header's) and is computed, unless the book side's values are copied to it; an
// updated entry keeps its other side. The later entries are recomputed after it, with the changes of gross and
// accumulated value carried into them when the user asks.
bool RP_PLAP(const std::string& mode, const Value& buffer) {
    const int side = side_shown(), other = 1 - side;
    PlanEntry e = entry_of_buffer(buffer, side_shown());
    if (mode == "D") {
        std::array<int64_t, 12> previous{};
        {
            // The entry the new one follows, else the header.
            const std::vector<uint32_t> entries = entries_of_shown_header();
            // Record number 0 stands for none. With dates in list order, this keeps the last entry
            // dated on or before the new one, so a same-day entry is followed.
            uint32_t before = 0;
            dbf::AreaScope in(dbf::area_of("PLAP"));
            for (uint32_t r : entries) {
                dbf::go_to(r);
                if (dbf::get("DATAPLAN").date_or() <= e.dataplan) before = r;
            }
            if (before) {
                dbf::go_to(before);
                const PlanSide p = side_of_record(other, true);
                // Only an earlier entry supplies previous amounts; after the header they stay
                // zero.
                previous = p.months;
                e.side[other] = p;
            } else {
                dbf::AreaScope header(dbf::area_of("PLAM"));
                e.side[other] = side_of_record(other, false);
            }
        }
        // The other side is computed from the same change month as the edited side.
        e.side[other].change = e.side[side].change;
        e.side[other].months = NALICZAMORT(header_asset(e), other, e, previous, shown().year);
        // Offered only when the book side is shown. The second button (TAK) replaces the whole tax
        // side, computed months included, with the book side.
        if (side == 0 && alert("Czy uzupełnić amortyzację podatkową;tymi samymi wartościami?", {"NIE", "TAK"}) == 2)
            e.side[1] = e.side[0];
        // A new entry writes both sides and never carries value changes into later entries.
        if (!save_hand_entry(e, {0, 1}, side, nullptr, shown().year)) return false;
        return true;
    }
    {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        // The current PLAP record's number identifies the entry being updated.
        e.recno = dbf::recno();
    }
    const Value& copy = editing().copy;
    // Differences are in cents against the values as loaded. Raising gross from 1000.00 to 1200.00
    // gives +20000.
    HandEntryChange change{assets::cents_of(buffer.at(kGross)) - assets::cents_of(copy.at(kGross)),
                           assets::cents_of(buffer.at(kAccumulated)) - assets::cents_of(copy.at(kAccumulated))};
    bool carry = false;
    if (change.gross || change.accumulated) {
        std::string question;
        if (change.gross)
            question += "Wartość brutto środka uległa zmianie o " + text::transform(assets::money(change.gross), kAmount) + ";";
        if (change.accumulated)
            question += "Wartość umorzeń środka uległa zmianie o " +
                        text::transform(assets::money(change.accumulated), kAmount) + ";";
        // The question is asked only when gross or accumulated value changed; the second button
        // carries the differences.
        carry = alert(question + "Czy uwzględnić te zmiany w późniejszych wpisach w planie amortyzacji?",
                      {"NIE", "TAK"}) == 2;
    }
    // An update writes only the shown side, passing the change only when the user chose to carry
    // it.
    return save_hand_entry(e, {side}, side, carry ? &change : nullptr, shown().year);
}

// ---- editing a header

namespace {

// Header buffer slots; the book side's method, rate, coefficient, gross and accumulated from 11, the tax side's
// from 16.
constexpr int kHNumber = 1, kHName = 2, kHReceived = 3, kHLiquidated = 4, kHGroup = 5, kHDepartment = 6,
              kHPerson = 7, kHState = 8, kHSeason = 9, kHSeasonMode = 10, kHSides = 11, kHeaderSlots = 20;

void header_side_into_buffer(Value& b, int side, const PlanSide& p) {
    // Slot base 11 + 5·side: method, then rate, factor, gross and accumulated.
    const size_t at = static_cast<size_t>(kHSides + 5 * side);
    b.at(at) = Value(std::string(1, p.method));
    b.at(at + 1) = assets::money(p.rate);
    b.at(at + 2) = assets::money(p.factor);
    b.at(at + 3) = assets::money(p.gross);
    b.at(at + 4) = assets::money(p.accumulated);
}

// A card's data (KST current) and its yearly row of the plan year into the header buffer.
void card_into_header(Value& b) {
    const char* const fields[] = {"NAZWA", "DATAP", "DATAL", "GRUPA", "DZIAL", "OSOBA", "STAN", "SEZON", "SEZONAM"};
    // The nine fields go in order into slots 2–10, name to seasonal mode.
    for (int n = 0; n < 9; ++n) b.at(static_cast<size_t>(kHName + n)) = dbf::get(fields[n]);
    // The number is read while the card table is still selected, before switching to the yearly
    // table.
    const std::string nrinw = dbf::get("NRINW").text_or();
    // These are the card's own side values; they stay when there is no yearly table or no row for
    // the plan year.
    for (int side = 0; side < 2; ++side) header_side_into_buffer(b, side, side_of_record(side, false));
    const int rocz = dbf::area_of("ROCZ");
    if (!rocz) return;
    assets::InArea in(rocz);
    dbf::set_order(1);
    // Seeks number plus plan year under order 1 of the yearly table.
    if (!dbf::seek(Value(nrinw + shown().year))) return;
    for (int side = 0; side < 2; ++side) {
        const std::string x = side ? "P" : "K";
        auto c = [&x](const char* base) { return assets::field_cents((base + x).c_str()); };
        PlanSide p = side_of_record(side, false);
        // Gross is carried-over + increases − decreases + the W_KB field, e.g. 10000 + 500 − 200 +
        // 0 = 10300. Method, rate and factor are read from the yearly row.
        p.gross = c("W_PRZESZ") + c("W_ZW") - c("W_ZM") + c("W_KB");
        p.accumulated = c("UM_PRZESZ") + c("UM_KOR");
        header_side_into_buffer(b, side, p);
    }
}

}  // namespace

// The next inventory number after the highest one without letters among the plan's headers.
std::string ANOWYNRINW() {
    std::vector<std::string> numbers;
    assets::InArea in(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    // Scans every header in number order, keeping only numbers without letters for propose_nrinw.
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        std::string number = text_field("NRINW");
        if (!assets::has_letter(number)) numbers.push_back(std::move(number));
    }
    return assets::propose_nrinw({}, numbers, assets::module_flag(assets::kStRnrinw));
}

// Whether a number may be given to a new header: with a positive numeric part and not in the plan yet.
bool ANOWYN(const std::string& nrinw) {
    const std::string_view trimmed = text::rtrim(nrinw);
    size_t first_digit = trimmed.size();
    while (first_digit > 0 && text::is_digit(static_cast<uint8_t>(trimmed[first_digit - 1]))) --first_digit;
    // An all-zero or missing numeric part is refused; both "AB000" and "AB" fail.
    if (trimmed.substr(first_digit).find_first_not_of('0') == std::string_view::npos)
        return assets::refuse("Numer ewidencyjny musi być większy od zera");
    assets::InArea in(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    // Refused when the number's key is already a header in the plan.
    if (dbf::seek(Value(assets::number_key(nrinw))))
        return assets::refuse("Numer inwentarzowy istnieje już w planie amortyzacji");
    return true;
}

Value US_PLAM(const std::string& mode) {
    // A new header gets a proposed number, blank fields of the shown widths, today as received
    // date and the linear method on both sides, other side values at PlanSide's defaults.
    Value b = Value::make_array(kHeaderSlots);
    if (mode == "D") {
        b.at(kHNumber) = Value(ANOWYNRINW());
        b.at(kHName) = Value(std::string(50, ' '));
        b.at(kHReceived) = Value(Date::today());
        b.at(kHLiquidated) = Value(Date());
        b.at(kHGroup) = Value(std::string(7, ' '));
        b.at(kHDepartment) = Value(std::string(6, ' '));
        b.at(kHPerson) = Value(std::string(6, ' '));
        b.at(kHState) = Value(" ");
        b.at(kHSeason) = Value(std::string(12, ' '));
        b.at(kHSeasonMode) = Value(" ");
        PlanSide linear;
        linear.method = 'L';
        for (int side = 0; side < 2; ++side) header_side_into_buffer(b, side, linear);
        return b;
    }
    // Editing loads the current PLAM record without the yearly table's values.
    dbf::AreaScope in(dbf::area_of("PLAM"));
    b.at(kHNumber) = dbf::get("NRINW");
    const char* const fields[] = {"NAZWA", "DATAP", "DATAL", "GRUPA", "DZIAL", "OSOBA", "STAN", "SEZON", "SEZONAM"};
    for (int n = 0; n < 9; ++n) b.at(static_cast<size_t>(kHName + n)) = dbf::get(fields[n]);
    for (int side = 0; side < 2; ++side) header_side_into_buffer(b, side, side_of_record(side, false));
    return b;
}

// The header form over the asset box; false when left with Esc. The card and yearly tables serve the lookups.
bool GT_PLAM(const std::string& mode, Value& buffer) {
    // Lives for the whole form, so tables it opened are closed when GT_PLAM returns.
    OpenedForLookups lookups;
    assets::BufferForm f(buffer);
    Value b = buffer;
    using screen::GetRef;
    if (mode == "D") {
        // The number is padded and checked. Outside the final check, a card with that number fills
        // the buffer from the card and its yearly row. A missing card table or card leaves the
        // buffer as it is.
        GetRef number = f.entry(4, 10, kHNumber, "@K !!!!!!!!!!9", [b](const GetRef& g) mutable {
            assets::PADLNRINW(g->self());
            const std::string nrinw = assets::field_value(g->self()).text_or();
            if (!ANOWYN(nrinw)) return false;
            if (assets::BufferForm::final_check()) return true;
            const int kst = dbf::area_of("KST");
            if (!kst) return true;
            assets::InArea in(kst);
            dbf::set_order(assets::kCardsByNumber);
            if (dbf::seek(Value(assets::number_key(nrinw)))) {
                b.at(kHNumber) = Value(nrinw);
                card_into_header(b);
            }
            return true;
        });
        assets::BufferForm::key_action(number, [](const Value& field) { assets::ZKSTNRINW(field); });
    }
    f.required(4, 28, kHName, "@!@S50");
    f.required(5, 37, kHReceived, "@D");
    // An empty liquidation date is accepted; otherwise it may not be before the received date.
    f.entry(5, 68, kHLiquidated, "@D", [b](const GetRef& g) {
        const Date d = assets::field_value(g->self()).date_or();
        return d.empty() || d >= b.at(kHReceived).date_or() ||
               assets::refuse("Data likiwdacji mniejsza niż data przyjęcia!");
    });
    f.code(5, 8, kHGroup, "@R !99-9999", assets::ZKRSTGRUPA, 4, false);
    department_field(f, kHDepartment);
    f.code(6, 37, kHPerson, "@!@S24", assets::ZOSOBYNREWID, 2, true);
    f.drop(6, 66, kHState, {{" ", "Aktywny"}, {"N", "Trw.niecz."}, {"L", "Częśc.zlik"}, {"Z", "Zlikwid."},
                            {"C", "Czas.niecz"}});
    f.read();
    // Any exit other than Esc counts as accepted.
    return term::last_key() != term::key::Esc;
}

// Builds the header data from the buffer slots and saves it; a blank method is stored as 'L'.
bool RP_PLAM(const std::string& mode, const Value& b) {
    PlanHeaderData d;
    d.nrinw = b.at(kHNumber).text_or();
    d.nazwa = b.at(kHName).text_or();
    d.datap = b.at(kHReceived).date_or();
    d.datal = b.at(kHLiquidated).date_or();
    d.grupa = b.at(kHGroup).text_or();
    d.dzial = b.at(kHDepartment).text_or();
    d.osoba = b.at(kHPerson).text_or();
    d.stan = b.at(kHState).text_or(" ");
    d.sezon = b.at(kHSeason).text_or();
    d.sezonam = b.at(kHSeasonMode).text_or(" ");
    for (int side = 0; side < 2; ++side) {
        const size_t at = static_cast<size_t>(kHSides + 5 * side);
        const std::string method = b.at(at).text_or("L");
        d.side[side].method = method.empty() ? 'L' : method[0];
        d.side[side].rate = assets::cents_of(b.at(at + 1));
        d.side[side].factor = assets::cents_of(b.at(at + 2));
        d.side[side].gross = assets::cents_of(b.at(at + 3));
        d.side[side].accumulated = assets::cents_of(b.at(at + 4));
    }
    uint32_t entry = 0;
    // Only an update with an entry shown passes that entry's PLAP record number; otherwise 0.
    if (mode == "A" && entry_shown()) {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        entry = dbf::recno();
    }
    return save_plan_header(d, mode == "D", entry, shown().year);
}

// A new asset ("D") or the shown asset's data ("A") edited in the asset box; a new asset goes on to its first
// entry.
void DOPISZPLAM(const std::string& mode) {
    // Updating does nothing when there is no header to update.
    if (mode == "A" && !has_header()) return;
    term::clear_region(9, 1, 22, 11);
    Value buffer = US_PLAM(mode);
    // RP_PLAM runs only when the form was not left with Esc.
    const bool saved = GT_PLAM(mode, buffer) && RP_PLAM(mode, buffer);
    // The list, heading and record count are refreshed whether or not anything was saved.
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
    // Only a saved new asset goes on to add its first entry.
    if (saved && mode == "D") screen::PFDOPISZ();
}

}  // namespace vk::depreciation
