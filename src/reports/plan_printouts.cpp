/*
 * Prints the depreciation plan kept as PLAM headers with PLAP entries in one of two forms, chosen
 * through PLAPWYDR: the plan for a year (PRINT_PLAM) and the plan's state at a date
 * (PRINT_SAPLAM). Both read the headers in number order with their entries through headers_in and
 * entries_of. They derive each side's year values from the entries with year_values and, for a
 * year beyond the plan year, project year by year with project_year. YearlyPlan feeds a prepared
 * vector to the column report, its footers printing and resetting group sums. The state printout
 * builds text lines per asset plus a totals item and feeds them to a paged report. Each dialog's
 * range is remembered in a static between calls.
 */
#include "reports/plan_printouts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/text_helpers.h"
#include "depreciation/plan.h"
#include "depreciation/write_offs.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "printing/paged_report.h"
#include "printing/printer_object.h"
#include "reports/dispatcher.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;
using depreciation::PlanAsset;
using depreciation::PlanEntry;
using depreciation::PlanSide;
using Months = std::array<int64_t, 12>;  // cents by calendar month (0 = January)

// The order of PLAM by inventory number and the order of PLAP by header id and plan date.
constexpr int kHeadersByNumber = 2, kEntriesByDate = 1;

// The amounts of one asset, a group or the whole printout, in cents.
struct Amounts {
    // closing() is opening + increases − decreases, and closing_depreciation() is opening
    // depreciation + write-offs + changes. An opening of 100 000 with increases of 20 000 and
    // decreases of 5 000 closes at 115 000.
    int64_t opening = 0, opening_depreciation = 0, increases = 0, decreases = 0, write_offs = 0, changes = 0;
    Months months{};
    int64_t closing() const { return opening + increases - decreases; }
    int64_t closing_depreciation() const { return opening_depreciation + write_offs + changes; }
    void add(const Amounts& o) {
        opening += o.opening;
        opening_depreciation += o.opening_depreciation;
        increases += o.increases;
        decreases += o.decreases;
        write_offs += o.write_offs;
        changes += o.changes;
        for (size_t m = 0; m < 12; ++m) months[m] += o.months[m];
    }
};

// One asset of the printout: its header's and last counted entry's data and its amounts of the side printed.
struct AssetPlan {
    std::string nrinw, nazwa, grupa, dzial, osoba, stan;
    Date received;
    PlanSide side;  // method, rate and coefficient of the last entry
    Amounts amounts;
};

