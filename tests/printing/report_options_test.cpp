/*
 * Tests report option sets: saving a set and loading it back unchanged, listing the saved sets of
 * one prefix, the entries written into the file, set-name checks, falling back to the defaults for
 * damaged or foreign files, and the deletion question. The fixture opens a three-column table
 * (character, numeric, date) and builds a non-default set with a three-condition filter. Each
 * loaded result is checked against either that set or the defaults.
 */
#include <filesystem>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "print_fixture.h"
#include "printing/report_options.h"

namespace vk::test {
namespace {

using printing::FilterColumn;
using printing::FilterCondition;
using printing::OptionSet;

class ReportOptionsTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        ASSERT_TRUE(dbf::create("T.DBF", {{"NAZWA", 'C', 20, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}}));
        ASSERT_TRUE(dbf::use("T.DBF"));
        columns = {{"Nazwa", dbf::compile("NAZWA", true), 'C'},
                   {"Kwota", dbf::compile("KWOTA", true), 'N'},
                   {"Data", dbf::compile("DATA", true), 'D'}};
        set.type = "B";
        set.order = 2;
        set.summary = true;
        // Three conditions over columns 1, 3 and 2; the first value mixes both quote kinds, and
        // the third is 1.5 with two decimals, which is what the written text at 101 has to render.
        set.filter = {{FilterCondition{1, "$ ", Value("a\"b'c"), '&', 1, 0},
                       FilterCondition{3, "$ ", Value(3), 'U', 0, 1}, FilterCondition{2, ">=", Value::number(1.5, 2)}},
                      true};
    }
    std::vector<FilterColumn> columns;
    const std::vector<std::string> types = {"A", "B"};
    // The defaults are type A, order 1, no summary and no filter; every failed load in the second
    // test must come back with these values.
    const OptionSet defaults{"A", 1, false, {}};
    OptionSet set;
};

TEST_F(ReportOptionsTest, SavedSetLoadsAsItWasAndIsListed) {
    // The load at 90 reads this file as STROK24.DEW, so the file name is the prefix plus the
    // upper-cased set name. The listing at 89 shows the names upper-cased and sorted, with the SX
    // file left out of the ST list.
    ASSERT_TRUE(printing::save_option_set(printing::set_file("ST", "rok24"), set, columns));
    ASSERT_TRUE(printing::save_option_set(printing::set_file("ST", "A1"), defaults, columns));
    ASSERT_TRUE(printing::save_option_set(printing::set_file("SX", "B"), defaults, columns));
    EXPECT_EQ(printing::option_sets("ST"), (std::vector<std::string>{"A1", "ROK24"}));
    const auto loaded = printing::load_option_set("STROK24.DEW", columns, types, defaults);
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.set.type, "B");
    EXPECT_EQ(loaded.set.order, 2);
    EXPECT_TRUE(loaded.set.summary);
    EXPECT_TRUE(loaded.set.filter.case_sensitive);
    // The filters are compared through their rendered text rather than field by field.
    EXPECT_EQ(printing::filter_text(loaded.set.filter, columns), printing::filter_text(set.filter, columns));
    // The text is written for the files' other readers.
    const auto entries = mem::decode(file("STROK24.DEW")).entries;
    // Entry 2 holds the filter as expression text, and the last entry holds the "!" end mark,
    // whose absence the "no end" case below must reject.
    ASSERT_GE(entries.size(), 9u);
    EXPECT_EQ(entries[2].name, "DEW_FILTR");
    // The value a"b'c is split into pieces joined with +, each quoted with the quote mark it does
    // not contain, and the number keeps two decimals.
    EXPECT_EQ(entries[2].value.text_or(), "(\"a\"+'\"b'+\"'c\"$NAZWA.and.month(DATA)=3).or.KWOTA>=1.50");
    EXPECT_EQ(entries.back().value.text_or(), "!");
    // The name checks refuse a seven-character name, one with path characters, and an empty name.
    EXPECT_FALSE(printing::valid_set_name("ABCDEFG"));
    EXPECT_FALSE(printing::valid_set_name("..\\X"));
    EXPECT_FALSE(printing::valid_set_name(""));
}

TEST_F(ReportOptionsTest, DamagedOrForeignSetsLoadAsTheDefaults) {
    ASSERT_TRUE(printing::save_option_set("GOOD.DEW", set, columns));
    const std::string good = file("GOOD.DEW");
    // Builds a file in the same entry format from hand-picked entries.
    const auto with = [](std::vector<mem::Entry> entries) { return mem::encode(entries); };
    // Each case breaks one thing the loader checks: a truncated file, entries of another kind (one
    // holding a command text), type C not in types, a filter on column 4 of three, a filter
    // without its "!" end, an unmatched bracket, and a sort value of 1+X.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"not a set", with({{"ST_ROK", Value("2024")}, {"DEW_X", Value("FERASE('GOOD.DEW')")}})},
        {"type gone", with({{"DEW_WERS", Value("C")}, {"DEW_SORT", Value("1")}, {"DEW_FCASE", Value(false)},
                            {"DEW_SUM", Value("NIE")}, {"DEW_FIL1", Value("!")}})},
        {"missing column", with({{"DEW_WERS", Value("A")}, {"DEW_SORT", Value("1")}, {"DEW_FCASE", Value(false)},
                                 {"DEW_SUM", Value("NIE")}, {"DEW_FIL1", Value("    04  =Cab")}, {"DEW_FIL2", Value("!")}})},
        {"no end", with({{"DEW_WERS", Value("A")}, {"DEW_SORT", Value("1")}, {"DEW_FCASE", Value(false)},
                         {"DEW_SUM", Value("NIE")}, {"DEW_FIL1", Value("    01  =Cab")}})},
        {"brackets", with({{"DEW_WERS", Value("A")}, {"DEW_SORT", Value("1")}, {"DEW_FCASE", Value(false)},
                           {"DEW_SUM", Value("NIE")}, {"DEW_FIL1", Value("(   01  =Cab")}, {"DEW_FIL2", Value("!")}})},
        {"ordering", with({{"DEW_WERS", Value("A")}, {"DEW_SORT", Value("1+X")}, {"DEW_FCASE", Value(false)},
                           {"DEW_SUM", Value("NIE")}, {"DEW_FIL1", Value("!")}})},
    };
    for (const auto& c : cases) {
        write("BAD.DEW", c.bytes);
        const auto loaded = printing::load_option_set("BAD.DEW", columns, types, defaults);
        // Each case must report a problem and still return exactly the defaults' type, empty
        // filter and summary flag, never a partly filled set.
        EXPECT_NE(loaded.problem, "") << c.what;
        EXPECT_EQ(loaded.set.type, "A") << c.what;
        EXPECT_TRUE(loaded.set.filter.conditions.empty()) << c.what;
        EXPECT_FALSE(loaded.set.summary) << c.what;
    }
    // The command text in the foreign case was not executed, so the good file is still there.
    EXPECT_TRUE(std::filesystem::exists(root() / "GOOD.DEW"));
    // A file that does not exist also reports a problem.
    EXPECT_NE(printing::load_option_set("NONE.DEW", columns, types, defaults).problem, "");
}

TEST_F(ReportOptionsTest, DeletionIsAsked) {
    // The scripted answers are consumed one per call, and the results show that 1 confirms and 2
    // declines.
    answers = {1, 2};
    EXPECT_TRUE(printing::TKASOW());
    EXPECT_FALSE(printing::TKASOW());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Kasować?");
}

}  // namespace
}  // namespace vk::test
