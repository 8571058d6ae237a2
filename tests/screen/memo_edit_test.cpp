// MEMOEDIT through its by-name entry: the argument checks, display only, saving and Esc, the user callback's
// protocol and the key bindings taken away while editing; and the Ctrl and Alt key names.
#include <gtest/gtest.h>

#include <deque>

#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "screen/form_reader.h"
#include "screen/memo_edit.h"
#include "scripted.h"

namespace vk {
namespace {

using test::u8;
using test::with_keys;

// Goes through the registry entry by name, so each test meets the same argument checks a script
// call would.
Value memoedit(std::vector<Value> args) {
    return registry().call("MEMOEDIT", Args(args));
}

// Each case breaks one argument and leaves the earlier ones valid or NIL, so the message names the
// first check that fails. The fourth case has both positions 4 and 5 wrong and names nRight, so
// nRight is checked before nBottom. The last two cases pass every type check but have top 5 below
// bottom 2, then left 20 past right 10.
TEST(MemoEdit, ArgumentsAreCheckedInOrder) {
    struct Case {
        std::vector<Value> args;
        const char* message;
    } cases[] = {
        {{Value(5)}, "<cString> Argument type error"},
        {{Value("x"), Value("a")}, "<nTop> Argument type error"},
        {{Value("x"), Value(0), Value(true)}, "<nLeft> Argument type error"},
        {{Value("x"), Value(0), Value(0), Value("b"), Value("r")}, "<nRight> Argument type error"},
        {{Value("x"), Value(0), Value(0), Value("b"), Value(10)}, "<nBottom> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(1)}, "<lEditMode> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(1), Value("y")},
         "<cUserFunction> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(), Value("y")},
         "<nLineLength> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value("3")},
         "<nTabSize> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(true)},
         "<nTextBuffRow> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
          Value("c")},
         "<nTextBuffColumn> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
          Value(), Value("r")},
         "<nWindowRow> Argument type error"},
        {{Value("x"), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
          Value(), Value(), Value("c")},
         "<nWindowColumn> Argument type error"},
        {{Value("x"), Value(5), Value(0), Value(2), Value(10)}, "<nTop,nLeft,nRight,nBottom> Argument error"},
        {{Value("x"), Value(0), Value(20), Value(2), Value(10)},
         "<nTop,nLeft,nRight,nBottom> Argument error"},
    };
    for (const Case& c : cases) {
        std::string message;
        // No keys are given because every case fails before a key is read. If nothing is thrown,
        // message stays empty and the comparison at the end of the loop fails.
        with_keys("", [&] {
            // The scope's name is what the error reports as its operation.
            CallScope scope("OPISY");
            try {
                memoedit(c.args);
            } catch (const RuntimeError& e) {
                message = e.info().description;
                EXPECT_EQ(e.info().subsystem, "BASE");
                EXPECT_EQ(e.info().sub_code, 1127);
                EXPECT_EQ(e.info().operation, "OPISY");
            }
        });
        EXPECT_EQ(message, c.message);
    }
}

TEST(MemoEdit, DisplayOnlySavingAndEsc) {
    // Holds a tab and a CRLF, so the tab's expansion and the hard line end can both be checked.
    const Value text("a\tb\r\nc");
    // A logical callback shows the text and reads no key.
    Value shown;
    // A logical false in the user-function position means display only. keys_ran_out stays false
    // because no key is asked for. On row 2 from column 4, "a" and its tab fill four columns
    // before "b".
    auto s = with_keys("", [&] {
        shown = memoedit({text, Value(2), Value(4), Value(5), Value(30), Value(), Value(false)});
    });
    EXPECT_FALSE(s.keys_ran_out);
    EXPECT_TRUE(exact_equal(shown, text));
    EXPECT_EQ(term::screen_line(2).substr(4, 6), "a   b ");
    EXPECT_EQ(term::cursor_row(), 5);
    EXPECT_EQ(term::cursor_col(), 0);
    // Saved, the tabs stay blanks; after Esc the text comes back as given.
    Value saved, escaped;
    // Overwrite mode: the typed "x" replaces "a", and the tab, expanded on screen, comes back as
    // three blanks.
    with_keys("\"x\"\nCtrl+W", [&] { saved = memoedit({text, Value(2), Value(4), Value(5), Value(30)}); });
    EXPECT_EQ(saved.text_or(), "x   b\r\nc");  // overwrite mode
    with_keys("\"x\"\nEsc", [&] { escaped = memoedit({text, Value(2), Value(4), Value(5), Value(30)}); });
    EXPECT_TRUE(exact_equal(escaped, text));
    // Soft line ends come back marked.
    with_keys("Alt+W", [&] {
        saved = memoedit(
            {Value("aaaa bbbb cccc"), Value(0), Value(0), Value(5), Value(30), Value(), Value(), Value(10)});
    });
    EXPECT_EQ(saved.text_or(), "aaaa bbbb \x8D\ncccc");
}

