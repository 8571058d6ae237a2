/*
 * Exercises the record browser, its array variant and its multi-mark chooser on a six-record ITEMS
 * table indexed by KOD. Each test drives a call with scripted keys and checks the chosen record
 * number or marks, the alerts raised and the captured screens. SetUp creates and fills the table
 * in area 1 under a temporary root, and TearDown closes all areas. browse() wraps KORABROWSE and
 * also checks that every window it opened is closed. UST_WSP is checked on its own for the
 * window's geometry.
 */
#include "screen/browse.h"

#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "scripted.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"

namespace vk::screen::test {
namespace {

using vk::test::u8;

// A column is a four-element array: heading, expression, picture and a flag that keeps it frozen
// while panning.
Value column(const std::string& heading, const std::string& expression, const std::string& picture = "",
             bool frozen = false) {
    return Value::make_array({Value(heading), Value(expression), Value(picture), Value(frozen)});
}

// ITEMS in area 1, ordered by KOD: A01 A02 A03 B01 B02 C01 (record numbers 1-6 in that order).
class BrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vk::test::with_keys("", [] {});
        dbf::select(1);
        ASSERT_TRUE(dbf::create("\\ITEMS.DBF", {{"KOD", 'C', 3, 0}, {"NAZWA", 'C', 20, 0}, {"CENA", 'N', 10, 2}}));
        ASSERT_TRUE(dbf::use("\\ITEMS.DBF", {.exclusive = true, .alias = "ITEMS"}));
        int n = 0;
        for (const char* kod : {"A01", "A02", "A03", "B01", "B02", "C01"}) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KOD", Value(kod));
            dbf::put("NAZWA", Value(std::string("Pozycja ") + kod));
            // CENA runs 10, 20 up to 60 in record order, which the skip condition below depends
            // on.
            dbf::put("CENA", Value(++n * 10));
        }
        dbf::commit();
        dbf::IndexPlan plan;
        plan.key = dbf::compile("KOD");
        // The index on KOD puts records in the same order as their record numbers, so positions
        // and record numbers agree.
        ASSERT_TRUE(dbf::create_index("\\ITEMS.NTX", plan));
        dbf::go_top();
    }
    void TearDown() override { dbf::close_all(); }

    Value columns() const {
        return Value::make_array({column("Kod", "KOD", "@!"), column("Nazwa", "NAZWA"), column("Cena", "CENA", "999.99")});
    }
    // Seek and condition default to empty values, and screens receives the key run's captured
    // screens when asked for.
    uint32_t browse(const std::string& keys, const Value& seek = {}, const Value& condition = {},
                    vk::test::KeyRun* screens = nullptr) {
        uint32_t chosen = 0;
        auto s = vk::test::with_keys(keys, [&] {
            chosen = KORABROWSE(-1, -1, -1, -1, columns(), seek, Value("Wybierz pozycję"), 0, condition);
        });
        EXPECT_EQ(term::window_depth(), 0);
        if (screens) *screens = s;
        return chosen;
    }

    vk::test::TempRoot root_{"vk-browse"};
};

// With the default width, the columns 4, 21 and 7 wide plus 2 for the frame make a box 34 wide.
// That leaves (80 - 34) / 2 = 23 on the left, and 23 + 34 - 1 gives the right edge at 56.
TEST_F(BrowseTest, WindowGeometryFollowsTheColumnsAndRows) {
    struct Case {
        int rows, width, extra;
        int top, left, bottom, right;
        bool too_wide;
    } cases[] = {
        // Columns 3+1, 20+1, 6+1 wide (the current record's values; headings are shorter).
        {6, 0, 0, 9, 23, 19, 56, false},
        {0, 0, 0, 12, 23, 17, 56, false},   // no row: one more line
        {40, 0, 0, 3, 23, 25, 56, false},   // at most 18 rows
        {6, 51, 0, 9, 14, 19, 66, false},   // 13.5 rounds away from zero
        {6, 0, 60, 9, 0, 19, 79, true},
    };
    for (const Case& c : cases) {
        const BrowseWindow w = UST_WSP(columns(), c.rows, c.width, c.extra);
        EXPECT_EQ(w.top, c.top) << c.rows << " " << c.width << " " << c.extra;
        EXPECT_EQ(w.left, c.left) << c.rows << " " << c.width << " " << c.extra;
        EXPECT_EQ(w.bottom, c.bottom) << c.rows;
        EXPECT_EQ(w.right, c.right) << c.width;
        EXPECT_EQ(w.too_wide, c.too_wide) << c.extra;
    }
}

