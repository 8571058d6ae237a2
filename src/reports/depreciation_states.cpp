/*
 * Prints the yearly depreciation states as a column report over ROCZ. ZAKRES_SUM fills the range
 * from a dialog, print_depreciation_states positions ROCZ and sizes the Lp column, and
 * StatesReport::run wires the callbacks. SKIPERSUM picks each next row within the year, group
 * range, receipt dates and filter. record_lines adds that row to the running sums and, in itemised
 * mode, prints it. group_footer prints and then resets the group's sums, and report_footer prints
 * the fixed-asset, intangible and overall totals, with the kind choosing the book side, the tax
 * side or both.
 */
#include "reports/depreciation_states.h"

#include <cstdint>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "assets/value_formulas.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

// Columns: Lp, Grupa, Nr inwent., kind, R, Stawka %, Współcz., Umorzenie BO, Um.narastająco, Wartość Brutto,
// Wartość Netto, % zużycia.
enum DepreciationColumn { cLp, cGroup, cNumber, cKind, cMethod, cRate, cFactor, cOpening, cOfYear, cGross, cNet, cWear, cColumns };

// Opening depreciation, depreciation of the year, gross and net value per side, in cents.
struct DepreciationSums {
    // a[side][i] holds side 0 book or 1 tax, and i: 0 opening (UM_PRZESZ), 1 the year's (UM_ROKU
    // plus UM_KOR), 2 gross, 3 net.
    int64_t a[2][4] = {};
    void add(const DepreciationSums& o) {
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 4; ++i) a[s][i] += o.a[s][i];
    }
};

// The callbacks built in run keep a raw pointer to this object, so it must outlive
// print_column_report. Its running state is filled row by row by record_lines.
class StatesReport {
  public:
    // `ordinal`: the width of the Lp column.
    StatesReport(const DepreciationStateRange& range, int ordinal)
        : r_(range),
          columns_({range.itemised ? -ordinal : 0, 8, range.itemised ? 11 : 0, range.kind == kBoth ? 11 : 0,
                    range.itemised ? 1 : 0, range.itemised ? -8 : 0, range.itemised ? -8 : 0, -16, -16, -16, -16,
                    -9}),
          rule_width_(static_cast<size_t>(columns_.width() - (range.itemised ? 0 : 6))) {}

    int run(bool preview);

  private:
    // One empty cell per column, cColumns cells in all.
    std::vector<std::string> cells() const { return std::vector<std::string>(cColumns); }
    // Takes the cells by value so that each side's line starts from the caller's captions. The
    // wear compares opening plus the year's depreciation against gross.
    Value line(std::vector<std::string> c, const DepreciationSums& s, int side) const {
        const int64_t* a = s.a[side];
        c[cOpening] = amount_text(a[0]);
        c[cOfYear] = amount_text(a[1]);
        c[cGross] = amount_text(a[2]);
        c[cNet] = amount_text(a[3]);
        c[cWear] = wear_text(a[0] + a[1], a[2]);
        return columns_.line(c);
    }
    std::string rule(char c) const { return std::string(rule_width_, c); }
    std::vector<std::string> titles() const;
    Value record_lines();
    Value group_footer();
    Value report_footer() const;

    const DepreciationStateRange& r_;
    ColumnLayout columns_;
    // The layout's width, less 6 in the group-totals layout.
    size_t rule_width_;
    // The Lp counter: it rises once per asset, not once per printed side.
    int count_ = 0;
    // The first character of the latest row's group, or a blank for an empty group; group_footer
    // captions with it.
    char group_ = ' ';
    // group_sums_ is zeroed after each group footer. fixed_ and intangible_ accumulate over the
    // whole report, split by is_fixed_asset_group.
    DepreciationSums group_sums_, fixed_, intangible_;
};