// One call of the user callback: its first three arguments, and the wrap and scroll flags of the
// editor found through the fourth. Both flags are false when no editor is found.
struct UdfCall {
    int mode, row, col;
    bool wrap, scroll;
};

// answers are returned in order, then 0 once they run out. In "a key code", "x" is read at mode 0.
// Esc reaches the callback at mode 2, which answers 23 (Ctrl+W, see the key names below), so the
// edit is saved as "xb cd". In "init repeated until 0", the answers 34 and 35 at mode 3 turn off
// word wrap and vertical scroll, and mode 3 repeats until the callback answers 0.
TEST(MemoEdit, CallbackSteersTheEditor) {
    struct Case {
        const char* name;
        const char* keys;
        std::deque<int> answers;  // then 0
        std::vector<int> modes;
        std::string result;
        int last_col = -1;          // cursor column of the last call (-1: not looked at)
        bool last_toggled = false;  // word wrap and vertical scroll off at the last call
    } cases[] = {
        // A script's keys come only when asked: no key ever waits, so listed keys are followed by mode 0.
        {"esc reaches the callback", "Esc", {0, 0, 0}, {3, 0, 1}, "ab cd"},
        {"110 keeps editing", "Esc\nCtrl+W", {0, 0, 110, 0}, {3, 0, 1, 1}, "ab cd"},
        {"a key code", "\"x\"\nEsc", {0, 0, 0, 23}, {3, 0, 0, 2}, "xb cd"},
        {"33 lets the editor take Esc", "Esc", {0, 0, 33}, {3, 0, 1}, "ab cd"},
        {"idle after a listed key", "\"x\"\nAlt+W", {}, {3, 0, 0, 0}, "xb cd", 1},
        {"unhandled key", "F5\nEsc", {}, {3, 0, 1, 1}, "ab cd"},
        {"init repeated until 0", "Esc", {34, 35, 0}, {3, 3, 3, 0, 1}, "ab cd", 0, true},
        {"100 word right", "Esc\nEsc", {0, 0, 100, 0}, {3, 0, 1, 1}, "ab cd", 3},
        {"101 to the window's last line end", "Esc\nEsc", {0, 0, 101, 0}, {3, 0, 1, 1}, "ab cd", 5},
    };
    for (const Case& c : cases) {
        std::deque<int> answers = c.answers;
        std::vector<UdfCall> calls;
        // Adding under the same name replaces the previous case's callback. It captures this
        // case's answers and calls by reference, and it is removed after the loop.
        registry().add("TESTMEMOUDF", [&](Args a) -> Value {
            auto ed = screen::memo_editor_of(arg(a, 3));
            calls.push_back({static_cast<int>(arg(a, 0).num_or(-1)), static_cast<int>(arg(a, 1).num_or(-1)),
                             static_cast<int>(arg(a, 2).num_or(-1)), ed && ed->lWordWrap,
                             ed && ed->lVerticalScroll});
            // Once the answers run out, 0 is the answer.
            if (answers.empty()) return Value(0);
            const int answer = answers.front();
            answers.pop_front();
            return Value(answer);
        });
        Value result;
        auto s = with_keys(c.keys, [&] {
            result = memoedit(
                {Value("ab cd"), Value(0), Value(0), Value(5), Value(30), Value(), Value("TESTMEMOUDF")});
        });
        EXPECT_FALSE(s.keys_ran_out) << c.name;
        std::vector<int> modes;
        for (const UdfCall& call : calls) modes.push_back(call.mode);
        EXPECT_EQ(modes, c.modes) << c.name;
        EXPECT_EQ(result.text_or(), c.result) << c.name;
        ASSERT_FALSE(calls.empty()) << c.name;
        // In "100 word right" the cursor ends at column 3, the start of "cd". In "101" it ends at
        // column 5, the end of "ab cd".
        if (c.last_col >= 0) {
            EXPECT_EQ(calls.back().col, c.last_col) << c.name;
        }
        EXPECT_EQ(calls.back().wrap, !c.last_toggled) << c.name;
        EXPECT_EQ(calls.back().scroll, !c.last_toggled) << c.name;
    }
    registry().remove("TESTMEMOUDF");
}

