/*
 * Prints three reports on the asset cards: their state on a chosen day, the cards by department
 * and person, and the investment outlays of a year. Each report has a dialog (ZAKRES_*) that fills
 * a remembered range and a print function that positions or indexes the tables. It also has a
 * skipper (SKIPER*) that moves to the next matching record and fills the report object's state,
 * and a report class whose record and footer blocks the column report calls. The report classes
 * add each record's amounts to running sums, and the footers print and then reset them. The
 * PRINT_* entry points chain these steps and release the range's extra filter afterwards.
 */
#include "reports/card_reports.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

namespace {

using assets::AssetAsAt;
using assets::DialogForm;
using assets::held_value;

constexpr int kCardsByDepartment = 4;  // KST: ARCHIWUM + DZIAL + OSOBA + GRUPA + NAZWA + NRINW

// Each function-local static keeps the last accepted range, so the next dialog opens with the
// previous answers; forget_card_report_ranges puts all three back to their defaults.
CardStateRange& remembered_card_state() {
    static CardStateRange range;
    return range;
}

// The state list of the dialog: a blank label for every state ("X"), then the states.
std::vector<DialogForm::Choice> state_choices() {
    // Each dictionary is read as two parallel columns: labels at at(1) and values at at(2),
    // indexed from 1.
    std::vector<DialogForm::Choice> c{{" ", Value("X")}};
    const Value states = assets::states_dictionary();
    for (size_t i = 1; i <= states.at(1).size(); ++i) c.push_back({states.at(1).at(i).text_or(), states.at(2).at(i)});
    return c;
}

// The blank value " " added first stands for "not restricted": the matches lambdas and
// card_data_titles treat a blank code as no condition and no title part.
std::vector<DialogForm::Choice> choices_with_blank(const Value& dictionary) {
    std::vector<DialogForm::Choice> c{{" ", Value(" ")}};
    for (size_t i = 1; i <= dictionary.at(1).size(); ++i)
        c.push_back({dictionary.at(1).at(i).text_or(), dictionary.at(2).at(i)});
    return c;
}

// The card-data fields the card-state and outlay dialogs share: the group, number and department limits, the
// purchase data, the fund (while funds are kept), the depreciation kind and the extra filter, which is left out
// when it would filter one of the dialog's own fields.
class CardDataFields {
  public:
    // The range is taken by reference so that the filter keeper can be stored into it; each held
    // value starts from the range's current field.
    template <class Range>
    explicit CardDataFields(Range& range)
        : group_from_(held_value(Value(range.group_from))), group_to_(held_value(Value(range.group_to))),
          number_from_(held_value(Value(range.number_from))), number_to_(held_value(Value(range.number_to))),
          dept_from_(held_value(Value(range.department_from))), dept_to_(held_value(Value(range.department_to))),
          purchase_(held_value(Value(range.purchase))), source_(held_value(Value(range.source))),
          origin_(held_value(Value(range.origin))), fund_(held_value(Value(range.fund))),
          kind_(held_value(Value(range.kind))), filter_(std::make_shared<ExtraFilter>()) {
        // The range holds a shared reference to the filter so the filter outlives this object
        // until PRINT_* resets filter_keeper.
        range.filter_keeper = filter_;
        const std::string& f = filter_->field();
        // The extra filter is left out when its field is one the dialog already asks for; FUNDUSZ
        // counts only while funds are kept, because otherwise the fund field is not shown.
        own_field_ = (funds_ && f == "FUNDUSZ") || f == "RODZAJ" || f == "ZRFINAN" || f == "POCHODZENIE";
    }

    // The limits and the purchase data from `row` on; the row after them.
    int add_limits(DialogForm& form, int row) {
        // Rows follow a fixed order from `row`: groups, numbers, departments, then purchase kind,
        // financing source and origin. For example, from row 1 the drops take rows 4 to 6 and the
        // fund takes row 7, so 8 is returned; without funds it is 7.
        add_group_fields(form, row, group_from_, group_to_);
        add_number_fields(form, row + 1, number_from_, number_to_);
        add_department_fields(form, row + 2, dept_from_, dept_to_, "@K!");
        form.drop(row + 3, 10, "Zakupiony: ", purchase_, choices_with_blank(purchase_kinds()), "wtyp");
        form.drop(row + 4, 5, "Źródło finans: ", source_, choices_with_blank(financing_sources()), "wzrfinan");
        form.drop(row + 5, 8, "Pochodzenie: ", origin_, choices_with_blank(origins()), "wpochodz");
        row += 6;
        if (funds_) form.entry(row++, 4, "Fundusz dział.: ", fund_, "@!", "wfundusz");
        return row;
    }
    // Offers the three depreciation kinds, book, tax or both, which the reports use to choose
    // which sides to print.
    void add_kind(DialogForm& form, int row) {
        form.drop(row, 5, "Rodzaj amort.: ", kind_,
                  {{"Amortyzacja księgowa", Value(kBook)},
                   {"Amortyzacja podatkowa", Value(kTax)},
                   {"Amortyzacja księgowa i podatkowa", Value(kBoth)}},
                  "stram");
    }
    // The extra filter's rows at `row` (none when it is left out).
    int add_filter(DialogForm& form, int row) { return own_field_ ? 0 : filter_->add_to(form, row); }

    // The fallbacks keep each field in a known form: a blank code means no condition, the fund
    // becomes two blanks when funds are not kept, and the kind defaults to 1. When the filter is
    // left out, the field is " " and the value is empty.
    template <class Range>
    void read(Range& range) const {
        range.group_from = group_from_->text_or();
        range.group_to = group_to_->text_or();
        range.number_from = number_from_->text_or();
        range.number_to = number_to_->text_or();
        range.department_from = dept_from_->text_or();
        range.department_to = dept_to_->text_or();
        range.purchase = purchase_->text_or(" ");
        range.source = source_->text_or(" ");
        range.origin = origin_->text_or(" ");
        range.fund = funds_ ? fund_->text_or("  ") : "  ";
        range.kind = static_cast<int>(kind_->num_or(1));
        range.filter_field = own_field_ ? " " : filter_->field();
        range.filter_value = own_field_ ? Value() : filter_->value();
    }

