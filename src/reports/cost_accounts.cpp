/*
 * Builds and prints a table of depreciation per cost account over a span of periods. AMKOSZCREATE
 * walks AMORT's write-off rows in period order from the first period to the last and takes each
 * row's book or tax amount. It files the amount in a column chosen by the first character of the
 * row's group, finds the account through the card's department in KST and that department's record
 * in DZIAL, and adds the amount to the account's row and, for a funded card, to the fund's row.
 * CostAccountReport prints the accounts in key order, with subtotals by account prefix, a grand
 * total and the funds' rows. ZAKR_AMKOSZ asks for the range, and PRINT_AMKOSZ runs the steps and
 * puts the tables' positions back.
 */
#include "reports/cost_accounts.h"

#include <optional>
#include <unordered_map>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "reports/write_off_reports.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

// Keeps references to the range and the table, so both must outlive run. Subtotals are on only
// when some trimmed account is longer than the control level; otherwise each prefix group would
// hold a single account.
class CostAccountReport {
  public:
    CostAccountReport(const CostAccountRange& range, const CostAccountTable& table)
        : r_(range), t_(table), columns_(widths(table)), subtotals_(table.longest_account > static_cast<size_t>(range.control)) {}

    int run(bool preview);

  private:
    // One 23-wide label column, then one 16-wide amount column per group letter and one for the
    // total, since the loop runs columns.size()+1 times.
    static std::vector<int> widths(const CostAccountTable& t) {
        std::vector<int> w{23};
        for (size_t i = 0; i <= t.columns.size(); ++i) w.push_back(-16);
        return w;
    }
    Value line(const std::string& label, const std::vector<int64_t>& amounts) const {
        std::vector<std::string> c{label};
        for (int64_t a : amounts) c.push_back(amount_text(a));
        return columns_.line(c);
    }
    // The current account's first control characters, the key of the subtotal groups. at_ must
    // point to a valid account.
    std::string prefix() const { return at_->first.substr(0, static_cast<size_t>(r_.control)); }
    std::vector<int64_t> zeros() const { return std::vector<int64_t>(t_.columns.size() + 1, 0); }
    // Adds pairwise up to the shorter vector. Every row built by AMKOSZCREATE already has the full
    // width.
    static void add(std::vector<int64_t>& to, const std::vector<int64_t>& from) {
        for (size_t i = 0; i < to.size() && i < from.size(); ++i) to[i] += from[i];
    }
    Value footer();

    const CostAccountRange& r_;
    const CostAccountTable& t_;
    ColumnLayout columns_;
    bool subtotals_;
    // at_ is the report's cursor in t_.accounts, and last_prefix_ is the prefix of the line
    // printed last, which labels the subtotal. group_ sums the lines since the last subtotal, and
    // all_ sums every line printed.
    std::map<std::string, std::vector<int64_t>>::const_iterator at_;
    std::string last_prefix_;
    std::vector<int64_t> group_, all_;
};

// The report's closing lines: the total, then the funds' rows while funds are kept.
Value CostAccountReport::footer() {
    Value out = Value::make_array({line("RAZEM", all_), Value(columns_.rule('-'))});
    // Fund rows follow only while the module keeps funds and some card had a fund. A fund code
    // that is not known is printed without a name.
    if (assets::module_flag(assets::kStFund) && !t_.funds.empty()) {
        out.push(Value("W TYM FUNDUSZE:"));
        for (const auto& [code, amounts] : t_.funds) {
            std::string name = assets::code_known(1, code) ? assets::CZYTAJKOD(1, code) : std::string();
            out.push(line(code + " " + name, amounts));
        }
        out.push(Value(columns_.rule('-')));
    }
    return out;
}

