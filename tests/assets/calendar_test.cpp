// Periods and the financial year for years beginning in January and in July, the closing-balance state, and
// the display helpers.
#include <gtest/gtest.h>

#include <map>

#include "assets/calendar.h"
#include "assets/module_params.h"
#include "assets/text_helpers.h"
#include "platform/calls/registry.h"

namespace vk::assets {
namespace {

// Module parameters as the tests set them.
class Params : public ::testing::Test {
  protected:
    // The tests later overwrite entries 6 and 21 and expect the module functions to answer with
    // the new values; entry 3 stays 202403 throughout, which is the month BORM and EORM work from
    // below.
    std::map<int, Value> params_{{3, Value("202403")}, {6, Value("M")}, {21, Value("01")}};
    // Declared after params_ because members are initialised in declaration order and this one is
    // built from the map.
    ParametersInMemory in_memory_{params_};
};

TEST(Calendar, FinancialYearFromJanuaryAndJuly) {
    struct Case {
        const char* f;
        const char* rm;
        const char* begin;
        const char* end;
        int mcnum;
    };
    // Worked case: with the year starting in July ("07"), March 2024 falls in the year 202307 to
    // 202406 and is its ninth month, counting July as 1; a period ending in BZ counts as the
    // year's twelfth month.
    const Case cases[] = {
        {"01", "202403", "202401", "202412", 3},  {"01", "202401", "202401", "202412", 1},
        {"01", "202412", "202401", "202412", 12}, {"01", "2024BZ", "202401", "202412", 12},
        {"07", "202403", "202307", "202406", 9},  {"07", "202407", "202407", "202506", 1},
        {"07", "202406", "202307", "202406", 12}, {"07", "2023BZ", "202307", "202406", 12},
        {"07", "202412", "202407", "202506", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.f) + " " + c.rm);
        EXPECT_EQ(begin_fin(c.rm, c.f), c.begin);
        EXPECT_EQ(end_fin(c.rm, c.f), c.end);
        // Every case gives a non-zero month, so this check runs for each of them; a zero would
        // skip it.
        if (c.mcnum) {
            EXPECT_EQ(month_in_fin(c.rm, c.f), c.mcnum);
        }
    }
    // In a July year, calendar July is financial month 01 and January is month 07.
    EXPECT_EQ(fin_month(7, "07"), "01");
    EXPECT_EQ(fin_month(1, "07"), "07");
    EXPECT_EQ(fin_month(6, "07"), "12");
    EXPECT_EQ(fin_month(12, "01"), "12");
}

TEST(Calendar, WriteOffPeriodEnd) {
    // M keeps the month, K moves to the quarter's last month and R to the financial year's last
    // month, which depends on the starting month: 202402 ends at 202412 for a January year and at
    // 202406 for a July year.
    EXPECT_EQ(max_rm("202402", "01", "M"), "202402");
    EXPECT_EQ(max_rm("202402", "01", "K"), "202403");
    EXPECT_EQ(max_rm("202411", "01", "K"), "202412");
    EXPECT_EQ(max_rm("202402", "01", "R"), "202412");
    EXPECT_EQ(max_rm("202402", "07", "R"), "202406");
    EXPECT_EQ(max_rm("202408", "07", "R"), "202506");
}

TEST(Calendar, NeighboursQuartersAndMonths) {
    // Both neighbours cross the year boundary: 202412 is followed by 202501, and 202401 comes
    // after 202312.
    EXPECT_EQ(NEXTRM("202412"), "202501");
    EXPECT_EQ(NEXTRM("202403"), "202404");
    EXPECT_EQ(PREVRM("202401"), "202312");
    EXPECT_EQ(PREVRM("202410"), "202409");
    EXPECT_EQ(KWARTAL("202403"), "2024/I");
    EXPECT_EQ(KWARTAL("202408"), "2024/III");
    EXPECT_EQ(KWARTAL("202412"), "2024/IV");
    EXPECT_EQ(DTORM(Date::from_ymd(2024, 3, 15)), "202403");
    EXPECT_EQ(BBOM(Date::from_ymd(2024, 2, 15)), Date::from_ymd(2024, 2, 1));
    // 2024 is a leap year, so February ends on the 29th.
    EXPECT_EQ(BEOM(Date::from_ymd(2024, 2, 15)), Date::from_ymd(2024, 2, 29));
}

TEST_F(Params, FunctionsReadTheModuleParameters) {
    // With 21 at 07 and 6 at R, these calls give what begin_fin, month_in_fin, fin_month and
    // max_rm give above with f 07 and kind R.
    params_[21] = Value("07");
    params_[6] = Value("R");
    EXPECT_EQ(BEGINFIN("202403"), "202307");
    EXPECT_EQ(MCNUM("202403"), 9);
    EXPECT_EQ(MCFIN(7), "01");
    EXPECT_EQ(MAXRM("202402"), "202406");
    EXPECT_EQ(BORM(), Date::from_ymd(2023, 7, 1));
    EXPECT_EQ(EORM(), Date::from_ymd(2024, 6, 30));
    // Back to a January year, BORM and EORM span calendar 2024.
    params_[21] = Value("01");
    EXPECT_EQ(BORM(), Date::from_ymd(2024, 1, 1));
    EXPECT_EQ(EORM(), Date::from_ymd(2024, 12, 31));
}

// The closing-balance state after the year's last close stands for the financial year's last month wherever a
// month is read out of the processing period.
TEST_F(Params, TheClosingBalanceStandsForTheYearsLastMonth) {
    const struct Case {
        const char *f, *rm, *month, *quarter_end, *quarter;
    } cases[] = {{"01", "2024BZ", "202412", "202412", "2024/IV"},
                 {"07", "2023BZ", "202406", "202406", "2024/II"},
                 {"01", "202405", "202405", "202406", "2024/II"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f) + " " + c.rm);
        // KWARTAL takes no starting month, so the case's starting month is put into the parameters
        // it reads.
        params_[21] = Value(c.f);
        EXPECT_EQ(period_as_month(c.rm), c.month);
        EXPECT_EQ(max_rm(c.rm, c.f, "K"), c.quarter_end);
        // 2023BZ in a July year is the month 202406, hence the quarter 2024/II.
        EXPECT_EQ(KWARTAL(c.rm), c.quarter);
    }
    EXPECT_EQ(month_first_day("202412"), Date::from_ymd(2024, 12, 1));
    // A BZ period and an empty one have no first day and give an empty date.
    EXPECT_TRUE(month_first_day("2024BZ").empty());
    EXPECT_TRUE(month_first_day("").empty());
}

TEST(TextHelpers, CodeTexts) {
    EXPECT_EQ(F_STAN("Z"), "Zlikwidowany      ");
    EXPECT_EQ(F_STAN(" "), "Aktywny           ");
    // An unknown state gives eighteen question marks, the same width as the known texts.
    EXPECT_EQ(F_STAN("X"), std::string(18, '?'));
    EXPECT_EQ(F_RODZAM("L"), "        Liniowa");
    EXPECT_EQ(F_RODZAM("N"), "Nie amortyzować");
    EXPECT_EQ(WYSWSKROT(Value::make_array(), Value("A")), "?");
    // Amounts are rounded to two decimals, grouped by thousands and right-aligned in sixteen
    // characters; LENFORM reports that width.
    EXPECT_EQ(N2W(1234567.891), "    1,234,567.89");
    EXPECT_EQ(N2W(-5), "           -5.00");
    EXPECT_EQ(static_cast<int>(N2W(0).size()), LENFORM());
}

}  // namespace
}  // namespace vk::assets