  private:
    DialogForm::Held group_from_, group_to_, number_from_, number_to_, dept_from_, dept_to_;
    DialogForm::Held purchase_, source_, origin_, fund_, kind_;
    std::shared_ptr<ExtraFilter> filter_;
    const bool funds_ = assets::module_flag(assets::kStFund);
    bool own_field_ = false;
};

// The title lines of the department range and of the card's purchase data and fund (each part when given).
void card_data_titles(std::vector<std::string>& t, const std::string& department_from,
                      const std::string& department_to, const std::string& purchase_code,
                      const std::string& source_code, const std::string& origin_code, const std::string& fund_code) {
    // A blank department code yields an empty part, so range_parts drops that end of the range.
    auto department = [](const std::string& code) {
        return text::blank(code) ? std::string() : assets::CZYTAJKOD(0, code);
    };
    const std::string departments = range_parts(department(department_from), department(department_to));
    if (!departments.empty()) t.push_back("Zakres działów:" + departments);
    // The two parts are joined by three blanks only when both are present. For example, "Rodzaj:
    // X" with an empty second part gives just "Rodzaj: X", and two empty parts give "", which
    // callers drop as a blank title line.
    auto pair = [](const std::string& first, const std::string& second) {
        return first + (second.empty() || first.empty() ? second : "   " + second);
    };
    const std::string purchase = code_label(purchase_kinds(), purchase_code);
    const std::string source = code_label(financing_sources(), source_code);
    t.push_back(pair(purchase.empty() ? "" : "Rodzaj: " + purchase, source.empty() ? "" : "Źródło finan: " + source));
    const std::string origin = code_label(origins(), origin_code);
    // The fund title is read through CZYTAJKOD with 1, while departments use 0.
    const std::string fund =
        text::blank(fund_code) ? std::string() : text::trimmed(assets::CZYTAJKOD(1, fund_code));
    t.push_back(pair(origin.empty() ? "" : "Pochodzenie: " + origin, fund.empty() ? "" : "Fundusz: " + fund));
}

// Opening value, opening depreciation, gross, accumulated depreciation, per side, in cents.
struct StateSums {
    // Index [side][i]: side 0 is book and side 1 is tax; i runs over opening value, opening
    // depreciation, gross and accumulated depreciation, all in cents.
    int64_t a[2][4] = {};
    void add(const StateSums& o) {
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 4; ++i) a[s][i] += o.a[s][i];
    }
};

// Columns: Lp, Grupa, Nr inw., Nazwa, kind, Data przyj, R.Am, Stawka, Współcz, Wartość BO, Umorz. BO,
// Wart. Brutto, Umorz. Brutto, Wartość Netto.
enum StateColumn { sLp, sGroup, sNumber, sName, sKind, sReceived, sMethod, sRate, sFactor, sAmounts };

// Builds the card-state report's lines; one object serves one run, and its sums and counter start
// at zero.
class CardStateReport {
  public:
    // `ordinal`: the width of the Lp column.
    CardStateReport(const CardStateRange& range, int ordinal)
        : r_(range),
          columns_({range.itemised ? -ordinal : 0, 8, range.itemised ? 11 : 0, 55, range.kind == kBoth ? 11 : 0,
                    range.itemised ? 10 : 0, range.itemised ? 4 : 0, range.itemised ? -6 : 0,
                    range.itemised ? -7 : 0, -16, -16, -16, -16, -16}) {}

    int run(bool preview);

  private:
    // Gives 9 + 5 = 14 empty cells, one for each width given to columns_ in the constructor.
    std::vector<std::string> cells() const { return std::vector<std::string>(sAmounts + 5); }
    std::vector<std::string> amounts(std::vector<std::string> c, const StateSums& s, int side) const {
        for (int i = 0; i < 4; ++i) c[static_cast<size_t>(sAmounts + i)] = amount_text(s.a[side][i]);
        // The fifth amount is net = gross − accumulated depreciation. For example, gross 100000
        // and depreciation 25000 cents print as 750.00.
        c[sAmounts + 4] = amount_text(s.a[side][2] - s.a[side][3]);
        return c;
    }
    std::vector<std::string> titles() const;
    Value record_lines();
    Value group_footer();
    Value report_footer() const;

    const CardStateRange& r_;
    ColumnLayout columns_;
    AssetAsAt at_;
    // The set of card numbers computed for the day; SKIPERSAKT passes membership in it to
    // asset_as_at.
    const std::unordered_set<std::string> walked_ = assets::assets_to_walk(r_.day);
    int count_ = 0;
    // The first character of the last record's group; the group footer names the group with it.
    char group_ = ' ';
    // The running sums: per group (reset by each group footer), and for the fixed-asset and
    // intangible groups over the whole report.
    StateSums group_sums_, fixed_, intangible_;
};

std::vector<std::string> CardStateReport::titles() const {
    std::vector<std::string> t{"Wydruk KST stan na dzień: " + date_text(r_.day) + " - " +
                                   (r_.itemised ? "Specyfikacja" : "Sumaryczny wg grup"),
                               "Amortyzacja " + kind_words(r_.kind)};
    // When there is no group range, the numbers part starts the line with its three blanks; a line
    // left empty is removed with the other blank titles below.
    std::string ranges;
    const std::string groups = range_parts(r_.group_from, r_.group_to);
    if (!groups.empty()) ranges = "Zakres grup:" + groups;
    const std::string numbers = range_parts(r_.number_from, r_.number_to);
    if (!numbers.empty()) ranges += "   Zakres numerów inwentarzowych: " + numbers;
    t.push_back(ranges);
    card_data_titles(t, r_.department_from, r_.department_to, r_.purchase, r_.source, r_.origin, r_.fund);
    // The state title is added only when a single state was chosen; "X" means any state.
    if (r_.state != "X") t.push_back("Stan: " + text::trimmed(assets::F_STAN(r_.state)));
    t.push_back(assets::TXTDFILTR(r_.filter_field, r_.filter_value));
    std::vector<std::string> shown;
    for (const std::string& s : t)
        if (!text::blank(s)) shown.push_back(s);
    return shown;
}

