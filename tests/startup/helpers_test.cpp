/*
 * Checks the start-up helpers: rounding and comparisons at a given number of decimals, date
 * periods and working days, date text, bit sets, module names and lists, expression typing, the
 * module choice dialog, the error tone and the clipboard. The suite registers the standard
 * expression functions, the helpers and the dialog functions once, because many checks reach the
 * helpers through call_by_name and through dialog captures as well as directly. Most checks are
 * tables walked in a loop, and each row streams its inputs so a failure names the row.
 */
#include "startup/helpers.h"

#include <gtest/gtest.h>

#include "platform/calls/registry.h"
#include "platform/expr/library.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "support/dialog_capture.h"

namespace vk::startup {
namespace {

// Shortens the many Date constructions in the tables below.
Date ymd(int y, int m, int d) { return Date::from_ymd(y, m, d); }

class HelpersTest : public ::testing::Test {
protected:
    // Runs once for the whole suite: the by-name calls below find the helpers only after these
    // registrations.
    static void SetUpTestSuite() {
        expr::register_standard_functions();
        register_helpers();
        screen::register_dialog_functions();  // the dialog the captures answer for
    }
};

// 2.675 is stored in binary just below itself, so plain rounding would give 2.67; the table
// demands 2.68 and -2.68, so halves go away from zero. Negative decimals round to tens and
// hundreds: 1234.5 at -2 gives 1200 and 1250 gives 1300. 1e15 + 0.5 still rounds up to 1e15 + 1,
// while 1e30 comes back as 0.
TEST_F(HelpersTest, XroundRoundsHalfAwayFromZeroDespiteBinaryError) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.675, 2, 2.68},   {-2.675, 2, -2.68},  {1.005, 2, 1.01},      {0.285, 2, 0.29},   {1234.5, 0, 1235},
        {-1234.5, 0, -1235}, {1234.5, -2, 1200}, {1250, -2, 1300},      {-1250, -2, -1300}, {0.0049, 2, 0},
        {1.23456789, 4, 1.2346}, {0, 3, 0},      {1e15 + 0.5, 0, 1e15 + 1}, {1e30, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(XROUND(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

TEST_F(HelpersTest, ComparisonsNormaliseToTheDecimals) {
    EXPECT_TRUE(EQ(0.004, 0));
    EXPECT_FALSE(EQ(0.004, 0, 3));
    EXPECT_FALSE(EQ(0.005, 0));  // 0.005 shows as 0.01
    EXPECT_TRUE(EQ(0.4, 0, 0));
    EXPECT_TRUE(EQ(0.4, 0, -1));
    EXPECT_TRUE(GT(0.006, 0));
    EXPECT_FALSE(GT(0.004, 0));
    EXPECT_TRUE(GE(0.004, 0));
    EXPECT_FALSE(GE(-0.006, 0));
    EXPECT_TRUE(EQ(1e25, 0));  // more than 20 integer digits read back as 0

    // By name, decimals that are not a number mean 2.
    EXPECT_TRUE(call_by_name("EQ", 0.004, 0, "x").logical());
    // A third argument that is a number is used as given, so at 3 decimals 0.004 no longer equals
    // 0.
    EXPECT_FALSE(call_by_name("EQ", 0.004, 0, 3).logical());
    // Called by name, XROUND also records the requested decimals in the result's number info.
    const Value r = call_by_name("XROUND", 2.675, 2);
    EXPECT_EQ(r.num(), 2.68);
    EXPECT_EQ(r.number_info().decimals, 2);
    EXPECT_EQ(call_by_name("XROUND", 5.0, 1e300).num(), 5);  // absurd decimals are clamped, not undefined
}

// Weeks begin on Sunday and end on Friday, and a Saturday is its own end of week, so Sunday's end
// is the Friday that follows. BOD and EOD split the month into the days 1–10, 11–20 and 21 to the
// month's end: the 31st goes back to the 21st, the 10th to the 1st and the 11th stays. EOD of a
// day in the last third of a leap-year February gives the 29th.
TEST_F(HelpersTest, DatePeriods) {
    const Date sat = ymd(2024, 6, 15), sun = ymd(2024, 6, 16), wed = ymd(2024, 6, 19), fri = ymd(2024, 6, 21);
    EXPECT_EQ(BEGINWEEK(wed), sun);
    EXPECT_EQ(BEGINWEEK(sun), sun);
    EXPECT_EQ(ENDWEEK(wed), fri);
    EXPECT_EQ(ENDWEEK(fri), fri);
    EXPECT_EQ(ENDWEEK(sat), sat);
    EXPECT_EQ(ENDWEEK(sun), fri);

    struct Case {
        Date (*fn)(Date);
        Date in, out;
    } cases[] = {
        {BEGINMONTH, ymd(2024, 2, 17), ymd(2024, 2, 1)},  {ENDMONTH, ymd(2024, 2, 17), ymd(2024, 2, 29)},
        {ENDMONTH, ymd(2023, 2, 1), ymd(2023, 2, 28)},    {BEGINKWART, ymd(2024, 6, 30), ymd(2024, 4, 1)},
        {ENDKWART, ymd(2024, 7, 1), ymd(2024, 9, 30)},    {ENDKWART, ymd(2024, 11, 5), ymd(2024, 12, 31)},
        {BOD, ymd(2024, 1, 31), ymd(2024, 1, 21)},        {BOD, ymd(2024, 1, 10), ymd(2024, 1, 1)},
        {BOD, ymd(2024, 1, 11), ymd(2024, 1, 11)},        {EOD, ymd(2024, 1, 15), ymd(2024, 1, 20)},
        {EOD, ymd(2024, 2, 21), ymd(2024, 2, 29)},        {EOD, ymd(2024, 2, 10), ymd(2024, 2, 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in.dtos();
    // Each period function maps the empty Date to an empty Date instead of computing from it.
    for (auto fn : {BEGINMONTH, ENDMONTH, BEGINWEEK, ENDWEEK, BEGINKWART, ENDKWART, BOD, EOD})
        EXPECT_TRUE(fn(Date()).empty());
}

// KOLDNIROB counts the working days from the start of the year up to the given day: the first day
// of the year is a holiday and counts 0, the next day 1, and whole years come to 252 and 251. The
// holiday list spans years far apart, so Easter-based holidays must come from easter_sunday and
// not from a fixed table.
TEST_F(HelpersTest, WorkingDaysCountMovableHolidaysOfAnyYear) {
    EXPECT_EQ(KOLDNIROB(ymd(2019, 1, 1)), 0);
    EXPECT_EQ(KOLDNIROB(ymd(2019, 1, 2)), 1);
    EXPECT_EQ(KOLDNIROB(Date()), 0);
    EXPECT_EQ(KOLDNIROB(ymd(2024, 12, 31)), 252);
    EXPECT_EQ(KOLDNIROB(ymd(2023, 12, 31)), 251);
    // Easter Monday 2025 is 21 April; the Friday before and the Tuesday after are 2 working days apart.
    EXPECT_EQ(KOLDNIROB(ymd(2025, 4, 22)) - KOLDNIROB(ymd(2025, 4, 18)), 1);
    for (Date d : {ymd(2018, 4, 2), ymd(2018, 5, 31), ymd(2019, 4, 22), ymd(2019, 6, 20), ymd(2020, 4, 13),
                   ymd(2020, 6, 11), ymd(2030, 4, 22), ymd(2030, 6, 20), ymd(2024, 11, 11)})
        EXPECT_TRUE(is_public_holiday(d)) << d.dtos();
    // The Tuesday after Easter Monday is an ordinary working day.
    EXPECT_FALSE(is_public_holiday(ymd(2024, 4, 2)));
    EXPECT_EQ(easter_sunday(2000), ymd(2000, 4, 23));
    EXPECT_EQ(easter_sunday(2038), ymd(2038, 4, 25));
}

// DATALL formats a date with dots by default or by a given pattern. Text passes through unchanged,
// other types give "", and the empty date gives the mask with blanks in place of digits.
TEST_F(HelpersTest, DateTextAndSmallValues) {
    EXPECT_EQ(DATALL(Value(ymd(2024, 1, 5))), "2024.01.05");
    EXPECT_EQ(DATALL(Value(ymd(2024, 1, 5)), "dd-mm-yyyy"), "05-01-2024");
    EXPECT_EQ(DATALL(Value("tekst")), "tekst");
    EXPECT_EQ(DATALL(Value(5)), "");
    EXPECT_EQ(DATALL(Value(Date())), "    .  .  ");

    // bits_to_text stores a 32-bit set as four bytes, lowest byte first, so 0x41 becomes "A" and
    // three zero bytes. A shorter text reads as if the missing bytes were zero.
    EXPECT_EQ(bits_from_text(bits_to_text(0x01020304u)), 0x01020304u);
    EXPECT_EQ(bits_to_text(0x41u), std::string("A\0\0\0", 4));
    EXPECT_EQ(bits_from_text("\x01"), 1u);
    EXPECT_EQ(call_by_name("BOFF", call_by_name("BON", 0, 6), 2).num(), 4);
    EXPECT_EQ(call_by_name("BON", -3, 1).num(), 1);  // a negative set counts as empty

    // A module number with no name gives "". SYSLIST has 15 rows of at least two columns each.
    EXPECT_EQ(SYSNAME(10), "");
    EXPECT_EQ(SYSNAME(14), "Środki trwałe");
    const Value list = call_by_name("SYSLIST");
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list.at(15).at(2).num(), 9);
    // The assignment changes only the returned array: the next SYSLIST call still shows the stored
    // text.
    list.at(1).at(1) = Value("zmienione");  // a fresh copy each time
    EXPECT_EQ(call_by_name("SYSLIST").at(1).at(1).text(), "Sprzedaż");

    // GCFGNS stores a text argument and returns what is stored. A non-text argument leaves the
    // stored text unchanged, and no argument just reads it.
    EXPECT_EQ(call_by_name("GCFGNS", "DeZIR").text(), "DeZIR");
    EXPECT_EQ(call_by_name("GCFGNS", 5).text(), "DeZIR");  // only a text is stored
    EXPECT_EQ(GCFGNS(), "DeZIR");
    EXPECT_EQ(call_by_name("ISGET", Value()).logical(), false);
    EXPECT_TRUE(call_by_name("ISNIL").logical());
}

// XTYPE evaluates an expression text and returns its type letter, or 'U' when it cannot. When the
// second argument is true, a failure also shows a message. The private KWOTA gives the numeric and
// logical cases a variable to read.
TEST_F(HelpersTest, XtypeEvaluatesUnderProtection) {
    test::AlertCapture alerts({}, 1);
    const std::vector<std::string>& shown = alerts.texts;
    vars().declare_private("KWOTA", Value(5));
    struct Case {
        Value expression;
        char type;
    } cases[] = {
        {Value("1 + KWOTA"), 'N'}, {Value("'a' + 'b'"), 'C'}, {Value("DATE()"), 'D'}, {Value("{1, 2}"), 'A'},
        {Value("NIL"), 'U'},       {Value("KWOTA > 1"), 'L'}, {Value("{|| 1}"), 'B'},
    };
    // Valid expressions must show nothing.
    for (const Case& c : cases) EXPECT_EQ(XTYPE(c.expression, true), c.type) << c.expression.text();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(XTYPE(Value("1 +"), true), 'U');
    EXPECT_EQ(XTYPE(Value("BRAK_TAKIEJ_FUNKCJI()"), false), 'U');
    EXPECT_EQ(XTYPE(Value("  "), true), 'U');
    EXPECT_EQ(XTYPE(Value(5), true), 'U');
    // Three failures ran with true and one with false, so three messages are shown; only the last
    // two texts are checked.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "Wyrażenie puste !");
    EXPECT_EQ(shown[2], "Błąd typu wyrażenia !");
    // Called by name, XTYPE returns the letter as a one-character text.
    EXPECT_EQ(call_by_name("XTYPE", "KWOTA").text(), "N");
    // Releases KWOTA so later tests do not see it.
    vars().release_all();
}

// SYSCHOOSE shows a list of 16 entries, "Wszystkie" followed by the modules, with the title first
// and the starting cursor position in argument 4. It maps the chosen 1-based position back to a
// module number: position 1 gives 0 and position 15 gives 9, so list order is not number order. An
// answer of 0 gives -1.
TEST_F(HelpersTest, SystemChoiceStartsOnTheDefault) {
    std::vector<Value> seen;
    test::AlertCapture dialog;
    dialog.on_call = [&](Args a) { seen.assign(a.begin(), a.end()); };
    int& answer = dialog.otherwise;
    answer = 1;
    EXPECT_EQ(SYSCHOOSE(14, true), 0);  // "Wszystkie" first
    EXPECT_EQ(seen[0].text(), "Wybierz system");
    EXPECT_EQ(seen[1].size(), 16u);
    EXPECT_EQ(seen[4].num(), 11);  // the entry of module 14, counted from 0
    answer = 15;
    EXPECT_EQ(SYSCHOOSE(99), 9);  // no such module: the cursor starts on the first
    EXPECT_EQ(seen[4].num(), 0);
    answer = 0;
    EXPECT_EQ(SYSCHOOSE(1), -1);
}

TEST_F(HelpersTest, BladSetsItsVariable) {
    vars().declare_public("PRNBELL", Value(2));
    BLAD();  // two tones, no pause: PRNPRZER is not set
    // BLAD leaves the public BLAD set to 1, and the release clears it and PRNBELL for later tests.
    EXPECT_EQ(vars().get("BLAD").num(), 1);
    vars().release_all();
}

// CLIPCOPY keeps a deep copy. Changing the nested source array after the copy, or changing a
// pasted array, leaves the clipboard as it was. INITCLIP empties it back to NIL.
TEST_F(HelpersTest, ClipboardHoldsItsOwnCopy) {
    EXPECT_TRUE(CLIPPASTE().is_nil());
    Value inner = Value::make_array({Value(1)});
    Value a = Value::make_array({inner});
    CLIPCOPY(a);
    inner.at(1) = Value(2);
    Value pasted = CLIPPASTE();
    EXPECT_EQ(pasted.at(1).at(1).num(), 1);
    pasted.at(1).at(1) = Value(3);
    EXPECT_EQ(CLIPPASTE().at(1).at(1).num(), 1);
    INITCLIP();
    EXPECT_TRUE(CLIPPASTE().is_nil());
}

}  // namespace
}  // namespace vk::startup
