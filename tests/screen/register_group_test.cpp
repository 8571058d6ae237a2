/*
 * Tests the register group. EWGRADD enters registers under keys with a block, a label and
 * optionally a number and a condition block, and HKEYADD does the same for hot keys. EWGRDO starts
 * one register; from there switching keys stack further registers and Esc goes back down the
 * stack. Tests drive this with scripted keys and check which blocks ran, the lit row read through
 * page_of, and screen text or colours. Other tests cover CONDRIGHT refusals, the special-functions
 * menu, label padding, FKEYDESC names, key_description and where POZYCJA places a record on the
 * page.
 */
#include "screen/register_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/backend.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "register_fixture.h"
#include "screen/choice.h"
#include "startup/users.h"

namespace vk::screen::test {
namespace {

// Clears the group's entries before and after each test so keys entered by one test are never seen
// by the next.
class RegisterGroupTest : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        EWGRCLEAR();
        // The environment the group sets again at its start is in place (the public S stands for it), so
        // only the frame is drawn again.
        vars().declare_public("S", Value(""));
    }
    void TearDown() override {
        EWGRCLEAR();
        RegisterTest::TearDown();
    }
};

// Registers A (F2) and B (F3) over the same table: moving in A, switching to B and coming back with Esc puts
// A where the user left it.
TEST_F(RegisterGroupTest, ASwitchKeepsAndRestoresThePosition) {
    const RegisterOptions a = options();
    std::vector<std::string> opened;
    EWGRADD(Value(-1), block_of([&](Args) {
                opened.push_back("A");
                run_register(a);
                return Value();
            }),
            Value("Karty"));
    EWGRADD(Value(-2), block_of([&](Args) {
                opened.push_back("B");
                run_register(a);
                return Value();
            }),
            Value("Dokumenty"));
    // Trace: A opens on 0000K01 and two Downs reach 0001A01 on row 2. F3 (key -2) opens B, and End
    // moves B to 0002B03. The first Esc leaves B and runs A again, which is the third entry in
    // opened, back on row 2. The last Esc leaves A.
    const auto screens = vk::test::with_keys("Down\nDown\nF3\nEnd\nEsc\nEsc\n", [] { EWGRDO(Value(-1)); });
    EXPECT_EQ(opened, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_FALSE(screens.keys_ran_out);
    ASSERT_GE(screens.screens.size(), 2u);
    // The screen B left with End, then A back on its third row.
    const Page b = page_of(screens.screens[screens.screens.size() - 2]);
    EXPECT_EQ(b.lit_code(), "0002B03");
    const Page back = page_of(screens.screens.back());
    EXPECT_EQ(back.lit, 2);
    EXPECT_EQ(back.lit_code(), "0001A01");
    EXPECT_TRUE(open_registers().array()->empty()) << "the stack is gone after the group";
}

// The special-functions action menu: a hot key, another register, and "Aktywne ewidencje" back to where A was left.
TEST_F(RegisterGroupTest, TheActionMenuSwitchesAndReturnsToAnOpenRegister) {
    const RegisterOptions a = options();
    std::vector<std::string> opened;
    int history = 0;
    // Each block logs its name, enters the Ctrl+F1 hot key (-20) only for A, and declares FUNSPECX
    // as a block showing the action menu inside a Variables::Frame that lasts for this run.
    auto with_menu = [&](const char* name) {
        return block_of([&, name](Args) {
            opened.push_back(name);
            if (std::string(name) == "A")
                HKEYADD(Value(-20), block_of([&history](Args) {
                            ++history;
                            return Value();
                        }),
                        Value("Historia"));
            Variables::Frame frame;
            vars().declare_private("FUNSPECX", block_of([](Args) { return Value(EWGRMACTIONS()); }));
            run_register(a);
            return Value();
        });
    };
    EWGRADD(Value(-1), with_menu("A"), Value("Karty"));
    EWGRADD(Value(-2), with_menu("B"), Value("Dokumenty"));
    // A: Ctrl+F1, Down, action menu > Dokumenty; B: action menu > Aktywne ewidencje > Karty; A again, then Esc twice.
    const auto screens =
        vk::test::with_keys("Ctrl+F1\nDown\n\"F\"\nDown\nEnter\n\"F\"\nDown\nEnter\nEnter\nEsc\nEsc\n",
                            [] { EWGRDO(Value(-1)); });
    EXPECT_FALSE(screens.keys_ran_out);
    EXPECT_EQ(history, 1);
    // The fourth entry is B run again when the first Esc leaves the second visit to A; the second
    // Esc then leaves B and ends the group.
    EXPECT_EQ(opened, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_TRUE(std::any_of(screens.screens.begin(), screens.screens.end(), [](const std::string& s) {
        return s.find(vk::test::u8("Historia. (Ctrl+F1)")) != std::string::npos;
    }));
    // The screen of A's second visit, waiting for the first Esc: its second row lit.
    const Page back = page_of(screens.screens[screens.screens.size() - 2]);
    EXPECT_EQ(back.lit, 1);
    EXPECT_EQ(back.lit_code(), "0000K02");
}

// Lightweight registers: each run takes the next step of a script (request a register key, or Esc).
TEST_F(RegisterGroupTest, TheStackKeepsEightRegistersAndEscGoesBackThroughThem) {
    std::vector<int> opened;
    std::vector<int> script;  // > 0: request that register; 0: Esc
    for (int k = 2; k <= 9; ++k) script.push_back(k);
    for (int i = 0; i < 8; ++i) script.push_back(0);
    size_t step = 0;
    for (int k = 1; k <= 9; ++k)
        EWGRADD(Value(k), block_of([&, k](Args) {
                    opened.push_back(k);
                    const int next = step < script.size() ? script[step++] : 0;
                    if (next > 0) {
                        CONDRUNACT(next);
                        term::drain();
                    } else {
                        // Leaving is signalled through the last key rather than a typed one, since
                        // the key script is empty.
                        term::set_last_key(term::key::Esc);
                    }
                    return Value();
                }),
                Value("Rejestr " + std::to_string(k)));
    vk::test::with_keys("", [] { EWGRDO(Value(1)); });
    // Trace: runs 1 to 8 take script entries 2 to 9, so nine registers open. Run 9 takes the first
    // 0 and leaves, and runs 8 down to 2 take the other seven. The stack keeps eight, so register
    // 1 has dropped off and Esc from 2 ends the group without reopening it.
    EXPECT_EQ(opened, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2}));
}