// The first title states year, layout and kind. The group, receipt-date and filter lines are added
// only when their text is non-empty.
std::vector<std::string> StatesReport::titles() const {
    std::vector<std::string> t{"Stany umorzenia za rok " + r_.year + " - " +
                               (r_.itemised ? "Specyfikacja" : "Sumaryczny wg grup") + "  Amortyzacja " +
                               kind_words(r_.kind)};
    const std::string groups = range_parts(r_.group_from, r_.group_to);
    if (!groups.empty()) t.push_back("Zakres grup:" + groups);
    const std::string dates = range_parts(r_.received_from.empty() ? "" : date_text(r_.received_from),
                                          r_.received_to.empty() ? "" : date_text(r_.received_to));
    if (!dates.empty()) t.push_back("Zakres dat przyjęcia: " + dates);
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

// Sums are added before the itemised check, so the group-totals layout still fills its footers
// while printing no lines here. In itemised mode the first printed side carries Lp, group and
// number; a second side shows only its own method, rate and factor.
Value StatesReport::record_lines() {
    const std::string grupa = dbf::get("GRUPA").text_or();
    const assets::YearRowValues row(dbf::select());
    DepreciationSums s;
    for (int side = 0; side < 2; ++side) {
        const std::string k = side == 0 ? "K" : "P";
        s.a[side][0] = assets::cents_of(dbf::get("UM_PRZESZ" + k));
        s.a[side][1] = assets::cents_of(dbf::get("UM_ROKU" + k)) + assets::cents_of(dbf::get("UM_KOR" + k));
        // true selects the tax values of the row; net is gross less that side's accumulated
        // depreciation.
        s.a[side][2] = row.gross(side == 1);
        s.a[side][3] = row.gross(side == 1) - row.depreciation(side == 1);
    }
    group_ = grupa.empty() ? ' ' : grupa[0];
    group_sums_.add(s);
    (is_fixed_asset_group(grupa) ? fixed_ : intangible_).add(s);
    if (!r_.itemised) return Value();
    Value out = Value::make_array();
    bool first = true;
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        const std::string k = side == 0 ? "K" : "P";
        std::vector<std::string> c = cells();
        if (first) {
            c[cLp] = std::to_string(++count_);
            c[cGroup] = text::transform(Value(grupa), "@R !99-9999");
            c[cNumber] = dbf::get("NRINW").text_or();
        }
        if (r_.kind == kBoth) c[cKind] = kind_label(side);
        c[cMethod] = dbf::get("RODZAM" + k).text_or();
        c[cRate] = text::transform(dbf::get("STAWKA" + k), "@R 999.99");
        c[cFactor] = text::transform(dbf::get("WSPOLCZ" + k), "@R 99.99");
        out.push(line(c, s, side));
        first = false;
    }
    return out;
}

// The group caption goes on the book line, or on the tax line when tax alone is printed, so each
// footer is captioned once. The sums are zeroed afterwards so the next group starts from nothing.
Value StatesReport::group_footer() {
    Value out = Value::make_array();
    if (r_.itemised) out.push(Value(rule('-')));
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        std::vector<std::string> c = cells();
        if (side == 0 || r_.kind == kTax) c[cGroup] = (r_.itemised ? "Razem " : "") + std::string(1, group_);
        if (r_.kind == kBoth) c[cKind] = kind_label(side);
        out.push(line(c, group_sums_, side));
    }
    if (r_.itemised) {
        out.push(Value(rule('-')));
        out.push(Value(""));
    }
    group_sums_ = DepreciationSums{};
    return out;
}

// When the kStWsgrup flag is set, each printed side shows "0-9 KRST" and "WNiP" totals before
// OGÓŁEM, and with both kinds a rule separates the tax block. OGÓŁEM is fixed_ plus intangible_.
Value StatesReport::report_footer() const {
    Value out = Value::make_array();
    if (!r_.itemised) out.push(Value(rule('-')));
    const bool split = assets::module_flag(assets::kStWsgrup);
    DepreciationSums all = fixed_;
    all.add(intangible_);
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        if (side == 1 && r_.kind == kBoth && split) out.push(Value(rule('-')));
        auto total = [&](const char* caption, const DepreciationSums& s) {
            std::vector<std::string> c = cells();
            c[cGroup] = caption;
            if (r_.kind == kBoth) c[cKind] = kind_label(side);
            out.push(line(c, s, side));
        };
        if (split) {
            total("0-9 KRST", fixed_);
            total("WNiP", intangible_);
        }
        total("OGÓŁEM", all);
    }
    out.push(Value(rule('=')));
    return out;
}