Value CardStateReport::record_lines() {
    // Opening values come from the current record's W_PRZESZ* and UM_PRZESZ* fields; gross and
    // depreciation come from the AssetAsAt that SKIPERSAKT filled for the same card.
    StateSums s;
    s.a[0][0] = assets::cents_of(dbf::get("W_PRZESZK"));
    s.a[0][1] = assets::cents_of(dbf::get("UM_PRZESZK"));
    s.a[1][0] = assets::cents_of(dbf::get("W_PRZESZP"));
    s.a[1][1] = assets::cents_of(dbf::get("UM_PRZESZP"));
    s.a[0][2] = at_.gross_book;
    s.a[0][3] = at_.depreciation_book;
    s.a[1][2] = at_.gross_tax;
    s.a[1][3] = at_.depreciation_tax;
    group_ = at_.grupa.empty() ? ' ' : at_.grupa[0];
    // The sums grow before the itemised test, so the summary layout still gets its group and
    // report totals while printing no card lines.
    group_sums_.add(s);
    (is_fixed_asset_group(at_.grupa) ? fixed_ : intangible_).add(s);
    if (!r_.itemised) return Value();
    std::string name;
    Date received;
    {
        dbf::AreaScope kst(dbf::area_of("KST"));
        name = dbf::get("NAZWA").text_or();
        received = dbf::get("DATAP").date_or();
    }
    Value out = Value::make_array();
    bool first = true;
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        std::vector<std::string> c = cells();
        // Only the first printed side carries Lp, group, number, name and date. With both kinds a
        // card takes two lines, and the tax line shows only its kind, method, rate, factor and
        // amounts.
        if (first) {
            c[sLp] = std::to_string(++count_);
            c[sGroup] = text::transform(Value(at_.grupa), "@R !99-9999");
            c[sNumber] = at_.nrinw;
            c[sName] = name;
            c[sReceived] = date_text(received);
        }
        if (r_.kind == kBoth) c[sKind] = kind_label(side);
        c[sMethod] = side == 0 ? at_.rodzamk : at_.rodzamp;
        c[sRate] = text::transform(side == 0 ? at_.stawkak : at_.stawkap, "999.99");
        c[sFactor] = text::transform(side == 0 ? at_.wspolczk : at_.wspolczp, "99.99");
        out.push(columns_.line(amounts(c, s, side)));
        first = false;
    }
    return out;
}

Value CardStateReport::group_footer() {
    Value out = Value::make_array();
    if (r_.itemised) out.push(Value(columns_.rule('-')));
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        std::vector<std::string> c = cells();
        // The caption goes on the first printed line: the book line, or the tax line when only tax
        // is printed. With both kinds, the tax line has only its kind label.
        if (side == 0 || r_.kind == kTax) {
            if (r_.itemised) {
                c[sName] = std::string("Razem grupa ") + group_;
            } else {
                c[sGroup] = std::string(1, group_);
                c[sName] = group_family_name(group_);
            }
        }
        if (r_.kind == kBoth) c[sKind] = kind_label(side);
        out.push(columns_.line(amounts(c, group_sums_, side)));
    }
    if (r_.itemised) {
        out.push(Value(columns_.rule('-')));
        out.push(Value(""));
    }
    // The group's sums restart for the next group; fixed_ and intangible_ keep running for the
    // report footer.
    group_sums_ = StateSums{};
    return out;
}

Value CardStateReport::report_footer() const {
    Value out = Value::make_array();
    if (!r_.itemised) out.push(Value(columns_.rule('-')));
    // With this module flag, each side prints subtotals for the fixed-asset groups and for
    // intangibles before OGÓŁEM. With both kinds, a rule then separates the book block from the
    // tax block.
    const bool split = assets::module_flag(assets::kStWsgrup);
    StateSums all = fixed_;
    all.add(intangible_);
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        if (side == 1 && r_.kind == kBoth && split) out.push(Value(columns_.rule('-')));
        auto total = [&](const char* caption, const StateSums& s) {
            std::vector<std::string> c = cells();
            c[sName] = caption;
            if (r_.kind == kBoth) c[sKind] = kind_label(side);
            out.push(columns_.line(amounts(c, s, side)));
        };
        if (split) {
            total("RAZEM GRUPY 0-9 KRST", fixed_);
            total("RAZEM WNiP", intangible_);
        }
        total("OGÓŁEM", all);
    }
    out.push(Value(columns_.rule('=')));
    return out;
}