int CostAccountReport::run(bool preview) {
    CostAccountReport* self = this;
    group_ = zeros();
    all_ = zeros();
    printing::ColumnReport report;
    report.skip = printing::skip_callback([self](bool first, printing::ReportValues&) {
        // The first call starts at the first account. Later calls advance, never past the end, and
        // false ends the walk.
        if (first) {
            self->at_ = self->t_.accounts.begin();
        } else if (self->at_ != self->t_.accounts.end()) {
            ++self->at_;
        }
        return self->at_ != self->t_.accounts.end();
    });
    report.lines = Value::make_array({block_of([self](Args) {
        // Each printed line is added into both the running subtotal and the grand total before it
        // is returned, so the footers include it.
        self->last_prefix_ = self->prefix();
        add(self->group_, self->at_->second);
        add(self->all_, self->at_->second);
        return self->line(self->at_->first, self->at_->second);
    })});
    // The outer group's key is always true, so it never changes, and its footer, the total and the
    // funds, prints once at the end.
    const Value outer = Value::make_array(
        {block_of([](Args) { return Value(true); }), Value(), block_of([self](Args) { return self->footer(); })});
    if (subtotals_) {
        const Value by_prefix = Value::make_array(
            {block_of([self](Args) { return Value(self->prefix()); }), Value(), block_of([self](Args) {
                 Value out = Value::make_array({Value(self->columns_.rule('-')), self->line(self->last_prefix_, self->group_),
                                                Value(self->columns_.rule('-'))});
                 self->group_ = self->zeros();
                 return out;
             })});
        report.groups = Value::make_array({outer, by_prefix});
    } else {
        report.groups = Value::make_array({outer});
    }
    report.titles = Value::make_array(
        {Value("Tabela amortyzacji z podziałem na konta kosztów"),
         Value("za okres od " + text::transform(Value(r_.from), "@R 9999/99") + " do " +
               text::transform(Value(r_.to), "@R 9999/99")),
         Value(std::string("Amortyzacja ") + (r_.kind == kTax ? "podatkowa" : "księgowa"))});
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    // A filter line is added only when the extra filter gives a text.
    if (!filter.empty()) report.titles.push(Value(filter));
    // Headings are KONTO, one letter per column in the table's order, then OGÓŁEM: columns "018"
    // give KONTO, 0, 1, 8, OGÓŁEM.
    std::vector<std::string> h{"KONTO"};
    for (char c : t_.columns) h.push_back(std::string(1, c));
    h.push_back("OGÓŁEM");
    const Value heading = Value::make_array({columns_.line(h), Value(columns_.rule('-'))});
    report.heading = block_of([heading](Args) { return heading; });
    const Value print = block_of([report](Args) { return Value(printing::MYPRINT(report)); });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

}  // namespace

CostAccountRange default_cost_account_range() {
    // The write-offs' own default: the financial year's start to the last closed period as its close stamps it.
    const AssetRowsRange periods = default_write_off_range();
    CostAccountRange range;
    range.from = periods.from;
    range.to = periods.to;
    return range;
}

