/*
 * Builds and prints the split of depreciation for a month or a year. A dialog fills a
 * DepreciationSplitRange, and a collection pass fills the SplitEntry rows. split_lines turns those
 * rows into a boxed table 78 columns wide, and print_depreciation_split hands the lines to a paged
 * report. The monthly pass walks the AMORT write-offs from the financial year's start to the
 * chosen month, while the yearly pass sums the ROCZ rows of one year. Both passes look up each
 * card's fund and filter in KST and keep the entries in a fixed order: book total, tax total, then
 * the funds by code.
 */
#include "reports/depreciation_split.h"

#include <algorithm>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "depreciation/period_close.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/destination.h"
#include "reports/dispatcher.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

// Every table line is 78 characters wide; the value cell takes 15 of them, including its closing "
// |", unless the amount needs more.
constexpr size_t kLineWidth = 78, kValueWidth = 15;

// A line of the table: the text column and the value cell (the amount and " |"). The cell is 15 wide; a longer
// amount widens it and the text column gives the room, so no digit is lost.
std::string split_line(const std::string& text, const std::string& cell) {
    // Worked example: a 10-character cell keeps the width at 15, so the text is cut or padded to
    // 78-1-15=62, then come "|", 5 spaces and the cell, giving 62+1+15=78. A 20-character cell
    // shrinks the text to 57 and the line is still 78.
    const size_t value_width = std::max(kValueWidth, cell.size());
    std::string left = text;
    left.resize(kLineWidth - 1 - value_width, ' ');
    return left + "|" + std::string(value_width - cell.size(), ' ') + cell;
}
// The amount is trimmed so that the cell is only as wide as its digits, and split_line
// right-aligns it.
std::string amount_cell(int64_t cents) { return text::trimmed(amount_text(cents)) + " |"; }

// The entries with one per fund of the fund table.
std::vector<SplitEntry> fresh_entries() {
    // Slots 0 and 1 are the book and tax totals. fund_entry, split_lines and both collection
    // passes rely on the funds starting at index 2.
    std::vector<SplitEntry> entries{{"AK", "", "", 0, 0}, {"AP", "", "", 0, 0}};
    assets::InArea in(dbf::area_of("FUNDUSZ"));
    // The funds are read in order 1, and the stable sort below then puts them in code order; funds
    // with equal codes keep the order in which they were read.
    dbf::set_order(1);
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
        entries.push_back({"FK", dbf::get("FUNDUSZ").text_or(), dbf::get("NAZWA").text_or(), 0, 0});
    std::stable_sort(entries.begin() + 2, entries.end(),
                     [](const SplitEntry& a, const SplitEntry& b) { return a.fund < b.fund; });
    return entries;
}

// Searches linearly past the two totals. A code the fund table lacks, such as the two blanks of a
// missing card, returns nullptr, and the callers then skip the fund share.
SplitEntry* fund_entry(std::vector<SplitEntry>& entries, const std::string& fund) {
    for (size_t i = 2; i < entries.size(); ++i)
        if (entries[i].fund == fund) return &entries[i];
    return nullptr;
}

// The card's fund (two blanks without a card) and whether it passes the extra filter.
std::pair<std::string, bool> fund_and_filter_of(const std::string& nrinw, const DepreciationSplitRange& range) {
    // The two blanks match a fund only if the fund table holds such a code, so a write-off without
    // a card still counts in the book and tax totals.
    std::string fund = "  ";
    {
        // The switch to KST lasts only for this seek, before card_passes runs.
        dbf::AreaScope in(dbf::area_of("KST"));
        if (dbf::seek(Value(nrinw))) fund = dbf::get("FUNDUSZ").text_or();
    }
    return {fund, card_passes(nrinw, range.filter_field, range.filter_value)};
}

