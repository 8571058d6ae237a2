/*
 * Tests turning values into display text through pictures, and reading edited text back into
 * values. A picture is parsed into a function set after "@", a scroll width and a template;
 * transform then formats a value with it. The edit tests follow the same chain backwards:
 * edit_template builds a template from the value when none is given, accept_char checks each typed
 * key against its template place, and unformat rebuilds a value from the edited buffer. Date cases
 * depend on the global date_settings, so each test that needs them sets the format first.
 */
#include "platform/text/picture.h"

#include <gtest/gtest.h>

#include "platform/text/format.h"

namespace vk::text {
namespace {

// Numbers overflow per digit place and keep their literals, so 1234567 in "999,999" gives
// "***,***". Without @R, template literals take over the value's own positions: "12345" in
// "99-999" loses its '3' to the dash and gives "12-45 ". With @R they are inserted instead. Text
// is cut or padded to the template's length, while @S4 leaves the whole text in place.
TEST(Picture, TransformShowsValuesWithPictures) {
    // Date settings are global, so the empty and filled date cases depend on this format being
    // set.
    date_settings().format = "yyyy.mm.dd";
    struct Case {
        Value value;
        const char* picture;
        const char* shown;
    } cases[] = {
        {Value(1234.5), "999,999.99", "  1,234.50"},
        {Value(1234567.0), "999,999", "***,***"},
        {Value(12.0), "999,999", "     12"},
        {Value(-12.5), "9999.99", " -12.50"},
        {Value(0.5), "999.99", "  0.50"},
        {Value(123456), "999", "***"},
        {Value(0), "@Z 999", "   "},
        {Value(1234.5), "@E 999,999.99", "  1.234,50"},
        {Value(-5), "@( 999", " (5)"},
        {Value(42), "@B 9999", "42  "},
        {Value::number(3.5, 2, 8), "", "    3.50"},
        {Value::number(7, 0), "", "         7"},
        {Value("abc"), "@!", "ABC"},
        {Value("12345"), "@R 99-999", "12-345"},
        {Value("12345"), "99-999", "12-45 "},
        {Value("abcd"), "!X!", "AbC"},
        {Value("ab"), "XXXX", "ab  "},
        {Value("abcdefgh"), "@S4", "abcdefgh"},
        {Value(true), "Y", "Y"},
        {Value(false), "", "F"},
        {Value(Date::from_ymd(2024, 3, 5)), "", "2024.03.05"},
        {Value(Date()), "", "    .  .  "},
        {Value(), "999", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transform(c.value, c.picture), c.shown) << c.picture << " -> " << c.shown;
}

// A negative amount below one needs an integer place for the zero and another for the sign.
// "99.99" has room and gives "-0.50", while "9.99" has room only for the zero and overflows to
// "*.**". A value that rounds to zero, such as -0.004, shows no sign. @( wraps negatives in
// parentheses and @X appends " DB".
TEST(Picture, AmountsBelowOneKeepTheZeroBeforeThePoint) {
    struct Case {
        double value;
        const char* picture;
        const char* shown;
    } cases[] = {
        {-0.5, "999.99", " -0.50"},
        {0.5, "999.99", "  0.50"},
        {-0.5, "999,999.99", "     -0.50"},
        {0.05, "999,999.99", "      0.05"},
        {-0.25, "@E 999.99", " -0,25"},
        {-0.25, "@E 999,999.99", "     -0,25"},
        {0.25, "@E 999.99", "  0,25"},
        {-0.5, "@Z 999.99", " -0.50"},
        {0, "@Z 999.99", "      "},
        {-0.5, "@B 999.99", "-0.50 "},
        {0.5, "@B 999.99", "0.50  "},
        {-0.5, "@R 999.99", " -0.50"},
        {-0.5, "@! 999.99", " -0.50"},
        {-0.5, "@( 999.99", " (0.50)"},
        {-0.5, "@X 999.99", " -0.50 DB"},
        {-0.004, "999.99", "  0.00"},  // rounds to zero: no sign
        {-0.995, "999.99", " -1.00"},
        {0.5, ".99", ".50"},
        // no room for the sign beside the zero: overflow, never "-.50"
        {-0.5, "9.99", "*.**"},
        {-0.5, "99.99", "-0.50"},
        {-0.5, ".99", ".**"},
        {-10.5, "99.99", "**.**"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transform(Value(c.value), c.picture), c.shown) << c.value << " with " << c.picture;
    // A number without a picture is shown as STR shows it.
    EXPECT_EQ(transform(Value::number(-0.5, 2, 6), ""), " -0.50");
    // With width 6 and 2 decimals, STR right-aligns -0.50 behind one blank, just as the unpictured
    // number above does.
    EXPECT_EQ(str(-0.5, 6, 2), " -0.50");
    // Width 5 is exactly the length of "-0.25", so no blank is left before the sign.
    EXPECT_EQ(str(-0.25, 5, 2), "-0.25");
}

// Letters after "@" up to the blank are functions, and S followed by digits sets the scroll width.
// A bare "@S" gives width 0, and an "@" that is not at the front stays in the template.
TEST(Picture, ParsesFunctionsAndScrollWidth) {
    const Picture p = parse_picture("@!S20K 999");
    EXPECT_TRUE(p.has('!'));
    EXPECT_TRUE(p.has('K'));
    EXPECT_EQ(p.scroll, 20);
    EXPECT_EQ(p.tmpl, "999");
    EXPECT_EQ(parse_picture("@S").scroll, 0);
    EXPECT_EQ(parse_picture("XX@").tmpl, "XX@");
}

// Without a picture the template follows the value: a number of width 8 with 2 decimals gives five
// 9s, the point, then two 9s. A date takes the date format with its letters turned into 9s. An @R
// picture's own template wins.
TEST(Picture, EditTemplatesFollowTheValue) {
    date_settings().format = "yyyy.mm.dd";
    EXPECT_EQ(edit_template(Value("abc"), parse_picture("@!")), "XXX");
    EXPECT_EQ(edit_template(Value::number(1, 2, 8), Picture{}), "99999.99");
    EXPECT_EQ(edit_template(Value::number(1, 0, 4), Picture{}), "9999");
    EXPECT_EQ(edit_template(Value(Date()), Picture{}), "9999.99.99");
    EXPECT_EQ(edit_template(Value(true), Picture{}), "L");
    EXPECT_EQ(edit_template(Value("abc"), parse_picture("@R 99-9")), "99-9");
}

// A result of 0 means the key is refused. '!' and the upper flag turn letters to capitals, and 'Y'
// on a logical maps t to 'Y' and f to 'N'. '9' takes '-' only for numbers, and '-' is not a place
// at all.
TEST(Picture, TemplatePlacesAcceptTheirCharacters) {
    struct Case {
        char place;
        char typed;
        Type type;
        bool upper;
        uint8_t stored;
    } cases[] = {
        {'9', '5', Type::Text, false, '5'},    {'9', 'a', Type::Text, false, 0},
        {'A', 'a', Type::Text, false, 'a'},    {'A', '1', Type::Text, false, 0},
        {'A', 'a', Type::Text, true, 'A'},     {'!', 'q', Type::Text, false, 'Q'},
        {'N', '7', Type::Text, false, '7'},    {'N', '-', Type::Text, false, 0},
        {'X', '-', Type::Text, false, '-'},    {'L', 'y', Type::Text, false, 'Y'},
        {'Y', 't', Type::Logical, false, 'Y'}, {'Y', 'f', Type::Logical, false, 'N'},
        {'L', 'x', Type::Logical, false, 0},   {'9', '-', Type::Number, false, '-'},
        {'9', 'x', Type::Number, false, 0},    {'#', ' ', Type::Number, false, ' '},
        {'9', '3', Type::Date, false, '3'},    {'-', '3', Type::Text, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accept_char(c.place, static_cast<uint8_t>(c.typed), c.type, c.upper), c.stored)
            << c.place << " " << c.typed;
}

// Commas are thousands marks and are skipped, unless @E swaps their role with the point. The
// result keeps the old value's width and decimals, @R drops template literals, and a shorter text
// buffer keeps the old tail ("AB" over "xyzw" gives "ABzw"). A month of 13 gives an empty date.
TEST(Picture, UnformatGivesTheBuffersValue) {
    date_settings().format = "yyyy.mm.dd";
    date_settings().epoch = 1930;
    const Picture none;
    EXPECT_EQ(unformat("  1,234.50", none, "999,999.99", Value::number(0, 2, 10)).num(), 1234.5);
    EXPECT_EQ(unformat("  1.234,50", parse_picture("@E"), "999,999.99", Value::number(0, 2, 10)).num(),
              1234.5);
    EXPECT_EQ(unformat("  -12.50", none, "99999.99", Value::number(0, 2, 8)).num(), -12.5);
    EXPECT_EQ(unformat("12      .  ", none, "99999999.99", Value::number(0, 2, 11)).num(), 12);
    const Value kept = unformat("12.00", none, "99.99", Value::number(0, 2, 5));
    EXPECT_EQ(kept.number_info().decimals, 2);
    EXPECT_EQ(kept.number_info().width, 5);
    EXPECT_EQ(unformat("12-345", parse_picture("@R 99-999"), "99-999", Value("00000")).text(), "12345");
    EXPECT_EQ(unformat("AB", none, "XX", Value("xyzw")).text(), "ABzw");
    EXPECT_EQ(unformat("2024.12.31", none, "9999.99.99", Value(Date())).date(), Date::from_ymd(2024, 12, 31));
    EXPECT_TRUE(unformat("2024.13.31", none, "9999.99.99", Value(Date())).date().empty());
    EXPECT_TRUE(unformat("Y", none, "Y", Value(false)).logical());
    EXPECT_FALSE(unformat("N", none, "L", Value(true)).logical());
}

}  // namespace
}  // namespace vk::text
