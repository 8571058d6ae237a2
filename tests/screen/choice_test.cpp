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