// Both split reports share this dialog: the monthly one edits a "yyyymm" period and the yearly one
// a year. Period and filter are copied back only when the form is accepted, but filter_keeper is
// set before the form runs.
bool period_dialog(DepreciationSplitRange& range, const std::string& title) {
    DialogForm form;
    auto period = held_value(Value(range.period));
    const std::string current = assets::module_text(assets::kStRm);
    const std::string current_year = assets::BEGINFIN(current).substr(0, 4);
    if (range.monthly) {
        add_period_field(form, 0, 0, period);
    } else {
        add_year_field(form, 0, 8, period, false);
    }
    // The range, not the form, keeps the filter. The form ends with this function, while the
    // report still needs the filter's field.
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    filter.add_to(form, 2);
    // The key table is saved before the form and restored after it, whether or not the user
    // accepted.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run(title);
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.period = text::trimmed(period->text_or());
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

std::string frame_title() {
    return std::string("PODZIAŁ AMORTYZACJI") +
           (assets::module_flag(assets::kStFund) ? " ZE WZGLĘDU NA FUNDUSZE" : "");
}

// Holds saved positions for the four tables the collection and printing move through, for the
// whole run.
void run_split_report(bool preview, bool monthly) {
    SavedPositions saved({"KST", "AMORT", "FUNDUSZ", "ROCZ"});
    DepreciationSplitRange range;
    range.monthly = monthly;
    const std::string current = assets::module_text(assets::kStRm);
    // The monthly default is the month WYZNACZSTARY gives for the current one. The yearly default
    // is the first four characters of the financial year's start.
    range.period = monthly ? depreciation::WYZNACZSTARY(current) : assets::BEGINFIN(current).substr(0, 4);
    if (!(monthly ? ZAKR_AMFMC(range) : ZAKR_AMFROK(range))) return;
    std::vector<SplitEntry> entries;
    screen::koment("Proszę czekać trwa wypełnianie zbioru pomocniczego");
    const bool built = monthly ? AMFMCCREATE(range, entries) : amfrok_entries(range, entries);
    screen::koment("");
    // A stopped collection has already cleared the entries, so nothing is printed.
    if (!built) return;
    print_depreciation_split(range, split_lines(range, entries), preview);
}

}  // namespace

bool ZAKR_AMFMC(DepreciationSplitRange& range) { return period_dialog(range, frame_title()); }
bool ZAKR_AMFROK(DepreciationSplitRange& range) { return period_dialog(range, frame_title()); }

bool AMFMCCREATE(const DepreciationSplitRange& range, std::vector<SplitEntry>& entries) {
    entries = fresh_entries();
    cards_by_number();
    assets::InArea in(dbf::area_of("AMORT"));
    dbf::set_order(kWriteOffsByPeriod);
    dbf::seek(Value(assets::BEGINFIN(range.period)), true);
    std::string last;
    std::pair<std::string, bool> card;
    for (; !dbf::eof(); dbf::skip(1)) {
        // A stop empties the entries, so no partial sums reach the caller.
        if (stopped_by_user()) {
            entries.clear();
            return false;
        }
        const std::string rm = dbf::get("RRRRMM").text_or();
        // The order is by period, so the first later period ends the walk.
        if (rm > range.period) break;
        const std::string nrinw = dbf::get("NRINW").text_or();
        // The fund and the filter are looked up again only when the inventory number differs from
        // the previous row's.
        if (nrinw != last) {
            card = fund_and_filter_of(nrinw, range);
            last = nrinw;
        }
        if (!card.second) continue;
        const int64_t book = assets::cents_of(dbf::get("WARTOSCK")), tax = assets::cents_of(dbf::get("WARTOSCP"));
        const bool this_month = rm == range.period;
        auto add = [this_month](SplitEntry* e, int64_t cents) {
            if (!e) return;
            if (this_month) e->month += cents;
            e->cumulative += cents;
        };
        add(&entries[0], book);
        add(&entries[1], tax);
        add(fund_entry(entries, card.first), book);
    }
    return true;
}

// The yearly pass gets its year from the first four characters of BEGINFIN of the period followed
// by the financial year's start. It sums UM_ROKUK into the book slot and the card's fund, and
// UM_ROKUP into the tax slot, all into month alone.
bool amfrok_entries(const DepreciationSplitRange& range, std::vector<SplitEntry>& entries) {
    entries = fresh_entries();
    cards_by_number();
    const std::string year = assets::BEGINFIN(range.period + assets::financial_year_start()).substr(0, 4);
    assets::InArea in(dbf::area_of("ROCZ"));
    dbf::set_order(kYearsByGroup);
    dbf::seek(Value(year), true);
    // The walk ends at the first row of another year, so the kYearsByGroup order must keep a
    // year's rows together after the seek.
    for (; !dbf::eof() && dbf::get("ROK").text_or() == year; dbf::skip(1)) {
        if (stopped_by_user()) {
            entries.clear();
            return false;
        }
        const auto [fund, kept] = fund_and_filter_of(dbf::get("NRINW").text_or(), range);
        if (!kept) continue;
        const int64_t book = assets::cents_of(dbf::get("UM_ROKUK"));
        entries[0].month += book;
        entries[1].month += assets::cents_of(dbf::get("UM_ROKUP"));
        if (SplitEntry* e = fund_entry(entries, fund)) e->month += book;
    }
    return true;
}

