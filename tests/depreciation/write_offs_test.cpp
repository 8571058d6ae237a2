// The write-off rules over one table of cases: linear, degressive and one-time methods in monthly, quarterly and
// yearly modes, seasonal cards, the cap, liquidation, state, and financial years from January and July.
#include <gtest/gtest.h>

#include <map>

#include "assets/module_params.h"
#include "depreciation/write_offs.h"
#include "platform/calls/registry.h"

namespace vk::depreciation {
namespace {

Date date_of(int y, int m, int d) { return Date::from_ymd(y, m, d); }

const std::string kSummer = "XXXX     XXX";  // depreciated May to September

// One row of the table: the inputs for a single card and period, with the expected due flag and
// amount. The defaults describe a plain card with no season, no liquidation, state " " and no
// correction.
struct Case {
    const char* what;
    WriteOffSettings settings;
    const char* rm;
    Date received;
    Method method;
    // Money is in hundredths, so 1200000 is 12,000.00. At 10 % a year that is 10000, or 100.00, a
    // month.
    int64_t gross;
    int64_t accumulated = 0;
    // The degressive case uses this as its base instead of accumulated: (1000000 - 200000) x 40 %
    // / 12 = 26666.67, which rounds to 26667. The 50000 written off this year is not part of the
    // base.
    int64_t brought_in = 0;
    Season season = {};
    Date liquidated = {};
    std::string state = " ";
    Date last_correction = {};
    bool due = true;
    // Checked only when due is true, so rows that are not due leave it at 0.
    int64_t amount = 0;
};

// The arguments come in the order frequency, instalments, timing, but the struct is filled as
// frequency, timing, instalments. So mode('M', 'D', 'N') gives timing 'N' and instalments 'D'.
WriteOffSettings mode(char frequency, char instalments = 'D', char timing = 'B', const char* fin = "01") {
    return WriteOffSettings{frequency, timing, instalments, fin};
}

TEST(WriteOffRules, TableOfCases) {
    // Received long before any period tested, so receipt-month rules never touch the cases that
    // use it.
    const Date before = date_of(2020, 6, 1);
    // The rate 1000 and coefficient 100 are in hundredths: 10.00 % and 1.00.
    const Method linear10{'L', 1000, 100};
    // Worked sums: received in May, the yearly mode charges June to December, 7 x 10000 = 70000.
    // The summer season spreads the year over its five months, 1200000 x 10 % / 5 = 24000 a month.
    // The cap under D stops at the net 100000 - 98000 = 2000, while R charges the full 5000.
    // Liquidated in February, the quarter charges January and February, 20000.
    const Case cases[] = {
        {"linear, receipt month", mode('M'), "202403", date_of(2024, 3, 31), linear10, 1200000, 0, 0, {}, {}, " ", {},
         false},
        {"linear, month after receipt", mode('M'), "202404", date_of(2024, 3, 31), linear10, 1200000, 0, 0, {}, {}, " ",
         {}, true, 10000},
        {"degressive base ignores this year's write-offs", mode('M'), "202405", before, {'D', 2000, 200}, 1000000,
         250000, 200000, {}, {}, " ", {}, true, 26667},
        {"half away from zero", mode('M'), "202405", before, linear10, 13500, 0, 0, {}, {}, " ", {}, true, 113},
        {"quarterly, divide then multiply", mode('K'), "202401", before, {'L', 700, 100}, 100000, 0, 0, {}, {}, " ",
         {}, true, 1750},
        {"quarterly, receipt inside the quarter", mode('K'), "202401", date_of(2024, 2, 10), linear10, 1200000, 0, 0, {},
         {}, " ", {}, true, 10000},
        {"yearly, received in May", mode('R'), "202401", date_of(2024, 5, 5), linear10, 1200000, 0, 0, {}, {}, " ", {},
         true, 70000},
        {"yearly, July year, received in September", mode('R', 'D', 'B', "07"), "202407", date_of(2024, 9, 10), linear10,
         1200000, 0, 0, {}, {}, " ", {}, true, 90000},
        {"monthly, July year", mode('M', 'D', 'B', "07"), "202501", before, linear10, 1200000, 0, 0, {}, {}, " ", {},
         true, 10000},
        {"seasonal, month in season", mode('M'), "202406", before, linear10, 1200000, 0, 0, {kSummer, 'S'}, {}, " ",
         {}, true, 24000},
        {"seasonal, month out of season", mode('M'), "202402", before, linear10, 1200000, 0, 0, {kSummer, 'S'}, {},
         " ", {}, false},
        {"seasonal, second quarter", mode('K'), "202404", before, linear10, 1200000, 0, 0, {kSummer, 'S'}, {}, " ",
         {}, true, 48000},
        {"season ignored outside mode S", mode('M'), "202402", before, linear10, 1200000, 0, 0, {kSummer, 'R'}, {},
         " ", {}, true, 10000},
        {"season with no active month", mode('M'), "202406", before, linear10, 1200000, 0, 0,
         {"XXXXXXXXXXXX", 'S'}, {}, " ", {}, false},
        {"cap under D", mode('M', 'D'), "202405", before, {'L', 6000, 100}, 100000, 98000, 0, {}, {}, " ", {}, true,
         2000},
        {"no cap under R", mode('M', 'R'), "202405", before, {'L', 6000, 100}, 100000, 98000, 0, {}, {}, " ", {}, true,
         5000},
        {"fully written off", mode('M', 'R'), "202405", before, {'L', 6000, 100}, 100000, 100000, 0, {}, {}, " ", {},
         true, 0},
        {"one-time B, month of receipt", mode('M', 'D', 'B'), "202403", date_of(2024, 3, 10), {'J', 10000, 100}, 500000,
         0, 0, {}, {}, " ", {}, true, 500000},
        {"one-time B, month after", mode('M', 'D', 'B'), "202404", date_of(2024, 3, 10), {'J', 10000, 100}, 500000, 0, 0,
         {}, {}, " ", {}, false},
        {"one-time N, month of receipt", mode('M', 'D', 'N'), "202403", date_of(2024, 3, 10), {'J', 10000, 100}, 500000,
         0, 0, {}, {}, " ", {}, false},
        {"one-time N, month after", mode('M', 'D', 'N'), "202404", date_of(2024, 3, 10), {'J', 10000, 100}, 500000, 0, 0,
         {}, {}, " ", {}, true, 500000},
        // Received out of its season: written off once, in the first period the season allows.
        {"one-time B, seasonal, first month of the season", mode('M', 'D', 'B'), "202405", date_of(2024, 2, 10),
         {'J', 10000, 100}, 500000, 0, 0, {kSummer, 'S'}, {}, " ", {}, true, 500000},
        {"one-time B, seasonal, the month after it", mode('M', 'D', 'B'), "202406", date_of(2024, 2, 10),
         {'J', 10000, 100}, 500000, 0, 0, {kSummer, 'S'}, {}, " ", {}, false},
        {"one-time B, seasonal, quarterly", mode('K', 'D', 'B'), "202404", date_of(2024, 2, 10), {'J', 10000, 100},
         500000, 0, 0, {kSummer, 'S'}, {}, " ", {}, true, 500000},
        {"one-time B, seasonal, received in season", mode('M', 'D', 'B'), "202407", date_of(2024, 7, 10),
         {'J', 10000, 100}, 500000, 0, 0, {kSummer, 'S'}, {}, " ", {}, true, 500000},
        {"one-time B, seasonal, received after the season: the next year's", mode('M', 'D', 'B'), "202505",
         date_of(2024, 10, 10), {'J', 10000, 100}, 500000, 0, 0, {kSummer, 'S'}, {}, " ", {}, true, 500000},
        {"partial one-time N, seasonal, first month of the season", mode('M', 'D', 'N'), "202405",
         date_of(2024, 2, 10), {'J', 5000, 100}, 500000, 0, 0, {kSummer, 'S'}, {}, " ", {}, true, 250000},
        {"one-time B, seasonal correction out of season", mode('M', 'R', 'B'), "202405", before, {'J', 10000, 100},
         550000, 500000, 0, {kSummer, 'S'}, {}, " ", date_of(2024, 3, 5), true, 50000},
        {"one-time B, correction in the month, never above the remaining value", mode('M', 'R', 'B'), "202403",
         before, {'J', 10000, 100}, 550000, 500000, 0, {}, {}, " ", date_of(2024, 3, 5), true, 50000},
        {"one-time N, earlier receipt with a net value", mode('M', 'D', 'N'), "202403", before, {'J', 10000, 100},
         550000, 500000, 0, {}, {}, " ", {}, true, 50000},
        {"partial one-time premium never again", mode('M', 'D', 'N'), "202403", before, {'J', 5000, 100}, 550000,
         275000, 0, {}, {}, " ", {}, false},
        {"liquidated in the month closed", mode('M'), "202403", before, linear10, 1200000, 0, 0, {}, date_of(2024, 3, 20),
         " ", {}, true, 10000},
        {"liquidated the month before", mode('M'), "202404", before, linear10, 1200000, 0, 0, {}, date_of(2024, 3, 20),
         " ", {}, false},
        {"quarterly, liquidated in the quarter's second month", mode('K'), "202401", before, linear10, 1200000, 0, 0,
         {}, date_of(2024, 2, 1), " ", {}, true, 20000},
        {"state C", mode('M'), "202405", before, linear10, 1200000, 0, 0, {}, {}, "C", {}, false},
        {"method N", mode('M'), "202405", before, {'N', 1000, 100}, 1200000, 0, 0, {}, {}, " ", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The due check sees only the net value, gross minus accumulated. The amount below gets
        // gross, accumulated and brought_in separately.
        const DueInput due{c.rm, c.received, c.liquidated, c.method, c.season, c.state, c.last_correction,
                           c.gross - c.accumulated};
        EXPECT_EQ(write_off_due(due, c.settings), c.due);
        // Rows that are not due have no amount to compare.
        if (!c.due) continue;
        const AmountInput amount{c.rm,    c.received, c.liquidated,  c.method, c.season,
                                 c.gross, c.accumulated, c.brought_in, 0};
        EXPECT_EQ(write_off_amount(amount, c.settings), c.amount);
    }
}

TEST(WriteOffRules, MonthCounts) {
    const Season summer{kSummer, 'S'};
    EXPECT_EQ(months_in_year(summer), 5);
    EXPECT_EQ(months_in_year(Season{kSummer, 'R'}), 12);
    // The second quarter holds two summer months, May and June. That is why the seasonal quarterly
    // case is 2 x 24000 = 48000.
    EXPECT_EQ(season_months(summer, "202404", mode('K')), 2);
    EXPECT_EQ(season_months(summer, "202401", mode('K')), 0);
    // With the year starting in July and receipt in September, October to June are charged: 9
    // months, which gives the 90000 of the yearly case.
    EXPECT_EQ(charged_months("202407", Date::from_ymd(2024, 9, 10), {}, {}, mode('R', 'D', 'B', "07")), 9);
    // A quarter holding months of two financial years is charged for each of its months.
    EXPECT_EQ(charged_months("202401", Date::from_ymd(2020, 1, 1), {}, {}, mode('K', 'D', 'B', "02")), 3);
    // -1125 / 10 = -112.5, which rounds away from zero to -113. Positive halves round the same
    // way, so 112.5 becomes 113.
    EXPECT_EQ(mul_div_round(-1125, 1, 10), -113);
}

TEST(WriteOffRules, ByName) {
    register_write_off_functions();
    // The letters M, B, D and 01 match the settings that mode('M') builds for the table cases.
    std::map<int, Value> params{{6, Value("M")}, {7, Value("B")}, {8, Value("D")}, {21, Value("01")}};
    const assets::ParametersInMemory in_memory(params);
    EXPECT_EQ(call_by_name("ILOSCMC", Value(kSummer), Value("S")).num_or(0), 5);
    // The same card as the "half away from zero" case, given in whole units: 135.00 at 10 % over
    // 12 months is 1.125, which rounds to 1.13. The table case gives 113 hundredths.
    const Value amount = call_by_name("F_ODPIS", Value(135.0), Value(0.0), Value(0.0), Value(0.0), Value("L"),
                                      Value(10.0), Value(1.0), Value(""), Value(" "), Value("202405"),
                                      Value(Date::from_ymd(2020, 1, 1)), Value(Date()));
    EXPECT_DOUBLE_EQ(amount.num_or(0), 1.13);
}

}  // namespace
}  // namespace vk::depreciation
