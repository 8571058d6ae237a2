// Colour roles, "COLOR.CFG" and the colour variables; the small helpers of the screen toolkit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>

#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/colors.h"
#include "screen/frames.h"
#include "screen/selection.h"
#include "screen/stores.h"
#include "scripted.h"
#include "support/temp_root.h"

namespace vk {
namespace {

using screen::ColorRoles;

TEST(ColorFile, ReadingRules) {
    const ColorRoles defaults = screen::default_roles();
    struct Case {
        const char* line;
        bool used;
        ColorRoles expected;
    } cases[] = {
        {"W/N, W+/N, N/W, N/BG, B/W, B/GR, N/W, B+/W, \r\n",
         true,
         {"W/N", "W+/N", "N/W", "N/BG", "B/W", "B/GR", "N/W", "B+/W"}},
        {"W/N,W+/N,N/W,N/BG,B/W,B/GR,N/W,B+/W",
         true,
         {"W/N", "W+/N", "N/W", "N/BG", "B/W", "B/GR", "N/W", "B+/W"}},
        // seven fields: ignored
        {"W/N, W+/N, N/W, N/BG, B/W, B/GR, N/W, ", false, defaults},
        // an empty third field keeps the current-field role
        {"W/N, W+/N, , N/BG, B/W, B/GR, N/W, B+/W, ",
         true,
         {"W/N", "W+/N", defaults[2], "N/BG", "B/W", "B/GR", "N/W", "B+/W"}},
        // current and other field both N/W: the current field becomes W+/W
        {"W/N, W+/N, N/W, N/W, B/W, B/GR, N/W, B+/W, ",
         true,
         {"W/N", "W+/N", "W+/W", "N/W", "B/W", "B/GR", "N/W", "B+/W"}},
        // only the first line counts
        {"\r\nW/N, W+/N, N/W, N/BG, B/W, B/GR, N/W, B+/W, ", false, defaults},
        {"", false, defaults},
        {"\x01\xff,,,,,,,,,,,,", false, defaults},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the defaults, so roles set by an accepted case do
        // not carry into the next one, and a rejected line can be checked against the untouched
        // defaults.
        ColorRoles roles = defaults;
        // The return value says whether the line was taken at all: a line with the wrong number of
        // fields, or one that is not the first line of the text, is refused as a whole rather than
        // applied in part.
        EXPECT_EQ(screen::parse_color_line(c.line, roles), c.used) << c.line;
        EXPECT_EQ(roles, c.expected) << c.line;
    }
    // Round trip: color_line must write the eight roles in a form that parse_color_line reads back
    // to the same eight values.
    ColorRoles back = defaults;
    ASSERT_TRUE(screen::parse_color_line(screen::color_line(cases[0].expected), back));
    EXPECT_EQ(back, cases[0].expected);
}

// The test traces how the file's fields are spread over the colour variables. With the third field
// GR+/B, that value is the second entry of C_S, C_R1 and C_K and the first of C_I1. The fourth
// field N/BG opens C_I, the fifth B/W opens C_K and the seventh N/W opens C_R1.
TEST(ColorFile, LoadingBuildsTheColourVariables) {
    const test::TempRoot root("vk-colors");
    const std::filesystem::path& dir = root.path();
    test::with_keys("", [] {});  // registers the program's functions
    // The file is written into the temporary root, where UST_KOLORC has to find it for the
    // variables below to change.
    std::ofstream(dir / "COLOR.CFG") << "W/N, W+/N, GR+/B, N/BG, B/W, B/GR, N/W, B+/W, \r\n";
    // Start from the default roles so the result does not depend on roles left by an earlier test,
    // such as the KOLOR tests that change the first role.
    screen::roles() = screen::default_roles();
    screen::UST_KOLORC();
    EXPECT_EQ(vars().get("C_S").text_or(), "W/N, GR+/B, N/N, N/N, N/BG");
    EXPECT_EQ(vars().get("C_I").text_or(), "N/BG, W/N, N/N, N/N, W/N");
    EXPECT_EQ(vars().get("C_I1").text_or(), "GR+/B, W/N, N/N, N/N, W/N");
    EXPECT_EQ(vars().get("C_R1").text_or(), "N/W, GR+/B, N/N, N/N, N/BG");
    EXPECT_EQ(vars().get("C_K").text_or(), "B/W, GR+/B, N/N, N/N, N/BG");
    // A broken file leaves the roles as they were.
    std::ofstream(dir / "COLOR.CFG", std::ios::trunc) << "zepsuty";
    // The second load reads a file that is not a colour list, so C_S must still hold the value
    // built by the first load.
    screen::UST_KOLORC();
    EXPECT_EQ(vars().get("C_S").text_or(), "W/N, GR+/B, N/N, N/N, N/BG");
}

// RAMA1 clears the screen rows it draws over and centres the title in row 0, leaving room for the
// S indicator at the right. For "Tytuł" (5 characters) and "ST 1.0" (6), the column is 1 + (78 - 6
// - 5) / 2 = 34. With an empty indicator it is 1 + (78 - 5) / 2 = 37.
TEST(Frames, TitleRowOfTheSimpleFrame) {
    // The indicator is put back as it was: later tests' frames show it.
    const bool had_indicator = vars().exists("S");
    const Value indicator = vars().get("S");
    struct Case {
        const char* title;
        const char* indicator;
        int title_col;  // where the title starts
    } cases[] = {
        {"Tytuł", "ST 1.0", 1 + (78 - 6 - 5) / 2},
        {"Tytuły", "ST 1.0", 1 + (78 - 6 - 6) / 2},
        {"Tytuł", "", 1 + (78 - 5) / 2},
    };
    for (const Case& c : cases) {
        test::with_keys("", [&] {
            vars().set("S", Value(c.indicator));
            // Text written into row 1 before drawing lets the last check prove that RAMA1 blanks
            // that row.
            term::write_at(1, 0, "stary wiersz");
            std::vector<Value> args{Value(c.title)};
            registry().call("RAMA1", Args(args));
        });
        const std::string row0 = term::screen_line(0);
        const std::string title = test::u8(c.title), mark = c.indicator;
        // find returns a byte offset, which matches the column only because the title is preceded
        // by single-byte spaces alone; the next check confirms that.
        EXPECT_EQ(row0.find(title), static_cast<size_t>(c.title_col)) << c.title;
        EXPECT_EQ(row0.substr(0, static_cast<size_t>(c.title_col)), std::string(c.title_col, ' '));
        // The row ends with a space and the indicator. With an empty indicator, this only requires
        // that the row ends in a space.
        EXPECT_EQ(row0.substr(row0.size() - mark.size() - 1), " " + mark) << "the indicator ends the row";
        EXPECT_EQ(term::screen_line(1), std::string(term::kCols, ' '));
    }
    // Restore S exactly as found, releasing it if it did not exist, so that frames drawn by later
    // tests are unchanged.
    if (had_indicator)
        vars().set("S", indicator);
    else
        vars().release("S");
}

// The progress window is drawn again for every record of a batch: what it shows is always what drawing it whole on
// a clear screen shows, also when something covered its frame or its colour changed since the last record.
TEST(ProgressWindow, ShowsWhatAWholeDrawingShows) {
    // Snapshot of the whole screen as a character byte followed by an attribute byte for each
    // cell, so that comparing two snapshots also compares colours.
    auto cells = [] {
        std::string out;
        for (const term::Cell& c : term::save_region(0, 0, term::kRows - 1, term::kCols - 1).cells)
            out += {static_cast<char>(c.ch), static_cast<char>(c.attr)};
        return out;
    };
    // Each case runs one disturbance between the first and the second record of the batch.
    struct Case {
        const char* what;
        std::function<void()> between;
    } cases[] = {
        {"nothing in between", [] {}},
        {"a message over its frame and text", [] { term::write_at(9, 12, "Komunikat zasłaniający ramkę okna"); }},
        {"a cleared screen", [] { term::clear(); }},
        {"another colour", [] { vars().set("C_K", Value("GR+/R, W+/N")); }},
        {"a bar drawn in the window's place", [] { screen::ODOMETER1("Inny tytuł", "x", 2, 1); }},
    };
    for (const Case& c : cases) {
        std::string shown, whole;
        test::with_keys("", [&] {
            // C_K is set again in every case because the "another colour" case changes it between
            // the two draws.
            vars().set("C_K", Value("W+/B, GR+/B"));
            // The first record's long name makes the check also cover leftovers that the shorter
            // second record has to overwrite.
            screen::ODOMETER1("Generowanie", "00001 PIERWSZY ŚRODEK O DŁUGIEJ NAZWIE", 10, 9);
            c.between();
            screen::ODOMETER1("Generowanie", "00002 DRUGI", 10, 2);
            shown = cells();
            // The reference is the second record drawn alone on a cleared screen.
            term::clear();
            screen::ODOMETER1("Generowanie", "00002 DRUGI", 10, 2);
            whole = cells();
        });
        EXPECT_EQ(shown, whole) << c.what;
    }
    // Reset C_K to an empty value so that later tests do not draw with this test's colours.
    vars().set("C_K", Value());
}

// The filled length is the fraction of 53 cells, rounded down: 5 of 10 gives 26.5, so 26; 1 of 3
// gives 17.67, so 17 and "33%". A total of 0 gives an empty bar even when done is 5. The
// percentage text starts at offset 26, the middle of the 53-character text.
TEST(ProgressBar, FillsByFraction) {
    struct Case {
        double total, done;
        int filled;
        const char* percent;
    } cases[] = {
        {0, 5, 0, "0%"}, {10, 0, 0, "0%"}, {10, 5, 26, "50%"}, {10, 10, 53, "100%"}, {3, 1, 17, "33%"}};
    for (const auto& c : cases) {
        screen::Bar bar = screen::progress_bar(c.total, c.done, 53);
        EXPECT_EQ(bar.filled, c.filled) << c.total << " " << c.done;
        ASSERT_EQ(bar.text.size(), 53u);
        EXPECT_EQ(bar.text.substr(26, std::string(c.percent).size()), c.percent);
    }
}

TEST(Selection, KeysAndTheAllMark) {
    // Selection keys are the trimmed text, a number's digits, a date as year, month and day
    // digits, and an empty string for nil.
    EXPECT_EQ(screen::selection_key(Value("  AB ")), "AB");
    EXPECT_EQ(screen::selection_key(Value(12)), "12");
    EXPECT_EQ(screen::selection_key(Value(Date::from_ymd(2024, 3, 5))), "20240305");
    EXPECT_EQ(screen::selection_key(Value()), "");
    // Keys are joined with single spaces and padded to the given width: "A BC" padded to 8.
    EXPECT_EQ(screen::make_selection({"A", "BC"}, 8), "A BC    ");
    EXPECT_TRUE(screen::is_selected(" A BC  ", "BC"));
    // Matching is by whole word, so "B" is not found inside "BC", and an empty key is never
    // selected.
    EXPECT_FALSE(screen::is_selected("A BC", "B"));
    EXPECT_FALSE(screen::is_selected("A BC", ""));
    // With the all mark, is_selected accepts any key, while is_listed still accepts only the keys
    // actually written after the mark.
    const std::string all = std::string(screen::kAllMark) + " X";
    EXPECT_TRUE(screen::is_selected(all, "anything"));
    EXPECT_FALSE(screen::is_listed(all, "anything"));
    EXPECT_TRUE(screen::is_listed(all, "X"));
}

// Slots are numbered from 1. trace_init makes 50 slots, setting slot 60 grows the store to exactly
// 60, and an empty slot number appends, giving 61. Reading beyond the end gives nil, and slot 0
// never exists.
TEST(TraceStore, SlotsGrowAndAppend) {
    screen::trace_init();
    EXPECT_EQ(screen::trace_store().size(), 50u);
    EXPECT_FALSE(screen::trace_exists(43));
    screen::trace_set(43, Value("0000012345"));
    EXPECT_TRUE(screen::trace_exists(43));
    EXPECT_EQ(screen::trace_get(43).text_or(), "0000012345");
    screen::trace_set(60, Value(1));
    EXPECT_EQ(screen::trace_store().size(), 60u);
    screen::trace_set(std::nullopt, Value(2));
    EXPECT_EQ(screen::trace_store().size(), 61u);
    EXPECT_TRUE(screen::trace_get(99).is_nil());
    EXPECT_FALSE(screen::trace_exists(0));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The temporary root is held in an optional, so SetUp creates it for each test and TearDown ends
// it explicitly; dir_ is where the COLOR.CFG checks look.
class ColorScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.emplace("vk-colors");
        dir_ = temp_->path();
    }
    void TearDown() override { temp_.reset(); }
    std::optional<test::TempRoot> temp_;
    std::filesystem::path dir_;
};

// The keys are: Enter picks the first entry (normal text), Left moves one background to the left
// in the picker, Enter takes that background, Esc leaves, and then the quoted answer is typed.
// Both answers change the role to N+/W and rebuild C_S, but only "T" writes COLOR.CFG.
TEST_F(ColorScreen, ChangedColoursAreSavedOnlyOnYes) {
    // Normal text (first entry); in the picker one background to the left of "W*" is "W"; leave and answer.
    struct Case {
        const char* answer;
        bool saved;
    } cases[] = {{"\"N\"\n", false}, {"\"T\"\n", true}};
    for (const auto& c : cases) {
        // Remove any file left by the previous case, so that the existence check reflects only
        // this case's answer.
        std::filesystem::remove(dir_ / "COLOR.CFG");
        auto s = test::with_keys(std::string("Enter\nLeft\nEnter\nEsc\n") + c.answer,
                                 [] { registry().call("KOLOR", {}); });
        // keys_ran_out would mean the program waited for more keys than the script gave, for
        // example a question that was not expected.
        EXPECT_FALSE(s.keys_ran_out);
        EXPECT_EQ(screen::roles()[0], "N+/W") << c.answer;
        EXPECT_EQ(vars().get("C_S").text_or().substr(0, 6), "N+/W, ");
        EXPECT_EQ(std::filesystem::exists(dir_ / "COLOR.CFG"), c.saved) << c.answer;
        // The picker counts as shown if any screen during the run contains one of its colour
        // names.
        bool picker_shown = false;
        for (const auto& screen : s.screens)
            picker_shown = picker_shown || screen.find(test::u8("jasno-biały")) != std::string::npos;
        EXPECT_TRUE(picker_shown);
    }
}

// Enter opens the first entry, and Esc leaves the picker without taking a colour; with nothing
// changed, the next Esc ends without the save question and without writing a file.
TEST_F(ColorScreen, UnchangedColoursEndWithoutQuestion) {
    auto s = test::with_keys("Enter\nEsc\nEsc\n", [] { registry().call("KOLOR", {}); });
    EXPECT_FALSE(s.keys_ran_out);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "COLOR.CFG"));
    for (const auto& screen : s.screens) EXPECT_EQ(screen.find(test::u8("Zapisać")), std::string::npos);
}

}  // namespace
}  // namespace vk
