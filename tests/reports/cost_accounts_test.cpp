// The write-offs per cost account: the kept printouts with and without subtotals by account prefix and with the
// funds' rows; write-offs of a missing department or a group without a column left out; the control level's
// limits in the dialog.
#include "reports/cost_accounts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "reports/register_data.h"

namespace vk::reports {
namespace {

using test::r;

class CostAccounts : public test::RegisterData {
  protected:
    static CostAccountRange range(int control = 3, int kind = 1) {
        CostAccountRange g;
        g.from = "202401";
        g.to = "202402";
        g.control = control;
        g.kind = kind;
        return g;
    }
    std::string printed(const CostAccountRange& g, int* count = nullptr) {
        return print(
            [&] {
                CostAccountTable table;
                EXPECT_TRUE(AMKOSZCREATE(g, table));
                return print_cost_accounts(g, table, false);
            },
            count);
    }
};

TEST_F(CostAccounts, AccountsWithAndWithoutSubtotals) {
    // Two accounts of one prefix: D1's 501-01 and a third department's 501-02; D2's 550.
    add(kDzial, {{"DZIAL", Value("D3")}, {"NAZWA", Value("Magazyn")}, {"KONTO", Value("501-02")}});
    {
        dbf::AreaScope a(kDzial);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value("D1")));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("KONTO", Value("501-01"));
        dbf::unlock();
    }
    {
        dbf::AreaScope a(kKst);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(r("5", 11))));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("DZIAL", Value("D3"));
        dbf::unlock();
    }
    const struct {
        CostAccountRange range;
        bool funds;
        const char* file;
    } cases[] = {
        {range(3), true, "amkosz_subtotals_funds.prn"},
        {range(6, 2), false, "amkosz_tax_no_subtotals.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStFund] = Value(c.funds);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, 2);
    }
}

TEST_F(CostAccounts, WriteOffsWithoutDepartmentOrColumnAreLeftOut) {
    add(kAmort, {{"NRINW", Value(r("1", 11))}, {"RRRRMM", Value("202402")}, {"GRUPA", Value("Z000001")},
                 {"WARTOSCK", test::amount(11)}});
    {
        dbf::AreaScope a(kKst);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(r("5", 11))));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("DZIAL", Value("XX"));
        dbf::unlock();
    }
    CostAccountTable table;
    ASSERT_TRUE(AMKOSZCREATE(range(), table));
    EXPECT_EQ(table.columns, "148W");
    ASSERT_EQ(table.accounts.size(), 1u);
    // The excavator's 2,000 and the building's 5,208.34; the press (no department) and the unknown group are out.
    EXPECT_EQ(table.accounts.begin()->second.back(), 720834);
    EXPECT_EQ(table.longest_account, 3u);
}

// With quarterly write-offs the default range reaches the last closed quarter's last month, which its close
// stamps its rows with.
TEST_F(CostAccounts, QuarterlyDefaultRangeTakesTheLastClosedQuarter) {
    params[assets::kStCzodpis] = Value("K");
    params[assets::kStMcfin] = Value("01");
    params[assets::kStRm] = Value("202607");
    CostAccountRange g = default_cost_account_range();
    EXPECT_EQ(g.from, "202601");
    EXPECT_EQ(g.to, "202606");
    params[assets::kStRm] = Value("2026BZ");
    g = default_cost_account_range();
    EXPECT_EQ(g.from, "202601");
    EXPECT_EQ(g.to, "202612");
}

TEST_F(CostAccounts, ControlLevelLimits) {
    forms_on_terminal();
    with_keys("Enter\nEnter\nCtrl+Y\n\"0\"\nEnter\nCtrl+Y\n\"14\"\nEnter\nEsc\nEsc\n", [] {
        CostAccountRange g = default_cost_account_range();
        EXPECT_EQ(g.from, "202401");
        EXPECT_EQ(g.to, "202402");
        EXPECT_FALSE(ZAKR_AMKOSZ(g));
    });
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), "Stopień kontroli musi być większy od 0 i mniejszy od 14"), 2);
}

}  // namespace
}  // namespace vk::reports
