// The extra card filter in every register report: a filter that keeps every card (a field left empty, or a value
// all cards share) prints the same report as no filter, save the filter's title line. The look-up of a row's card
// must not move the table the report walks (the liquidated assets walk the cards themselves).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "reports/card_reports.h"
#include "reports/cost_accounts.h"
#include "reports/depreciation_split.h"
#include "reports/depreciation_states.h"
#include "reports/document_reports.h"
#include "reports/liquidated_assets.h"
#include "reports/opening_balance.h"
#include "reports/register_data.h"
#include "reports/turnover_sheets.h"
#include "reports/write_off_reports.h"
#include "reports/yearly_reports.h"

namespace vk::reports {
namespace {

using Filtered = std::function<int(const std::string& field, const Value& value)>;

// A report run with a filter put into a copy of its range.
template <class Range, class Print>
Filtered filtered(Range range, Print print) {
    // The lambda keeps its own copies of the range and the print call, so every call starts from
    // the same untouched range and sets the filter field and value only on a fresh copy; one
    // report run can never leak its filter into the next.
    return [range, print](const std::string& field, const Value& value) {
        Range r = range;
        r.filter_field = field;
        r.filter_value = value;
        return print(r);
    };
}

// Holds the comparison helper; the report runs themselves come from the register data fixture it
// derives from.
class ExtraFilterEverywhere : public test::RegisterData {
  protected:
    // The printout without the lines holding a text and without the title block's empty lines (the block keeps
    // a least height).
    static std::string without(const std::string& printed, const std::string& part) {
        std::istringstream in(printed);
        std::string out;
        for (std::string l; std::getline(in, l);) {
            // A title-block line counts as empty when it is longer than one character, starts with
            // '|' and holds nothing but '|', spaces and '\r'. For example "|    |" is dropped but
            // a lone "|" is kept. Dropping these lets a printout with one more title line compare
            // equal to one without, since the block pads itself to a least height.
            const bool empty_title = l.size() > 1 && l[0] == '|' && l.find_first_not_of("| \r") == std::string::npos;
            if (l.find(part) == std::string::npos && !empty_title) out += l + "\n";
        }
        return out;
    }
};

TEST_F(ExtraFilterEverywhere, AFilterKeepingEveryCardChangesOnlyTheTitle) {
    OpeningBalanceRange opening;
    opening.year = "2024";
    CardStateRange state;
    state.day = Date::from_ymd(2024, 3, 1);
    OutlayRange outlays;
    outlays.year = "2024";
    DepreciationStateRange states;
    states.year = "2024";
    TurnoverRange turnover;
    turnover.period = "202403";
    AssetRowsRange write_offs;
    write_offs.from = "202401";
    write_offs.to = "202402";
    DepreciationSplitRange split;
    split.monthly = true;
    split.period = "202402";
    CostAccountRange accounts;
    accounts.from = "202401";
    accounts.to = "202402";
    DepreciationTableRange table;
    table.year = "2024";
    LiquidatedRange liquidated;
    liquidated.year = "2024";
    WrittenOffRange written_off;
    written_off.year = "2024";
    ReceivedRange received;
    received.year = "2024";
    // Each entry pairs a name for the trace with a call that takes the filter field and value and
    // returns the report's count.
    const struct {
        const char* report;
        Filtered print;
    } reports[] = {
        {"opening balance", filtered(opening, [](const auto& r) { return print_opening_balance(r, false); })},
        {"card state", filtered(state, [](const auto& r) { return print_card_state(r, false); })},
        {"by department", filtered(DepartmentRange{}, [](const auto& r) { return print_by_department(r, false); })},
        {"documents", filtered(DocumentListRange{}, [](const auto& r) { return print_document_list(r, false); })},
        {"depreciation states", filtered(states, [](const auto& r) { return print_depreciation_states(r, false); })},
        {"outlays", filtered(outlays, [](const auto& r) { return print_outlays(r, false); })},
        {"turnover", filtered(turnover,
                              [](const auto& r) {
                                  TurnoverRows rows;
                                  // The row set is built first and its result only recorded, so
                                  // the report still prints and the comparison below still runs
                                  // when building fails.
                                  EXPECT_TRUE(OBRCREATE(r, rows));
                                  return print_turnover(r, rows, false);
                              })},
        {"write-offs", filtered(write_offs, [](const auto& r) { return print_write_offs(r, false); })},
        {"split", filtered(split,
                           [](const auto& r) {
                               std::vector<SplitEntry> entries;
                               // The split printout is built in two steps: the entries are
                               // gathered, then turned into lines by split_lines before printing.
                               EXPECT_TRUE(AMFMCCREATE(r, entries));
                               return print_depreciation_split(r, split_lines(r, entries), false);
                           })},
        {"cost accounts", filtered(accounts,
                                   [](const auto& r) {
                                       CostAccountTable t;
                                       // The cost-account table is filled before printing, in the
                                       // same way as the turnover rows.
                                       EXPECT_TRUE(AMKOSZCREATE(r, t));
                                       return print_cost_accounts(r, t, false);
                                   })},
        {"depreciation table", filtered(table, [](const auto& r) { return print_depreciation_table(r, false); })},
        {"liquidated", filtered(liquidated, [](const auto& r) { return print_liquidated(r, false); })},
        {"written off", filtered(written_off, [](const auto& r) { return print_written_off(r, false); })},
        {"received", filtered(received, [](const auto& r) { return print_received(r, false); })},
    };
    // Both filters keep every card: a serial number of 20 blanks stands for a field left empty,
    // and the producer padded to 30 characters is the value all cards share.
    const struct {
        const char* field;
        Value value;
        const char* title;
    } filters[] = {
        {"NRFABR", Value(std::string(20, ' ')), "NR FABRYCZNY: Wszystkie"},
        {"PRODUCENT", Value("FABRYKA" + std::string(23, ' ')), "PRODUCENT: FABRYKA"},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.report);
        int plain_count = 0;
        // The plain run passes a single space as the field and an empty value to stand for no
        // filter. Requiring a count above zero keeps the comparison from passing on two empty
        // reports.
        const std::string plain = print([&] { return report.print(" ", Value()); }, &plain_count);
        ASSERT_GT(plain_count, 0);
        for (const auto& f : filters) {
            SCOPED_TRACE(f.field);
            int count = 0;
            const std::string printed = print([&] { return report.print(f.field, f.value); }, &count);
            // A filter that keeps every card must print exactly as many items as the plain run.
            EXPECT_EQ(count, plain_count);
            EXPECT_NE(printed.find(f.title), std::string::npos);
            // Once the filter's title line and the empty title-block lines are taken out of both,
            // the two printouts must match line for line.
            EXPECT_EQ(without(printed, f.title), without(plain, f.title));
        }
    }
}

// The liquidated-assets report walks the cards itself, so the filter's card look-up must not move
// it off the press or lose its liquidation value.
TEST_F(ExtraFilterEverywhere, LiquidatedAssetsKeepTheirCardAndValue) {
    LiquidatedRange range;
    range.year = "2024";
    range.filter_field = "NRFABR";
    range.filter_value = Value(std::string(20, ' '));
    int count = 0;
    const std::string printed = print([&] { return print_liquidated(range, false); }, &count);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(lines_with(printed, "PRASA").empty()) << printed;
    // The press's liquidation document is of 20,000.00.
    EXPECT_FALSE(lines_with(printed, "SUMA WARTOŚCI ŚRODKÓW ZLIKWIDOWANYCH:        20,000.00").empty()) << printed;
}

}  // namespace
}  // namespace vk::reports
