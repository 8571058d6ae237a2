/*
 * Prints the opening balance of a year from the yearly rows in ROCZ, either asset by asset or as
 * group totals, for the book side, the tax side or both. PRINT_BO holds the tables' positions and
 * asks ZAKRES_BO for the range; print_opening_balance sets ROCZ to year, group, number order and
 * runs Report through the column report. SKIPERBO chooses the rows. record_lines adds each row's
 * amounts to the group and report sums and prints its lines, the group footer prints and clears
 * the group's sums, and the report footer prints the totals. Index 0 of each pair is book (the K
 * fields), 1 is tax (the P fields).
 */
#include "reports/opening_balance.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::reports {

namespace {

using assets::cents_of;
using assets::DialogForm;
using assets::held_value;

// Columns: Lp, Grupa, Nr inwent., Nazwa, kind, R, Stawka %, Współcz., Wartość BO, Umorzenie BO, Wartość Netto,
// % zużycia.
enum OpeningColumn { kLp, kGroup, kNumber, kName, kKind, kMethod, kRate, kCoefficient, kValue, kDepreciation, kNet, kWear };
// Must equal the number of OpeningColumn values, since each cell array is indexed by them.
constexpr size_t kColumns = 12;
using OpeningCells = std::array<std::string, kColumns>;

// Opening value and depreciation in cents, book and tax.
struct OpeningSums {
    // Index 0 is book and 1 is tax; record_lines fills them from the K and P fields.
    int64_t value[2] = {0, 0}, depreciation[2] = {0, 0};
    void add(const OpeningSums& o) {
        for (int s = 0; s < 2; ++s) {
            value[s] += o.value[s];
            depreciation[s] += o.depreciation[s];
        }
    }
};

class Report {
  public:
    // `ordinal`: the width of the Lp column.
    Report(const OpeningBalanceRange& range, int ordinal) : r_(range), itemised_(range.itemised) {
        // A negative width is right-aligned and a zero width hides the column. The summary hides
        // Lp, number, method, rate and coefficient, and the kind column shows only when both sides
        // are printed. Each layout entry is [width, right-aligned flag].
        const int w[kColumns] = {itemised_ ? -ordinal : 0, 8,   itemised_ ? 11 : 0, 55, r_.kind == kBoth ? 11 : 0,
                                 itemised_ ? 1 : 0,  itemised_ ? -8 : 0,  itemised_ ? -8 : 0,  -16, -16, -16, -9};
        layout_ = Value::make_array();
        for (int width : w) layout_.push(Value::make_array({Value(width < 0 ? -width : width), Value(width < 0 ? 1 : 0)}));
        // The printed width is the sum of the shown widths plus one blank between neighbours.
        // Itemised, with both sides and an Lp 4 wide, that is 163 + 11 = 174.
        width_ = 0;
        int shown = 0;
        for (int width : w)
            if (width != 0) {
                width_ += width < 0 ? -width : width;
                ++shown;
            }
        width_ += shown - 1;
    }

    int width() const { return width_; }
    int run(bool preview);

  private:
    // The line of text, or during an export the row of cells.
    Value line(const OpeningCells& cells) const {
        Value values = Value::make_array();
        for (const std::string& c : cells) values.push(Value(c));
        return printing::YOUTLINE(layout_, values);
    }
    std::string rule(char c) const { return std::string(static_cast<size_t>(width_), c); }
    // Fills the four amount cells of one side. Net is value minus depreciation; for example, 10
    // 000.00 and 2 500.00 give 7 500.00.
    OpeningCells amounts(OpeningCells cells, const OpeningSums& s, int side) const {
        const int64_t v = s.value[side], u = s.depreciation[side];
        cells[kValue] = assets::N2W(assets::amount_of(v));
        cells[kDepreciation] = assets::N2W(assets::amount_of(u));
        cells[kNet] = assets::N2W(assets::amount_of(v - u));
        cells[kWear] = wear_text(u, v);
        return cells;
    }
    std::vector<std::string> titles() const;
    Value heading() const;
    Value record_lines();
    Value group_footer();
    Value report_footer();
    void total_lines(Value& out) const;

