/*
 * Tests the value model: calendar dates with their empty form, arrays shared by reference, and
 * emptiness and type letters for each kind of value.
 */
#include <gtest/gtest.h>

#include "platform/value/value.h"

namespace vk {
namespace {

// 2000 is a leap year, so 28 February to 1 March spans two days. An empty date prints as eight
// blanks, stays empty under arithmetic, and a string with blanks parses to it.
TEST(Date, RoundTripsThroughYmdAndKnowsWeekdays) {
    const Date d = Date::from_ymd(2019, 1, 2);
    EXPECT_EQ(d.ymd().year, 2019);
    EXPECT_EQ(d.ymd().month, 1);
    EXPECT_EQ(d.ymd().day, 2);
    EXPECT_EQ(d.dow(), 4);  // Wednesday
    EXPECT_EQ(Date::from_ymd(2024, 2, 29).dtos(), "20240229");
    EXPECT_TRUE(Date::from_ymd(2023, 2, 29).empty());
    EXPECT_EQ(Date::from_dtos("20000301") - Date::from_dtos("20000228"), 2);
    EXPECT_EQ(Date().dtos(), "        ");
    EXPECT_TRUE(Date::from_dtos("2024 1 1").empty());
    EXPECT_TRUE((Date() + 5).empty());
}

// Plain copies share the array, so writing through alias changes a. deep_copy copies nested arrays
// too, and indexes given to at start at 1.
TEST(Value, ArraysAreSharedUntilDeepCopied) {
    Value a = Value::make_array({Value(1), Value::make_array({Value("x")})});
    Value alias = a;
    Value copy = a.deep_copy();
    alias.at(2).at(1) = Value("changed");
    EXPECT_EQ(a.at(2).at(1).text(), "changed");
    EXPECT_EQ(copy.at(2).at(1).text(), "x");
    EXPECT_FALSE(exact_equal(a, copy));
    EXPECT_TRUE(exact_equal(a, alias));
}

// Whitespace-only text, zero, false, the empty date and an empty array all count as empty. A whole
// number gets 0 decimals, and a fraction gets kDefaultDecimals.
TEST(Value, EmptinessAndTypeLetters) {
    struct Case {
        Value v;
        bool empty;
        char letter;
    } cases[] = {
        {Value(), true, 'U'},           {Value("  \t"), true, 'C'},  {Value(" a"), false, 'C'},
        {Value(0), true, 'N'},          {Value(0.5), false, 'N'},    {Value(Date()), true, 'D'},
        {Value(false), true, 'L'},      {Value(true), false, 'L'},   {Value::make_array(), true, 'A'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.empty(), c.empty) << c.letter;
        EXPECT_EQ(c.v.type_letter(), c.letter);
    }
    EXPECT_EQ(Value(1.5).number_info().decimals, kDefaultDecimals);
    EXPECT_EQ(Value(3.0).number_info().decimals, 0);
}

}  // namespace
}  // namespace vk