TEST(MemoEdit, KeyBindingsAreTakenAwayAndGivenBack) {
    int runs = 0;
    Value variable;
    const Value action = block_of([&](Args a) -> Value {
        ++runs;
        variable = arg(a, 2);
        return Value();
    });
    for (bool clear : {true, false}) {
        runs = 0;
        Value result;
        // Ctrl+N is key 14. The key is bound inside the run, so it is in place when the editor
        // starts.
        with_keys("Ctrl+N\nCtrl+W", [&] {
            term::bind_key(14, action);
            // The fourteenth argument decides whether key bindings are taken away during the edit.
            result = memoedit({Value("ab"), Value(0), Value(0), Value(5), Value(30), Value(), Value(),
                               Value(), Value(), Value(), Value(), Value(), Value(), Value(clear)});
            // Whichever way the edit ran, the binding is back once it returns.
            EXPECT_TRUE(exact_equal(term::key_binding(14), action));
        });
        // With bindings cleared, Ctrl+N reaches the editor, which inserts a line before "ab".
        // Otherwise the bound block runs once, gets a text as its third argument, and the text
        // stays unchanged.
        if (clear) {
            EXPECT_EQ(runs, 0);
            EXPECT_EQ(result.text_or(), "\r\nab");
        } else {
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(variable.is_text());
            EXPECT_EQ(result.text_or(), "ab");
        }
    }
}

TEST(MemoEdit, EditsOnTheScriptedTerminal) {
    Value result;
    // Ins turns insert mode on (it outlives the edit); the script is UTF-8.
    auto s = with_keys(u8("Ins\n\"Nowy \"\nDown\nEnd\n\" łąki\"\nCtrl+W"), [&] {
        result = memoedit({Value("opis środka\r\ntrwałego"), Value(5), Value(10), Value(8), Value(40)});
    });
    EXPECT_TRUE(screen::reader_settings().insert);
    // The insert setting outlives the edit, so it is put back to overwrite here; later tests
    // depend on it being off.
    screen::reader_settings().insert = false;
    EXPECT_EQ(result.text_or(), "Nowy opis środka\r\ntrwałego łąki");
    ASSERT_GE(s.screens.size(), 2u);
    const std::string last = s.screens.back();
    // Left is column 10, so each shown line starts with ten blanks.
    EXPECT_NE(last.find(u8("          Nowy opis środka")), std::string::npos) << last;
    EXPECT_NE(last.find(u8("          trwałego łąki")), std::string::npos) << last;
}

TEST(KeyNames, CtrlAndAltLetters) {
    struct Case {
        int key;
        const char* name;
    } cases[] = {
        {1, "CTRL+A"},  {13, "CTRL+M"}, {23, "CTRL+W"}, {26, "CTRL+Z"}, {286, "ALT+A"},
        {304, "ALT+B"}, {272, "ALT+Q"}, {273, "ALT+W"}, {300, "ALT+Z"}, {306, "ALT+M"},
        {0, "keep"},    {-1, "keep"},   {27, "keep"},   {307, "keep"},  {285, "keep"},
    };
    // KEYMORECNV writes the name into the second element of args, which is why args is a named
    // vector. It answers true for every key. A key with no Ctrl or Alt letter name, such as 0, -1,
    // Esc (27), 285 and 307, leaves the "keep" text as it was.
    with_keys("", [&] {
        for (const Case& c : cases) {
            std::vector<Value> args{Value(c.key), Value("keep")};
            EXPECT_TRUE(registry().call("KEYMORECNV", Args(args)).logical_or(false));
            EXPECT_EQ(args[1].text_or(), c.name) << c.key;
        }
    });
}

}  // namespace
}  // namespace vk