    const OpeningBalanceRange& r_;
    bool itemised_;
    Value layout_;
    int width_ = 0;
    // The Lp counter, raised once for each printed row.
    int count_ = 0;
    // The first character of the last row's group, read by group_footer.
    char group_ = 0;
    OpeningSums group_sums_, fixed_, intangible_;
};

std::vector<std::string> Report::titles() const {
    // With both sides the title reads "księgowa i podatkowa"; with one side it shows just that
    // side's word.
    std::string first = "Wydruk BO za rok " + r_.year + " - " + (itemised_ ? "Specyfikacja" : "Sumaryczny wg grup") +
                        "  Amortyzacja " + (prints_book(r_.kind) ? "księgowa" : "") + (r_.kind == kBoth ? " i " : "") +
                        (prints_tax(r_.kind) ? "podatkowa" : "");
    std::vector<std::string> t{first};
    // Adds " od " and " do " only for the bounds given; for example, only a lower group bound of 1
    // gives "Zakres grup: od 1".
    auto range = [](const std::string& caption, const std::string& from, const std::string& to) {
        std::string s = caption;
        if (!from.empty()) s += " od " + from;
        if (!to.empty()) s += " do " + to;
        return s;
    };
    const std::string gf(text::alltrim(r_.group_from)), gt(text::alltrim(r_.group_to));
    if (!gf.empty() || !gt.empty()) t.push_back(range("Zakres grup:", gf, gt));
    const std::string nf(text::alltrim(r_.number_from)), nt(text::alltrim(r_.number_to));
    if (!nf.empty() || !nt.empty()) t.push_back(range("Zakres numerów inwentarzowych: ", nf, nt));
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

// The captions go through the same layout as the rows, so the hidden columns take their captions
// with them; a rule follows.
Value Report::heading() const {
    const OpeningCells h{"Lp", "Grupa", "Nr inwent.", "Nazwa", r_.kind == kBoth ? "Amortyzacja" : "", "R", "Stawka %",
                  "Współcz.", "Wartość BO", "Umorzenie BO", "Wartość Netto", "% zużycia"};
    return Value::make_array({Value(line(h)), Value(rule('-'))});
}

// The current row's lines (none in the summary); its amounts go into the group's and the report's sums.
Value Report::record_lines() {
    // The amounts are added before the summary check, so the group and report sums hold every row
    // even when no lines are printed.
    OpeningSums s;
    s.value[0] = cents_of(dbf::get("W_PRZESZK"));
    s.value[1] = cents_of(dbf::get("W_PRZESZP"));
    s.depreciation[0] = cents_of(dbf::get("UM_PRZESZK"));
    s.depreciation[1] = cents_of(dbf::get("UM_PRZESZP"));
    const std::string grupa = dbf::get("GRUPA").text_or();
    group_ = grupa.empty() ? ' ' : grupa[0];
    group_sums_.add(s);
    (is_fixed_asset_group(grupa) ? fixed_ : intangible_).add(s);
    if (!itemised_) return Value();
    Value out = Value::make_array();
    std::string name;
    {
        // The card's name is read from KST in its own area scope; a KST at end of file gives an
        // empty name.
        dbf::AreaScope kst(dbf::area_of("KST"));
        name = dbf::eof() ? std::string() : dbf::get("NAZWA").text_or();
    }
    // Number, group and name go only on the first side printed. The second side's line carries
    // just the kind, the method, the rates and the amounts.
    bool first = true;
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        const char* k = side == 0 ? "K" : "P";
        // Builds the side's field name; for example, "RODZAM" with "K" gives "RODZAMK".
        auto f = [k](const char* stem) { return std::string(stem) + k; };
        OpeningCells c{};
        if (first) {
            c[kLp] = std::to_string(++count_);
            c[kGroup] = text::transform(dbf::get("GRUPA"), "@R !99-9999");
            c[kNumber] = dbf::get("NRINW").text_or();
            c[kName] = name;
        }
        if (r_.kind == kBoth) c[kKind] = kind_label(side);
        c[kMethod] = dbf::get(f("RODZAM")).text_or();
        c[kRate] = text::transform(dbf::get(f("STAWKA")), "@R 999.99");
        c[kCoefficient] = text::transform(dbf::get(f("WSPOLCZ")), "@R 99.99");
        out.push(Value(line(amounts(c, s, side))));
        first = false;
    }
    return out;
}

// Prints one line per printed side with the group's sums, then zeroes them, so it has to follow
// the last row of the group.
Value Report::group_footer() {
    Value out = Value::make_array();
    if (itemised_) out.push(Value(rule('-')));
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        OpeningCells c{};
        // The caption goes on the first printed line: the book line, or the tax line when only tax
        // is printed.
        const bool named = side == 0 || r_.kind == kTax;
        // Itemised, the caption is "Razem grupa" with the letter. In the summary the line stands
        // for the group itself, with the letter in the group column and the family's name.
        if (itemised_) {
            if (named) c[kName] = std::string("Razem grupa ") + group_;
        } else if (named) {
            c[kGroup] = std::string(1, group_);
            c[kName] = group_family_name(group_);
        }
        if (r_.kind == kBoth) c[kKind] = kind_label(side);
        out.push(Value(line(amounts(c, group_sums_, side))));
    }
    if (itemised_) {
        out.push(Value(rule('-')));
        out.push(Value(""));
    }
    group_sums_ = OpeningSums{};
    return out;
}