// The groups array lists the whole-report level first and the group level second. The heading
// leaves the kind column untitled unless both kinds are printed.
int StatesReport::run(bool preview) {
    StatesReport* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERSUM(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    const Value inner = group_family_level([self] { return self->group_footer(); });
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    report.groups = Value::make_array({outer, inner});
    const Value heading = Value::make_array(
        {columns_.line({"Lp", "Grupa", "Nr inwent.", r_.kind == kBoth ? "Amortyzacja" : "", "R", "Stawka %",
                        "Współcz.", "Umorzenie BO", "Um.narastająco", "Wartość Brutto", "Wartość Netto", "% zużycia"}),
         Value(rule('-'))});
    return print_column_report(report, titles(), heading, preview);
}

}  // namespace

// Values are copied back only on acceptance. The kind falls back to 1 and the layout to itemised
// when the held values are empty, and each date field gets a block that puts today's date into it.
bool ZAKRES_SUM(DepreciationStateRange& range) {
    DialogForm form;
    auto year = held_value(Value(range.year));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto from = held_value(Value(range.received_from)), to = held_value(Value(range.received_to));
    auto kind = held_value(Value(range.kind));
    auto layout = held_value(Value(range.itemised));
    add_year_field(form, 0, 5, year);
    add_group_fields(form, 1, group_from, group_to);
    const Value today = block_of([](Args a) {
        assets::put_field_value(arg(a, 0), Value(Date::today()));
        return Value();
    });
    form.entry(2, 0, "Data przyjęcia od: ", from, "", "wdatap", {}, today);
    form.entry(2, 34, "do: ", to, "", "wdatap", {}, today);
    add_kind_field(form, 3, 0, kind);
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    // The layout field goes below however many rows the extra filter took.
    const int extra = filter.add_to(form, 5);
    add_layout_field(form, 5 + extra, 0, layout);
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.year = text::trimmed(year->text_or());
    range.group_from = group_from->text_or();
    range.group_to = group_to->text_or();
    range.received_from = from->date_or();
    range.received_to = to->date_or();
    range.kind = static_cast<int>(kind->num_or(1));
    range.itemised = layout->logical_or(true);
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

// Called once with first=true to seek year plus the trimmed group_from, then with false to move
// past the current row. For example, year "2024" with groups from "1" seeks "20241". A row of
// another year, or a group past_limit reports beyond group_to, ends the walk with false; rows
// whose dates or filter fail are skipped.
bool SKIPERSUM(bool first, const DepreciationStateRange& range) {
    const std::string from(text::alltrim(range.group_from)), to(text::alltrim(range.group_to));
    const int kst = dbf::area_of("KST");
    if (first) {
        dbf::seek(Value(range.year + from), true);
    } else {
        dbf::skip(1);
    }
    for (; !dbf::eof(); dbf::skip(1)) {
        if (dbf::get("ROK").text_or() != range.year) return false;
        const std::string grupa = dbf::get("GRUPA").text_or();
        if (past_limit(grupa, to)) return false;
        const std::string nrinw = dbf::get("NRINW").text_or();
        const Date received = card_received(kst, nrinw);
        // An empty date leaves that side of the receipt range open.
        if (!range.received_from.empty() && received < range.received_from) continue;
        if (!range.received_to.empty() && received > range.received_to) continue;
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        return true;
    }
    return false;
}

// The Lp column is sized from ordinal_width(4, ...) and the number of ROCZ records, taken after
// walk_with_cards has set that table up.
int print_depreciation_states(const DepreciationStateRange& range, bool preview) {
    walk_with_cards("ROCZ", kYearsByGroup);
    StatesReport report(range, ordinal_width(4, dbf::lastrec()));
    return report.run(preview);
}

void PRINT_SUM(bool preview) {
    SavedPositions saved({"KST", "KRST", "ROCZ"});
    DepreciationStateRange range;
    range.year = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    if (!ZAKRES_SUM(range)) return;
    // A return of zero rows shows no_data instead of an empty printout.
    if (print_depreciation_states(range, preview) == 0) no_data();
}

void register_depreciation_state_functions() { register_function("PRINT_SUM", &PRINT_SUM); }

}  // namespace vk::reports