TEST_F(RegisterGroupTest, AConditionOrMissingRightsKeepTheKeyFromSwitching) {
    struct Case {
        char rights;
        bool condition;
        bool allowed;
        const char* message;
    } cases[] = {{'0', false, false, nullptr},
                 {'3', true, false, "Brak uprawnień do wykonania funkcji"},
                 {'2', true, true, nullptr}};
    // Per case: rights '0' with a false condition are refused silently, '3' with a true condition
    // are refused with the rights message, and '2' with a true condition are allowed; the entry's
    // number is 2 throughout.
    for (const Case& c : cases) {
        const bool cond = c.condition;
        EWGRADD(Value(-1), Value(), Value("Karty"), Value(2), block_of([cond](Args) { return Value(cond); }));
        startup::current_user().rights = std::string(25, c.rights);
        // Starts opposite to the expected answer, so a CONDRIGHT call that never ran cannot pass.
        bool allowed = !c.allowed;
        const auto screens =
            vk::test::with_keys("Enter\n", [&] { allowed = CONDRIGHT(Value(-1), EWGRGET()); });
        EXPECT_EQ(allowed, c.allowed) << c.rights;
        bool said = false;
        for (const std::string& shown : screens.screens)
            said = said || (c.message && shown.find(vk::test::u8(c.message)) != std::string::npos);
        EXPECT_EQ(said, c.message != nullptr) << c.rights;
    }
    // Key -7 has no entry, so CONDRIGHT refuses it and the last screen carries the description
    // error.
    const auto screens =
        vk::test::with_keys("Enter\n", [&] { EXPECT_FALSE(CONDRIGHT(Value(-7), EWGRGET())); });
    ASSERT_FALSE(screens.screens.empty());
    EXPECT_NE(screens.screens.back().find(vk::test::u8("Błędny opis ewidencji/funkcji")), std::string::npos);
}