// side_field("STAWKA", 1) gives "STAWKAP" and side 0 gives "STAWKAK"; two(3) gives "03" for the
// monthly fields WARTK03 and WARTP03.
std::string side_field(const char* base, int side) { return std::string(base) + (side ? "P" : "K"); }
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The entries of a header in date order (PLAP positioned on them in turn).
std::vector<PlanEntry> entries_of(double stid) {
    std::vector<PlanEntry> out;
    assets::InArea in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    // The header id is sought formatted 12 wide with no decimals; the loop ends at the first entry
    // whose STID differs.
    for (dbf::seek(Value(text::str(stid, 12, 0)), true); !dbf::eof() && dbf::get("STID").num_or(-1) == stid;
         dbf::skip()) {
        PlanEntry e;
        e.recno = dbf::recno();
        e.dataplan = dbf::get("DATAPLAN").date_or();
        e.grupa = dbf::text_field("GRUPA");
        e.dzial = dbf::text_field("DZIAL");
        e.osoba = dbf::text_field("OSOBA");
        e.stan = dbf::text_field("STAN");
        e.sezon = dbf::text_field("SEZON");
        e.sezonam = dbf::text_field("SEZONAM");
        for (int side = 0; side < 2; ++side) {
            PlanSide& p = e.side[side];
            const std::string method = dbf::text_field(side_field("RODZAM", side));
            // A blank method field gives a blank method.
            p.method = method.empty() ? ' ' : method[0];
            p.rate = assets::field_cents(side_field("STAWKA", side).c_str());
            p.factor = assets::field_cents(side_field("WSPOLCZ", side).c_str());
            p.gross = assets::field_cents(side ? "W_BP" : "W_BK");
            p.accumulated = assets::field_cents(side ? "W_UMP" : "W_UMK");
            // The change month is kept as trimmed text; collect_state compares it with months in
            // the form DTORM gives.
            p.change = dbf::trimmed_field(side_field("MCZMIA", side));
            // The twelve monthly amounts are stored by calendar month, so field WARTK01 goes into
            // months[0].
            for (int m = 1; m <= 12; ++m) p.months[m - 1] = assets::field_cents(("WART" + std::string(side ? "P" : "K") + two(m)).c_str());
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The year's values of one side from the header's opening values and the entries: the increases and
// decreases of gross value between them, the change of accumulated depreciation of the last one, its amounts.
Amounts year_values(int64_t gross, int64_t accumulated, const std::vector<PlanEntry>& entries, int side) {
    Amounts a;
    a.opening = gross;
    a.opening_depreciation = accumulated;
    for (const PlanEntry& e : entries) {
        const PlanSide& p = e.side[side];
        // Each entry's gross is compared with the running gross (opening + increases − decreases):
        // a rise adds to increases and a fall adds to decreases. An opening of 1 000 followed by
        // entries of 1 200 and 1 100 gives increases of 200 and decreases of 100. increases_before
        // keeps both tests on the balance before this entry.
        const int64_t increases_before = a.increases;
        a.increases += std::max<int64_t>(0, p.gross - (gross + a.increases - a.decreases));
        a.decreases += std::max<int64_t>(0, gross + increases_before - a.decreases - p.gross);
        // Each entry overwrites the changes and the months, so the last entry wins. With no
        // entries they stay zero and only the opening values are set.
        a.changes = p.accumulated - accumulated;
        a.months = p.months;
    }
    for (int64_t m : a.months) a.write_offs += m;
    return a;
}

// The asset's plan carried into the next year: the year's closing values open it, a degressive method whose
// amount falls below the linear one turns linear, a one-time method under 100 % with something left turns
// degressive (the year's write-offs kept out of its base); the twelve amounts computed as the plan computes them.
void project_year(AssetPlan& asset, const PlanEntry& last, int side, int64_t one_time, const std::string& year,
                  const std::string& plan_first_month) {
    Amounts& a = asset.amounts;
    // The year's closing values become the next year's opening values. The year's write-offs are
    // kept in case a one-time method turns degressive.
    const int64_t gross = a.closing(), accumulated = a.closing_depreciation(), previous_write_offs = a.write_offs;
    PlanSide& p = asset.side;
    int64_t kept_out = one_time;
    // Rates and factors are in hundredths: factor 200 is 2.00 and rate 10000 is 100 %. The
    // degressive amount falls below the linear one when residual × factor < gross × 100. For
    // example, gross 10 000, accumulated 6 000 and factor 200 give 4 000 × 200 = 800 000 < 1 000
    // 000, so the method turns linear.
    if (p.method == 'D' && (gross - accumulated) * p.factor < gross * 100) {
        p.method = 'L';
        p.factor = 100;
    } else if (p.method == 'J' && p.rate < 10000 && accumulated > 0 && accumulated < gross) {
        p.method = 'D';
        p.factor = 200;
        kept_out = previous_write_offs;
    }
    // The projected entry copies the last real one, with no class, dated the first day of the
    // financial year's starting month in the projected year. Its change month stays the plan
    // year's first month.
    PlanEntry entry = last;
    entry.klasa.clear();
    entry.dataplan = Date::from_ymd(std::atoi(year.c_str()), std::atoi(assets::financial_year_start().c_str()), 1);
    PlanSide& s = entry.side[side];
    s.method = p.method;
    s.rate = p.rate;
    s.factor = p.factor;
    s.gross = gross;
    s.accumulated = accumulated;
    s.change = plan_first_month;
    // The plan asset carries the accumulated depreciation brought in and the one-time amount kept
    // out of the base.
    PlanAsset plan_asset;
    plan_asset.received = asset.received;
    plan_asset.brought_in[side] = accumulated;
    plan_asset.one_time[side] = kept_out;
    // The previous year's months are passed to NALICZAMORT. The method, rate and factor left in
    // asset.side carry into the next year's projection.
    const Months previous = a.months;
    a = Amounts{};
    a.opening = gross;
    a.opening_depreciation = accumulated;
    a.months = depreciation::NALICZAMORT(plan_asset, side, entry, previous, year);
    for (int64_t m : a.months) a.write_offs += m;
}

// A code inside a range of codes (either bound may be blank), compared as stored.
bool in_range(const std::string& value, const std::string& from, const std::string& to) {
    const std::string v = text::trimmed(value), f = text::trimmed(from), t = text::trimmed(to);
    return (f.empty() || v >= f) && (t.empty() || v <= t);
}

// A header of the plan with its entries in date order.
struct PlanHeader {
    std::string nrinw, nazwa;
    Date received, liquidated;
    int64_t gross[2] = {0, 0}, accumulated[2] = {0, 0}, one_time[2] = {0, 0};
    std::vector<PlanEntry> entries;
};

// The headers in inventory-number order whose number and last entry's group and department are in the range
// (headers without entries have no plan and are passed over).
std::vector<PlanHeader> headers_in(const PlanPrintRange& r) {
    std::vector<PlanHeader> out;
    const std::string number_from = text::trimmed(r.number_from), number_to = text::trimmed(r.number_to);
    assets::InArea in(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        PlanHeader h;
        h.nrinw = dbf::text_field("NRINW");
        // The bounds are aligned as the numbers are stored (the dialog's fields align them).
        if (!number_from.empty() && h.nrinw < r.number_from) continue;
        if (!number_to.empty() && h.nrinw > r.number_to) continue;
        // Entries are read before the group and department tests, which look at the last entry; a
        // header with no entries stops here.
        h.entries = entries_of(dbf::get("STID").num_or(0));
        if (h.entries.empty()) continue;
        const PlanEntry& last = h.entries.back();
        // Group bounds are one character (the dialog's picture is "!") and are compared with the
        // first character of the last entry's group.
        const std::string group_first = last.grupa.substr(0, 1);
        if (!text::trimmed(r.group_from).empty() && group_first < text::trimmed(r.group_from)) continue;
        if (!text::trimmed(r.group_to).empty() && group_first > text::trimmed(r.group_to)) continue;
        if (!in_range(last.dzial, r.department_from, r.department_to)) continue;
        h.nazwa = dbf::text_field("NAZWA");
        h.received = dbf::get("DATAP").date_or();
        h.liquidated = dbf::get("DATAL").date_or();
        // The header's opening gross, accumulated depreciation and one-time amount, for book and
        // tax.
        for (int side = 0; side < 2; ++side) {
            h.gross[side] = assets::field_cents(side ? "W_BP" : "W_BK");
            h.accumulated[side] = assets::field_cents(side ? "W_UMP" : "W_UMK");
            h.one_time[side] = assets::field_cents(side ? "UM_JEDNP" : "UM_JEDNK");
        }
        out.push_back(std::move(h));
    }
    return out;
}

// One side of an asset's plan: the values of the plan year from the entries counted (all by default), then
// projected year by year up to `target`.
AssetPlan side_plan(const PlanHeader& h, int side, const std::string& plan_year, int target,
                    size_t counted = std::string::npos) {
    // Only the first `counted` entries are used, capped at the number of entries; the default npos
    // takes them all.
    const std::vector<PlanEntry> entries(h.entries.begin(),
                                         h.entries.begin() + static_cast<long>(std::min(counted, h.entries.size())));
    AssetPlan a;
    a.nrinw = h.nrinw;
    a.nazwa = h.nazwa;
    a.received = h.received;
    // With no entry counted, the first entry gives the codes and rates. headers_in passes only
    // headers that have entries, so front() exists.
    const PlanEntry& last = entries.empty() ? h.entries.front() : entries.back();
    a.grupa = last.grupa;
    a.dzial = last.dzial;
    a.osoba = last.osoba;
    a.stan = last.stan;
    a.side = last.side[side];
    a.amounts = year_values(h.gross[side], h.accumulated[side], entries, side);
    const std::string plan_first_month = plan_year + assets::financial_year_start();
    // Projects from the year after the plan year up to the target; for example, plan year 2024 and
    // target 2026 project 2025 and 2026. A target not beyond the plan year projects nothing.
    for (int y = std::atoi(plan_year.c_str()) + 1; y <= target; ++y)
        project_year(a, last, side, h.one_time[side], std::to_string(y), plan_first_month);
    return a;
}

// The sort key of an arrangement.
std::string arrangement_key(int arrangement, const std::string& grupa, const std::string& dzial) {
    return arrangement == kByGroups ? grupa : arrangement == kByDepartments ? dzial : std::string();
}

// The assets of the range with their values of the year printed, in the printout's order.
std::vector<AssetPlan> collect(const PlanPrintRange& r, const std::string& plan_year) {
    std::vector<AssetPlan> out;
    // Side 2 is tax (index 1); any other value prints book.
    const int side = r.side == 2 ? 1 : 0;
    const int target = std::atoi(r.year.c_str());
    for (const PlanHeader& h : headers_in(r)) {
        // Liquidated assets are dropped only when the year printed lies beyond the plan year.
        if (target > std::atoi(plan_year.c_str()) && !h.liquidated.empty()) continue;
        out.push_back(side_plan(h, side, plan_year, target));
    }
    // Sorting on the whole group code keeps codes with the same first character together, which
    // the report's group level relies on.
    std::stable_sort(out.begin(), out.end(), [&r](const AssetPlan& x, const AssetPlan& y) {
        return arrangement_key(r.arrangement, x.grupa, x.dzial) < arrangement_key(r.arrangement, y.grupa, y.dzial);
    });
    return out;
}

// The labels are padded to ten characters so the column after them lines up; a blank or unknown
// state prints as active.
const char* state_label(const std::string& state) {
    switch (state.empty() ? ' ' : state[0]) {
        case 'N': return "Trw.niecz.";
        case 'L': return "Częśc.zlik";
        case 'Z': return "Zlikwid.  ";
        case 'C': return "Czas.niecz";
        default: return "Aktywny   ";
    }
}
const char* method_label(char method) {
    switch (method) {
        case 'L': return "Liniowa   ";
        case 'D': return "Degresywna";
        case 'J': return "Jednoraz. ";
        case 'N': return "Nie amort.";
        default: return "          ";
    }
}

const char* arrangement_name(int arrangement) {
    return arrangement == kByGroups ? "grup" : arrangement == kByDepartments ? "działów" : "nr inw.";
}

// A range's line: the caption with " od " and " do " and the bounds given; empty without bounds.
std::string range_text(const std::string& caption, const std::string& from, const std::string& to) {
    const std::string f = text::trimmed(from), t = text::trimmed(to);
    if (f.empty() && t.empty()) return {};
    std::string s = caption;
    if (!f.empty()) s += " od " + f;
    if (!t.empty()) s += " do " + t;
    return s;
}

// Negative widths are right-aligned. The line width is 55 + 17 + 17 + 4 × 16 = 153, plus six
// blanks between the seven columns, giving 159.
constexpr int kWidths[] = {55, -17, -17, -16, -16, -16, -16};
using PlanCells = std::array<std::string, 7>;

class YearlyPlan {
  public:
    YearlyPlan(const PlanPrintRange& range, std::vector<AssetPlan> assets) : r_(range), assets_(std::move(assets)) {
        layout_ = Value::make_array();
        for (int w : kWidths) layout_.push(Value::make_array({Value(w < 0 ? -w : w), Value(w < 0 ? 1 : 0)}));
        for (int w : kWidths) width_ += (w < 0 ? -w : w) + 1;
        --width_;
    }
    int run(bool preview);

  private:
    Value line(const PlanCells& cells) const {
        Value values = Value::make_array();
        for (const std::string& c : cells) values.push(Value(c));
        // Exported, each column is one cell (a label and figures sharing the first column stay together), so
        // that every row keeps the report's columns.
        return printing::whole_columns_line(layout_, values);
    }
    std::string rule(char c) const { return std::string(static_cast<size_t>(width_), c); }
    static std::string money(int64_t cents) { return assets::N2W(assets::amount_of(cents)); }
    // Row r (0-2) of the quarter columns: the amounts of financial months r+1, r+4, r+7, r+10.
    static void quarter_row(PlanCells& c, const Months& months, int row) {
        for (int q = 0; q < 4; ++q) {
            // MCFIN gives the calendar month of financial month k, which indexes months; row 0 of
            // the first quarter is financial month 1.
            const int calendar = std::atoi(assets::MCFIN(3 * q + row + 1).c_str());
            c[static_cast<size_t>(3 + q)] = money(months[static_cast<size_t>(calendar - 1)]);
        }
    }
    // The four lines of amounts with the texts of the first column.
    void amount_lines(Value& out, const Amounts& a, const std::string (&texts)[4]) const {
        // The first line holds the opening values. The three lines after it hold increases and
        // write-offs, then decreases and changes, then the closing values, each with one row of
        // the quarter columns.
        PlanCells c{texts[0], money(a.opening), money(a.opening_depreciation)};
        out.push(line(c));
        for (int row = 0; row < 3; ++row) {
            PlanCells m{texts[row + 1]};
            if (row == 0) m[1] = money(a.increases), m[2] = money(a.write_offs);
            if (row == 1) m[1] = money(a.decreases), m[2] = money(a.changes);
            if (row == 2) m[1] = money(a.closing()), m[2] = money(a.closing_depreciation());
            quarter_row(m, a.months, row);
            out.push(line(m));
        }
    }
    // The group key is the group's first character, the department code, or empty by numbers;
    // group_footer prints it.
    std::string key(const AssetPlan& a) const {
        return r_.arrangement == kByGroups ? a.grupa.substr(0, 1) : r_.arrangement == kByDepartments ? a.dzial : "";
    }
    std::vector<std::string> titles() const;
    Value heading() const;
    Value asset_lines();
    Value group_footer();
    Value report_footer();

    const PlanPrintRange& r_;
    std::vector<AssetPlan> assets_;
    // The index of the current asset, set by the skip callback; the line and key callbacks read
    // assets_[at_].
    size_t at_ = 0;
    int count_ = 0;
    Value layout_;
    int width_ = 0;
    // The key of the last asset printed, which group_footer reads to name the group.
    std::string group_key_;
    Amounts group_, fixed_, intangible_;
};

std::vector<std::string> YearlyPlan::titles() const {
    std::vector<std::string> t{"Plan amortyzacji za rok " + r_.year + " - " +
                               (r_.itemised ? "Specyfikacja" : "Sumaryczny") + " wg " +
                               arrangement_name(r_.arrangement) + "  Amortyzacja " +
                               (r_.side == 2 ? "podatkowa" : "księgowa")};
    for (const std::string& line : {range_text("Zakres grup:", r_.group_from, r_.group_to),
                                    range_text("Zakres działów:", r_.department_from, r_.department_to),
                                    range_text("Zakres numerów inwentarzowych: ", r_.number_from, r_.number_to)})
        if (!line.empty()) t.push_back(line);
    return t;
}

Value YearlyPlan::heading() const {
    const std::string title = "U M O R Z E N I E";
    // The title is 17 characters, so (55 − 17) / 2 = 19 blanks centre it within 55 columns after
    // the first three columns.
    const size_t left = (55 - title.size()) / 2;
    // Exported, the captions stand over their columns, the title over the first quarter's: wider than that
    // column, it is given its cell whole (laid out in the column, its right alignment would cut its first
    // letter).
    Value captions;
    if (printing::ISEXCEL()) {
        captions = line(PlanCells{"", "ZMIANY STANÓW", "ZMIANY UMORZ."});
        captions.at(4) = Value(title);
    } else {
        captions = Value(std::string(55, ' ') + " " + "    ZMIANY STANÓW" + " " + "    ZMIANY UMORZ." + " " +
                         std::string(left, ' ') + title);
    }
    Value out = Value::make_array({captions});
    const bool itemised = r_.itemised;
    // In the summary the second heading line names the column that holds the group or department;
    // by numbers it is empty.
    const std::string summed = r_.arrangement == kByGroups ? "Grupa" : r_.arrangement == kByDepartments ? "Dział" : "";
    PlanCells c1{itemised ? "  Lp Grupa     Nr inwent. Data przyjęcia" : "", "BO", "BO", "1-KWARTAŁ", "2-KWARTAŁ",
             "3-KWARTAŁ", "4-KWARTAŁ"};
    PlanCells c2{itemised ? "Nazwa" : summed, "Zwiększenia", "Umorz.Roku"};
    PlanCells c3{itemised ? "Dział                Osoba odpowiedzialna" : "", "Zmniejszenia", "Korekta"};
    PlanCells c4{itemised ? "Stan       Rodz.amort.     Współczynnik   Stawka" : "", "BZ", "BZ"};
    PlanCells* rows[] = {&c2, &c3, &c4};
    // The lower three heading lines label the quarter columns with month names in the same order
    // that quarter_row fills them.
    for (int row = 0; row < 3; ++row)
        for (int q = 0; q < 4; ++q) (*rows[row])[static_cast<size_t>(3 + q)] = assets::MCFIN(3 * q + row + 1);
    for (const PlanCells* c : {&c1, &c2, &c3, &c4}) out.push(line(*c));
    out.push(Value(rule('=')));
    return out;
}

// The current asset's lines (none in the summary); its amounts go into the group's and the printout's sums.
Value YearlyPlan::asset_lines() {
    const AssetPlan& a = assets_[at_];
    group_key_ = key(a);
    // The sums are added before the summary check, so the footers total every asset.
    group_.add(a.amounts);
    (is_fixed_asset_group(a.grupa) ? fixed_ : intangible_).add(a.amounts);
    if (!r_.itemised) return Value();
    char number[16];
    // The counter is right-aligned in four columns.
    std::snprintf(number, sizeof number, "%4d", ++count_);
    const std::string first = std::string(number) + " " + text::transform(Value(a.grupa), "@R !XX-XXXX") + " " +
                              a.nrinw + " " + text::transform(Value(a.received), "");
    const std::string who = assets::CZYTAJKOD(0, a.dzial, 20) + " " + assets::CZYTAJOS(a.osoba, 34);
    const std::string how = std::string(state_label(a.stan)) + " " + method_label(a.side.method) + " " +
                            std::string(12, ' ') + text::transform(assets::money(a.side.factor), "99.99") + "   " +
                            text::transform(assets::money(a.side.rate), "999.99");
    Value out = Value::make_array();
    const std::string texts[4] = {first, a.nazwa, who, how};
    amount_lines(out, a.amounts, texts);
    out.push(Value(rule('-')));
    return out;
}

Value YearlyPlan::group_footer() {
    Value out = Value::make_array();
    std::string name;
    // By groups the name is the family's; otherwise it is the department's name read from its
    // code. The sums are printed, then zeroed for the next group.
    if (r_.arrangement == kByGroups)
        name = group_family_name(group_key_.empty() ? ' ' : group_key_[0]);
    else
        name = text::trimmed(assets::CZYTAJKOD(0, group_key_));
    // The caption shows only when itemised; in the summary the group's line stands without it.
    const std::string caption = r_.itemised ? (r_.arrangement == kByGroups ? "Razem grupa" : "Razem dział") : "";
    const std::string texts[4] = {"", caption, text::trimmed(group_key_) + " " + name, ""};
    amount_lines(out, group_, texts);
    out.push(Value(rule('-')));
    group_ = Amounts{};
    return out;
}

Value YearlyPlan::report_footer() {
    Value out = Value::make_array();
    // The fixed-asset and intangible totals print only when the module flag is on; OGÓŁEM
    // PRZEDSIĘBIORSTWO adds the two either way.
    if (assets::module_flag(assets::kStWsgrup)) {
        const std::string fixed[4] = {"", "", "OGÓŁEM GRUPY 0-9 KRST", ""};
        amount_lines(out, fixed_, fixed);
        out.push(Value(rule('-')));
        const std::string intangible[4] = {"", "", "OGÓŁEM WARTOŚCI NIEMATERIALNE I PRAWNE", ""};
        amount_lines(out, intangible_, intangible);
        out.push(Value(rule('-')));
    }
    Amounts all = fixed_;
    all.add(intangible_);
    const std::string total[4] = {"", "", "OGÓŁEM PRZEDSIĘBIORSTWO", ""};
    amount_lines(out, all, total);
    out.push(Value(rule('=')));
    return out;
}

int YearlyPlan::run(bool preview) {
    // With no assets nothing is printed and 0 is returned, which PRINT_PLAM reports as no data.
    if (assets_.empty()) return 0;
    auto self = this;
    printing::ColumnReport report;
    // The skip callback walks the prepared vector instead of a table: the first call starts at 0,
    // each later call moves on, and it returns false past the end.
    report.skip = printing::skip_callback([self](bool first, printing::ReportValues&) {
        if (first)
            self->at_ = 0;
        else
            ++self->at_;
        return self->at_ < self->assets_.size();
    });
    report.lines = Value::make_array({block_of([self](Args) { return self->asset_lines(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    report.groups = Value::make_array({outer});
    // A group level is added only when sorting by groups or departments; by numbers, only the
    // report totals close the printout.
    if (r_.arrangement != kByNumbers)
        report.groups.push(Value::make_array(
            {block_of([self](Args) { return Value(self->key(self->assets_[self->at_])); }), Value(),
             block_of([self](Args) { return self->group_footer(); })}));
    report.titles = Value::make_array();
    for (const std::string& t : titles()) report.titles.push(Value(t));
    const Value heading = this->heading();
    report.heading = block_of([heading](Args) { return heading; });
    // The print block runs MYPRINT over the report described here; CALLPRINT receives the preview
    // flag.
    const Value print = block_of([report](Args) { return Value(printing::MYPRINT(report)); });
    printing::CALLPRINT(print, preview);
    // Returns the number of assets, not of lines printed.
    return static_cast<int>(assets_.size());
}

// The group, department and inventory-number ranges of both dialogs, on rows 1-3.
void add_range_fields(DialogForm& form, const DialogForm::Held& group_from, const DialogForm::Held& group_to,
                      const DialogForm::Held& dept_from, const DialogForm::Held& dept_to,
                      const DialogForm::Held& number_from, const DialogForm::Held& number_to) {
    const Value groups = block_of([](Args a) { return Value(assets::ZKRST1GRUPA(arg(a, 0))); });
    const Value departments = block_of([](Args a) { return Value(assets::ZDZIALYDZIAL(arg(a, 0))); });
    // A group field takes one character ("!"), a department field takes upper-cased text, and
    // numbers are aligned by PADLNRINW.
    form.entry(1, 4, "Od grupy: ", group_from, "!", "wgrupa", {}, groups);
    form.entry(1, 28, "Do grupy: ", group_to, "!", "wgrupa", {}, groups);
    form.entry(2, 4, "Od działu: ", dept_from, "@!", "wdzial", {}, departments);
    form.entry(2, 28, "Do działu: ", dept_to, "@!", "wdzial", {}, departments);
    auto pad = [](const screen::GetRef& g) { return assets::PADLNRINW(g->self()); };
    form.entry(3, 3, "Od nr inw: ", number_from, "!!!!!!!!!!9", "wnrinw", pad);
    form.entry(3, 27, "Do nr inw: ", number_to, "!!!!!!!!!!9", "wnrinw", pad);
}

bool range_dialog(PlanPrintRange& range, const std::string& plan_year, bool current_plan) {
    DialogForm form;
    auto year = held_value(Value(range.year));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto dept_from = held_value(Value(range.department_from)), dept_to = held_value(Value(range.department_to));
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto side = held_value(Value(range.side)), arrangement = held_value(Value(range.arrangement));
    auto itemised = held_value(Value(range.itemised));
    screen::GetRef y =
        form.entry(0, 5, "Wydruk za rok: ", year, "9999", "wrok", [plan_year](const screen::GetRef& g) {
            const std::string v = text::trimmed(assets::field_value(g->self()).text_or());
            // The year must be given and must not be before the plan year; both are four digits,
            // compared as text.
            if (v.empty()) return assets::refuse("Pole musi być wypełnione");
            if (v < plan_year)
                return assets::refuse(
                    "Rok planu mniejszy niż bieżący rok.;W celu wydrukowania planu za lata ubiegłe;"
                    "należy przełączyć się na archiwalny plan amortyzacji.");
            return true;
        });
    // An earlier year's plan prints its own year only.
    if (!current_plan) y->pre_block = block_of([](Args) { return Value(false); });
    add_range_fields(form, group_from, group_to, dept_from, dept_to, number_from, number_to);
    form.add(screen::get_of(startup::label_field("Rodzaj amortyzacji: ", 5, 0)));
    form.radio_group(5, 20, {{" księgowa", Value(1)}, {" podatkowa", Value(2)}}, side, "wram");
    form.add(screen::get_of(startup::label_field("Zestawienie: ", 8, 7)));
    form.radio_group(8, 20, {{" wg grup", Value(kByGroups)}, {" wg działów", Value(kByDepartments)},
                             {" wg numerów inw.", Value(kByNumbers)}},
                     arrangement, "wzest");
    form.radio_pair(12, 20, " Specyfikacja", " Wydruk sumaryczny", itemised, "wlspe");
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.year = text::trimmed(year->text_or());
    range.group_from = group_from->text_or();
    range.group_to = group_to->text_or();
    range.department_from = dept_from->text_or();
    range.department_to = dept_to->text_or();
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    range.side = static_cast<int>(side->num_or(1));
    // Fallbacks when the held values are not numbers or logicals: book, by departments, itemised.
    range.arrangement = static_cast<int>(arrangement->num_or(kByDepartments));
    range.itemised = itemised->logical_or(true);
    return true;
}

// ---- the state at a date

const char* const kMonthNames[12] = {"    styczeń", "       luty", "     marzec", "   kwiecień",
                                     "        maj", "   czerwiec", "     lipiec", "   sierpień",
                                     "   wrzesień", "październik", "   listopad", "   grudzień"};

// An unknown method gives empty text.
std::string full_method(char method) {
    switch (method) {
        case 'L': return "Liniowa";
        case 'D': return "Degresywna";
        case 'J': return "Jednorazowa";
        case 'N': return "Nie amortyzować";
        default: return "";
    }
}

// One asset of the state printout: both sides as counted at the date.
struct AssetState {
    // Index 0 is book and 1 is tax. Sorting and the header lines take the codes, name and group
    // from side[0].
    AssetPlan side[2];
    // The latest plan date among the entries counted on either side.
    Date last_change;
    std::string sezon, sezonam;
};

// The months of the financial year `year` counted at the date: a period's amount once its period has ended.
std::array<bool, 12> counted_months(const std::string& year, Date date) {
    const depreciation::WriteOffSettings s = depreciation::WriteOffSettings::current();
    const std::string dm = assets::DTORM(date);
    // A date on the last day of its month also closes that month's period: with a period ending in
    // May, 31 May counts it and 30 May does not.
    const bool month_end = date.day() == days_in_month(date.year(), date.month());
    std::array<bool, 12> out{};
    std::string m = year + assets::financial_year_start();
    // Walks the twelve months of the financial year with NEXTRM, starting from the year followed
    // by the starting month.
    for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m)) {
        const std::string end = depreciation::period_end(m, s);
        // Each result is stored by calendar month, taken from the month digits of the month text.
        out[static_cast<size_t>(std::atoi(m.substr(4, 2).c_str()) - 1)] = end < dm || (end == dm && month_end);
    }
    return out;
}

std::vector<AssetState> collect_state(const PlanStateRange& r, const std::string& plan_year) {
    // Only the bounds are copied, which are all that headers_in reads; the other fields keep their
    // defaults.
    PlanPrintRange filter;
    filter.group_from = r.group_from;
    filter.group_to = r.group_to;
    filter.department_from = r.department_from;
    filter.department_to = r.department_to;
    filter.number_from = r.number_from;
    filter.number_to = r.number_to;
    // The year is the financial year that holds the date. A year after the plan year counts every
    // entry and projects forward, as the yearly plan does.
    const std::string year = assets::BEGINFIN(assets::DTORM(r.date)).substr(0, 4);
    const bool later_year = std::atoi(year.c_str()) > std::atoi(plan_year.c_str());
    const std::array<bool, 12> counted = counted_months(year, r.date);
    const std::string dm = assets::DTORM(r.date);
    std::vector<AssetState> out;
    for (const PlanHeader& h : headers_in(filter)) {
        if (later_year && !h.liquidated.empty()) continue;
        AssetState st;
        bool planned = false;  // an entry counted on a side printed: the asset had a plan by the date
        for (int side = 0; side < 2; ++side) {
            size_t n = h.entries.size();
            // Within the plan year, only entries whose change month on this side is not after the
            // date's month count. The walk stops at the first later entry, relying on date order.
            if (!later_year) {
                n = 0;
                while (n < h.entries.size() && h.entries[n].side[side].change <= dm) ++n;
            }
            // An asset is printed only when some printed side has a counted entry.
            if (n > 0 && (side == 0 ? prints_book(r.kind) : prints_tax(r.kind))) planned = true;
            if (n > 0 && h.entries[n - 1].dataplan > st.last_change) st.last_change = h.entries[n - 1].dataplan;
            AssetPlan& a = st.side[side];
            // side_plan gets at least one entry, so the codes and rates come from the first entry.
            // When none is counted, the amounts are replaced by the header's opening values alone.
            a = side_plan(h, side, plan_year, std::atoi(year.c_str()), std::max<size_t>(n, 1));
            if (n == 0) a.amounts = year_values(h.gross[side], h.accumulated[side], {}, side);
            // Write-offs are re-summed from the counted months only; with three months ended, just
            // those three amounts add up and the rest print as 0.
            a.amounts.write_offs = 0;
            for (size_t m = 0; m < 12; ++m) {
                if (!counted[m]) a.amounts.months[m] = 0;
                a.amounts.write_offs += a.amounts.months[m];
            }
        }
        if (!planned) continue;
        // The season marks come from the last entry, whether or not it was counted.
        const PlanEntry& last = h.entries.back();
        st.sezon = last.sezon;
        st.sezonam = last.sezonam;
        out.push_back(std::move(st));
    }
    // Sorted by side[0]'s group or department; assets with equal keys keep number order.
    std::stable_sort(out.begin(), out.end(), [&r](const AssetState& x, const AssetState& y) {
        return arrangement_key(r.arrangement, x.side[0].grupa, x.side[0].dzial) <
               arrangement_key(r.arrangement, y.side[0].grupa, y.side[0].dzial);
    });
    return out;
}

std::string plan_amount_text(int64_t cents) {
    return assets::amount_in_picture(assets::amount_of(cents), "999,999,999.99");
}

// The twelve amounts in three pairs of lines: the names of financial months 1, 4, 7, 10 over their amounts, then
// 2, 5, 8, 11 and 3, 6, 9, 12.
void month_grid(std::vector<std::string>& out, const Months& months) {
    for (int row = 0; row < 3; ++row) {
        std::string names, amounts;
        for (int q = 0; q < 4; ++q) {
            const int calendar = std::atoi(assets::MCFIN(3 * q + row + 1).c_str());
            // Each cell is 24 wide: 13 blanks and an 11-character name sit over 10 blanks and the
            // 14-character amount picture, so each name stands over its amount.
            names += std::string(13, ' ') + kMonthNames[calendar - 1];
            amounts += std::string(10, ' ') + plan_amount_text(months[static_cast<size_t>(calendar - 1)]);
        }
        out.push_back(names);
        out.push_back(amounts);
    }
}

std::string side_caption(int side) {
    return std::string(38, '-') + (side ? "Amortyzacja podatkowa" : "Amortyzacja księgowa") + std::string(38, '-');
}

std::vector<std::string> asset_state_lines(const AssetState& st, int number, int kind) {
    std::vector<std::string> out;
    char lp[8];
    std::snprintf(lp, sizeof lp, "%5d", number);
    const AssetPlan& first = st.side[0];
    out.push_back(std::string("LP: ") + lp + "  NR INW: " + first.nrinw);
    out.push_back("Ostatnia zmiana planu: " + text::transform(Value(st.last_change), "") + " NAZWA: " + first.nazwa);
    std::string season = "Sezonowość: ";
    for (int k = 1; k <= 12; ++k) {
        const std::string month = assets::MCFIN(k);
        const size_t at = static_cast<size_t>(std::atoi(month.c_str()) - 1);
        // Here SEZON is read by calendar month: a blank or missing position marks a month of use
        // and prints [X].
        const bool active = at >= st.sezon.size() || st.sezon[at] == ' ';
        season += month + " [" + (active ? "X" : " ") + "]" + (k < 12 ? " " : "");
    }
    out.push_back(season);
    // The method line appears only when some season mark is set; codes other than S and R leave it
    // without text.
    if (!text::trimmed(st.sezon).empty())
        out.push_back(std::string("Sposób amort. ") +
                      (st.sezonam == "S" ? "Amortyzacja sezonowa" : st.sezonam == "R" ? "Amortyzacja przez cały rok" : ""));
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(kind) : !prints_tax(kind)) continue;
        const AssetPlan& a = st.side[side];
        out.push_back(side_caption(side));
        out.push_back("Rodzaj amort.: " + full_method(a.side.method));
        // The values printed are the closing gross and closing depreciation of the date's year, as
        // side_plan computed them.
        out.push_back("       Stawka: " + text::transform(assets::money(a.side.rate), "999.99") + "%" +
                      std::string(10, ' ') + "Wartość brutto: " + plan_amount_text(a.amounts.closing()));
        out.push_back(" Współczynnik:  " + text::transform(assets::money(a.side.factor), "99.99") + std::string(10, ' ') +
                      "Umorzenie brutto: " + plan_amount_text(a.amounts.closing_depreciation()));
        out.push_back("Planowana wartość amortyzacji w miesiącach:");
        month_grid(out, a.amounts.months);
    }
    out.push_back(std::string(96, '-'));
    return out;
}

std::vector<std::string> state_totals(const std::vector<AssetState>& assets, int kind) {
    Months fixed[2]{}, intangible[2]{};
    for (const AssetState& st : assets)
        for (int side = 0; side < 2; ++side) {
            // Each side is totalled by its own group, fixed-asset or intangible. Sides not printed
            // are summed but left out of the grids.
            Months& sum = is_fixed_asset_group(st.side[side].grupa) ? fixed[side] : intangible[side];
            for (size_t m = 0; m < 12; ++m) sum[m] += st.side[side].amounts.months[m];
        }
    std::vector<std::string> out;
    auto grids = [&](const char* caption, const Months (&months)[2], char rule) {
        out.push_back(caption);
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? !prints_book(kind) : !prints_tax(kind)) continue;
            out.push_back(side_caption(side));
            month_grid(out, months[side]);
        }
        out.push_back(std::string(96, rule));
    };
    if (assets::module_flag(assets::kStWsgrup)) {
        grids("OGÓŁEM PLANOWANA WARTOŚĆ AMORTYZACJI W MIESIĄCACH DLA GRUP 0-9 KRST", fixed, '-');
        grids("OGÓŁEM PLANOWANA WARTOŚĆ AMORTYZACJI W MIESIĄCACH DLA WARTOŚCI NIEMATERIALNYCH I PRAWNYCH", intangible,
              '-');
    }
    // The overall grid adds fixed and intangible for each side and closes with a double rule.
    Months all[2]{};
    for (int side = 0; side < 2; ++side)
        for (size_t m = 0; m < 12; ++m) all[side][m] = fixed[side][m] + intangible[side][m];
    grids("RAZEM PLANOWANA WARTOŚĆ AMORTYZACJI W MIESIĄCACH", all, '=');
    return out;
}

std::vector<std::string> state_headings(const PlanStateRange& r) {
    const char* arrangement = arrangement_name(r.arrangement);
    // The date and the arrangement on two lines: the title box has room for about sixty characters a line.
    std::vector<std::string> out{"Plan amortyzacji stan na dzień: " + text::transform(Value(r.date), ""),
                                 std::string("Specyfikacja wg ") + arrangement + "  Amortyzacja " +
                                     (prints_book(r.kind) ? "księgowa" : "") + (r.kind == kBoth ? " i " : "") +
                                     (prints_tax(r.kind) ? "podatkowa" : "")};
    std::string line;
    for (const std::string& p : {range_text("Zakres grup:", r.group_from, r.group_to),
                                 range_text("Zakres działów:", r.department_from, r.department_to),
                                 range_text("Zakres nr inw.: ", r.number_from, r.number_to)})
        if (!p.empty()) line += (line.empty() ? "" : "   ") + p;
    if (!line.empty()) out.push_back(line);
    return out;
}

bool state_dialog(PlanStateRange& range, const std::string& plan_year, bool current_plan) {
    DialogForm form;
    const std::string first_month = plan_year + assets::financial_year_start();
    // The plan year's first day and the last day of its last financial month bound the dialog. The
    // date must be given and must not be before the first day; end_of_year fills the field with
    // the last day.
    const Date first_day = Date::from_ymd(std::atoi(plan_year.c_str()), std::atoi(first_month.substr(4).c_str()), 1);
    const std::string last_month = assets::ENDFIN(first_month);
    const int ly = std::atoi(last_month.substr(0, 4).c_str()), lm = std::atoi(last_month.substr(4).c_str());
    const Date last_day = Date::from_ymd(ly, lm, days_in_month(ly, lm));
    auto date = held_value(Value(range.date));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto dept_from = held_value(Value(range.department_from)), dept_to = held_value(Value(range.department_to));
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto kind = held_value(Value(range.kind)), arrangement = held_value(Value(range.arrangement));
    const Value end_of_year = block_of([last_day](Args a) {
        assets::put_field_value(arg(a, 0), Value(last_day));
        return Value();
    });
    screen::GetRef d = form.entry(0, 5, "Stan na dzień: ", date, "@D", "wdata", [first_day](const screen::GetRef& g) {
        const Date v = assets::field_value(g->self()).date_or();
        if (v.empty()) return assets::refuse("Pole musi być wypełnione");
        if (v < first_day)
            return assets::refuse("Rok planu mniejszy niż bieżący rok.;W celu wydrukowania planu za lata ubiegłe;"
                                  "należy przełączyć się na archiwalny plan amortyzacji.");
        return true;
    }, end_of_year);
    // An earlier year's plan prints its own date only.
    if (!current_plan) d->pre_block = block_of([](Args) { return Value(false); });
    add_range_fields(form, group_from, group_to, dept_from, dept_to, number_from, number_to);
    add_kind_field(form, 5, 0, kind);
    form.add(screen::get_of(startup::label_field("Uporządkowanie: ", 7, 4)));
    form.radio_group(7, 20, {{" wg grup", Value(kByGroups)}, {" wg działów", Value(kByDepartments)},
                             {" wg numerów inw.", Value(kByNumbers)}},
                     arrangement, "wzest");
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.date = date->date_or();
    range.group_from = group_from->text_or();
    range.group_to = group_to->text_or();
    range.department_from = dept_from->text_or();
    range.department_to = dept_to->text_or();
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    // Fallbacks when the held values are not numbers: book and by departments.
    range.kind = static_cast<int>(kind->num_or(kBook));
    range.arrangement = static_cast<int>(arrangement->num_or(kByDepartments));
    return true;
}

}  // namespace

// Function-local statics keep each dialog's last range between printouts until forget_plan_ranges
// resets both.
PlanPrintRange& remembered_plan_range() {
    static PlanPrintRange range;
    return range;
}

PlanStateRange& remembered_state_range() {
    static PlanStateRange range;
    return range;
}

void forget_plan_ranges() {
    remembered_plan_range() = PlanPrintRange{};
    remembered_state_range() = PlanStateRange{};
}

// Works on a copy of the range, so an empty year can default to the plan year without changing the
// caller's range.
int print_yearly_plan(const PlanPrintRange& range, const std::string& plan_year, bool preview) {
    SavedPositions saved({"PLAM", "PLAP", "KRST", "DZIAL", "OSOBY"});
    PlanPrintRange r = range;
    if (r.year.empty()) r.year = plan_year;
    YearlyPlan report(r, collect(r, plan_year));
    return report.run(preview);
}

namespace {

// The current year's plan never generated is said so, not printed as an empty plan.
bool plan_not_generated(const std::string& shown) {
    // Only the current plan year is checked; when an archival year is shown, the check passes it
    // through.
    if (shown != depreciation::plan_year() || depreciation::plan_generated(shown)) return false;
    startup::alert("Plan amortyzacji za rok " + shown + " nie został wygenerowany.;"
                   "Generowanie planu: klawisz F5 w rejestrze planu amortyzacji");
    return true;
}

}  // namespace

void PRINT_PLAM(bool preview) {
    // Nothing happens unless both plan tables are open.
    if (!dbf::area_of("PLAM") || !dbf::area_of("PLAP")) return;
    const std::string shown = depreciation::plan_year_shown();
    if (plan_not_generated(shown)) return;
    PlanPrintRange& range = remembered_plan_range();
    // The remembered year is kept for the current plan; an empty year, or any archival year shown,
    // is replaced by the year shown.
    if (range.year.empty() || shown != depreciation::plan_year()) range.year = shown;
    if (!range_dialog(range, shown, shown == depreciation::plan_year())) return;
    if (print_yearly_plan(range, shown, preview) == 0) no_data();
}

int print_plan_state(const PlanStateRange& range, const std::string& plan_year, bool preview) {
    SavedPositions saved({"PLAM", "PLAP", "KRST", "DZIAL", "OSOBY"});
    const std::vector<AssetState> assets = collect_state(range, plan_year);
    if (assets.empty()) return 0;
    std::vector<std::vector<std::string>> items;
    // There is one item per asset, numbered from 1, then one item of totals; the paged report asks
    // for the items by number.
    for (size_t i = 0; i < assets.size(); ++i) items.push_back(asset_state_lines(assets[i], static_cast<int>(i + 1), range.kind));
    items.push_back(state_totals(assets, range.kind));
    const std::vector<std::string> headings = state_headings(range);
    const Value print = block_of([items, headings](Args) {
        Value numbers = Value::make_array();
        // The numbers 1 to the count of items, totals included, drive AREXECUTE; the add block
        // prints the lines of the item asked for.
        for (size_t i = 1; i <= items.size(); ++i) numbers.push(Value(static_cast<double>(i)));
        const Value add = block_of([items](Args a) {
            const printing::PagedReportRef report = printing::paged_report_of(arg(a, 0));
            // Items are numbered from 1; the run's closing call passes none.
            const size_t i = static_cast<size_t>(arg(a, 1).num_or(0));
            if (report && i >= 1 && i <= items.size())
                for (const std::string& l : items[i - 1]) report->ADDLINE(Value(l));
            return Value();
        });
        const printing::PagedReportRef report = printing::NPRINTNEW(add);
        // The first heading names the report, and each heading becomes a report header numbered
        // from 1.
        report->NAME = headings.front();
        for (size_t n = 0; n < headings.size(); ++n) report->RHEADER(Value(headings[n]), static_cast<int>(n + 1));
        report->AREXECUTE(numbers);
        return Value(static_cast<double>(report->RECCOUNT));
    });
    printing::CALLPRINT(print, preview);
    // Returns the number of assets printed, not of pages or lines.
    return static_cast<int>(assets.size());
}

void PRINT_SAPLAM(bool preview) {
    if (!dbf::area_of("PLAM") || !dbf::area_of("PLAP")) return;
    const std::string shown = depreciation::plan_year_shown();
    if (plan_not_generated(shown)) return;
    PlanStateRange& range = remembered_state_range();
    const std::string last_month = assets::ENDFIN(shown + assets::financial_year_start());
    const int ly = std::atoi(last_month.substr(0, 4).c_str()), lm = std::atoi(last_month.substr(4).c_str());
    // The default date is the last day of the plan year's last financial month. It is set whenever
    // the stored date is empty or an archival year is shown.
    if (range.date.empty() || shown != depreciation::plan_year()) range.date = Date::from_ymd(ly, lm, days_in_month(ly, lm));
    if (!state_dialog(range, shown, shown == depreciation::plan_year())) return;
    if (print_plan_state(range, shown, preview) == 0) no_data();
}

void PLAPWYDR() {
    static const char* const kFunctions[] = {"PRINT_PLAM", "PRINT_SAPLAM"};
    const std::vector<screen::AlertItem> items{{"1 Plan amortyzacji za rok", {}},
                                               {"2 Plan amortyzacji - stan na dzień", {}}};
    const int chosen = screen::alert_choice("Wybór wydruku:", items, 1);
    // Any answer other than 1 or 2 ends without printing.
    if (chosen < 1 || chosen > 2) return;
    const char* function = kFunctions[chosen - 1];
    // A printout whose function is not registered is reported and not run.
    if (!registry().exists(function)) {
        startup::alert("Funkcja nie zaimplementowana");
        return;
    }
    // The variable frame spans the print ways declared for the function and the WYDRUK call, which
    // is named after the chosen item's text.
    Variables::Frame frame;
    declare_print_ways(function);
    printing::WYDRUK({}, {}, Value(printout_name(items[static_cast<size_t>(chosen - 1)].text)));
}

void register_plan_printout_functions() {
    // Each registered entry takes the preview flag as its first argument, false when it is not a
    // logical.
    registry().add("PRINT_PLAM", [](Args a) {
        PRINT_PLAM(arg(a, 0).logical_or(false));
        return Value();
    });
    registry().add("PRINT_SAPLAM", [](Args a) {
        PRINT_SAPLAM(arg(a, 0).logical_or(false));
        return Value();
    });
    registry().add("PLAPWYDR", [](Args) {
        PLAPWYDR();
        return Value();
    });
}

}  // namespace vk::reports
