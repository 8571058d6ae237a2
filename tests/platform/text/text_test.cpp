/*
 * Tests the CP852 text layer: conversion to and from UTF-8 and to other Polish code pages, case
 * mapping, collation and wildcard masks. It also checks number and date formatting. String
 * literals in these files are stored as CP852, so comparisons against UTF-8 go through the utf8
 * helper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::text {
namespace {

// Reinterprets a u8 literal's bytes as char so it can be compared with std::string results without
// conversion.
std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Each byte from 1 to 255 must survive a trip through UTF-8, so no two CP852 bytes may share one
// code point.
TEST(Cp852, ConvertsEveryByteToUtf8AndBack) {
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8_to_cp852(cp852_to_utf8(one)), one) << b;
    }
    // Literals are compiled to CP852.
    EXPECT_EQ(std::string("Łódź"), "\x9d\xa2\x64\xab");
    EXPECT_EQ(cp852_to_utf8("Łódź ║╔"), utf8(u8"Łódź ║╔"));
    // A code point with no CP852 form becomes '?', and so does the lone invalid byte 0xFF.
    EXPECT_EQ(utf8_to_cp852("\xe2\x82\xac x\xff"), "? x?");  // the euro sign has no CP852 form
}

// How many '?' appear is fixed: a two-byte overlong gives one '?' per byte, while the three-byte
// overlong, the surrogate and the code point above U+10FFFF each give a single '?'. A truncated
// sequence at the end also gives one '?' after the valid letter before it.
TEST(Cp852, MalformedUtf8IsReplacedNeverDecoded) {
    const struct {
        const char* bytes;
        const char* cp852;
    } cases[] = {
        {"a\xc0\x8a", "a??"},       // an overlong line feed
        {"\xe0\x80\x8a", "?"},      // the same in three bytes
        {"\xc1\xbf", "??"},         // an overlong DEL
        {"\xed\xa0\x80", "?"},      // a surrogate
        {"\xf4\x90\x80\x80", "?"},  // beyond U+10FFFF
        {"\xc5\x81\xc3", "\x9d?"},  // cut short at the end
        {"\x8a", "?"},              // a stray continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_cp852(c.bytes), c.cp852) << c.bytes;
        EXPECT_FALSE(valid_utf8(c.bytes)) << c.bytes;
    }
    EXPECT_TRUE(valid_utf8(utf8(u8"Łódź ║╔ \U0001F600")));
    // An embedded NUL is valid UTF-8, so the length-taking constructor is used to keep it.
    EXPECT_TRUE(valid_utf8(std::string("a\0b", 3)));
}

// All eighteen Polish letters must map into each code page without '?', and map back unchanged.
TEST(Cp852, OtherCodePagesKeepPolishLetters) {
    const std::string polish = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";
    for (CodePage page : {CodePage::Windows1250, CodePage::Iso8859_2, CodePage::Mazovia}) {
        const std::string there = from_cp852(polish, page);
        EXPECT_EQ(there.find('?'), std::string::npos);
        EXPECT_EQ(to_cp852(there, page), polish);
    }
    EXPECT_EQ(from_cp852("Łódź", CodePage::Windows1250), "\xa3\xf3\x64\x9f");
    EXPECT_EQ(from_cp852("Łódź", CodePage::Iso8859_2), "\xa3\xf3\x64\xbc");
    // Box-drawing characters have no Windows-1250 form and become '?'.
    EXPECT_EQ(from_cp852("╔", CodePage::Windows1250), "?");
}

TEST(Cp852, CaseMappingCoversPolishLetters) {
    EXPECT_EQ(upper("zażółć gęślą jaźń"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    EXPECT_EQ(lower("ZAŻÓŁĆ GĘŚLĄ JAŹŃ 12"), "zażółć gęślą jaźń 12");
    EXPECT_TRUE(is_alpha(static_cast<uint8_t>("ż"[0])));
    EXPECT_FALSE(is_alpha(static_cast<uint8_t>("║"[0])));
}

// Every capital sorts before every lowercase letter ("Zenon" before "ala"), and each Polish letter
// comes right after its base letter ("Lech", "Łukasz", "Mirek"). Ź comes before Ż. A prefix sorts
// before a longer key.
TEST(Cp852, TextOrderPutsPolishLettersAfterTheirBase) {
    std::vector<std::string> words = {"Zenon", "Łukasz", "Lech", "Mirek", "Żaneta", "Źdźbło", "ala", "Ala",
                                      "Ąbc", "Bolek", "ćma", "cma", "dąb"};
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
    const std::vector<std::string> expected = {"Ala", "Ąbc", "Bolek", "Lech", "Łukasz", "Mirek", "Zenon",
                                               "Źdźbło", "Żaneta", "ala", "cma", "ćma", "dąb"};
    EXPECT_EQ(words, expected);
    EXPECT_LT(compare("AB", "ABC"), 0);
    EXPECT_EQ(compare("", ""), 0);
    // Descending keys reverse the order byte by byte.
    EXPECT_GT(compare(descend("Ala"), descend("Bolek")), 0);
    // Applying descend twice gives back every byte, so descending keys can be decoded.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(descend(descend(static_cast<uint8_t>(b))), b);
}

// Matching ignores case, '?' is exactly one character and '*' any run. The whole name must match,
// so "*MEM" fails on "XMEMY", and an empty mask matches only an empty name.
TEST(Cp852, WildcardMasks) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {{"*", "ANY", true},      {"st_*", "ST_BO", true}, {"ST_?O", "st_bo", true},
                 {"ST_?", "ST_BO", false}, {"*MEM", "XMEMY", false}, {"a*b*c", "aXXbYc", true},
                 {"", "", true},           {"", "A", false}};
    for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

// Halves round away from zero even when the binary double sits just below them, so 2.675 gives
// 2.68 and -0.5 at 0 decimals gives -1. A result wider than the width fills it all with '*', and
// -0.001 rounds to an unsigned "0.00". val reads the leading number and stops at the first other
// character, and val_decimals counts the digits after its point.
TEST(Format, NumbersRoundHalfAwayAndOverflowToAsterisks) {
    struct Case {
        double v;
        int width, dec;
        const char* text;
    } cases[] = {{2.675, 6, 2, "  2.68"}, {-2.675, 6, 2, " -2.68"}, {1234.5, 6, 0, "  1235"},
                 {0.5, 3, 0, "  1"},      {-0.5, 3, 0, " -1"},      {123456, 5, 0, "*****"},
                 {12.5, 5, 2, "12.50"},   {-0.001, 6, 2, "  0.00"}, {1e20, 4, 0, "****"},
                 {7, 10, 0, "         7"}};
    for (const auto& c : cases) EXPECT_EQ(str(c.v, c.width, c.dec), c.text) << c.v;
    EXPECT_EQ(format_fixed(1.005, 2), "1.01");
    EXPECT_DOUBLE_EQ(val("  -12.50xyz"), -12.5);
    EXPECT_EQ(val_decimals("  -12.50xyz"), 2);
    EXPECT_EQ(val("abc"), 0);
}

// Two-digit years fall in the hundred years starting at the epoch: with 1930, "29" means 2029 and
// "30" means 1930. Blank fields or an impossible day give an empty date.
TEST(Format, DatesByFormatAndEpoch) {
    const Date d = Date::from_ymd(2024, 3, 7);
    EXPECT_EQ(dtoc(d, "yyyy.mm.dd"), "2024.03.07");
    EXPECT_EQ(dtoc(d, "yy.mm.dd"), "24.03.07");
    EXPECT_EQ(dtoc(Date(), "yyyy.mm.dd"), "    .  .  ");
    EXPECT_EQ(ctod("2024.03.07", "yyyy.mm.dd", 1930), d);
    EXPECT_EQ(ctod("29.12.31", "yy.mm.dd", 1930), Date::from_ymd(2029, 12, 31));
    EXPECT_EQ(ctod("30.12.31", "yy.mm.dd", 1930), Date::from_ymd(1930, 12, 31));
    EXPECT_TRUE(ctod("    .  .  ", "yyyy.mm.dd", 1930).empty());
    EXPECT_TRUE(ctod("2023.02.29", "yyyy.mm.dd", 1930).empty());
}

}  // namespace
}  // namespace vk::text