// The special-functions list shows what the user's rights level refuses as the menu bar shows a disabled item,
// the allowed entries in the list's own colour.
TEST_F(RegisterGroupTest, TheActionMenuShowsRefusedEntriesDisabled) {
    // The numbers given are Historia 2, Przeliczenie 1, Karty none and Dokumenty 1; with every
    // right at '2', the entries given 1 are expected disabled.
    HKEYADD(Value(-20), Value(), Value("Historia"), Value(2));
    HKEYADD(Value(-21), Value(), Value("Przeliczenie"), Value(1));
    EWGRADD(Value(-1), Value(), Value("Karty"));
    EWGRADD(Value(-2), Value(), Value("Dokumenty"), Value(1));
    const std::string rights = startup::current_user().rights;
    startup::current_user().rights = std::string(25, '2');
    std::map<std::string, uint8_t> colour;  // of each entry's first letter
    vk::test::with_keys("", [&] {
        auto& script = static_cast<term::ScriptedBackend&>(term::backend());
        // When the menu waits with no keys left, this scans every screen row for each entry's
        // label, records the attribute of the label's first cell, then queues Esc so the menu
        // closes.
        script.on_exhausted([&] {
            for (int row = 0; row < term::kRows; ++row) {
                const std::string line = term::screen_line(row);
                for (const char* entry : {"Historia", "Przeliczenie", "Karty", "Dokumenty"})
                    if (const size_t at = line.find(entry); at != std::string::npos)
                        colour[entry] = term::cell_at(row, static_cast<int>(at)).attr;
            }
            script.add(term::key_event(term::Base::Esc, 0));
        });
        EXPECT_EQ(EWGRMACTIONS(), 9);
    });
    startup::current_user().rights = rights;
    const uint8_t list = var_attr("C_R1"), off = disabled_attr();
    // The list colour must differ from the disabled one, or the checks below could not tell
    // allowed from refused entries.
    ASSERT_NE(list, off);
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_EQ(colour["Historia"], var_attr("C_I1")) << "the first allowed entry is the current one";
    EXPECT_EQ(colour["Przeliczenie"], off);
    EXPECT_EQ(colour["Karty"], list);
    EXPECT_EQ(colour["Dokumenty"], off);
}

TEST_F(RegisterGroupTest, LabelsArePaddedToTheLongestOfBothDictionaries) {
    EWGRADD(Value(-1), Value(), Value("Karty"));
    EWGRADD(Value(-2), Value());
    HKEYADD(Value(-20), Value(), Value("Historia zmian"));
    HKEYADD(Value(-21), Value());
    // "Historia zmian", at 14 characters, is the longest label in either dictionary, so "Karty"
    // gets nine dots and the register without a label gets fourteen.
    EXPECT_EQ(call_by_name("GETLABELEWID", -1).text(), "Karty.........");
    EXPECT_EQ(call_by_name("GETLABELEWID", -2).text(), "..............");
    EXPECT_EQ(call_by_name("GETLABELFUNC", -20).text(), "Historia zmian");
    EXPECT_TRUE(call_by_name("GETLABELFUNC", -21).is_nil()) << "a hot key without a label has none";
    // Entry -1, entered without a condition, passes; -9 has no entry, so it fails and GETEWID
    // gives nil.
    EXPECT_TRUE(call_by_name("EVALCONDEWID", -1).logical());
    EXPECT_FALSE(call_by_name("EVALCONDEWID", -9).logical());
    EXPECT_TRUE(call_by_name("GETEWID", -9).is_nil());
}

