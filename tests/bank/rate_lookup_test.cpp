// Rates looked up by currency and date in the rates table, the entry of a missing rate, and conversions.
#include "bank/rate_lookup.h"

#include <gtest/gtest.h>

#include "bank/currencies.h"
#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "tables/opener.h"

namespace vk::bank {
namespace {

using test::ymd;

class RateLookup : public test::BankTables {};

// The empty code and ZLN give 1.0 and ZLS gives 0.0001 with no rate entered at all, and none of
// them raises an alert.
TEST_F(RateLookup, FixedCodesNeedNoTable) {
    for (const auto& [code, expected] : {std::pair{"", 1.0}, {"ZLN", 1.0}, {"ZLS", 0.0001}}) {
        double rate = 0;
        EXPECT_TRUE(KURSPOBIERZ(rate, code, ymd(2024, 3, 5))) << code;
        EXPECT_DOUBLE_EQ(rate, expected) << code;
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RateLookup, LatestRateOnOrBeforeTheDateOfTheCurrency) {
    // Without a kind, the entry's first rate is returned. Kind true picks the last rate and false
    // the one after the unit: on 2024-03-09 the 03-01 entry applies, so false gives 4.25, and on
    // 03-31 the 03-10 entry gives 4.38 for true.
    rate("EUR", ymd(2024, 3, 1), 4.3100, 1, 4.2500, 4.3700, "41/A");
    rate("EUR", ymd(2024, 3, 10), 4.3200, 1, 4.2600, 4.3800, "48/A");
    rate("USD", ymd(2024, 3, 4), 3.9900);
    // This entry is added after the later dates, yet 02-29 still finds it, so the lookup does not
    // depend on the order in which rates were added.
    rate("EUR", ymd(2024, 2, 20), 4.3000);
    struct Case {
        Date date;
        std::optional<bool> kind;
        double expected;
    } cases[] = {{ymd(2024, 3, 5), std::nullopt, 4.31},
                 {ymd(2024, 3, 10), std::nullopt, 4.32},
                 {ymd(2024, 3, 31), true, 4.38},
                 {ymd(2024, 3, 9), false, 4.25},
                 {ymd(2024, 2, 29), std::nullopt, 4.30}};
    for (const Case& c : cases) {
        double rate = 0;
        EXPECT_TRUE(KURSPOBIERZ(rate, "EUR", c.date, c.kind)) << c.date.dtos();
        EXPECT_DOUBLE_EQ(rate, c.expected) << c.date.dtos();
        EXPECT_DOUBLE_EQ(FRMKURS("EUR", c.date, c.kind), c.expected) << c.date.dtos();
    }
    // The table number comes back with a trailing blank, as stored in a field wider than the text.
    EXPECT_EQ(FRMNRTBL("EUR", ymd(2024, 3, 9)), "41/A ");
    EXPECT_EQ(FRMDATETBL("EUR", ymd(2024, 3, 9)), ymd(2024, 3, 1));
    // Before the earliest EUR date there is no entry, so the answer is empty.
    EXPECT_FALSE(FRMDATETBL("EUR", ymd(2024, 2, 19)));
    EXPECT_FALSE(FRMNRTBL("CHF", ymd(2024, 3, 9)));
    EXPECT_EQ(FRMKURS("CHF", ymd(2024, 3, 9)), 0) << "no dialog: 0 when missing";
    EXPECT_TRUE(alerts.empty());
    // Together with the empty alerts, this shows that the lookups opened no dialog and left no
    // rate table open.
    EXPECT_FALSE(dbf::area_of("WKR")) << "a table opened for the lookup is closed again";
}

// A rate given per 100 units is divided down: 15.2345 / 100 = 0.152345. JPY on 03-02 takes its
// 03-01 entry: 2.6789 / 100.
TEST_F(RateLookup, RateGivenForAHundredUnitsIsPerUnitToEightDecimals) {
    rate("HUF", ymd(2024, 3, 1), 15.2345, 100);
    rate("JPY", ymd(2024, 3, 1), 2.6789, 100, 0, 0);
    double r = 0;
    ASSERT_TRUE(KURSPOBIERZ(r, "HUF", ymd(2024, 3, 1)));
    EXPECT_DOUBLE_EQ(r, 0.152345);
    ASSERT_TRUE(KURSPOBIERZ(r, "JPY", ymd(2024, 3, 2)));
    EXPECT_DOUBLE_EQ(r, 0.026789);
    rate("XXX", ymd(2024, 3, 1), 3, 0);
    ASSERT_TRUE(KURSPOBIERZ(r, "XXX", ymd(2024, 3, 1)));
    EXPECT_DOUBLE_EQ(r, 3) << "an empty unit counts as one unit";
}

// The lookup must give back the caller's state: area 1 stays selected, and the open WKR table
// keeps order 2 and its last record.
TEST_F(RateLookup, AnOpenRateTableKeepsItsOrderAndRecord) {
    rate("EUR", ymd(2024, 3, 1), 4.31);
    rate("USD", ymd(2024, 3, 1), 3.99);
    ASSERT_TRUE(tables::KORAOPEN(16, {}, "OHP"));
    dbf::set_order(2);
    dbf::go_bottom();
    const uint32_t record = dbf::recno();
    dbf::select(1);
    double r = 0;
    ASSERT_TRUE(KURSPOBIERZ(r, "EUR", ymd(2024, 3, 2)));
    EXPECT_EQ(dbf::select(), 1);
    dbf::select("WKR");
    EXPECT_EQ(dbf::order(), 2);
    EXPECT_EQ(dbf::recno(), record);
}

TEST_F(RateLookup, MissingRateGivenUpLeavesOneAndFalse) {
    rate("EUR", ymd(2024, 3, 10), 4.32, 1, 4.26, 4.38);
    // The answers drive the dialogs in turn. After a give-up, the rate is set to 1.0 and false is
    // returned, with four alerts shown.
    answers = {0, 1, 0, 2};  // Esc on the form, "Powtórz", Esc again, "Zaniechaj"
    double r = 0;
    EXPECT_FALSE(KURSPOBIERZ(r, "EUR", ymd(2024, 3, 5)));
    EXPECT_DOUBLE_EQ(r, 1.0);
    ASSERT_EQ(alerts.size(), 4u);
    // The hint names 2024-03-10, the date of the only EUR rate, although that date lies after the
    // asked one.
    EXPECT_EQ(
        alerts[0],
        "UWAGA - brak kursu waluty: EUR;na dzień: 2024.03.05;;Podaj kursy tej waluty;w stosunku do nowego "
        "złotego!;(podpowiedz kursów z dnia: 2024.03.10)");
    EXPECT_EQ(alerts[1],
              "UWAGA - brak kursu spowoduje;przeliczenie na nowe złote;może spowodować to niepoprawność "
              "obliczeń!;;Zaleca się powtórzenie dopisywania!");
    EXPECT_EQ(alerts[2], alerts[0]);

    answers = {0, 2};
    alerts.clear();
    // With no GBP rates, one Esc and a give-up are enough, and the form's text ends without the
    // hint line.
    EXPECT_FALSE(KURSPOBIERZ(r, "GBP", ymd(2024, 3, 5)));
    EXPECT_EQ(alerts[0],
              "UWAGA - brak kursu waluty: GBP;na dzień: 2024.03.05;;Podaj kursy tej waluty;w stosunku do "
              "nowego złotego!")
        << "no hint for a currency without rates";
}

TEST_F(RateLookup, MissingRateTableIsFalseWithOne) {
    // No rate is entered here. KURSPOBIERZ still leaves 1.0 and FRMKURS answers 0.
    double r = 0;
    EXPECT_FALSE(KURSPOBIERZ(r, "EUR", ymd(2024, 3, 5)));
    EXPECT_DOUBLE_EQ(r, 1.0);
    EXPECT_FALSE(alerts.empty()) << "the opener tells why";
    EXPECT_EQ(FRMKURS("EUR", ymd(2024, 3, 5)), 0);
}

TEST_F(RateLookup, ConversionsBetweenCurrencies) {
    rate("EUR", ymd(2024, 3, 1), 4.3123);
    rate("USD", ymd(2024, 3, 1), 3.9876);
    rate("HUF", ymd(2024, 3, 1), 1.0987, 100);
    double out = -1;
    EXPECT_TRUE(WALPOLICZ("EUR", 123.45, "EUR", out, ymd(2024, 3, 2)));
    EXPECT_DOUBLE_EQ(out, 123.45);
    // Through złoty: 100 × 4.3123 = 431.23, and divided by 3.9876 that is 108.144…, rounded to
    // 108.14.
    EXPECT_TRUE(WALPOLICZ("EUR", 100, "USD", out, ymd(2024, 3, 2)));
    EXPECT_DOUBLE_EQ(out, 108.14) << "100 × 4.3123 / 3.9876, to the cent";
    // HUF's rate is per 100 units: 10000 × 1.0987 / 100 = 109.87 złoty.
    EXPECT_TRUE(WALPOLICZ("HUF", 10000, "ZLN", out, ymd(2024, 3, 2)));
    EXPECT_DOUBLE_EQ(out, 109.87);
    EXPECT_FALSE(WALPOLICZ("EUR", 100, "CHF", out, ymd(2024, 3, 2))) << "the dialog given up";
    EXPECT_EQ(out, 0);

    // A document at its own rate in the print currency.
    WALWYDRUKU("EUR");
    bool found = false;
    // The document rate takes the amount into złoty, then the print currency's rate takes it out:
    // 1000 × 4.3123 / 4.3123 = 1000.00 for EUR, and 4312.30 for ZLN.
    EXPECT_DOUBLE_EQ(WARTDOKUMENTU(1000, Value(4.3123), ymd(2024, 3, 2), &found), 1000.00);
    EXPECT_TRUE(found);
    WALWYDRUKU("ZLN");
    EXPECT_DOUBLE_EQ(WARTDOKUMENTU(1000, Value(4.3123), ymd(2024, 3, 2), &found), 4312.30);
    // CHF has no rate, so the value stays in złoty (10 × 4.3123 = 43.12) and found turns false.
    WALWYDRUKU("CHF");
    EXPECT_DOUBLE_EQ(WARTDOKUMENTU(10, Value(4.3123), ymd(2024, 3, 2), &found), 43.12);
    EXPECT_FALSE(found);
}

// A rate of 0 in the table: from it the amount is 0, to it there is nothing to divide by, which answers as a
// missing rate.
TEST_F(RateLookup, AZeroRateIsNotOne) {
    rate("EUR", ymd(2024, 3, 1), 4.5);
    rate("XXX", ymd(2024, 3, 1), 0);
    double out = -1;
    // From a rate of 0: 100 × 0 / 4.5 = 0, which still counts as success.
    EXPECT_TRUE(WALPOLICZ("XXX", 100, "EUR", out, ymd(2024, 3, 2)));
    EXPECT_EQ(out, 0);
    out = -1;
    // Converting to a rate of 0 leaves nothing to divide by, so the result is false with the
    // amount set to 0.
    EXPECT_FALSE(WALPOLICZ("EUR", 100, "XXX", out, ymd(2024, 3, 2)));
    EXPECT_EQ(out, 0);
    WALWYDRUKU("XXX");
    bool found = true;
    // Printing in XXX leaves the value in złoty (10 × 4.5 = 45.00) and reports it as not found.
    EXPECT_DOUBLE_EQ(WARTDOKUMENTU(10, Value(4.5), ymd(2024, 3, 2), &found), 45.00);
    EXPECT_FALSE(found);
    WALWYDRUKU("ZLN");
    EXPECT_DOUBLE_EQ(WARTDOKUMENTU(10, Value(0), ymd(2024, 3, 2), &found), 0);
    EXPECT_TRUE(found);
}

TEST_F(RateLookup, ByNameTheRateAndTheConvertedAmountComeBackThroughTheArguments) {
    rate("EUR", ymd(2024, 3, 1), 4.3123);
    // The first argument goes in empty and comes back holding the rate, so by name the result
    // travels through the argument vector.
    std::vector<Value> args{Value(), Value("EUR"), Value(ymd(2024, 3, 2))};
    EXPECT_TRUE(registry().call("KURSPOBIERZ", Args(args)).logical_or(false));
    EXPECT_DOUBLE_EQ(args[0].num_or(0), 4.3123);
    // The fourth argument receives 10 × 4.3123 = 43.123, rounded to 43.12.
    std::vector<Value> conversion{Value("EUR"), Value(10), Value("ZLN"), Value(), Value(ymd(2024, 3, 2))};
    EXPECT_TRUE(registry().call("WALPOLICZ", Args(conversion)).logical_or(false));
    EXPECT_DOUBLE_EQ(conversion[3].num_or(0), 43.12);
}

}  // namespace
}  // namespace vk::bank
