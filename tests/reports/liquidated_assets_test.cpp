// The assets liquidated in a year: the kept printout, the initial value in the liquidation year's line only, the
// liquidated value of the latest liquidation document, and the year's last month in, the next year's first day out.
#include "reports/liquidated_assets.h"

#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "reports/register_data.h"

namespace vk::reports {
namespace {

using test::r;

class LiquidatedInYear : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        dbf::AreaScope a(kKst);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(r("5", 11))));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("WARTOSCP", test::amount(20000));
        dbf::put("SPLIKW", Value("S"));
        dbf::put("SEZON", Value("XX          "));
        dbf::put("OPIS", Value("Sprzedana firmie X"));
        dbf::unlock();
    }
    static LiquidatedRange range(const char* year = "2024") {
        LiquidatedRange g;
        g.year = year;
        return g;
    }
    std::string printed(const LiquidatedRange& g, int* count = nullptr) {
        return print([&] { return print_liquidated(g, false); }, count);
    }
    void liquidate(const char* n, const Value& day) {
        dbf::AreaScope a(kKst);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(r(n, 11))));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("DATAL", day);
        dbf::unlock();
    }
};

TEST_F(LiquidatedInYear, PressLiquidatedInFebruary) {
    int count = 0;
    const std::string file = printed(range(), &count);
    expect_fixture(file, "zl_2024.prn");
    EXPECT_EQ(count, 1);
    // Two yearly lines; the initial value stands in the liquidation year's only.
    const auto years = lines_with(file, "   Liniowa");
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[0].substr(0, 18), "                  ");
    EXPECT_EQ(years[1].substr(0, 18), "         20,000.00");
    EXPECT_FALSE(lines_with(file, "2024.02.20  Sprzedaż").empty());
    EXPECT_EQ(liquidated_value(r("5", 11)), 2000000);
    EXPECT_EQ(liquidated_value(r("1", 11)), 0);
}

TEST_F(LiquidatedInYear, LastMonthOfTheYearInFirstDayOfTheNextOut) {
    liquidate("4", test::d(2024, 12, 31));
    liquidate("3", test::d(2025, 1, 1));
    const std::string file = printed(range());
    EXPECT_FALSE(lines_with(file, "LICENCJA").empty());
    EXPECT_TRUE(lines_with(file, "BUDYNEK").empty());
}

}  // namespace
}  // namespace vk::reports