// The closing totals of each printed side: the fixed-asset and intangible groups apart (when the module
// splits them), then the whole report.
void Report::total_lines(Value& out) const {
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        // With both sides and the split totals, a rule separates the tax block from the book block
        // above it.
        if (side == 1 && r_.kind == kBoth && assets::module_flag(assets::kStWsgrup)) out.push(Value(rule('-')));
        auto total = [&](const char* caption, const OpeningSums& s) {
            OpeningCells c{};
            c[kName] = caption;
            if (r_.kind == kBoth) c[kKind] = kind_label(side);
            out.push(Value(line(amounts(c, s, side))));
        };
        // OGÓŁEM is fixed plus intangible, so it covers every row counted whether or not the split
        // flag is on.
        OpeningSums both = fixed_;
        both.add(intangible_);
        if (assets::module_flag(assets::kStWsgrup)) {
            total("RAZEM GRUPY 0-9 KRST", fixed_);
            total("RAZEM WNiP", intangible_);
        }
        total("OGÓŁEM", both);
    }
}

Value Report::report_footer() {
    Value out = Value::make_array();
    // In the summary a rule closes the last group before the totals; when itemised, the group
    // footer has already ended with one.
    if (!itemised_) out.push(Value(rule('-')));
    total_lines(out);
    out.push(Value(rule('=')));
    return out;
}