// The dialog asks for the periods, the control level, the extra filter and the kind. The range's
// fields change only after acceptance, except filter_keeper, which is set before the form runs.
bool ZAKR_AMKOSZ(CostAccountRange& range) {
    DialogForm form;
    const std::string current = assets::module_text(assets::kStRm);
    auto from = held_value(Value(range.from)), to = held_value(Value(range.to));
    auto control = held_value(Value(range.control));
    auto kind = held_value(Value(range.kind));
    // A period is refused when blank, and refused with a message when it is past the current
    // processing period read from kStRm. The text comparison orders periods only while both have
    // the same digit form.
    auto period = [current](const screen::GetRef& g) {
        const std::string p(text::alltrim(assets::field_value(g->self()).text_or()));
        if (p.empty()) return false;
        if (p > current) return assets::refuse("Rok i miesiąc większy niż aktualny rok i miesiąc przetwarzania!");
        return true;
    };
    // Each period field's last block writes back the value the dialog opened with.
    auto put = [](const std::string& value) {
        return block_of([value](Args a) {
            assets::put_field_value(arg(a, 0), Value(value));
            return Value();
        });
    };
    form.entry(0, 0, "Wydruk za okres od: ", from, "@R 9999/99", "wrmod", period, put(range.from));
    form.entry(0, 30, "do: ", to, "@R 9999/99", "wrmdo", period, put(range.to));
    // The control level must be given and must lie from 1 to 13.
    form.entry(1, 3, "Stopień kontroli: ", control, "99", "wstkon", [](const screen::GetRef& g) {
        const Value v = assets::field_value(g->self());
        const double n = v.num_or(0);
        if (v.is_nil()) return false;
        if (n < 1 || n > 13) return assets::refuse("Stopień kontroli musi być większy od 0 i mniejszy od 14");
        return true;
    });
    // range.filter_keeper holds the filter's shared_ptr, so the filter stays alive after the
    // dialog, even when it is left with Esc.
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    // add_to returns the number of rows the filter took, and the kind's radio group goes below
    // them.
    const int extra = filter.add_to(form, 3);
    form.radio_group(3 + extra, 0, {{" księgowa", Value(kBook)}, {" podatkowa", Value(kTax)}}, kind, "wram");
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.from = text::trimmed(from->text_or());
    range.to = text::trimmed(to->text_or());
    // A non-numeric control level falls back to 3, and a non-numeric kind falls back to 1.
    range.control = static_cast<int>(control->num_or(3));
    range.kind = static_cast<int>(kind->num_or(1));
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

bool AMKOSZCREATE(const CostAccountRange& range, CostAccountTable& table) {
    // The table starts empty, so a second build into the same table keeps no old sums.
    table = CostAccountTable{};
    {
        assets::InArea in(dbf::area_of("KRST"));
        dbf::set_order(1);
        // The columns are the distinct first characters of KRST's groups in order 1: groups
        // starting 0, 1, 1, 3 give "013".
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            const std::string g = dbf::get("GRUPA").text_or();
            if (!g.empty() && table.columns.find(g[0]) == std::string::npos) table.columns += g[0];
        }
    }
    // One amount per column, plus the total in the last place.
    const size_t width = table.columns.size() + 1;
    // Called before the KST seeks by inventory number below.
    cards_by_number();
    const int kst = dbf::area_of("KST"), dzial = dbf::area_of("DZIAL");
    const char* field = range.kind == kTax ? "WARTOSCP" : "WARTOSCK";
    std::unordered_map<std::string, std::optional<std::pair<std::string, std::string>>> cards;  // department, fund
    std::unordered_map<std::string, std::optional<std::string>> accounts;
    assets::InArea in(dbf::area_of("AMORT"));
    dbf::set_order(kWriteOffsByPeriod);
    // The walk starts at the first period in the period order and stops at the first row past the
    // last one.
    dbf::seek(Value(range.from), true);
    for (; !dbf::eof() && dbf::get("RRRRMM").text_or() <= range.to; dbf::skip(1)) {
        // An interrupted build returns false, and PRINT_AMKOSZ then prints nothing.
        if (stopped_by_user()) return false;
        const int64_t amount = assets::cents_of(dbf::get(field));
        // Zero and negative amounts are left out, as are rows whose group letter is not a column.
        if (amount <= 0) continue;
        const std::string nrinw = dbf::get("NRINW").text_or();
        const std::string grupa = dbf::get("GRUPA").text_or();
        const size_t column = grupa.empty() ? std::string::npos : table.columns.find(grupa[0]);
        if (column == std::string::npos) continue;
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        // An asset has a row for each period and a department many assets: each is looked up once.
        auto card = cards.find(nrinw);
        if (card == cards.end()) {
            dbf::AreaScope in(kst);
            std::optional<std::pair<std::string, std::string>> found;
            if (dbf::seek(Value(nrinw))) found.emplace(dbf::get("DZIAL").text_or(), dbf::get("FUNDUSZ").text_or());
            card = cards.emplace(nrinw, std::move(found)).first;
        }
        // Cards missing from KST and departments missing from DZIAL are cached as empty, so their
        // later rows are skipped without another seek.
        if (!card->second) continue;
        const auto& [department, fund] = *card->second;
        auto of_department = accounts.find(department);
        if (of_department == accounts.end()) {
            assets::InArea departments(dzial);
            dbf::set_order(1);
            std::optional<std::string> found;
            if (dbf::seek(Value(department))) found = dbf::get("KONTO").text_or();
            of_department = accounts.emplace(department, std::move(found)).first;
        }
        if (!of_department->second) continue;
        const std::string& account = *of_department->second;
        // The trimmed length of the longest account, which decides whether the report prints
        // subtotals.
        table.longest_account = std::max(table.longest_account, text::alltrim(account).size());
        // A card without a fund is in no fund's share.
        const bool funded = !text::blank(fund);
        // The account's row is always added to, and the fund's row only for a funded card. Each
        // row is grown to full width first: 1500 cents in column 1 of a 3-wide row give 0, 1500,
        // 1500.
        for (auto* rows : {&table.accounts[account], funded ? &table.funds[fund] : nullptr}) {
            if (!rows) continue;
            rows->resize(width, 0);
            (*rows)[column] += amount;
            (*rows)[width - 1] += amount;
        }
    }
    return true;
}

int print_cost_accounts(const CostAccountRange& range, const CostAccountTable& table, bool preview) {
    // The report holds references to range and table, and both stay alive for the call.
    CostAccountReport report(range, table);
    return report.run(preview);
}

void PRINT_AMKOSZ(bool preview) {
    // The five tables' orders and records are put back when PRINT_AMKOSZ returns, on every return
    // path.
    SavedPositions saved({"KRST", "FUNDUSZ", "DZIAL", "KST", "AMORT"});
    CostAccountRange range = default_cost_account_range();
    if (!ZAKR_AMKOSZ(range)) return;
    CostAccountTable table;
    // The wait message stays on screen while the table is built and is cleared before the
    // printout.
    screen::koment("Proszę czekać trwa wypełnianie zbioru pomocniczego");
    const bool built = AMKOSZCREATE(range, table);
    screen::koment("");
    if (!built) return;
    // Only a count of 0 shows the no-data message; a build that returned false has already left.
    if (print_cost_accounts(range, table, preview) == 0) no_data();
}

void register_cost_account_functions() { register_function("PRINT_AMKOSZ", &PRINT_AMKOSZ); }

}  // namespace vk::reports