int CardStateReport::run(bool preview) {
    // The blocks capture a raw pointer to this object; they are called only inside
    // print_column_report, while this object still exists.
    CardStateReport* self = this;
    printing::ColumnReport report;
    report.skip = printing::skip_callback([self](bool first, printing::ReportValues&) {
        // Each step of the report asks SKIPERSAKT for the next matching ROCZ row, and SKIPERSAKT
        // fills at_ for record_lines to read.
        return SKIPERSAKT(first, self->r_, self->at_, &self->walked_);
    });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    // A group level is {key block, header, footer block}. The key here is the first character of
    // the group, so the footer runs when that character changes; there is no header.
    const Value inner = Value::make_array(
        {block_of([self](Args) { return Value(self->at_.grupa.substr(0, 1)); }), Value(),
         block_of([self](Args) { return self->group_footer(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    // Levels are listed from the outermost: the whole report, then the group.
    report.groups = Value::make_array({outer, inner});
    std::vector<std::string> h{"Lp",       "Grupa",        "Nr inw.",       "Nazwa",
                               r_.kind == kBoth ? "Amortyzacja" : "", "Data przyj", "R.Am", "Stawka",
                               "Współcz",  "Wartość BO",   "Umorz. BO",     "Wart. Brutto",
                               "Umorz. Brutto", "Wartość Netto"};
    const Value heading = Value::make_array({columns_.line(h), Value(columns_.rule('-'))});
    return print_column_report(report, titles(), heading, preview);
}

DepartmentRange& remembered_department_range() {
    static DepartmentRange range;
    return range;
}

// Columns: Lp, Grupa, Nr inwent., Nazwa, Opis, Rok prod, Producent, Stan, Wartość.
enum DepartmentColumn { dLp, dGroup, dNumber, dName, dMemo, dYear, dProducer, dState, dValue, dColumns };

// Builds the report by department and person; the Opis, Rok prod, Producent, Stan and Nr inwent.
// columns, and the Lp column, get width 0 unless itemised.
class DepartmentReport {
  public:
    // `ordinal`: the width of the Lp column.
    DepartmentReport(const DepartmentRange& range, int ordinal)
        : r_(range),
          columns_({range.itemised ? -ordinal : 0, 8, range.itemised ? 11 : 0, 55, range.itemised ? 50 : 0,
                    range.itemised ? -8 : 0, range.itemised ? 30 : 0, range.itemised ? 17 : 0, -16}) {}

    int run(bool preview);

  private:
    // Indexes sums_: one running total per nesting level, each reset by its own level's footer.
    enum Level { kDepartment, kPerson, kGroup, kLevels };
    std::vector<std::string> cells() const { return std::vector<std::string>(dColumns); }
    Value total(const std::string& caption, int64_t cents, const std::string& group = {}) const {
        std::vector<std::string> c = cells();
        c[dGroup] = group;
        c[dName] = caption;
        c[dValue] = amount_text(cents);
        return columns_.line(c);
    }
    Value record_lines();
    Value group_footer();
    Value report_footer() const;
    std::vector<std::string> titles() const;

    const DepartmentRange& r_;
    ColumnLayout columns_;
    int count_ = 0;
    std::string department_, person_;
    char group_ = ' ';
    // Every record adds its value to all three level sums, so a department's total includes its
    // persons and groups.
    int64_t sums_[kLevels] = {0, 0, 0};
    int64_t fixed_ = 0, intangible_ = 0;
};

Value DepartmentReport::record_lines() {
    const std::string grupa = dbf::get("GRUPA").text_or();
    department_ = dbf::get("DZIAL").text_or();
    person_ = dbf::get("OSOBA").text_or();
    group_ = grupa.empty() ? ' ' : grupa[0];
    int64_t gross = 0;
    bool known = false;
    {
        dbf::AreaScope in(dbf::area_of("ROCZ"));
        // When no ROCZ row was found for the card, the value counts as 0 in every total and the
        // itemised line shows "Brak danych".
        known = !dbf::eof();
        if (known) gross = assets::cents_of(assets::F_WBRUTTOK());
    }
    for (int64_t& s : sums_) s += gross;
    (is_fixed_asset_group(grupa) ? fixed_ : intangible_) += gross;
    if (!r_.itemised) return Value();
    // Description lines are wrapped at 50 characters, the width of the Opis column; the first goes
    // on the card's line and each further one on a line with only that column filled.
    const std::vector<std::string> memo = memo_lines(dbf::get("OPIS").text_or(), 50);
    std::vector<std::string> c = cells();
    c[dLp] = std::to_string(++count_);
    c[dGroup] = text::transform(Value(grupa), "@R !99-9999");
    c[dNumber] = dbf::get("NRINW").text_or();
    c[dName] = dbf::get("NAZWA").text_or();
    c[dMemo] = memo.empty() ? std::string() : memo[0];
    c[dYear] = dbf::get("ROKPROD").text_or();
    c[dProducer] = dbf::get("PRODUCENT").text_or();
    c[dState] = assets::F_STAN(dbf::get("STAN").text_or());
    c[dValue] = known ? amount_text(gross) : "Brak danych";
    Value out = Value::make_array({columns_.line(c)});
    for (size_t i = 1; i < memo.size(); ++i) {
        std::vector<std::string> more = cells();
        more[dMemo] = memo[i];
        out.push(columns_.line(more));
    }
    return out;
}

Value DepartmentReport::group_footer() {
    Value out = Value::make_array();
    if (r_.itemised) {
        out.push(Value(columns_.rule('-')));
        out.push(total(std::string("Razem grupa ") + group_, sums_[kGroup]));
        out.push(Value(columns_.rule('-')));
        out.push(Value(""));
    } else {
        // The summary layout prints one line per group with its group letter and family name
        // instead of an itemised block.
        out.push(total(group_family_name(group_), sums_[kGroup], std::string(1, group_)));
    }
    sums_[kGroup] = 0;
    return out;
}

Value DepartmentReport::report_footer() const {
    Value out = Value::make_array();
    if (assets::module_flag(assets::kStWsgrup)) {
        out.push(total("RAZEM GRUPY 0-9 KRST", fixed_));
        out.push(total("RAZEM WNiP", intangible_));
    }
    out.push(total("OGÓŁEM", fixed_ + intangible_));
    out.push(Value(columns_.rule('=')));
    return out;
}

std::vector<std::string> DepartmentReport::titles() const {
    std::vector<std::string> t{std::string("Wydruk wg działu/osoby - ") + (r_.itemised ? "Specyfikacja" : "Sumaryczny")};
    if (!text::blank(r_.person))
        t.push_back("Dla osoby: " + text::trimmed(r_.person) + " " +
                    text::trimmed(assets::CZYTAJOS(r_.person)));
    if (!text::blank(r_.department))
        t.push_back("Dla działu: " + text::trimmed(r_.department) + " " +
                    text::trimmed(assets::CZYTAJKOD(0, r_.department)));
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

int DepartmentReport::run(bool preview) {
    DepartmentReport* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERDZOS(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    const Value department = Value::make_array(
        {block_of([](Args) { return dbf::get("DZIAL"); }), block_of([](Args) {
             const std::string code = dbf::get("DZIAL").text_or();
             return Value("Miejsce użytkowania:  " + code + " " + assets::CZYTAJKOD(0, code));
         }),
         block_of([self](Args) {
             Value out = Value::make_array({self->total("Razem dział " + self->department_, self->sums_[kDepartment]),
                                            Value(self->columns_.rule('-')), Value("")});
             self->sums_[kDepartment] = 0;
             return out;
         })});
    const Value person = Value::make_array(
        {block_of([](Args) { return Value(dbf::get("DZIAL").text_or() + dbf::get("OSOBA").text_or()); }),
         block_of([self](Args) {
             const std::string code = dbf::get("OSOBA").text_or();
             return Value::make_array({Value(""), Value("Osoba odpowiedzialna: " + code + " " + assets::CZYTAJOS(code)),
                                       Value(self->columns_.rule('-'))});
         }),
         block_of([self](Args) {
             Value out = self->total("Razem osoba " + self->person_, self->sums_[kPerson]);
             self->sums_[kPerson] = 0;
             return out;
         })});
    const Value group = Value::make_array(
        {block_of([](Args) {
             return Value(dbf::get("DZIAL").text_or() + dbf::get("OSOBA").text_or() +
                          dbf::get("GRUPA").text_or().substr(0, 1));
         }),
         Value(), block_of([self](Args) { return self->group_footer(); })});
    // Nesting from the outside in: report, department, person, group.
    report.groups = Value::make_array({outer, department, person, group});
    const Value heading = Value::make_array(
        {columns_.line({"Lp", "Grupa", "Nr inwent.", "Nazwa", "Opis", "Rok prod", "Producent", "Stan", "Wartość"}),
         Value(columns_.rule('-'))});
    return print_column_report(report, titles(), heading, preview);
}

OutlayRange& remembered_outlays() {
    static OutlayRange range;
    return range;
}

// Columns: Lp, Grupa, Nr inw., Nazwa, kind, Data przyj, Typ, Źródło finansowania, Pochodzenie, Stan, net,
// depreciation, gross.
enum OutlayColumn { oLp, oGroup, oNumber, oName, oKind, oReceived, oPurchase, oSource, oOrigin, oState, oAmounts };

// Builds the outlay report: one line per card and printed side, with net, depreciation and gross.
class OutlayReport {
  public:
    // `ordinal`: the width of the Lp column.
    OutlayReport(const OutlayRange& range, int ordinal)
        : r_(range),
          columns_({-ordinal, 8, 11, 55, range.kind == kBoth ? 11 : 0, 10, 7, 20, 6, 18, -16, -16, -16}) {}

    int run(bool preview, Date from, Date to);

  private:
    std::vector<std::string> cells() const { return std::vector<std::string>(oAmounts + 3); }
    // Under "Wartość Netto", "Umorzenie", "Wartość Brutto": the outlays less the depreciation, the depreciation
    // and the outlays.
    Value line(std::vector<std::string> c, int64_t outlays, int64_t depreciation) const {
        // Net = outlays − depreciation. For example, outlays 50000 and depreciation 12000 cents
        // print as 380.00 net.
        c[oAmounts] = amount_text(outlays - depreciation);
        c[oAmounts + 1] = amount_text(depreciation);
        c[oAmounts + 2] = amount_text(outlays);
        return columns_.line(c);
    }
    Value record_lines();
    Value report_footer() const;

    const OutlayRange& r_;
    ColumnLayout columns_;
    AssetOutlays asset_;
    int count_ = 0;
    // Report totals per side: index 0 is book and index 1 is tax.
    int64_t outlays_[2] = {0, 0}, depreciation_[2] = {0, 0};
};

Value OutlayReport::record_lines() {
    for (int side = 0; side < 2; ++side) {
        // The totals grow for both sides whatever the kind; the footer prints only the sides the
        // kind selects.
        outlays_[side] += asset_.outlays[side];
        depreciation_[side] += asset_.depreciation[side];
    }
    std::vector<std::string> first = cells();
    {
        dbf::AreaScope in(dbf::area_of("KST"));
        // SKIPERNFIN leaves KST alone, so the card is sought here by the number it collected.
        dbf::seek(Value(asset_.nrinw));
        first[oLp] = std::to_string(++count_);
        first[oGroup] = text::transform(dbf::get("GRUPA"), "@R !99-9999");
        first[oNumber] = asset_.nrinw;
        first[oName] = dbf::get("NAZWA").text_or();
        first[oReceived] = date_text(dbf::get("DATAP").date_or());
        first[oPurchase] = assets::WYSWSKROT(purchase_kinds(), dbf::get("RODZAJ"));
        first[oSource] = assets::WYSWSKROT(financing_sources(), dbf::get("ZRFINAN"));
        first[oOrigin] = assets::WYSWSKROT(origins(), dbf::get("POCHODZ"));
        first[oState] = assets::F_STAN(dbf::get("STAN").text_or());
    }
    Value out = Value::make_array();
    bool leading = true;
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        // The card's details go on the first printed side's line; a second side's line has only
        // its kind and amounts.
        std::vector<std::string> c = leading ? first : cells();
        if (r_.kind == kBoth) c[oKind] = kind_label(side);
        out.push(line(c, asset_.outlays[side], asset_.depreciation[side]));
        leading = false;
    }
    return out;
}

Value OutlayReport::report_footer() const {
    Value out = Value::make_array({Value(columns_.rule('-'))});
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        std::vector<std::string> c = cells();
        c[oName] = "OGÓŁEM";
        if (r_.kind == kBoth) c[oKind] = kind_label(side);
        out.push(line(c, outlays_[side], depreciation_[side]));
    }
    out.push(Value(columns_.rule('=')));
    return out;
}

int OutlayReport::run(bool preview, Date from, Date to) {
    OutlayReport* self = this;
    printing::ColumnReport report;
    report.skip = printing::skip_callback(
        [self](bool first, printing::ReportValues&) { return SKIPERNFIN(first, self->asset_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    // A single whole-report level gives this report one OGÓŁEM footer and no subtotals.
    report.groups = Value::make_array({whole_report_level([self] { return self->report_footer(); })});
    std::vector<std::string> t{"Zestawienie nakładów inwestycyjnych za rok " + r_.year,
                               "Amortyzacja " + kind_words(r_.kind),
                               "Inwestycje poniesione w okresie:" + range_parts(date_text(from), date_text(to))};
    std::string ranges;
    const std::string groups = range_parts(r_.group_from, r_.group_to);
    if (!groups.empty()) ranges = "Zakres grup:" + groups;
    const std::string numbers = range_parts(r_.number_from, r_.number_to);
    if (!numbers.empty()) ranges += "   Zakres numerów inwentarzowych: " + numbers;
    t.push_back(ranges);
    card_data_titles(t, r_.department_from, r_.department_to, r_.purchase, r_.source, r_.origin, r_.fund);
    t.push_back(assets::TXTDFILTR(r_.filter_field, r_.filter_value));
    // Empty range and filter parts leave blank title lines, which are removed here.
    std::erase_if(t, [](const std::string& s) { return text::blank(s); });
    const Value heading = Value::make_array(
        {columns_.line({"Lp", "Grupa", "Nr inw.", "Nazwa", r_.kind == kBoth ? "Amortyzacja" : "", "Data przyj", "Typ",
                        "Źródło finansowania", "Pochodzenie", "Stan", "Wartość Netto", "Umorzenie", "Wartość Brutto"}),
         Value(columns_.rule('-'))});
    return print_column_report(report, t, heading, preview);
}

}  // namespace

std::string card_state_year(Date day) {
    // Uses the first four characters of each fiscal-year start, compared as text. For example, a
    // day in the year starting 2023 with the module's year at 2024 gives "2023"; a later day is
    // capped at the module's year.
    const std::string of_day = assets::BEGINFIN(assets::DTORM(day)).substr(0, 4);
    const std::string current = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    return of_day < current ? of_day : current;
}

bool ZAKRES_SAKT(CardStateRange& range) {
    DialogForm form;
    auto day = held_value(Value(range.day));
    CardDataFields card_data(range);
    auto state = held_value(Value(range.state));
    auto layout = held_value(Value(range.itemised));
    // The date check refuses an empty date without a message and a date after today with one.
    form.entry(0, 5, "Stan na dzień: ", day, "", "wdata", [](const screen::GetRef& g) {
        const Date d = assets::field_value(g->self()).date_or();
        if (d.empty()) return false;
        if (d > Date::today()) return assets::refuse("Data większa niż data systemowa!");
        return true;
    }, block_of([](Args a) {
        assets::put_field_value(arg(a, 0), Value(Date::today()));
        return Value();
    }));
    int row = card_data.add_limits(form, 1);
    form.drop(row++, 14, "Stan: ", state, state_choices(), "wstan");
    card_data.add_kind(form, row++);
    // The extra filter starts one row below the kind and returns how many rows it took (0 when it
    // is left out). The layout choice goes below it.
    const int extra = card_data.add_filter(form, row + 1);
    form.radio_pair(row + 1 + extra, 0, " Specyfikacja", " Wydruk sumaryczny (wg grup)", layout, "stlspe");
    // The current key setup is saved before the dialog and restored after it, whether the dialog
    // was accepted or not.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    // The range is changed only on acceptance; a cancelled dialog leaves the remembered answers as
    // they were.
    range.day = day->date_or();
    card_data.read(range);
    range.state = state->text_or("X");
    range.itemised = layout->logical_or(true);
    return true;
}

// Walks the current area, the ROCZ rows in the scratch order, starting at the top on the first
// call and after the current row otherwise. It stops on a row that passes, with `at` filled for
// it, and returns false at the end.
bool SKIPERSAKT(bool first, const CardStateRange& range, AssetAsAt& at,
                const std::unordered_set<std::string>* walked) {
    const int kst = dbf::area_of("KST");
    if (first) {
        dbf::go_top();
    } else {
        dbf::skip(1);
    }
    for (; !dbf::eof(); dbf::skip(1)) {
        const Value nrinw = dbf::get("NRINW");
        {
            dbf::AreaScope in(kst);
            // Rows whose card number is not in KST are passed over; on a match, KST stays on the
            // card for asset_as_at and record_lines.
            if (!dbf::seek(nrinw)) continue;
        }
        // Without a set, every card is treated as walked; otherwise the trimmed number is looked
        // up in it.
        at = assets::asset_as_at(range.day, !walked || walked->count(text::trimmed(nrinw.text_or())) > 0);
        if (!within_limits(at.grupa, range.group_from, range.group_to)) continue;
        if (!within_limits(at.dzial, range.department_from, range.department_to)) continue;
        // Group, department and state are tested on the values as at the day rather than on the
        // card's current fields, because asset_as_at supplies them.
        if (range.state != "X" && at.stan != range.state) continue;
        return true;
    }
    return false;
}

int print_card_state(const CardStateRange& range, bool preview) {
    // A card is alive on the day when it was received on or before it and not liquidated before
    // it; a card liquidated on the day itself still counts.
    const int kst = walk_with_cards("ROCZ", kYearsByGroup);
    const std::string year = card_state_year(range.day);
    const std::string nfrom(text::alltrim(range.number_from)), nto(text::alltrim(range.number_to));
    const bool funds = !text::blank(range.fund);
    // The rows of the year whose card was in the register on the day and meets the card's part of the range.
    ScratchIndex scratch;
    // The scratch index keeps only this year's rows of cards that meet the card part of the range,
    // ordered by year, group and number. The group and department limits are checked later, in
    // SKIPERSAKT, on the values as at the day.
    const bool built = scratch.build("ROK+GRUPA+NRINW", [&]() {
        if (dbf::get("ROK").text_or() != year) return false;
        const std::string nrinw = dbf::get("NRINW").text_or();
        // The range ends are compared as stored, while only their emptiness is judged on the
        // trimmed text.
        if (!nfrom.empty() && nrinw < range.number_from) return false;
        if (!nto.empty() && nrinw > range.number_to) return false;
        dbf::AreaScope in(kst);
        if (!dbf::seek(Value(nrinw))) return false;
        const Date received = dbf::get("DATAP").date_or();
        const Date liquidated = dbf::get("DATAL").date_or();
        if (received.empty() || received > range.day) return false;
        if (!liquidated.empty() && liquidated < range.day) return false;
        auto matches = [](const char* field, const std::string& wanted) {
            return text::blank(wanted) || dbf::get(field).text_or() == wanted;
        };
        if (!matches("RODZAJ", range.purchase) || !matches("ZRFINAN", range.source) ||
            !matches("POCHODZ", range.origin))
            return false;
        if (funds && dbf::get("FUNDUSZ").text_or() != range.fund) return false;
        return card_passes(nrinw, range.filter_field, range.filter_value);
    });
    // When the index cannot be built, 0 is returned, which PRINT_SAKT reports as no data.
    if (!built) return 0;
    // The Lp column is sized from the number of rows kept, with 3 as the first argument.
    CardStateReport report(range, ordinal_width(3, scratch.kept()));
    return report.run(preview);
}

void PRINT_SAKT(bool preview) {
    SavedPositions saved({"KST", "KRST", "ROCZ", "DOKRUCH", "AMORT", "DZIAL"});
    CardStateRange& range = remembered_card_state();
    // The first run of a session proposes today's date.
    if (range.day.empty()) range.day = Date::today();
    if (!ZAKRES_SAKT(range)) {
        // The filter is released on both paths, so it does not stay alive between runs.
        range.filter_keeper.reset();
        return;
    }
    if (print_card_state(range, preview) == 0) no_data();
    range.filter_keeper.reset();
}


bool ZAKRES_DZOS(DepartmentRange& range) {
    DialogForm form;
    auto department = held_value(Value(range.department)), person = held_value(Value(range.person));
    auto layout = held_value(Value(range.itemised));
    const Value departments = block_of([](Args a) { return Value(assets::ZDZIALYDZIAL(arg(a, 0))); });
    const Value persons = block_of([](Args a) { return Value(assets::ZOSOBYNREWID(arg(a, 0))); });
    form.entry(0, 15, "Dział: ", department, "@K!", "wdzial", {}, departments);
    form.entry(1, 0, "Osoba odpowiedzialna: ", person, "999999", "wnrewid", {}, persons);
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    const int extra = filter.add_to(form, 3);
    form.radio_pair(3 + extra, 0, " Specyfikacja", " Wydruk sumaryczny (wg grup)", layout, "stlspe");
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.department = department->text_or();
    range.person = person->text_or();
    range.itemised = layout->logical_or(true);
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

// Walks KST in the order ARCHIWUM + DZIAL + OSOBA + GRUPA + NAZWA + NRINW. The first call seeks
// the non-archived cards, narrowed to the department, and to the person when a department is
// given. The walk ends at the first archived card or another department, and passes over
// liquidated cards, other persons and cards the filter rejects.
bool SKIPERDZOS(bool first, const DepartmentRange& range) {
    const bool by_department = !text::blank(range.department);
    const bool by_person = !text::blank(range.person);
    if (first) {
        // A person alone cannot narrow the seek, because OSOBA follows DZIAL in the key; those
        // cards are picked out in the loop instead.
        dbf::seek(Value(" " + (by_department ? range.department + (by_person ? range.person : "") : "")), true);
    } else {
        dbf::skip(1);
    }
    for (; !dbf::eof(); dbf::skip(1)) {
        if (dbf::get("ARCHIWUM").text_or() != " ") return false;
        if (by_department && dbf::get("DZIAL").text_or() != range.department) return false;
        if (!dbf::get("DATAL").date_or().empty()) continue;
        if (by_person && dbf::get("OSOBA").text_or() != range.person) continue;
        const std::string nrinw = dbf::get("NRINW").text_or();
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        dbf::AreaScope in(dbf::area_of("ROCZ"));
        // ROCZ is positioned on the card's row for the module's current fiscal year (number +
        // 4-digit year); record_lines reads eof there as "no data".
        dbf::seek(Value(nrinw + assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4)));
        return true;
    }
    return false;
}

int print_by_department(const DepartmentRange& range, bool preview) {
    {
        dbf::AreaScope in(dbf::area_of("ROCZ"));
        // Sets ROCZ's order so that SKIPERDZOS's seek by number + year finds the row.
        dbf::set_order(kYearsByNumber);
    }
    dbf::select(dbf::area_of("KST"));
    dbf::set_order(kCardsByDepartment);
    // The Lp width is taken from KST's record count, since no index of the selected cards is
    // built.
    DepartmentReport report(range, ordinal_width(3, dbf::lastrec()));
    return report.run(preview);
}

void PRINT_DZOS(bool preview) {
    SavedPositions saved({"KST", "KRST", "ROCZ", "DZIAL", "OSOBY"});
    DepartmentRange& range = remembered_department_range();
    if (!ZAKRES_DZOS(range)) {
        range.filter_keeper.reset();
        return;
    }
    if (print_by_department(range, preview) == 0) no_data();
    range.filter_keeper.reset();
}

bool ZAKRES_NFIN(OutlayRange& range) {
    DialogForm form;
    auto year = held_value(Value(range.year));
    auto from = held_value(Value(range.from)), to = held_value(Value(range.to));
    CardDataFields card_data(range);
    // The year field comes first; the two date blocks below read it each time they run, so they
    // follow any change to it.
    add_year_field(form, 0, 5, year, false);
    auto year_of = [year]() { return std::atoi(text::trimmed(year->text_or()).c_str()); };
    form.entry(1, 5, "w okresie od: ", from, "", "wdatap", {}, block_of([year_of](Args a) {
                   assets::put_field_value(arg(a, 0), Value(Date::from_ymd(year_of(), 1, 1)));
                   return Value();
               }));
    form.entry(1, 34, "do: ", to, "", "wdatap", {}, block_of([year_of](Args a) {
                   const Date end = Date::from_ymd(year_of(), 12, 31);
                   // The end-date block proposes 31 December of the year, or today when that is
                   // earlier.
                   assets::put_field_value(arg(a, 0), Value(std::min(end, Date::today())));
                   return Value();
               }));
    const int row = card_data.add_limits(form, 2);
    card_data.add_kind(form, row);
    // The extra filter goes one row below the kind; its row count is not needed, because nothing
    // follows it.
    card_data.add_filter(form, row + 2);
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.year = text::trimmed(year->text_or());
    range.from = from->date_or();
    range.to = to->date_or();
    card_data.read(range);
    return true;
}

// Collects one card's outlays from the DOKRUCH rows in scratch order: all consecutive rows with
// the same number, whose book and tax values are summed. This leaves the position on the next
// card's first row, so the next call must not skip; only the first call goes to the top.
bool SKIPERNFIN(bool first, AssetOutlays& asset) {
    if (first) dbf::go_top();
    if (dbf::eof()) return false;
    asset = AssetOutlays{};
    asset.nrinw = dbf::get("NRINW").text_or();
    // The year and month of the card's earliest kept document, since the rows are ordered by
    // number and then date.
    const std::string from = dbf::get("DATADOK").date_or().dtos().substr(0, 6);
    for (; !dbf::eof() && dbf::get("NRINW").text_or() == asset.nrinw; dbf::skip(1)) {
        asset.outlays[0] += assets::cents_of(dbf::get("WARTOSCK"));
        asset.outlays[1] += assets::cents_of(dbf::get("WARTOSCP"));
    }
    assets::InArea in(dbf::area_of("AMORT"));
    dbf::set_order(assets::kWriteOffsByAsset);
    // Write-offs are summed from that month onwards, over every AMORT row of the card after the
    // seek.
    dbf::seek(Value(asset.nrinw + from), true);
    for (; !dbf::eof() && dbf::get("NRINW").text_or() == asset.nrinw; dbf::skip(1)) {
        asset.depreciation[0] += assets::cents_of(dbf::get("WARTOSCK"));
        asset.depreciation[1] += assets::cents_of(dbf::get("WARTOSCP"));
    }
    return true;
}

int print_outlays(const OutlayRange& range, bool preview) {
    const int kst = cards_by_number();
    const int year = std::atoi(range.year.c_str());
    // The period is clipped to the chosen year. For example, year 2024 with a "to" date in 2025
    // ends on 31 December 2024, and an empty "to" date also means 31 December.
    const Date first = std::max(Date::from_ymd(year, 1, 1), range.from);
    const Date last = range.to.empty() ? Date::from_ymd(year, 12, 31) : std::min(Date::from_ymd(year, 12, 31), range.to);
    dbf::select(dbf::area_of("DOKRUCH"));
    dbf::set_order(assets::kDocumentsByAsset);
    const std::string nfrom(text::alltrim(range.number_from)), nto(text::alltrim(range.number_to));
    const bool funds = !text::blank(range.fund);
    const int kind = range.kind;
    ScratchIndex scratch;
    // The kind is captured by value for the filter. ZW documents are kept only when the side(s)
    // the kind selects have a positive amount: either side for both kinds. PR documents are always
    // kept, and any other class is dropped.
    const bool built = scratch.build("NRINW+DTOS(DATADOK)", [&, kind]() {
        const Date date = dbf::get("DATADOK").date_or();
        if (date.empty() || date < first || date > last) return false;
        const std::string klass = dbf::get("KLASA").text_or();
        if (klass == "ZW") {
            const bool book = dbf::get("WARTOSCK").num_or(0) > 0, tax = dbf::get("WARTOSCP").num_or(0) > 0;
            // For example, with the tax kind a ZW document whose WARTOSCP is 0 is left out even
            // when its book value is positive.
            if (!(kind == kBook ? book : kind == kTax ? tax : book || tax)) return false;
        } else if (klass != "PR") {
            return false;
        }
        const std::string nrinw = dbf::get("NRINW").text_or();
        if (!nfrom.empty() && nrinw < range.number_from) return false;
        if (!nto.empty() && nrinw > range.number_to) return false;
        dbf::AreaScope in(kst);
        if (!dbf::seek(Value(nrinw))) return false;
        // The group and department limits are checked here on the card's stored fields, unlike the
        // card-state report, which uses the values as at the day.
        if (!within_limits(dbf::get("GRUPA").text_or(), range.group_from, range.group_to)) return false;
        if (!within_limits(dbf::get("DZIAL").text_or(), range.department_from, range.department_to)) return false;
        auto matches = [](const char* field, const std::string& wanted) {
            return text::blank(wanted) || dbf::get(field).text_or() == wanted;
        };
        if (!matches("RODZAJ", range.purchase) || !matches("ZRFINAN", range.source) ||
            !matches("POCHODZ", range.origin))
            return false;
        if (funds && dbf::get("FUNDUSZ").text_or() != range.fund) return false;
        return card_passes(nrinw, range.filter_field, range.filter_value);
    });
    if (!built) return 0;
    OutlayReport report(range, ordinal_width(3, scratch.kept()));
    // The report title shows the clipped period, not the dates as typed.
    return report.run(preview, first, last);
}

void PRINT_NFIN(bool preview) {
    SavedPositions saved({"KST", "KRST", "ROCZ", "DOKRUCH", "AMORT", "DZIAL"});
    OutlayRange& range = remembered_outlays();
    // The first run proposes the year of BORM's date.
    if (range.year.empty()) range.year = std::to_string(assets::BORM().year());
    const bool accepted = ZAKRES_NFIN(range);
    // no_data is shown only for an accepted dialog that found nothing; the filter is released in
    // either case.
    if (accepted && print_outlays(range, preview) == 0) no_data();
    range.filter_keeper.reset();
}

void forget_card_report_ranges() {
    remembered_card_state() = CardStateRange{};
    remembered_department_range() = DepartmentRange{};
    remembered_outlays() = OutlayRange{};
}

void register_card_report_functions() {
    // Registers the three entry points under these names so that callers can reach them by name.
    register_function("PRINT_SAKT", &PRINT_SAKT);
    register_function("PRINT_DZOS", &PRINT_DZOS);
    register_function("PRINT_NFIN", &PRINT_NFIN);
}

}  // namespace vk::reports