// The keys cover the main moves: Ctrl+PgDn goes to the last record, and typing searches KOD.
// Backspace takes back search characters, so "b0" erased and "c" lands on C01, record 6.
TEST_F(BrowseTest, KeysMoveAndEnterChoosesEscGivesZero) {
    struct Case {
        const char* keys;
        uint32_t chosen;
    } cases[] = {
        {"Enter", 1},
        {"Down\nDown\nEnter", 3},
        {"Ctrl+PgDn\nEnter", 6},
        {"Ctrl+PgDn\nUp\nEnter", 5},
        {"PgDn\nCtrl+PgUp\nEnter", 1},
        {"Down\nEsc", 0},
        {"\"b\"\nEnter", 4},   // the search column's picture turns typing to upper case
        {"\"b0\"\nBackspace\nBackspace\n\"c\"\nEnter", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(browse(c.keys), c.chosen) << c.keys;
}

TEST_F(BrowseTest, SearchWithoutMatchKeepsThePositionAndSays) {
    vk::test::AlertCapture alerts;
    // The failed search for "X" leaves the browse on record 2, where Down put it.
    EXPECT_EQ(browse("Down\n\"X\"\nEnter"), 2u);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Brak szukanej wartości.");
}

// The seek array's second element gives a start value: "B02" starts on record 5, and true starts
// on record 6. A fourth element "B" limits the browse to keys beginning with B, which are records
// 4 and 5.
TEST_F(BrowseTest, StartValueAndScopePrefix) {
    EXPECT_EQ(browse("Enter", Value::make_array({Value(""), Value("B02"), Value(1)})), 5u);
    EXPECT_EQ(browse("Enter", Value::make_array({Value(""), Value(true), Value(1)})), 6u);
    const Value scoped = Value::make_array({Value(""), Value(""), Value(1), Value("B")});
    EXPECT_EQ(browse("Ctrl+PgDn\nEnter", scoped), 5u) << "the bottom of the prefix";
    EXPECT_EQ(browse("Ctrl+PgUp\nUp\nEnter", scoped), 4u) << "the top of the prefix";
    EXPECT_EQ(browse("\"02\"\nEnter", scoped), 5u) << "typing searches after the prefix";
    vk::test::AlertCapture alerts;
    // A prefix that no key starts with opens nothing, returns 0 and raises exactly one alert.
    EXPECT_EQ(browse("Enter", Value::make_array({Value(""), Value(""), Value(1), Value("Z")})), 0u);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Brak rekordów spełniających warunki.");
}

TEST_F(BrowseTest, SkipConditionShowsOnlyItsRecords) {
    // The condition keeps records whose CENA is over 25, which are records 3 to 6.
    const Value cond = block_of([](Args) { return Value(dbf::get("CENA").num() > 25); });
    EXPECT_EQ(browse("Enter", {}, cond), 3u);
    // From the bottom, four Ups cannot go above record 3, the first record that meets the
    // condition.
    EXPECT_EQ(browse("Ctrl+PgDn\nUp\nUp\nUp\nUp\nEnter", {}, cond), 3u);
}

TEST_F(BrowseTest, EmptyTableOpensAndGivesZero) {
    // With the table empty, the browse still opens and returns 0 whatever keys are pressed.
    dbf::zap();
    EXPECT_EQ(browse("Down\nEnter"), 0u);
}

TEST_F(BrowseTest, WideColumnsShowTheMarkAndPan) {
    // Three 40-character computed columns cannot fit beside the frozen KOD column. The first
    // screen shows the ">>" mark, and two Ctrl+Right pans bring C into view while KOD stays.
    const Value wide = Value::make_array({column("Kod", "KOD", "", true), column("A", "REPLICATE('a', 40)"),
                                          column("B", "REPLICATE('b', 40)"), column("C", "REPLICATE('c', 40)")});
    vk::test::KeyRun s;
    uint32_t chosen = 0;
    s = vk::test::with_keys("Ctrl+Right\nCtrl+Right\nEnter", [&] {
        chosen = KORABROWSE(-1, -1, -1, -1, wide, {}, Value("Szeroka"), 0, {});
    });
    EXPECT_EQ(chosen, 1u);
    ASSERT_GE(s.screens.size(), 3u);
    EXPECT_NE(s.screens[0].find(">>"), std::string::npos);
    EXPECT_NE(s.screens[0].find(std::string(40, 'a')), std::string::npos);
    EXPECT_NE(s.screens[2].find(std::string(40, 'c')), std::string::npos);
    EXPECT_EQ(s.screens[2].find(std::string(40, 'a')), std::string::npos) << "panned past A";
    EXPECT_NE(s.screens[2].find("A01"), std::string::npos) << "the frozen column stays";
}

TEST_F(BrowseTest, ArrayBrowseResults) {
    const Value rows = Value::make_array({Value::make_array({Value("jeden"), Value(1)}),
                                          Value::make_array({Value("dwa"), Value(2)}),
                                          Value::make_array({Value("trzy"), Value(3)})});
    // In the array browse, the column expressions "1" and "2" pick the elements of each row.
    const Value cols = Value::make_array({column("Nazwa", "1"), column("Nr", "2", "9")});
    struct Case {
        const char* keys;
        int chosen;
    } cases[] = {{"Enter", 1}, {"Down\nEnter", 2}, {"Ctrl+Enter", -1}, {"Esc", 0}, {"\"t\"\nEnter", 3}};
    for (const Case& c : cases) {
        int chosen = 99;
        const Value seek = Value::make_array({Value(), Value(), Value(1), Value(1)});
        vk::test::with_keys(c.keys, [&] { chosen = KORAABROWSE(-1, -1, -1, -1, cols, seek, Value("Lista"), rows); });
        EXPECT_EQ(chosen, c.chosen) << c.keys;
        // The browse writes back into the seek array, which grows to five elements.
        EXPECT_EQ(seek.size(), 5u) << "the visible row is written back";
    }
}

TEST_F(BrowseTest, ArrayUserKeyLeavesOnItsPosition) {
    const Value rows = Value::make_array({Value("a"), Value("b"), Value("c")});
    // The user key -1 (F2) gets a block that writes 3 into its first argument and true into its
    // second. The browse then leaves and returns 3.
    const Value keys = Value::make_array({Value::make_array({Value(-1), block_of([](Args a) {
                                                                 a[0] = Value(3);
                                                                 a[1] = Value(true);
                                                                 return Value();
                                                             })})});
    int chosen = 0;
    vk::test::with_keys("F2", [&] {
        chosen = KORAABROWSE(-1, -1, -1, -1, Value(), Value(), Value("Lista"), rows, 0, keys);
    });
    EXPECT_EQ(chosen, 3);
}

TEST_F(BrowseTest, ChooserMarksInOrderAndEscClears) {
    std::vector<uint32_t> marks;
    // Space toggles a mark. Records 3, 1 and 2 are marked and 2 is unmarked again, so the result
    // is {3, 1} in the order the marks were set, not in record order.
    vk::test::with_keys("Down\nDown\nSpace\nCtrl+PgUp\nSpace\nDown\nSpace\nSpace\nEnter", [&] {
        marks = MYLISTCHOOSE(-1, -1, -1, -1, columns(), {}, Value("Zaznacz"));
    });
    EXPECT_EQ(marks, (std::vector<uint32_t>{3, 1}));
    vk::test::with_keys("Space\nEsc", [&] { marks = MYLISTCHOOSE(-1, -1, -1, -1, columns(), {}, Value("Zaznacz")); });
    EXPECT_TRUE(marks.empty());
    // SETCHECK presets a mark before the chooser opens. "-" and then "+" still end with all six
    // records marked.
    SETCHECK({2});
    vk::test::with_keys("\"-\"\n\"+\"\nEnter", [&] { marks = MYLISTCHOOSE(-1, -1, -1, -1, columns(), {}, Value("Z")); });
    EXPECT_EQ(marks.size(), 6u);
}

TEST_F(BrowseTest, ChooserStopsAtTheMarkLimit) {
    // Adds 5000 records with KOD "D" so that marking every record would pass kMaxMarks.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(dbf::append());
        dbf::put("KOD", Value("D"));
    }
    dbf::commit();
    vk::test::AlertCapture alerts;
    std::vector<uint32_t> marks;
    const Value seek = Value::make_array({Value(""), Value(""), Value(1), Value(), Value("D")});
    // "+" marks everything the seek array admits, but stops at kMaxMarks and raises a single
    // alert.
    vk::test::with_keys("\"+\"\nEnter", [&] { marks = MYLISTCHOOSE(-1, -1, -1, -1, columns(), seek, Value("Z")); });
    EXPECT_EQ(marks.size(), kMaxMarks);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Została przekroczona maksymalna liczba rekordów do zaznaczenia.");
}

}  // namespace
}  // namespace vk::screen::test
