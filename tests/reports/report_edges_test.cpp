// Edges of the yearly and cost-account printouts: a card without a fund or with an unknown person prints blanks,
// the depreciation table's method stands left under its heading, a long title is never cut, and cards without a
// fund are in no fund's share of the cost accounts.
#include <gtest/gtest.h>

#include "reports/cost_accounts.h"
#include "reports/liquidated_assets.h"
#include "reports/register_data.h"
#include "reports/yearly_reports.h"

namespace vk::reports {
namespace {

using test::r;

class ReportEdges : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        // The excavator loses its fund and gets a person the register does not know; so does the press its fund.
        ASSERT_TRUE(test::change_field(kKst, 6, r("1", 11), "FUNDUSZ", Value("  ")));
        ASSERT_TRUE(test::change_field(kKst, 6, r("1", 11), "OSOBA", Value(r("99", 6))));
        ASSERT_TRUE(test::change_field(kKst, 6, r("5", 11), "FUNDUSZ", Value("  ")));
    }
};

TEST_F(ReportEdges, UnknownFundsAndPersonsPrintBlank) {
    DepreciationTableRange table;
    table.year = "2024";
    LiquidatedRange liquidated;
    liquidated.year = "2024";
    const struct {
        const char* report;
        std::function<int()> print;
        const char* line;  // the start of the line holding the department, person and fund
    } cases[] = {
        {"depreciation table", [&] { return print_depreciation_table(table, false); }, "Produkcja"},
        {"liquidated", [&] { return print_liquidated(liquidated, false); }, "Produkcja"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const std::string printed = print(c.print);
        EXPECT_EQ(printed.find('?'), std::string::npos) << printed;
        EXPECT_FALSE(lines_with(printed, c.line).empty());
    }
}

TEST_F(ReportEdges, DepreciationTableMethodStandsLeft) {
    DepreciationTableRange table;
    table.year = "2024";
    const auto methods = lines_with(print([&] { return print_depreciation_table(table, false); }), "Liniowa");
    ASSERT_EQ(methods.size(), 5u);
    for (const std::string& l : methods) EXPECT_EQ(l.substr(0, 16), "Liniowa         ") << l;
}

TEST_F(ReportEdges, LiquidatedWrittenOffKeepTheirWholeTitle) {
    WrittenOffRange range;
    range.year = "2024";
    range.which = "Z";
    const std::string printed = print([&] { return print_written_off(range, false); });
    EXPECT_FALSE(lines_with(printed, "Wydruk ST całkowicie umorzonych w roku 2024 - Specyfikacja wg grup |").empty())
        << printed;
    EXPECT_FALSE(lines_with(printed, "PRASA").empty());
}

TEST_F(ReportEdges, CardsWithoutAFundAreInNoFundsShare) {
    CostAccountRange range;
    range.from = "202401";
    range.to = "202402";
    CostAccountTable table;
    ASSERT_TRUE(AMKOSZCREATE(range, table));
    // The building's fund F1 alone; the excavator and the press count in their accounts only.
    ASSERT_EQ(table.funds.size(), 1u);
    EXPECT_EQ(table.funds.begin()->first, "F1");
    EXPECT_EQ(table.funds.begin()->second.back(), 520834);
    int64_t accounts = 0;
    for (const auto& [account, amounts] : table.accounts) accounts += amounts.back();
    EXPECT_EQ(accounts, 520834 + 200000 + 20000);
}

}  // namespace
}  // namespace vk::reports
