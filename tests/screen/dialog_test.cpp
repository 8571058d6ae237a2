// The universal dialog in each mode, through its by-name entry as the program calls it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/calls/registry.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "screen/dialog.h"
#include "screen/selection.h"
#include "scripted.h"

namespace vk {
namespace {

using test::u8;
using test::with_keys;

using test::arr;

// Keeps the screen and the cursor shape of the first wait for a key.
class FirstWait : public term::ScriptedBackend {
  public:
    // Only a read with a nonzero timeout counts as a wait, so zero-timeout reads are ignored. The
    // screen and cursor shape are taken before the scripted read consumes a key, so they show what
    // stood on the terminal at that first wait; every later read passes straight through.
    bool read(term::Event& out, int timeout_ms) override {
        if (timeout_ms != 0 && !seen) {
            seen = true;
            screen = term::screen_text();
            shape = term::cursor_shape();
        }
        return ScriptedBackend::read(out, timeout_ms);
    }
    // Latches after the first capture so later waits cannot overwrite what was kept.
    bool seen = false;
    std::string screen;
    // Stays Hidden unless a wait happened, so a dialog that never waited fails a test that expects
    // Normal.
    term::Cursor shape = term::Cursor::Hidden;
};

// The screen's rows as text.
std::vector<std::string> rows_of(const std::string& screen) {
    // Only text ended by '\n' becomes a row, and whatever follows the last newline is dropped. For
    // example, "ab\ncd" gives {"ab"} and "ab\ncd\n" gives {"ab", "cd"}, which is why callers may
    // append a newline.
    std::vector<std::string> rows;
    size_t from = 0, end;
    while ((end = screen.find('\n', from)) != std::string::npos) {
        rows.push_back(screen.substr(from, end - from));
        from = end + 1;
    }
    return rows;
}

using test::myalert;

// Esc answers 0, a first letter picks its button in either case, and Enter takes the current one.
// Left and Right wrap: from button 1, Left goes to 2, and Right twice returns to 1.
TEST(Dialog, ButtonsAnswerByKey) {
    struct Case {
        const char* keys;
        int initial;
        int expected;
    } cases[] = {
        {"Esc\n", 1, 0},   {"\"N\"\n", 1, 2},        {"\"t\"\n", 2, 1},       {"Enter\n", 1, 1},
        {"Enter\n", 2, 2}, {"Right\nEnter\n", 1, 2}, {"Left\nEnter\n", 1, 2}, {"Right\nRight\nEnter\n", 1, 1},
    };
    for (const auto& c : cases) {
        int result = -1;
        auto s = with_keys(c.keys, [&] {
            // The arguments are the message, the captions, an empty third argument and the
            // starting button counted from 1.
            result = myalert({Value("Zapisać ?"), arr({"Tak", "Nie"}), Value(), Value(c.initial)});
        });
        EXPECT_EQ(result, c.expected) << c.keys << " from " << c.initial;
        ASSERT_FALSE(s.screens.empty());
        // The two buttons are drawn on the first screen, separated by two blanks.
        EXPECT_NE(s.screens[0].find("Tak  Nie"), std::string::npos);
    }
}

// Nine captions cannot fit on one row. Starting on button 1, Left wraps to 9, Left goes to 8,
// Right returns to 9, and Enter answers 9.
TEST(Dialog, ButtonsWiderThanTheScreenGoOnMoreRowsAllInTheFrame) {
    const std::vector<std::string> captions = {"Ekran",       "Drukarka",        "Zbiór",
                                               "Zbiór XML",   "Zbiór CSV",       "Excel",
                                               "Drukarki...", "Dostosowanie...", "Obsługa zbiorów wydrukowych"};
    Value buttons = Value::make_array();
    for (const std::string& c : captions) buttons.push(Value(c));
    int result = -1;
    // Right and Left run through all the buttons, whatever their row.
    auto s = with_keys("Left\nLeft\nRight\nEnter\n",
                       [&] { result = myalert({Value("Drukarka wirtualna"), buttons, Value(), Value(1)}); });
    EXPECT_EQ(result, 9);
    ASSERT_FALSE(s.screens.empty());
    // rows_of keeps only newline-ended rows, so one newline is added for the last row.
    const std::vector<std::string> rows = rows_of(s.screens[0] + "\n");
    const std::string bar = u8("\xB3"), top_right = u8("\xBF"), bottom_right = u8("\xD9");
    for (const std::string& c : captions) {
        SCOPED_TRACE(c);
        // A caption's row is one where the caption is followed by a blank or directly by the bar,
        // so a caption that ends at the border is still found.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.find(u8(c) + " ") != std::string::npos || r.find(u8(c) + bar) != std::string::npos;
        });
        ASSERT_NE(row, rows.end()) << s.screens[0];
        // The button's row ends with the frame's right border.
        EXPECT_NE(row->find(bar, row->find(u8(c))), std::string::npos) << *row;
    }
    // Both corners appear, so the frame is closed around every row of buttons.
    EXPECT_NE(s.screens[0].find(top_right), std::string::npos);
    EXPECT_NE(s.screens[0].find(bottom_right), std::string::npos);
}

