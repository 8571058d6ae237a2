// Vertical and horizontal choice menus on the scripted terminal.
#include <gtest/gtest.h>

#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "screen/choice.h"
#include "scripted.h"

namespace vk {
namespace {

using test::u8;
using test::with_keys;

TEST(ChoiceMenu, VerticalMenuKeys) {
    const std::vector<std::string> question = {"Kasowanie", "Rezygnacja"};
    struct Case {
        std::vector<std::string> items;
        int current;
        const char* keys;
        int expected;
    } cases[] = {
        {question, 2, "Enter\n", 2},  // starts on the current entry
        {question, 2, "\"K\"\n", 1},  // a first letter chooses at once
        {question, 2, "\"k\"\n", 1},
        {question, 2, "Esc\n", 0},
        {question, 1, "Up\nEnter\n", 2},  // up on the first goes to the last
        {question, 2, "Down\nEnter\n", 1},
        {{"A", "", "C"}, 1, "Down\nEnter\n", 3},  // entries that are not text are skipped
        {{"A", "", "C"}, 2, "Enter\n", 1},        // a current entry that is not shown starts on the first
        {{"Jeden", "Dwa", "Trzy"}, 1, "End\nEnter\n", 3},
        {{"Jeden", "Dwa", "Trzy"}, 3, "PgUp\nEnter\n", 1},
        {{"Jeden", "Dwa", "Trzy"}, 1, "\"x\"\nEnter\n", 1},  // no entry with that letter: nothing
    };
    for (const auto& c : cases) {
        int result = -1;
        with_keys(c.keys, [&] { result = screen::vachoice(3, 65, c.items, c.current, "", {}); });
        EXPECT_EQ(result, c.expected) << c.keys << " current " << c.current;
    }
}

TEST(ChoiceMenu, VerticalMenuDrawsItsBoxAndTitle) {
    auto s = with_keys("Enter\n", [] {
        screen::vachoice(5, 10, {"Kasowanie", "Rezygnacja"}, 1, "Pytanie", {});
    });
    ASSERT_EQ(s.screens.size(), 1u);
    EXPECT_NE(s.screens[0].find(u8("╔═ Pytanie ══╗")), std::string::npos) << s.screens[0];
    EXPECT_NE(s.screens[0].find(u8("║ Rezygnacja ║")), std::string::npos);
}

// A look-up's pick list opened from a small dialog stands on top of it whole, and the dialog comes back after it.
TEST(ChoiceMenu, APickListOpensWholeOverTheDialog) {
    const std::vector<std::string> items{"AMORTYZ.", "EKSPORT-FK", "ZAKUP", "SPRZEDAZ", "LIKWIDACJA"};
    int chosen = -1;
    std::string after;
    auto s = with_keys("Down\nDown\nEnter\n", [&] {
        term::push_window(10, 5, 13, 40);
        term::write_at(1, 1, "Nazwa algorytmu:");
        chosen = screen::pick_list(5, 8, items, 1, "Starter");
        after = term::screen_text();
        term::pop_window();
    });
    ASSERT_FALSE(s.screens.empty());
    for (const std::string& item : items) EXPECT_NE(s.screens[0].find(item), std::string::npos) << item << s.screens[0];
    EXPECT_EQ(chosen, 3);
    EXPECT_NE(after.find("Nazwa algorytmu:"), std::string::npos) << after;
    EXPECT_EQ(after.find("EKSPORT-FK"), std::string::npos) << after;
}

// A pick list taller than the screen takes the screen's height and scrolls: the current entry is always on the
// screen and highlighted, a click hits the entry shown under it, and what lay under the list comes back.
TEST(ChoiceMenu, ALongPickListScrollsToTheCurrentEntry) {
    std::vector<std::string> items;
    for (int i = 1; i <= 40; ++i) items.push_back((i < 10 ? "Pozycja 0" : "Pozycja ") + std::to_string(i));
    auto keys = [](const char* key, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += std::string(key) + "\n";
        return out;
    };
    auto mouse = [](int code, int row = 0, int col = 0) {
        term::Event ev;
        ev.code = code;
        ev.row = row;
        ev.col = col;
        return ev;
    };
    struct Case {
        const char* name;
        int current;
        std::string keys;
        std::vector<term::Event> clicks;  // after the keys
        int expected;
    } cases[] = {
        {"down past the last shown row", 1, keys("Down", 29), {}, 30},
        {"down to the end", 1, keys("Down", 39), {}, 40},
        {"up from the first wraps to the last", 1, "Up\n", {}, 40},
        {"end", 1, "End\n", {}, 40},
        {"page down, then up again", 1, "PgDn\nUp\nUp\n", {}, 38},
        {"home after scrolling", 40, "Home\n", {}, 1},
        {"page up after scrolling", 35, "PgUp\n", {}, 1},
        {"up from below the shown rows", 40, keys("Up", 25), {}, 15},
        {"preselected below the first screen", 33, "", {}, 33},
        {"wheel", 1, "", std::vector<term::Event>(31, mouse(term::key::WheelBack)), 32},
        // After End the screen shows entries 18 to 40 (rows 1 to 23 of the list's window at the top).
        {"a click on a shown entry", 1, "End\n", {mouse(term::key::LeftDown, 2, 25)}, 19},
    };
    const uint8_t highlight = screen::var_attr("C_I1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int chosen = -1;
        std::string current_line, screen, after;
        int highlighted = 0;
        with_keys(c.keys, [&] {
            auto& script = static_cast<term::ScriptedBackend&>(term::backend());
            term::set_event_mask(term::kMaskAll);
            for (const term::Event& ev : c.clicks) script.add(ev);
            // When the keys have run out the list waits on its current entry: read the screen, then press Enter.
            script.on_exhausted([&] {
                screen = term::screen_text();
                for (int row = 0; row < term::kRows; ++row) {
                    for (int col = 0; col < term::kCols; ++col) {
                        if (term::cell_at(row, col).attr != highlight) continue;
                        current_line = term::screen_line(row);
                        ++highlighted;
                        break;
                    }
                }
                script.add(term::key_event(term::Base::Enter, 0));
            });
            term::write_at(10, 0, "Pod spodem");
            chosen = screen::pick_list(3, 20, items, c.current, "Lista");
            after = term::screen_text();
        });
        term::set_event_mask(term::kMaskKeyboard);
        EXPECT_EQ(chosen, c.expected);
        const std::string expected = items[static_cast<size_t>(c.expected) - 1];
        EXPECT_EQ(highlighted, 1) << screen;
        EXPECT_NE(current_line.find(expected), std::string::npos) << current_line << "\n" << screen;
        // The box takes the screen's height: its bottom frame is on the last row.
        const std::string last_row = screen.substr(screen.rfind('\n', screen.size() - 2) + 1);
        EXPECT_NE(last_row.find(u8("╚═")), std::string::npos) << screen;
        EXPECT_NE(after.find("Pod spodem"), std::string::npos) << after;
        EXPECT_EQ(after.find("Pozycja"), std::string::npos) << after;
    }
}

TEST(ChoiceMenu, MouseChoosesEntriesButNotTheFrame) {
    // A press on the frame changes nothing; a press on an entry makes it current; a double click chooses it.
    // (Outside dialogs only keys come through; a caller that wants the mouse opens the mask.)
    auto click = [](int row, int col, int code) {
        term::Event ev;
        ev.code = code;
        ev.row = row;
        ev.col = col;
        return ev;
    };
    int result = -1;
    with_keys("", [&] {
        auto& script = static_cast<term::ScriptedBackend&>(term::backend());
        term::set_event_mask(term::kMaskAll);
        script.add(click(3, 12, term::key::LeftDown));  // top frame
        script.add(term::key_event(term::Base::Enter, 0));
        result = screen::vachoice(3, 10, {"Jeden", "Dwa", "Trzy"}, 1, "", {});
    });
    EXPECT_EQ(result, 1);
    with_keys("", [&] {
        auto& script = static_cast<term::ScriptedBackend&>(term::backend());
        term::set_event_mask(term::kMaskAll);
        script.add(click(6, 13, term::key::LeftDown));
        script.add(term::key_event(term::Base::Enter, 0));
        result = screen::vachoice(3, 10, {"Jeden", "Dwa", "Trzy"}, 1, "", {});
    });
    EXPECT_EQ(result, 3);
    with_keys("", [&] {
        auto& script = static_cast<term::ScriptedBackend&>(term::backend());
        term::set_event_mask(term::kMaskAll);
        script.add(click(5, 13, term::key::LeftDown));
        script.add(click(5, 13, term::key::LeftDouble));
        result = screen::vachoice(3, 10, {"Jeden", "Dwa", "Trzy"}, 1, "", {});
    });
    EXPECT_EQ(result, 2);
    term::set_event_mask(term::kMaskKeyboard);
}

TEST(ChoiceMenu, HorizontalBarDropsWhatDoesNotFit) {
    std::vector<std::string> items = {std::string(30, 'A'), std::string(30, 'B'), std::string(30, 'C'),
                                      "Dalej"};
    int result = -1;
    auto s = with_keys("Right\nRight\nEnter\n", [&] { result = screen::hachoice(23, 0, 1, items, 1, {}); });
    // "C..." does not fit after A and B, "Dalej" does: Right twice reaches it.
    EXPECT_EQ(result, 4);
    ASSERT_FALSE(s.screens.empty());
    EXPECT_EQ(s.screens[0].find("CCC"), std::string::npos);
    EXPECT_NE(s.screens[0].find("Dalej"), std::string::npos);
}

}  // namespace
}  // namespace vk