// There are two group levels: the whole report outermost and the first character of GRUPA inside,
// so all groups starting with 1 share one footer. The inner level has an empty middle entry and
// group_footer as its closing block.
int Report::run(bool preview) {
    auto self = this;
    printing::ColumnReport report;
    report.skip = printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERBO(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    const Value inner = Value::make_array(
        {block_of([](Args) {
             const std::string g = dbf::get("GRUPA").text_or();
             return Value(g.substr(0, 1));
         }),
         Value(), block_of([self](Args) { return self->group_footer(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    report.groups = Value::make_array({outer, inner});
    const Value heading = this->heading();
    return print_column_report(report, titles(), heading, preview);
}

}  // namespace

// The range dialog over the fields of range. On Esc or a refused year the range keeps its values,
// except filter_keeper.
bool ZAKRES_BO(OpeningBalanceRange& range) {
    DialogForm form;
    // The processing year: the year part of the first month of the financial year that holds the
    // module's current month.
    const std::string current_year = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    auto year = held_value(Value(range.year));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto kind = held_value(Value(range.kind));
    auto layout = held_value(Value(range.itemised));
    // The year must be given and must not be later than the processing year. Both are four digits,
    // so the text comparison orders them as numbers. The second block puts the processing year
    // into the field.
    form.entry(0, 5, "Wydruk za rok: ", year, "9999", "wrok", [current_year](const screen::GetRef& g) {
        const std::string y(text::alltrim(assets::field_value(g->self()).text_or()));
        if (y.empty()) return false;
        if (y > current_year) return assets::refuse("Rok większy niż aktualny rok przetwarzania!");
        return true;
    }, block_of([current_year](Args a) {
        assets::put_field_value(arg(a, 0), Value(current_year));
        return Value();
    }));
    // The pick lists of classification groups and of cards.
    const Value groups = block_of([](Args a) { return Value(assets::ZKRSTGRUPA(arg(a, 0))); });
    const Value cards = block_of([](Args a) { return Value(assets::ZKSTNRINW(arg(a, 0))); });
    form.entry(1, 10, "Od grupy: ", group_from, "@R !99-9999", "wgrupa", {}, groups);
    form.entry(1, 34, "Do grupy: ", group_to, "@R !99-9999", "wgrupa", {}, groups);
    // PADLNRINW aligns inventory numbers as they are stored, so SKIPERBO can compare them
    // untrimmed.
    auto pad = [](const screen::GetRef& g) { return assets::PADLNRINW(g->self()); };
    form.entry(2, 9, "Od nr inw: ", number_from, "!!!!!!!!!!9", "wnrinw", pad, cards);
    form.entry(2, 33, "Do nr inw: ", number_to, "!!!!!!!!!!9", "wnrinw", pad, cards);
    add_kind_field(form, 3, 0, kind);
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    // The extra filter reports how many rows it took, and the layout field goes below them.
    const int extra = filter.add_to(form, 5);
    add_layout_field(form, 5 + extra, 0, layout);
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.year = year->text_or();
    range.group_from = group_from->text_or();
    range.group_to = group_to->text_or();
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    // A kind that is not a number falls back to 1, book; a layout that is not a logical falls back
    // to itemised.
    range.kind = static_cast<int>(kind->num_or(1));
    range.itemised = layout->logical_or(true);
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

// Works on ROCZ in year, group, number order. The first call seeks the year followed by the
// trimmed lower group bound; later calls step on. It stops at the first row of another year or of
// a group past the upper bound, since that order puts every later row beyond it.
bool SKIPERBO(bool first, const OpeningBalanceRange& range) {
    const std::string from(text::alltrim(range.group_from)), to(text::alltrim(range.group_to));
    const std::string nfrom(text::alltrim(range.number_from)), nto(text::alltrim(range.number_to));
    const int kst = dbf::area_of("KST");
    const Date year_start = Date::from_ymd(std::atoi(range.year.c_str()), 1, 1);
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
        // A row whose four opening amounts are all zero is passed over when its card was received
        // on or after 1 January of the year; for example, year 2024 and a card received in March
        // 2024. A zero row of a card received earlier, or with no date, still prints.
        const bool all_zero = dbf::get("W_PRZESZK").num_or(0) == 0 && dbf::get("W_PRZESZP").num_or(0) == 0 &&
                              dbf::get("UM_PRZESZK").num_or(0) == 0 && dbf::get("UM_PRZESZP").num_or(0) == 0;
        if (all_zero && !received.empty() && received >= year_start) continue;
        // Number bounds compare untrimmed, as the dialog aligns them; a blank bound is open.
        if (!nfrom.empty() && nrinw < range.number_from) continue;
        if (!nto.empty() && nrinw > range.number_to) continue;
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        return true;
    }
    return false;
}

int print_opening_balance(const OpeningBalanceRange& range, bool preview) {
    // ROCZ is walked in year, group, number order with KST on each row's card. The Lp width is
    // sized from the table's record count, which is an upper bound on the rows printed.
    walk_with_cards("ROCZ", kYearsByGroup);
    Report report(range, ordinal_width(4, dbf::lastrec()));
    return report.run(preview);
}

void PRINT_BO(bool preview) {
    // Holds the positions of KST, KRST and ROCZ for the call. The default year is the processing
    // year.
    SavedPositions saved({"KST", "KRST", "ROCZ"});
    OpeningBalanceRange range;
    range.year = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    if (!ZAKRES_BO(range)) return;
    if (print_opening_balance(range, preview) == 0) no_data();
}

void register_opening_balance_functions() {
    register_function("PRINT_BO", &PRINT_BO);
}

}  // namespace vk::reports
