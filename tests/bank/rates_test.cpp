/*
 * Checks the rate conversions KURS_KURS and VALKURSKURS, both directly and by name through the
 * call registry, where a zero divisor gives NIL instead of a number. It also checks the currency
 * picked by a document's date, KONWERTID's base-128 value of a string, and SEEKACCOUNT's split of
 * a text into an account number and what is left.
 */
#include "bank/rates.h"

#include <gtest/gtest.h>

#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"

namespace vk::bank {
namespace {

TEST(Rates, ConversionsByRatesAndUnits) {
    EXPECT_EQ(KURS_KURS(100, Value(4.5), Value(1)), 450.00);
    // The fourth argument is a unit that divides: 100 × 4.5 / 100 = 4.50.
    EXPECT_EQ(KURS_KURS(100, Value(4.5), Value(1), Value(100)), 4.50);
    EXPECT_EQ(KURS_KURS(100, Value("x"), Value()), 100.00) << "a rate that is no number counts as 1";
    // As a double, 2.675 is stored slightly below 2.675, yet it rounds up to 2.68; -2.675 rounds
    // to -2.68 in the same way.
    EXPECT_EQ(KURS_KURS(1, Value(2.675), Value(1)), 2.68) << "half away from zero as written";
    EXPECT_EQ(KURS_KURS(-1, Value(2.675), Value(1)), -2.68);
    // VALKURSKURS does not round: 10 × 15.2345 / 100 = 1.52345.
    EXPECT_DOUBLE_EQ(VALKURSKURS(10, Value(15.2345), Value(1), Value(100)).value_or(0), 1.52345);
}

// A rate or unit of 0 is a number: as the multiplier it gives 0, as something to divide by no value, by
// name NIL.
class RatesByName : public test::BankTables {};

TEST_F(RatesByName, AZeroRateOrUnitIsNoOne) {
    const struct {
        Value rate1, rate2, unit1, unit2;
        std::optional<double> converted;
    } cases[] = {
        {Value(0), Value(4.5), Value(), Value(), 0.0},
        {Value(4.5), Value(0), Value(), Value(), std::nullopt},
        {Value(4.5), Value(1), Value(0), Value(), std::nullopt},
        {Value(4.5), Value(1), Value(), Value(0), std::nullopt},
        {Value(0), Value(0), Value(), Value(), std::nullopt},
        {Value(), Value(4.5), Value(), Value(), 22.22},
    };
    // An empty first rate counts as 1, so 100 / 4.5 = 22.22…. The 0.005 tolerance lets
    // VALKURSKURS's unrounded 22.222… pass too.
    for (const auto& c : cases) {
        SCOPED_TRACE(text::transform(c.rate1, "") + " " + text::transform(c.rate2, "") + " " +
                     text::transform(c.unit1, "") + " " + text::transform(c.unit2, ""));
        EXPECT_EQ(KURS_KURS(100, c.rate1, c.rate2, c.unit1, c.unit2), c.converted);
        EXPECT_EQ(VALKURSKURS(100, c.rate1, c.rate2, c.unit1, c.unit2).has_value(), c.converted.has_value());
        for (const char* name : {"KURS_KURS", "VALKURSKURS"}) {
            std::vector<Value> args{Value(100), c.rate1, c.rate2, c.unit1, c.unit2};
            const Value by_name = registry().call(name, Args(args));
            EXPECT_EQ(by_name.is_nil(), !c.converted) << name;
            if (c.converted) {
                EXPECT_NEAR(by_name.num_or(-1), *c.converted, 0.005) << name;
            }
        }
    }
}

TEST(Rates, CurrencyOfTheDocumentDate) {
    EXPECT_EQ(WALDOKUMENTU(Date::from_ymd(1994, 12, 31)), "ZLS");
    EXPECT_EQ(WALDOKUMENTU(Date::from_ymd(1995, 1, 1)), "ZLN");
}

TEST(Rates, IdentifierInBase128) {
    EXPECT_EQ(KONWERTID("A"), 65);
    EXPECT_EQ(KONWERTID("AB"), 65 * 128 + 66);
    // Bytes are read as unsigned digits: five bytes of 255 weigh 128^4, 128^3, 128^2, 128 and 1.
    EXPECT_EQ(KONWERTID(std::string(5, '\0')), 0);
    EXPECT_EQ(KONWERTID("\xFF\xFF\xFF\xFF\xFF"), 255.0 * (128.0 * 128 * 128 * 128 + 128.0 * 128 * 128 + 128.0 * 128 + 128 + 1));
}

TEST(Rates, AccountFoundInText) {
    // The first run of digits, 12345, is returned, not the spaced groups of the account that
    // follows it.
    const auto [account, rest] = SEEKACCOUNT("ul. Polna 12345 12 1020 1026 0000 0602 0000 1234 bank");
    EXPECT_EQ(account, "12345");
    const auto [a2, r2] = SEEKACCOUNT("Bank 12-1020-1026-0000-0602-0000-1234 Polna 12345");
    EXPECT_EQ(a2, "12-1020-1026-0000-0602-0000-1234");
    // The removed account leaves three blanks between its neighbours.
    EXPECT_EQ(r2, "Bank   Polna 12345");
    const auto [a3, r3] = SEEKACCOUNT("nr 12102010260000060200001234");
    EXPECT_EQ(a3, "12102010260000060200001234") << "an account at the very end keeps its last digit";
    EXPECT_EQ(r3, "nr  ");
    // A text without digits gives empty parts for both the account and the rest.
    EXPECT_EQ(SEEKACCOUNT("brak numeru").first, "");
    EXPECT_EQ(SEEKACCOUNT("brak numeru").second, "");
}

}  // namespace
}  // namespace vk::bank
