/*
 * Prints three reports over one financial year: a depreciation table of the yearly rows, a list of
 * assets received by receipt documents, and a list of fully written-off assets. Each print
 * function opens its table alongside the asset cards (KST), builds a scratch index whose key sets
 * the print order and whose filter keeps only the year's rows, and then hands a report object to
 * the column report. That object's run() wires an SKIPER* skip callback, which finds the next row
 * within the dialog's limits and leaves KST on that row's card, to record_lines(), the group
 * footer and the report footer. These three share the object's running totals, so each group
 * footer must come after its group's last row and before the next group's first. The PRINT_* entry
 * points hold a SavedPositions, ask the range dialog, print, and call no_data() when no row was
 * printed.
 */
#include "reports/yearly_reports.h"

#include <array>
#include <tuple>
#include <cstdint>
#include <functional>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "assets/value_formulas.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

using text::fitted;

namespace {

using assets::DialogForm;
using assets::held_value;

// Passed to walk_with_cards when print_received opens the receipt documents.
constexpr int kDocumentsByClass = 4;  // DOKRUCH: KLASA + DTOS(DATADOK)

// The year's amounts of one asset or of a total, in cents, of the chosen kind.
struct TableSums {
    // All amounts are in cents. For example, opening 100000, increases 5000, decreases 2000 and
    // corrections 0 give a closing() of 103000.
    int64_t opening = 0, opening_depreciation = 0, increases = 0, decreases = 0, corrections = 0,
            depreciation_corrections = 0, of_year = 0;
    // Slot n-1 holds the write-offs of the period that MCNUM numbers n. amount_lines lays the
    // slots out under the headings MCFIN(1) to MCFIN(12).
    std::array<int64_t, 12> months{};
    int64_t closing() const { return opening + increases - decreases + corrections; }
    // Opening depreciation 40000, corrections -1000 and 6000 of the year give 45000. Write-offs of
    // the year enter only through of_year; the months are shown separately and are not added here.
    int64_t closing_depreciation() const { return opening_depreciation + depreciation_corrections + of_year; }
    // Folds one row into a total. record_lines adds each row once to group_ and once to either
    // fixed_ or intangible_.
    void add(const TableSums& o) {
        opening += o.opening;
        opening_depreciation += o.opening_depreciation;
        increases += o.increases;
        decreases += o.decreases;
        corrections += o.corrections;
        depreciation_corrections += o.depreciation_corrections;
        of_year += o.of_year;
        for (size_t i = 0; i < 12; ++i) months[i] += o.months[i];
    }
};

// The yearly depreciation table. The constructor builds the page heading, and run() first gathers
// the year's write-offs and then prints. Row, group and report lines all come from amount_lines,
// so they share one column layout.
class DepreciationTable {
  public:
    // `ordinal`: the width of the counter.
    DepreciationTable(const DepreciationTableRange& range, int ordinal)
        : r_(range), columns_({55, -17, -17, -16, -16, -16, -16}), ordinal_(ordinal) {
        // The financial year is named by the chosen year followed by its start, and BEGINFIN and
        // ENDFIN give its first and last periods. These bound the write-offs that
        // gather_write_offs reads.
        const std::string fin = range.year + assets::financial_year_start();
        first_ = assets::BEGINFIN(fin);
        last_ = assets::ENDFIN(fin);
        auto month = [](int n) { return assets::MCFIN(n); };
        // The first heading line is built by hand so the captions sit over the seven columns. The
        // Lp caption is padded by ordinal - 4 spaces, so a counter six wide adds two spaces. Each
        // month heading sits above that month's amounts, so a column holds one quarter.
        heading_ = {std::string(55, ' ') + " " + "    ZMIANY STANÓW" + " " + "    ZMIANY UMORZ." + " " +
                        centred("U M O R Z E N I E", 55),
                    text_of(columns_.line({std::string(static_cast<size_t>(ordinal - 4), ' ') +
                                               " Lp  Grupa    Nr inwent.  Data przyjęcia", "BO", "BO", "1-KWARTAŁ",
                                           "2-KWARTAŁ", "3-KWARTAŁ", "4-KWARTAŁ"})),
                    text_of(columns_.line({"Nazwa", "Zwiększenia", "Umorz.Roku", month(1), month(4), month(7),
                                           month(10)})),
                    text_of(columns_.line({"Dział                Osoba odpowiedzialna", "Zmniejszenia", "", month(2),
                                           month(5), month(8), month(11)})),
                    text_of(columns_.line({"Stan                 Fundusz", "Korekta", "Korekta", month(3), month(6),
                                           month(9), month(12)})),
                    text_of(columns_.line({"Rodzaj amortyzacji   Współczynnik   Stawka", "BZ", "BZ", "", "", "", ""})),
                    columns_.rule('=')};
    }

    int run(bool preview);

  private:
    // Centres a text, giving an odd spare space to the right. The 17 characters of "U M O R Z E N
    // I E" in 55 get 19 spaces on each side, and in 56 they would get 19 on the left and 20 on the
    // right. A text as wide as the width or wider comes back unchanged.
    static std::string centred(const std::string& s, size_t width) {
        if (s.size() >= width) return s;
        const size_t left = (width - s.size()) / 2;
        return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
    }
    // A heading line that comes back as an array of lines counts as empty text.
    static std::string text_of(const Value& line) { return line.is_array() ? std::string() : line.text_or(); }
    // The five lines of amounts with the texts of the first column.
    Value amount_lines(const TableSums& s, const std::array<std::string, 5>& texts) const {
        auto m = [&](size_t month) { return amount_text(s.months[month - 1]); };
        return Value::make_array(
            {columns_.line({texts[0], amount_text(s.opening), amount_text(s.opening_depreciation), "", "", "", ""}),
             columns_.line({texts[1], amount_text(s.increases), amount_text(s.of_year), m(1), m(4), m(7), m(10)}),
             columns_.line({texts[2], amount_text(s.decreases), "", m(2), m(5), m(8), m(11)}),
             columns_.line({texts[3], amount_text(s.corrections), amount_text(s.depreciation_corrections), m(3), m(6),
                            m(9), m(12)}),
             columns_.line({texts[4], amount_text(s.closing()), amount_text(s.closing_depreciation()), "", "", "",
                            ""})});
    }
    // Flattens the lines into out, so the footers can chain several blocks and rules into one
    // array.
    void append(Value& out, const Value& lines) const {
        for (const Value& l : *lines.array()) out.push(l);
    }
    TableSums row_sums(const std::string& nrinw) const;
    void gather_write_offs();
    enum CodeKind { kDepartment, kFund, kPerson, kState, kMethod };
    const std::string& name_of(CodeKind kind, const std::string& code);
    std::string key() const;
    std::string key_name(const std::string& key) const;
    std::vector<std::string> titles() const;
    Value record_lines();
    Value group_footer();
    Value report_footer() const;