// Monthly ranges give two lines per entry (the month and the running total); yearly ranges give
// one line from month. The fund block appears only while funds are kept, and at() throws when the
// two totals are missing.
std::vector<std::string> split_lines(const DepreciationSplitRange& range, const std::vector<SplitEntry>& entries) {
    const std::string rule(kLineWidth, '-');
    const std::string inner = "|" + std::string(kLineWidth - 2, '-') + "|";
    // Shows "yyyymm" as "yyyy/mm"; only the monthly lines use this text.
    const std::string month = text::transform(Value(range.period), "@R 9999/99");
    std::vector<std::string> out{rule, split_line("| WYSZCZEGÓLNIENIE", "WARTOŚĆ |"), inner};
    auto side = [&](const SplitEntry& e, const char* words) {
        if (range.monthly) {
            out.push_back(split_line(std::string("| Amortyzacja ") + words + " za miesiąc " + month, amount_cell(e.month)));
            out.push_back(split_line(std::string("| Amortyzacja ") + words + " narastająco", amount_cell(e.cumulative)));
        } else {
            out.push_back(split_line(std::string("| Amortyzacja ") + words, amount_cell(e.month)));
        }
    };
    side(entries.at(0), "księgowa");
    out.push_back(inner);
    side(entries.at(1), "podatkowa");
    if (assets::module_flag(assets::kStFund)) {
        out.push_back(inner);
        // The heading line's cell is just " |", so split_line pads it to the 15-wide value column
        // and the box edge stays in line.
        out.push_back(split_line("| Podział amortyzacji księgowej według funduszy:", " |"));
        for (size_t i = 2; i < entries.size(); ++i) {
            const SplitEntry& e = entries[i];
            const std::string fund = "| " + e.fund + " " + e.name;
            if (range.monthly) {
                out.push_back(split_line(fund + " - za miesiąc " + month, amount_cell(e.month)));
                out.push_back(split_line(fund + " - narastająco", amount_cell(e.cumulative)));
            } else {
                out.push_back(split_line(fund, amount_cell(e.month)));
            }
        }
    }
    out.push_back(rule);
    return out;
}

// All lines go in as a single array item, so the report receives them through WYDARRLINE. The
// first header line also names the report, and the filter text joins the header only when
// TXTDFILTR returns some. The block returns the report's CARGO, and the function returns
// CALLPRINT's result cast to int.
int print_depreciation_split(const DepreciationSplitRange& range, const std::vector<std::string>& lines,
                             bool preview) {
    const bool funds = assets::module_flag(assets::kStFund);
    std::vector<std::string> header{
        "PODZIAŁ AMORTYZACJI",
        std::string(funds ? "WEDŁUG FUNDUSZY" : "") +
            (range.monthly ? "   ZA MIESIĄC " + text::transform(Value(range.period), "@R 9999/99")
                           : "   ZA ROK " + range.period)};
    const std::string filter = assets::TXTDFILTR(range.filter_field, range.filter_value);
    if (!filter.empty()) header.push_back(filter);
    Value all = Value::make_array();
    for (const std::string& l : lines) all.push(Value(l));
    const Value items = Value::make_array({all});
    // The block captures header and items by value because it runs later, inside CALLPRINT, after
    // these locals are gone.
    const Value print = block_of([header, items](Args) {
        const Value add = block_of([](Args a) {
            WYDARRLINE(arg(a, 0), arg(a, 1));
            return Value();
        });
        const Value report = call_by_name("NPRINTNEW", add);
        call_by_name("NPRINT:SET", report, Value("NAME"), Value(header[0]));
        for (size_t i = 0; i < header.size(); ++i)
            call_by_name("NPRINT:RHEADER", report, Value(header[i]), Value(static_cast<int>(i) + 1));
        call_by_name("NPRINT:AREXECUTE", report, items);
        return call_by_name("NPRINT:GET", report, Value("CARGO"));
    });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

void PRINT_AMFMC(bool preview) { run_split_report(preview, true); }
void PRINT_AMFROK(bool preview) { run_split_report(preview, false); }

void register_depreciation_split_functions() {
    register_function("PRINT_AMFMC", &PRINT_AMFMC);
    register_function("PRINT_AMFROK", &PRINT_AMFROK);
}

}  // namespace vk::reports