TEST(KeyNames, FunctionKeysAndOthers) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {{28, "F1"},
                 {32, "[Spacja]"},
                 {281, "ALT+P"},
                 {305, "ALT+N"},
                 {274, "ALT+E"},
                 {30, "Ctrl+PgDn"},
                 {31, "Ctrl+PgUp"},
                 {23, "Ctrl+End"},
                 {29, "Ctrl+Home"},
                 {-1, "F2"},
                 {-9, "F10"},
                 {-40, "F11"},
                 {-41, "F12"},
                 {-10, "Shift+F1"},
                 {-19, "Shift+F10"},
                 {-42, "Shift+F11"},
                 {-43, "Shift+F12"},
                 {-20, "Ctrl+F1"},
                 {-29, "Ctrl+F10"},
                 {-44, "Ctrl+F11"},
                 {-45, "Ctrl+F12"},
                 {-30, "Alt+F1"},
                 {-39, "Alt+F10"},
                 {-46, "Alt+F11"},
                 {-47, "Alt+F12"},
                 {0, ""},
                 {65, ""}};
    // Codes 0 and 65 have no name and come back as empty strings.
    for (const Case& c : cases) EXPECT_EQ(FKEYDESC(Value(c.code)), c.name) << c.code;
    EXPECT_EQ(FKEYDESC(Value(401)), std::string("Ctrl+") + '\x19');
    EXPECT_EQ(FKEYDESC(Value(397)), std::string("Ctrl+") + '\x18');
    // A text argument is not taken as a key code and gives an empty string.
    EXPECT_EQ(FKEYDESC(Value("F2")), "");
    // Ctrl and Alt with a letter are named by the key names.
    EXPECT_EQ(FKEYDESC(Value(16)), "CTRL+P");
    EXPECT_EQ(FKEYDESC(Value(term::alt_letter_code('K'))), "ALT+K");
}

TEST_F(RegisterGroupTest, KeyHelpListsHotKeysThenRegistersOnce) {
    HKEYADD(Value(-20), Value(), Value("Historia"));
    HKEYADD(Value(-21), Value());  // no label: not described
    EWGRADD(Value(-1), Value(), Value("Karty"));
    EWGRADD(Value(-20), Value(), Value("Dokumenty"));  // a key already described
    // A rule of 76 copies of one character separates the heading, the hot keys and the registers.
    const std::string rule(76, '\xC4');
    const std::vector<std::string> lines = {"Klawisze funkcyjne", rule, "Ctrl+F1   Historia.", rule,
                                            "F2        Karty...."};
    std::string expected;
    for (const std::string& l : lines) expected += l + "\r\n";
    // Labels are padded to nine characters, the length of "Dokumenty", even though that entry is
    // not listed because key -20 was already described as a hot key. Key names fill a
    // ten-character column, and every line ends in "\r\n".
    EXPECT_EQ(key_description(), expected);
}

TEST_F(RegisterGroupTest, PositionOfARecordFillsThePageAsTheScopeAllows) {
    // Page of five: the last record of a three-record scope stands on row 2; a record with a full page
    // after it on row 0.
    struct Case {
        const char* code;
        Value scope;
        int row;
    } cases[] = {{"0002B03", prefix_scope("0002"), 2},
                 {"0002B01", prefix_scope("0002"), 0},
                 {"0000K01", Value(), 0},
                 {"0002B03", Value(), 4}};
    // Cases: within scope "0002", B03 has B01 and B02 before it and sits on row 2, and B01 opens
    // the scope on row 0. Unscoped, K01 opens the table on row 0, while B03, the table's last
    // record, takes the bottom row 4.
    for (const Case& c : cases) {
        // Each case declares the page variables afresh in its own frame; PR starts at 9, outside
        // the rows 0 to 4, so a position left unset cannot match.
        Variables::Frame frame;
        for (const char* n : {"X_WP", "X_WK", "X_LIN"}) vars().declare_private(n);
        vars().set("X_WP", Value(kTop));
        vars().set("X_WK", Value(kBottom));
        vars().set("X_LIN", Value(1));
        vars().declare_private("S_F", c.scope);
        vars().declare_private("E_F", Value(".T."));
        vars().declare_private("PR", Value(9));
        dbf::select(kRegArea);
        dbf::go_to(record_of(c.code));
        POZYCJA();
        EXPECT_EQ(vars().get("PR").num(), c.row) << c.code;
    }
}

}  // namespace
}  // namespace vk::screen::test