TEST(Dialog, MessageLinesSplitAtSemicolonAndWrap) {
    // The ';' splits the text, and each part loses its surrounding blanks. The last part, 61
    // characters at width 40, breaks at its blank into two 30-character lines, which gives four
    // lines.
    auto lines = screen::message_lines(
        "Pierwsza;  Druga  ;" + std::string(30, 'x') + " " + std::string(30, 'y'), 40, true);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Pierwsza");
    EXPECT_EQ(lines[1], "Druga");
    EXPECT_EQ(lines[2], std::string(30, 'x'));
    EXPECT_EQ(lines[3], std::string(30, 'y'));

    int result = -1;
    // With only a message, Esc answers 0, and the prompt to press a key is drawn.
    auto s = with_keys("Esc\n", [&] { result = myalert({Value("Błąd zapisu;Spróbuj ponownie")}); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(s.screens.size(), 1u);
    const std::string& screen = s.screens[0];
    const size_t first = screen.find(u8("Błąd zapisu"));
    const size_t second = screen.find(u8("Spróbuj ponownie"));
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // A newline between the starts of the two parts puts them on different rows.
    EXPECT_NE(screen.substr(first, second - first).find('\n'), std::string::npos) << "one line per part";
    EXPECT_NE(screen.find(u8("Naciśnij ENTER lub ESC")), std::string::npos);
}

// Each item is a caption and an enabled flag; only Beta (2) and Gamma (3) can be chosen. Starting
// on disabled Alfa lands on Beta. Down past Gamma stays on Gamma because Delta is disabled, End
// stops on the last enabled item, and Esc answers 0.
TEST(Dialog, ChoiceListSkipsDisabledItems) {
    Value items =
        arr({arr({"Alfa", false}), arr({"Beta", true}), arr({"Gamma", true}), arr({"Delta", false})});
    struct Case {
        const char* keys;
        int start;
        int expected;
    } cases[] = {
        {"Enter\n", 0, 2},      // starts on the first enabled item
        {"Up\nEnter\n", 2, 2},  // nothing enabled above Beta
        {"Down\nDown\nEnter\n", 2, 3},
        {"End\nEnter\n", 0, 3},
        {"\"g\"\nEnter\n", 0, 3},  // a letter jumps, Enter chooses
        {"Esc\n", 3, 0},
    };
    for (const auto& c : cases) {
        int result = -1;
        with_keys(c.keys, [&] {
            // The items go in the second argument and the starting item in the fifth.
            result = myalert({Value("Wybierz"), items, Value(), Value(), Value(c.start)});
        });
        EXPECT_EQ(result, c.expected) << c.keys;
    }
    // Nothing selectable: 0 at once, without waiting for a key.
    int result = -1;
    // No keys are scripted; keys_ran_out staying false shows the dialog returned without reading
    // any.
    auto s = with_keys("", [&] {
        result = myalert({Value("Wybierz"), arr({arr({"Alfa", false})}), Value(), Value(), Value(0)});
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(s.keys_ran_out);
}

TEST(Dialog, EmptyButtonListGivesZeroWithoutWindow) {
    int result = -1;
    // Captions that are all empty count as no buttons, so nothing is drawn.
    auto s = with_keys("", [&] { result = myalert({Value("Pytanie"), arr({"", ""})}); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(s.screens.empty());
}

TEST(Dialog, MultiSelectionWithAllRow) {
    Value items = arr({arr({"Pierwszy", "K1"}), arr({"Drugi", "K2"}), arr({"Trzeci", 3})});
    // Runs MYALERT on the arguments and returns the fifth one, which the dialog rewrites as the
    // selection text. A result that is not a number reads as -1.
    auto select = [&](const char* keys, std::string start, int* result = nullptr) {
        std::vector<Value> args{Value("Zaznacz"), items, Value(), Value("WSZYSTKIE"), Value(start)};
        with_keys(keys, [&] {
            int r = static_cast<int>(screen::MYALERT(Args(args)).num_or(-1));
            if (result) *result = r;
        });
        return args[4].text();
    };
    const std::string all(screen::kAllMark);
    // The all row and one key: the all-mark, a blank and the key, padded to the old length.
    int row = -1;
    // The cursor starts on the all row. Space there marks all, two Downs reach Drugi, and Space
    // toggles K2; Enter on that third row answers 3.
    std::string sel = select("Space\nDown\nDown\nSpace\nEnter\n", std::string(20, ' '), &row);
    // The text keeps its old 20 characters: the all mark, " K2", then 20 - mark length - 3 blanks.
    EXPECT_EQ(sel, all + " K2" + std::string(20 - all.size() - 3, ' '));
    EXPECT_EQ(row, 3);
    // K1 counts as selected through the all mark even though it is not written in the text.
    EXPECT_TRUE(screen::is_selected(sel, "K1"));
    EXPECT_FALSE(screen::is_listed(sel, "K1"));
    // A number key is its digits; unselecting works; Esc leaves the text as it was.
    EXPECT_EQ(select("End\nSpace\nEnter\n", "K1 K2     "), "K1 K2 3   ");
    // Down from the all row reaches Pierwszy, so Space removes K1.
    EXPECT_EQ(select("Down\nSpace\nEnter\n", "K1 K2     "), "K2        ");
    EXPECT_EQ(select("Down\nSpace\nEsc\n", "K1 K2     "), "K1 K2     ");
    // No room for another key: the message, and the row stays unselected.
    EXPECT_EQ(select("Down\nDown\nSpace\nEnter\nEnter\n", "K1"), "K1");
}

TEST(Dialog, WaitShowsTheTextAlone) {
    int result = -1;
    // A 0 as second argument shows the text alone, and any key answers 0.
    auto s = with_keys("\"x\"\n", [&] { result = myalert({Value("Proszę czekać"), Value(0)}); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(s.screens.size(), 1u);
    EXPECT_NE(s.screens[0].find(u8("Proszę czekać")), std::string::npos);
    EXPECT_EQ(s.screens[0].find(u8("Naciśnij")), std::string::npos);
}

// UWAGA writes "T" or "N" back into its third argument. Enter keeps the start, an unrelated letter
// is ignored, and Esc answers "N".
TEST(MessageLine, YesNoQuestionOnTheBottomRow) {
    struct Case {
        const char* keys;
        const char* start;
        const char* expected;
    } cases[] = {
        {"Enter\n", "T", "T"}, {"\"x\"\n\"n\"\n", "T", "N"}, {"Esc\n", "T", "N"}, {"\"t\"\n", "N", "T"}};
    for (const auto& c : cases) {
        std::vector<Value> args{Value("Drukować ?"), Value(false), Value(c.start)};
        auto s = with_keys(c.keys, [&] { registry().call("UWAGA", Args(args)); });
        EXPECT_EQ(args[2].text_or(), c.expected) << c.keys;
        ASSERT_FALSE(s.screens.empty());
        // The last occurrence is sought, since the question is expected on the bottom row.
        EXPECT_NE(s.screens[0].rfind(u8("Drukować ?")), std::string::npos);
    }
}

// The band takes the wrapped lines between two rules. With three lines at row 20, the rules fall
// on rows 19 and 23. Two lines asked at row 23 would reach the message row, so they move up to
// rows 21-22 with rules on 20 and 23. At row 0 the upper rule stays on row 0 and the lines take
// rows 1-2.
TEST(MessageLine, WarningBandLiesAboveTheMessageRowWithTheCursorShown) {
    // A full row of the rule byte, passed through u8 like the screen text.
    const std::string rule = u8(std::string(term::kCols, '\xC4'));
    struct Case {
        int row;
        const char* text;
        int upper;  // rule rows
        int lower;
    } cases[] = {
        {5, "Uwaga", 4, 6},
        {20, "Pierwsza;Druga;Trzecia", 19, 23},  // the lines start at row 20
        {23, "Pierwsza;Druga", 20, 23},          // moved up off the message row
        {0, "Pierwsza;Druga", 0, 3},             // the upper rule not above row 0, no line lost
    };
    for (const Case& c : cases) {
        FirstWait* wait = nullptr;
        with_keys("", [&] {
            // FirstWait is installed inside with_keys with one Enter queued, so the band is
            // captured while it waits for that key.
            auto backend = std::make_unique<FirstWait>();
            backend->add_keys("Enter");
            wait = backend.get();
            term::set_backend(std::move(backend));
            // Each row is labelled so that rows outside the band, and rows restored afterwards,
            // can be recognised.
            for (int r = 0; r < term::kRows; ++r) term::write_at(r, 0, "wiersz " + std::to_string(r));
            term::set_cursor_shape(term::Cursor::Hidden);
            std::vector<Value> args{Value(c.row), Value(c.text), Value(0)};
            registry().call("KOMUWAGA", Args(args));
            const std::vector<std::string> shown = rows_of(wait->screen);
            ASSERT_EQ(shown.size(), static_cast<size_t>(term::kRows));
            EXPECT_TRUE(shown[c.upper] == rule) << c.text << ": no rule on row " << c.upper;
            EXPECT_TRUE(shown[c.lower] == rule) << c.text << ": no rule on row " << c.lower;
            // The band wraps at kCols - 1, and its lines start just below the upper rule.
            const std::vector<std::string> lines = screen::message_lines(c.text, term::kCols - 1, true);
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_NE(shown[c.upper + 1 + i].find(lines[i]), std::string::npos) << c.text;
            EXPECT_EQ(shown[24].substr(0, 10), "wiersz 24 ") << "the message row stays";
            if (c.upper > 0) {
                EXPECT_EQ(shown[c.upper - 1].substr(0, 7), "wiersz ");
            }
            // The cursor is shown while the band waits and is Hidden again once the call returns.
            EXPECT_EQ(wait->shape, term::Cursor::Normal);
            EXPECT_EQ(term::cursor_shape(), term::Cursor::Hidden);
            // After the call, every row of the band shows its label again.
            for (int r = c.upper; r <= c.lower; ++r)
                EXPECT_EQ(term::screen_line(r).substr(0, 7), "wiersz ") << "row " << r << " put back";
        });
    }
}

}  // namespace
}  // namespace vk