    // Held by reference, so the range must outlive the table and its run().
    const DepreciationTableRange& r_;
    ColumnLayout columns_;
    int ordinal_;
    std::string first_, last_;
    std::vector<std::string> heading_;
    int count_ = 0;
    std::string key_;
    // group_ is cleared by each group footer, while fixed_ and intangible_ keep growing to the end
    // of the report.
    TableSums group_, fixed_, intangible_;
    // An empty name is cached too, so an unknown code is looked up only once.
    std::map<std::pair<CodeKind, std::string>, std::string> names_;  // each code's name and text looked up once
    // Filled once by gather_write_offs before any row is printed. An asset with no write-offs in
    // the year has no entry.
    std::unordered_map<std::string, std::array<int64_t, 12>> months_;  // write-offs by inventory number
};

// The current row's amounts of the chosen kind, and the asset's write-offs of the year by month.
TableSums DepreciationTable::row_sums(const std::string& nrinw) const {
    // The field stems end in "P" for tax depreciation and in "K" for book depreciation, so a book
    // report reads W_PRZESZK and a tax report reads W_PRZESZP.
    const std::string k = r_.kind == kTax ? "P" : "K";
    auto f = [&](const char* stem) { return assets::cents_of(dbf::get(stem + k)); };
    TableSums s;
    s.opening = f("W_PRZESZ");
    s.opening_depreciation = f("UM_PRZESZ");
    s.increases = f("W_ZW");
    s.decreases = f("W_ZM");
    s.corrections = f("W_KB");
    s.depreciation_corrections = f("UM_KOR");
    s.of_year = f("UM_ROKU");
    // Without an entry the months stay at zero.
    if (const auto found = months_.find(nrinw); found != months_.end()) s.months = found->second;
    return s;
}

// Every asset's write-offs of the year by month, of the chosen kind, in one walk.
void DepreciationTable::gather_write_offs() {
    // The same kind rule as row_sums picks the value field, so the months match the row amounts.
    const std::string value = r_.kind == kTax ? "WARTOSCP" : "WARTOSCK";
    // Each call reads the current write-off's period, inventory number and value, for the periods
    // first_ to last_.
    assets::for_write_offs_of_periods(first_, last_, [this, &value] {
        // A period whose month number falls outside 1 to 12 adds nothing.
        const int n = assets::MCNUM(dbf::get("RRRRMM").text_or());
        // The amounts add up, so several write-offs of one asset in one month show as their sum.
        if (n >= 1 && n <= 12)
            months_[dbf::get("NRINW").text_or()][static_cast<size_t>(n - 1)] += assets::field_cents(value.c_str());
    });
}

// try_emplace adds an empty entry on a code's first use, and the branches below fill it. A later
// call with the same kind and code returns the cached text.
const std::string& DepreciationTable::name_of(CodeKind kind, const std::string& code) {
    auto [at, added] = names_.try_emplace({kind, code});
    if (!added) return at->second;
    if (kind == kFund) {
        at->second = fund_name(code);
    } else if (kind == kPerson) {
        // An unknown person is left blank, as a fund is.
        constexpr int kPersons = 2;
        at->second = assets::CZYTAJOS(code);
        // The blanked name keeps the length CZYTAJOS returned, so the columns after it stay in
        // place.
        if (!assets::code_known(kPersons, code)) at->second.assign(at->second.size(), ' ');
    } else if (kind == kState) {
        at->second = assets::F_STAN(code);
    } else if (kind == kMethod) {
        // The method's name is trimmed and then fitted to 15 characters, so the factor and rate
        // that follow on the same line start at a fixed column.
        at->second = fitted(text::trimmed(assets::F_RODZAM(code)), 15);
    } else {
        // kDepartment reaches this branch and is looked up with CZYTAJKOD(0, code).
        at->second = assets::CZYTAJKOD(0, code);
    }
    return at->second;
}

// The group key of the current row: the first character of its group, or its card's department.
std::string DepreciationTable::key() const {
    // By groups the key is the first character of the yearly row's group. By departments it is the
    // card's department, which relies on the skip callback having left KST on the row's card.
    if (r_.by_groups) return dbf::get("GRUPA").text_or().substr(0, 1);
    dbf::AreaScope in(dbf::area_of("KST"));
    return dbf::get("DZIAL").text_or();
}

std::string DepreciationTable::key_name(const std::string& key) const {
    // An empty key is named as the group family of a space.
    if (r_.by_groups) return key + " " + group_family_name(key.empty() ? ' ' : key[0]);
    return key + " " + assets::CZYTAJKOD(0, key);
}

std::vector<std::string> DepreciationTable::titles() const {
    // range_parts is empty for a limit left open, so only the limits actually given add a title
    // line.
    std::vector<std::string> t{"Tabela umorzeń za rok " + r_.year + " - " +
                               (r_.itemised ? "Specyfikacja" : "Sumaryczny wg grup") + "  Amortyzacja " +
                               (r_.kind == kTax ? "podatkowa" : "księgowa")};
    const std::string groups = range_parts(r_.group_from, r_.group_to);
    if (!groups.empty()) t.push_back("Zakres grup:" + groups);
    const std::string departments = range_parts(r_.department_from, r_.department_to);
    if (!departments.empty()) t.push_back("Zakres działów:" + departments);
    const std::string numbers = range_parts(r_.number_from, r_.number_to);
    if (!numbers.empty()) t.push_back("Zakres numerów inwentarzowych: " + numbers);
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

// Runs for each row the skip callback accepts. The totals are added before the itemised test, so a
// summary report still totals every accepted row.
Value DepreciationTable::record_lines() {
    const std::string nrinw = dbf::get("NRINW").text_or();
    const std::string grupa = dbf::get("GRUPA").text_or();
    // Remembered so that group_footer can name the group that has just ended.
    key_ = key();
    const TableSums s = row_sums(nrinw);
    group_.add(s);
    (is_fixed_asset_group(grupa) ? fixed_ : intangible_).add(s);
    // In summary layout a row prints nothing and only the group and report footers appear.
    if (!r_.itemised) return Value();
    const std::string k = r_.kind == kTax ? "P" : "K";
    // These are read from the yearly row before the scope below switches to the card area.
    const Value method = dbf::get("RODZAM" + k), rate = dbf::get("STAWKA" + k), factor = dbf::get("WSPOLCZ" + k);
    std::array<std::string, 5> texts;
    {
        // The card's fields are read within KST. count_ is incremented first, so numbering starts
        // at 1.
        dbf::AreaScope in(dbf::area_of("KST"));
        texts[0] = ordinal_text(++count_, ordinal_) + " " + text::transform(Value(grupa), "@R !XX-XXXX") +
                   " " + nrinw + " " + date_text(dbf::get("DATAP").date_or());
        texts[1] = dbf::get("NAZWA").text_or();
        std::string person = name_of(kPerson, dbf::get("OSOBA").text_or());
        // The person's name is padded or cut to 34 characters, so the department and person line
        // keeps its width.
        person.resize(34, ' ');
        texts[2] = name_of(kDepartment, dbf::get("DZIAL").text_or()) + " " + person;
        texts[3] = name_of(kState, dbf::get("STAN").text_or()) + "   " + name_of(kFund, dbf::get("FUNDUSZ").text_or());
    }
    // The factor is printed with picture 99.99 and the rate with 999.99.
    texts[4] = name_of(kMethod, method.text_or()) + " " + std::string(12, ' ') + text::transform(factor, "99.99") +
               "   " + text::transform(rate, "999.99");
    Value out = amount_lines(s, texts);
    // A single rule separates one asset's five lines from the next.
    out.push(Value(columns_.rule('-')));
    return out;
}

Value DepreciationTable::group_footer() {
    // The footer prints the group's sums under the name of key_ and then clears group_, so the
    // next group starts from zero.
    Value out = amount_lines(group_, {"", r_.by_groups ? "Razem grupa" : "Razem dział", key_name(key_), "", ""});
    out.push(Value(columns_.rule('=')));
    group_ = TableSums{};
    return out;
}

Value DepreciationTable::report_footer() const {
    Value out = Value::make_array();
    // With the kStWsgrup flag on, the fixed-asset and intangible totals print before the overall
    // total.
    if (assets::module_flag(assets::kStWsgrup)) {
        append(out, amount_lines(fixed_, {"", "", "RAZEM GRUPY 0-9 KRST", "", ""}));
        out.push(Value(columns_.rule('-')));
        append(out, amount_lines(intangible_, {"", "", "RAZEM WNiP", "", ""}));
        out.push(Value(columns_.rule('-')));
    }
    // Copied, so that the const footer leaves fixed_ and intangible_ as they are.
    TableSums all = fixed_;
    all.add(intangible_);
    append(out, amount_lines(all, {"", "", "OGÓŁEM PRZEDSIĘBIORSTWO", "", ""}));
    out.push(Value(columns_.rule('=')));
    return out;
}

// gather_write_offs must run first, because record_lines reads months_. The blocks capture a raw
// pointer to this table, so it has to stay alive while the report can call them.
int DepreciationTable::run(bool preview) {
    gather_write_offs();
    DepreciationTable* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERUM(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    Value heading = Value::make_array();
    for (const std::string& h : heading_) heading.push(Value(h));
    // Only the itemised layout repeats the heading at each group.
    const Value group_header = r_.itemised ? block_of([heading](Args) { return heading; }) : Value();
    // The inner level is the key block, whose value changing marks a new group, then the group
    // header, then the group footer.
    const Value inner = Value::make_array({block_of([self](Args) { return Value(self->key()); }), group_header,
                                           block_of([self](Args) { return self->group_footer(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    // The whole-report level comes first and holds the group level.
    report.groups = Value::make_array({outer, inner});
    // Itemised, the heading's lines head every group instead of every page.
    return print_column_report(report, titles(), r_.itemised ? Value(static_cast<double>(columns_.width())) : heading,
                               preview);
}

// A function-local static, so the answers to the receipts dialog carry over between calls of
// PRINT_PR until forget_yearly_report_ranges resets them.
ReceivedRange& remembered_received() {
    static ReceivedRange range;
    return range;
}

// One asset of a list: what its line shows and its amounts in cents.
struct ListRow {
    std::string grupa, nrinw, name, department;
    Date received;
    // Index 0 is the book value and index 1 is the tax value, as in each two-element sum of
    // ReceivedList.
    int64_t amounts[2] = {0, 0};
};

// The received assets: one line per receipt document, grouped by the first character of the group or by the
// department (or not at all), with the book and tax values summed.
class ReceivedList {
  public:
    // `ordinal`: the width of the Lp column.
    ReceivedList(const ReceivedRange& range, int ordinal)
        : r_(range),
          grouped_(range.order == "G" || range.order == "D"),
          columns_({range.itemised ? -ordinal : 0, 8, range.itemised ? 11 : 0, 55, range.itemised ? 10 : 0, -16, -16}),
          rule_width_(static_cast<size_t>(columns_.width() - (range.itemised ? 0 : 3))) {}

    int run(bool preview);

  private:
    // The order matches the widths of columns_. In summary layout the Lp, number and receipt-date
    // columns have width 0, and rule_width_ is then three characters shorter.
    enum Column { lLp, lGroup, lNumber, lName, lReceived, lBook, lTax, lColumns };
    // Missing leading texts become empty, and the last two columns always take the book and tax
    // sums.
    Value line(std::vector<std::string> c, const int64_t* sums) const {
        c.resize(lColumns);
        c[lBook] = amount_text(sums[0]);
        c[lTax] = amount_text(sums[1]);
        return columns_.line(c);
    }
    std::string rule(char c) const { return std::string(rule_width_, c); }
    ListRow row() const;
    std::string key() const;
    Value record_lines();
    Value group_header() const;
    Value group_footer();
    Value report_footer() const;
    std::vector<std::string> titles() const;

    const ReceivedRange& r_;
    bool grouped_;
    ColumnLayout columns_;
    size_t rule_width_;
    int count_ = 0;
    std::string key_;
    // group_ is cleared by each group footer, while fixed_ and intangible_ run to the end of the
    // report.
    int64_t group_[2] = {0, 0}, fixed_[2] = {0, 0}, intangible_[2] = {0, 0};
};

// The document supplies the number, date and values, and the card supplies the group, name and
// department. This relies on SKIPERPR having left KST on the document's card.
ListRow ReceivedList::row() const {
    ListRow row;
    row.nrinw = dbf::get("NRINW").text_or();
    row.received = dbf::get("DATA").date_or();
    row.amounts[0] = assets::cents_of(dbf::get("WARTOSCK"));
    row.amounts[1] = assets::cents_of(dbf::get("WARTOSCP"));
    dbf::AreaScope in(dbf::area_of("KST"));
    row.grupa = dbf::get("GRUPA").text_or();
    row.name = dbf::get("NAZWA").text_or();
    row.department = dbf::get("DZIAL").text_or();
    return row;
}

std::string ReceivedList::key() const {
    dbf::AreaScope in(dbf::area_of("KST"));
    return r_.order == "D" ? dbf::get("DZIAL").text_or() : dbf::get("GRUPA").text_or().substr(0, 1);
}

Value ReceivedList::record_lines() {
    const ListRow row = this->row();
    // The key follows the same rule as key(), taken from the row already read.
    key_ = r_.order == "D" ? row.department : row.grupa.substr(0, 1);
    // Book and tax values are summed side by side into the group and into the fixed-asset or
    // intangible total.
    for (int i = 0; i < 2; ++i) {
        group_[i] += row.amounts[i];
        (is_fixed_asset_group(dbf::get("GRUPA").text_or()) ? fixed_ : intangible_)[i] += row.amounts[i];
    }
    // In summary layout only the group footers and the report footer print.
    if (!r_.itemised) return Value();
    // The group is printed with picture "@R !99-9999" and the counter starts at 1.
    return Value::make_array(
        {line({std::to_string(++count_), text::transform(Value(row.grupa), "@R !99-9999"), row.nrinw, row.name,
               date_text(row.received)},
              row.amounts)});
}

// Only the itemised list by departments opens each group with the department's name and a rule.
Value ReceivedList::group_header() const {
    if (!r_.itemised || r_.order != "D") return Value();
    return Value::make_array({Value("Dział: " + assets::CZYTAJKOD(0, key())), Value(rule('-'))});
}

// Itemised, the footer closes the group with a rule, a total line, a blank line and a rule. In
// summary layout it is the group's single line, showing the key and its name.
Value ReceivedList::group_footer() {
    Value out = Value::make_array();
    const bool departments = r_.order == "D";
    if (r_.itemised) {
        out.push(Value(rule('-')));
        out.push(line({"", "", "", departments ? "Razem dział " + assets::CZYTAJKOD(0, key_) : "Razem grupa " + key_},
                      group_));
        out.push(Value(""));
        out.push(Value(rule('-')));
    } else {
        out.push(line({"", key_, "", departments ? assets::CZYTAJKOD(0, key_)
                                                 : group_family_name(key_.empty() ? ' ' : key_[0])},
                      group_));
    }
    // Cleared so that the next group's sums start at zero.
    group_[0] = group_[1] = 0;
    return out;
}

Value ReceivedList::report_footer() const {
    Value out = Value::make_array();
    // The itemised grouped layout already ended its last group with a rule, so no rule is added
    // here.
    if (!(r_.itemised && grouped_)) out.push(Value(rule('-')));
    if (assets::module_flag(assets::kStWsgrup)) {
        out.push(line({"", "", "", "RAZEM GRUPY 0-9 KRST"}, fixed_));
        out.push(line({"", "", "", "RAZEM WNiP"}, intangible_));
    }
    const int64_t all[2] = {fixed_[0] + intangible_[0], fixed_[1] + intangible_[1]};
    out.push(line({"", "", "", "OGÓŁEM"}, all));
    out.push(Value(rule('=')));
    return out;
}

std::vector<std::string> ReceivedList::titles() const {
    const char* by = r_.order == "D" ? "działów" : r_.order == "I" ? "numerów inwentarzowych"
                                               : r_.order == "P" ? "dat przyjęcia" : "grup";
    std::vector<std::string> t{"Wydruk ST przyjętych w roku " + r_.year + " - " +
                               (r_.itemised ? "Specyfikacja" : "Sumaryczny") + " wg " + by};
    const std::string groups = range_parts(r_.group_from, r_.group_to);
    if (!groups.empty()) t.push_back("Zakres grup:" + groups);
    const std::string departments = range_parts(r_.department_from, r_.department_to);
    if (!departments.empty()) t.push_back("Zakres działów:" + departments);
    const std::string numbers = range_parts(r_.number_from, r_.number_to);
    if (!numbers.empty()) t.push_back("Zakres numerów inwentarzowych: " + numbers);
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

int ReceivedList::run(bool preview) {
    ReceivedList* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERPR(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    if (grouped_) {
        const Value inner = Value::make_array({block_of([self](Args) { return Value(self->key()); }),
                                               block_of([self](Args) { return self->group_header(); }),
                                               block_of([self](Args) { return self->group_footer(); })});
        report.groups = Value::make_array({outer, inner});
    } else {
        report.groups = Value::make_array({outer});
    }
    // Also filled into report.titles, while print_column_report is given the same titles as its
    // own argument.
    report.titles = Value::make_array();
    for (const std::string& t : titles()) report.titles.push(Value(t));
    const Value heading = Value::make_array(
        {columns_.line({"Lp", "Grupa", "Nr inwent.", "Nazwa", "Data przyj", "Wart.księgowa", "Wart.podatkowa"}),
         Value(rule('-'))});
    return print_column_report(report, titles(), heading, preview);
}

// The fully written-off assets: one line per yearly row, by groups or departments, with the gross value.
class WrittenOffList {
  public:
    // `ordinal`: the width of the Lp column.
    WrittenOffList(const WrittenOffRange& range, int ordinal)
        : r_(range),
          liquidated_(range.which == "Z"),
          breaks_(!(range.which == "Z" && range.itemised && range.by_groups)),
          columns_({range.itemised ? -ordinal : 0, 8, range.itemised ? 11 : 0, 55, range.itemised ? 10 : 0,
                    range.itemised && range.which != "N" ? 10 : 0, range.which == "Z" ? 0 : -16}) {}

    int run(bool preview);

  private:
    // The order matches the widths of columns_. The liquidation-date column shows only when
    // itemised and the choice is not "N", and the gross column is hidden for liquidated assets.
    enum Column { wLp, wGroup, wNumber, wName, wReceived, wLiquidated, wGross, wColumns };
    // The gross sum always fills the last column and any missing texts are empty.
    Value line(std::vector<std::string> c, int64_t sum) const {
        c.resize(wColumns);
        c[wGross] = amount_text(sum);
        return columns_.line(c);
    }
    // Same rule as DepreciationTable::key: the group's first character, or the card's department
    // read in KST.
    std::string key() const {
        if (r_.by_groups) return dbf::get("GRUPA").text_or().substr(0, 1);
        dbf::AreaScope in(dbf::area_of("KST"));
        return dbf::get("DZIAL").text_or();
    }
    std::string key_name(const std::string& key) const {
        return r_.by_groups ? group_family_name(key.empty() ? ' ' : key[0]) : assets::CZYTAJKOD(0, key);
    }
    Value record_lines();
    Value group_footer();
    Value report_footer() const;

    const WrittenOffRange& r_;
    // liquidated_ is set when the choice is "Z". breaks_ turns off the group level only for the
    // itemised by-groups list of liquidated assets.
    bool liquidated_, breaks_;
    ColumnLayout columns_;
    int count_ = 0;
    std::string key_;
    // These are gross values in cents. group_ is cleared by each group footer.
    int64_t group_ = 0, fixed_ = 0, intangible_ = 0;
};

// Reads the gross value of the current yearly row for the chosen kind and adds it to the group and
// to the fixed-asset or intangible total before the itemised test.
Value WrittenOffList::record_lines() {
    const std::string grupa = dbf::get("GRUPA").text_or();
    const assets::YearRowValues values(dbf::select());
    const int64_t gross = values.gross(r_.kind == kTax);
    key_ = key();
    group_ += gross;
    (is_fixed_asset_group(grupa) ? fixed_ : intangible_) += gross;
    if (!r_.itemised) return Value();
    // Number, name and both dates come from the card, which the skip callback left positioned in
    // KST.
    dbf::AreaScope in(dbf::area_of("KST"));
    return Value::make_array({line({std::to_string(++count_), text::transform(Value(grupa), "@R !99-9999"),
                                    dbf::get("NRINW").text_or(), dbf::get("NAZWA").text_or(),
                                    date_text(dbf::get("DATAP").date_or()), date_text(dbf::get("DATAL").date_or())},
                                   gross)});
}

// Summary layout prints one line per group, with a department key cut to 6 characters. Liquidated
// assets get only a rule, since their gross column is hidden. The other itemised lists get a rule,
// a total line, a blank line and a rule.
Value WrittenOffList::group_footer() {
    Value out = Value::make_array();
    const std::string rule(static_cast<size_t>(columns_.width()), '-');
    if (!r_.itemised) {
        out.push(line({"", r_.by_groups ? key_ : key_.substr(0, 6), "", key_name(key_)}, group_));
    } else if (liquidated_) {
        out.push(Value(rule));
    } else {
        out.push(Value(rule));
        out.push(line({"", "", "", r_.by_groups ? "Razem grupa " + key_ : "Razem dział " + key_name(key_)}, group_));
        out.push(Value(""));
        out.push(Value(rule));
    }
    group_ = 0;
    return out;
}

Value WrittenOffList::report_footer() const {
    Value out = Value::make_array();
    const size_t width = static_cast<size_t>(columns_.width());
    // Liquidated assets print no totals, only a closing rule when the list is by groups.
    if (liquidated_) {
        if (r_.by_groups) out.push(Value(std::string(width, '=')));
        return out;
    }
    // Itemised groups already end with a rule, so only the summary adds one here.
    if (!r_.itemised) out.push(Value(std::string(width, '-')));
    if (assets::module_flag(assets::kStWsgrup)) {
        out.push(line({"", "", "", "RAZEM GRUPY 0-9 KRST"}, fixed_));
        out.push(line({"", "", "", "RAZEM WNiP"}, intangible_));
    }
    out.push(line({"", "", "", "OGÓŁEM"}, fixed_ + intangible_));
    out.push(Value(std::string(width, '=')));
    return out;
}

// Without breaks the report has only the whole-report level, so no group footers print.
int WrittenOffList::run(bool preview) {
    WrittenOffList* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERCUM(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_lines(); })});
    const Value outer = whole_report_level([self] { return self->report_footer(); });
    if (breaks_) {
        Value header;
        // Only the itemised list by departments heads each group with the department's name.
        if (r_.itemised && !r_.by_groups)
            header = block_of([self](Args) {
                return Value::make_array({Value("Dział: " + self->key_name(self->key())),
                                          Value(std::string(static_cast<size_t>(self->columns_.width()), '-'))});
            });
        const Value inner = Value::make_array({block_of([self](Args) { return Value(self->key()); }), header,
                                               block_of([self](Args) { return self->group_footer(); })});
        report.groups = Value::make_array({outer, inner});
    } else {
        report.groups = Value::make_array({outer});
    }
    const char* which = r_.which == "Z" ? "zlikwidowane" : r_.which == "N" ? "niezlikwidowane" : "wszystkie";
    std::vector<std::string> titles{
        "Wydruk ST całkowicie umorzonych w roku " + r_.year + " - " + (r_.itemised ? "Specyfikacja" : "Sumaryczny") +
            " wg " + (r_.by_groups ? "grup" : "działów"),
        std::string("Amortyzacja ") + (r_.kind == kTax ? "podatkowa" : "księgowa") + "   Środki " + which};
    // Each limit that was given adds one title line, in the order groups, departments, numbers.
    for (const auto& [caption, from, to] : {std::tuple{"Zakres grup:", r_.group_from, r_.group_to},
                                            std::tuple{"Zakres działów:", r_.department_from, r_.department_to},
                                            std::tuple{"Zakres numerów inwentarzowych: ", r_.number_from,
                                                       r_.number_to}}) {
        const std::string parts = range_parts(from, to);
        if (!parts.empty()) titles.push_back(caption + parts);
    }
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) titles.push_back(filter);
    const Value heading = Value::make_array(
        {columns_.line({"Lp", "Grupa", "Nr inwent.", "Nazwa", "Data przyj", "Data likw.", "Wartość Brutto"}),
         Value(std::string(static_cast<size_t>(columns_.width()), '-'))});
    return print_column_report(report, titles, heading, preview);
}

}  // namespace

namespace {

// The dialog of the reports over yearly rows: the year, the group, department and number limits, the
// depreciation kind with `beside_kind`'s fields on its row, the extra filter, the order and the layout.
bool ask_yearly_limits(YearlyRowLimits& range, int& kind_of_range, bool& itemised,
                       const std::function<void(DialogForm&)>& beside_kind) {
    // The held values start from the range. The range is written back only on acceptance, but
    // filter_keeper is replaced even when Esc ends the dialog.
    DialogForm form;
    auto year = held_value(Value(range.year));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto dept_from = held_value(Value(range.department_from)), dept_to = held_value(Value(range.department_to));
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto kind = held_value(Value(kind_of_range));
    auto by_groups = held_value(Value(range.by_groups));
    auto layout = held_value(Value(itemised));
    add_year_field(form, 0, 5, year, false);
    add_group_fields(form, 1, group_from, group_to);
    add_department_fields(form, 2, dept_from, dept_to, "@!");
    add_number_fields(form, 3, number_from, number_to);
    // Row 5 is the kind's row. beside_kind can add its own fields to that row, as ZAKRES_CUM does
    // at column 30.
    form.radio_group(5, 0, {{" księgowa", Value(kBook)}, {" podatkowa", Value(kTax)}}, kind, "wram");
    beside_kind(form);
    // Kept through the range's shared pointer, so the filter lives until the range lets it go.
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    // extra is the number of rows the filter took. The order and layout rows move down by that
    // much.
    const int extra = filter.add_to(form, 8);
    form.radio_group(8 + extra, 0, {{" wg grup", Value(true)}, {" wg działów", Value(false)}}, by_groups, "wlwgg");
    form.radio_group(8 + extra, 30, {{" Specyfikacja", Value(true)}, {" Wydruk sumaryczny", Value(false)}}, layout,
                     "wlspe");
    // The key table is saved before the form and put back after it, whether the form was accepted
    // or not.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    // Empty answers fall back to kind 1, grouping by groups and the itemised layout.
    range.year = text::trimmed(year->text_or());
    range.group_from = group_from->text_or();
    range.group_to = group_to->text_or();
    range.department_from = dept_from->text_or();
    range.department_to = dept_to->text_or();
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    kind_of_range = static_cast<int>(kind->num_or(1));
    range.by_groups = by_groups->logical_or(true);
    itemised = layout->logical_or(true);
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

}  // namespace

// The depreciation table adds nothing beside the kind.
bool ZAKRES_UM(DepreciationTableRange& range) {
    return ask_yearly_limits(range, range.kind, range.itemised, [](DialogForm&) {});
}

namespace {

// From the current yearly row on, the first one within the limits, KST on its card; past the ordering limit the
// walk ends, as it does at a row of another year when `year` is given. A row whose card is missing is passed over.
bool next_row_within(const YearlyRowLimits& range, const std::string& year) {
    // The number limits are trimmed only to see whether they were given, and rows are compared
    // with the untrimmed limits.
    const std::string nfrom = text::trimmed(range.number_from), nto = text::trimmed(range.number_to);
    const int kst = dbf::area_of("KST");
    for (; !dbf::eof(); dbf::skip(1)) {
        // With a year given, the first row of another year ends the walk, since the index orders
        // rows by year first.
        if (!year.empty() && dbf::get("ROK").text_or() != year) return false;
        const std::string nrinw = dbf::get("NRINW").text_or();
        const std::string grupa = dbf::get("GRUPA").text_or();
        std::string dzial;
        {
            dbf::AreaScope in(kst);
            // Besides testing whether the card exists, the seek leaves KST on the card for the
            // record functions.
            if (!dbf::seek(Value(nrinw))) continue;
            dzial = dbf::get("DZIAL").text_or();
        }
        // Only the limit of the field the index orders by can end the walk. A row past the other
        // limits is merely skipped.
        if (range.by_groups ? past_limit(grupa, range.group_to) : past_limit(dzial, range.department_to)) return false;
        if (range.by_groups ? !within_limits(dzial, range.department_from, range.department_to)
                            : !within_limits(grupa, range.group_from, range.group_to))
            continue;
        // Number limits only skip rows, because numbers are not the leading part of the order.
        if (!nfrom.empty() && nrinw < range.number_from) continue;
        if (!nto.empty() && nrinw > range.number_to) continue;
        // The extra filter is tested last, on the row's card.
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        return true;
    }
    return false;
}

}  // namespace

// The year is taken from the first period of the financial year. The first call seeks that year
// followed by the trimmed lower limit of the ordering field, and later calls step past the row
// returned last.
bool SKIPERUM(bool first, const DepreciationTableRange& range) {
    const std::string year = assets::BEGINFIN(range.year + assets::financial_year_start()).substr(0, 4);
    if (first) {
        dbf::seek(Value(year + text::trimmed(range.by_groups ? range.group_from : range.department_from)),
                  true);
    } else {
        dbf::skip(1);
    }
    return next_row_within(range, year);
}

// Builds a scratch index over the yearly rows of the year only, ordered by year, group and number,
// or by year, department and number. A build that fails returns 0, which is reported as no data.
int print_depreciation_table(const DepreciationTableRange& range, bool preview) {
    const int kst = walk_with_cards("ROCZ", kYearsByGroup);
    const std::string year = assets::BEGINFIN(range.year + assets::financial_year_start()).substr(0, 4);
    ScratchIndex scratch;
    if (!range.by_groups) {
        // By departments: year + the card's department + number, the department read from the card.
        auto department = [kst]() {
            const Value nrinw = dbf::get("NRINW");
            dbf::AreaScope in(kst);
            // A row without a card takes six spaces for its department, so its key keeps the same
            // width.
            return dbf::seek(nrinw) ? dbf::get("DZIAL").text_or() : std::string(6, ' ');
        };
        if (!scratch.build(
                "ROK+DZIAL+NRINW",
                [department]() { return Value(dbf::get("ROK").text_or() + department() + dbf::get("NRINW").text_or()); },
                [year]() { return dbf::get("ROK").text_or() == year; }))
            return 0;
    } else if (!scratch.build("ROK+GRUPA+NRINW", [year]() { return dbf::get("ROK").text_or() == year; })) {
        return 0;
    }
    // The counter's width comes from how many rows the index kept.
    DepreciationTable table(range, ordinal_width(4, scratch.kept()));
    return table.run(preview);
}

// The default year is the year of the first period of the financial year containing the kStRm
// module value.
void PRINT_UM(bool preview) {
    SavedPositions saved({"KST", "KRST", "ROCZ", "AMORT", "DZIAL", "OSOBY", "FUNDUSZ"});
    DepreciationTableRange range;
    range.year = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    if (!ZAKRES_UM(range)) return;
    if (print_depreciation_table(range, preview) == 0) no_data();
}

// Dialog of the receipts list. The range is written back only on acceptance, but filter_keeper is
// replaced before the form runs.
bool ZAKRES_PR(ReceivedRange& range) {
    DialogForm form;
    auto year = held_value(Value(range.year));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto dept_from = held_value(Value(range.department_from)), dept_to = held_value(Value(range.department_to));
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto order = held_value(Value(range.order));
    auto layout = held_value(Value(range.itemised));
    add_year_field(form, 0, 5, year, false);
    const Value groups = block_of([](Args a) { return Value(assets::ZKRSTGRUPA(arg(a, 0))); });
    const Value departments = block_of([](Args a) { return Value(assets::ZDZIALYDZIAL(arg(a, 0))); });
    add_group_fields(form, 1, group_from, group_to);
    add_department_fields(form, 2, dept_from, dept_to, "@!");
    add_number_fields(form, 3, number_from, number_to);
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    // The order and layout rows move down by the number of rows the extra filter took.
    const int extra = filter.add_to(form, 5);
    form.radio_group(5 + extra, 0,
                     {{" wg grup", Value("G")},
                      {" wg działów", Value("D")},
                      {" wg numerów inw.", Value("I")},
                      {" wg daty przyjęcia", Value("P")}},
                     order, "wlwgg");
    form.radio_group(5 + extra, 30, {{" Specyfikacja", Value(true)}, {" Wydruk sumaryczny", Value(false)}}, layout,
                     "wlspe");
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
    // An empty order answer defaults to "G".
    range.order = order->text_or("G");
    // Totals only by groups or departments.
    range.itemised = layout->logical_or(true) || (range.order != "G" && range.order != "D");
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

bool SKIPERPR(bool first, const ReceivedRange& range) {
    const std::string nfrom = text::trimmed(range.number_from), nto = text::trimmed(range.number_to);
    const int kst = dbf::area_of("KST");
    if (first) {
        if (range.order == "G" || range.order == "D")
            dbf::seek(Value(text::trimmed(range.order == "G" ? range.group_from : range.department_from)),
                      true);
        else
            dbf::go_top();
    } else {
        dbf::skip(1);
    }
    for (; !dbf::eof(); dbf::skip(1)) {
        const std::string nrinw = dbf::get("NRINW").text_or();
        std::string grupa, dzial;
        {
            dbf::AreaScope in(kst);
            // A document whose card is missing is passed over.
            if (!dbf::seek(Value(nrinw))) continue;
            grupa = dbf::get("GRUPA").text_or();
            dzial = dbf::get("DZIAL").text_or();
        }
        // Only the ordering field's upper limit ends the walk, and the other group and department
        // limits only skip documents.
        if (range.order == "G" && past_limit(grupa, range.group_to)) return false;
        if (range.order == "D" && past_limit(dzial, range.department_to)) return false;
        if (range.order != "D" && !within_limits(dzial, range.department_from, range.department_to)) continue;
        if (range.order != "G" && !within_limits(grupa, range.group_from, range.group_to)) continue;
        if (!nfrom.empty() && nrinw < range.number_from) continue;
        if (!nto.empty() && nrinw > range.number_to) continue;
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        return true;
    }
    return false;
}

// Lists receipt documents of class "PR" dated from the first day of the financial year's first
// period to the last day of its last period. A failed index build returns 0.
int print_received(const ReceivedRange& range, bool preview) {
    const int kst = walk_with_cards("DOKRUCH", kDocumentsByClass);
    // Receipts dated within the chosen financial year.
    const std::string fin = range.year + assets::financial_year_start();
    const Date first = Date::from_dtos(assets::BEGINFIN(fin) + "01");
    const Date last = assets::BEOM(Date::from_dtos(assets::ENDFIN(fin) + "01"));
    auto card = [kst](const char* field) {
        const Value nrinw = dbf::get("NRINW");
        dbf::AreaScope in(kst);
        return dbf::seek(nrinw) ? dbf::get(field).text_or() : std::string();
    };
    const std::string order = range.order;
    auto key = [order, card]() {
        const std::string date = dbf::get("DATA").date_or().dtos(), nrinw = dbf::get("NRINW").text_or();
        // The department is fitted to 6 characters and the group to 7, so the date and number
        // after them line up in the key.
        if (order == "D") return Value(fitted(card("DZIAL"), 6) + date + nrinw);
        if (order == "G") return Value(fitted(card("GRUPA"), 7) + date + nrinw);
        if (order == "I") return Value(nrinw);
        return Value(date + nrinw);
    };
    ScratchIndex scratch;
    if (!scratch.build("KLUCZ", key, [first, last]() {
            if (dbf::get("KLASA").text_or() != "PR") return false;
            const Date received = dbf::get("DATA").date_or();
            // A document without a date is left out.
            return !received.empty() && received >= first && received <= last;
        }))
        return 0;
    ReceivedList list(range, ordinal_width(4, scratch.kept()));
    return list.run(preview);
}

void PRINT_PR(bool preview) {
    SavedPositions saved({"KST", "KRST", "DOKRUCH", "DZIAL", "FUNDUSZ"});
    // The remembered range gets its default year only on first use, and after that the last
    // answers are offered again.
    ReceivedRange& range = remembered_received();
    if (range.year.empty()) range.year = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    const bool accepted = ZAKRES_PR(range);
    if (accepted && print_received(range, preview) == 0) no_data();
    // Drops only the filter, so it does not outlive the report while the other answers stay
    // remembered.
    range.filter_keeper.reset();
}

// The "which assets" choice goes beside the kind on row 5. It is read back only after the dialog
// is accepted.
bool ZAKRES_CUM(WrittenOffRange& range) {
    auto which = held_value(Value(range.which));
    if (!ask_yearly_limits(range, range.kind, range.itemised, [which](DialogForm& form) {
            form.drop(5, 30, "Środki: ", which,
                      {{"Wszystkie", Value(" ")}, {"Zlikwid.", Value("Z")}, {"Niezlikw.", Value("N")}}, "wlktore");
        }))
        return false;
    // An empty answer means all assets.
    range.which = which->text_or(" ");
    // Liquidated assets print the list of assets only.
    range.itemised = range.itemised || range.which == "Z";
    return true;
}

// An open lower limit starts from the top. No year is passed to next_row_within, because the
// scratch index already keeps only the year's rows.
bool SKIPERCUM(bool first, const WrittenOffRange& range) {
    if (first) {
        const std::string from = text::trimmed(range.by_groups ? range.group_from : range.department_from);
        if (from.empty())
            dbf::go_top();
        else
            dbf::seek(Value(from), true);
    } else {
        dbf::skip(1);
    }
    return next_row_within(range, {});
}

// Keeps the year's rows whose gross value minus depreciation of the chosen kind is zero. With "Z"
// it keeps only those whose card has a liquidation date, and with "N" only those without.
int print_written_off(const WrittenOffRange& range, bool preview) {
    const int kst = walk_with_cards("ROCZ", kYearsByGroup);
    const std::string year = assets::BEGINFIN(range.year + assets::financial_year_start()).substr(0, 4);
    const bool tax = range.kind == kTax;
    const std::string which = range.which;
    const bool by_groups = range.by_groups;
    auto card = [kst](const char* field) {
        const Value nrinw = dbf::get("NRINW");
        dbf::AreaScope in(kst);
        return dbf::seek(nrinw) ? dbf::get(field) : Value();
    };
    ScratchIndex scratch;
    const bool built = scratch.build(
        by_groups ? "GRUPA+NRINW" : "DZIAL+GRUPA+NRINW",
        [by_groups, card]() {
            const std::string tail = dbf::get("GRUPA").text_or() + dbf::get("NRINW").text_or();
            // By departments, the card's department, fitted to 6 characters, leads the key. A row
            // without a card gets an empty department fitted to that width.
            return Value(by_groups ? tail : fitted(card("DZIAL").text_or(), 6) + tail);
        },
        [year, tax, which, card]() {
            if (dbf::get("ROK").text_or() != year) return false;
            const assets::YearRowValues values(dbf::select());
            // Any value left to depreciate excludes the row.
            if (values.gross(tax) - values.depreciation(tax) != 0) return false;
            if (which == " ") return true;
            const Date liquidated = card("DATAL").date_or();
            return which == "Z" ? !liquidated.empty() : liquidated.empty();
        });
    if (!built) return 0;
    WrittenOffList list(range, ordinal_width(4, scratch.kept()));
    return list.run(preview);
}

// The default year follows the same rule as PRINT_UM.
void PRINT_CUM(bool preview) {
    SavedPositions saved({"KST", "KRST", "ROCZ", "DZIAL", "OSOBY", "FUNDUSZ"});
    WrittenOffRange range;
    range.year = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    if (!ZAKRES_CUM(range)) return;
    if (print_written_off(range, preview) == 0) no_data();
}

// Only the remembered receipts range is kept between calls, so only it needs resetting.
void forget_yearly_report_ranges() { remembered_received() = ReceivedRange{}; }

// Makes the three reports callable by their names.
void register_yearly_report_functions() {
    register_function("PRINT_UM", &PRINT_UM);
    register_function("PRINT_PR", &PRINT_PR);
    register_function("PRINT_CUM", &PRINT_CUM);
}

}  // namespace vk::reports
