/*
 * Tests the window registers: caption trimming, and the MT entries that run the ordinary engines
 * while FLAGMTEWID is false and open each register in its own window with a menu bar while it is
 * true. They also cover the list of open windows, the menu objects whose hot keys live in the
 * terminal's global key bindings, rights-level filtering, item operations on the current bar, and
 * saving and restoring work areas. All of this is process-wide state: the group registry, the
 * public variables, the bindings and the current menu bar. The fixture resets it on both sides of
 * every test so nothing leaks from one test into the next.
 */
#include "screen/window_registers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "register_fixture.h"
#include "screen/register_group.h"
#include "screen/window_menu.h"
#include "startup/users.h"
#include "scripted.h"
#include "support/dialog_capture.h"

namespace vk::screen::test {
namespace {

// Action for menu items whose effect the test does not check; it returns NIL.
Value noop() {
    return block_of([](Args) { return Value(); });
}

// Builds the four-element row that SETMENU reads: caption, keys, action and rights level, with the
// level NIL unless given.
Value row(const std::string& caption, Value keys, Value action, Value level = {}) {
    return Value::make_array({Value(caption), std::move(keys), std::move(action), std::move(level)});
}

// The work area where SetUp opens the users table UZ, so a window finds it already open.
constexpr int kUsersArea = 5;

class WindowRegisterTest : public RegisterTest {
  protected:
    // Declares FLAGMTEWID and sets it false, so each test starts switched off. It then selects
    // kRegArea again after opening UZ, because later calls act on the current area.
    void SetUp() override {
        RegisterTest::SetUp();
        EWGRCLEAR();
        vars().declare_public("S", Value(""));
        vars().declare_public("FLAGMTEWID");
        flag(false);
        term::clear_bindings();
        // The users table a window opens for itself is open already.
        dbf::select(kUsersArea);
        ASSERT_TRUE(dbf::create("\\UZ.DBF", {{"NR", 'C', 3, 0}}));
        ASSERT_TRUE(dbf::use("\\UZ.DBF", {.exclusive = false, .read_only = false, .alias = "UZ"}));
        dbf::select(kRegArea);
    }
    // Switches the flag off, empties the group and drops the menu bar and bindings before the base
    // teardown runs, since all of them outlive the test.
    void TearDown() override {
        flag(false);
        EWGRCLEAR();
        SETEWIDMENUBAR(nullptr);
        term::clear_bindings();
        RegisterTest::TearDown();
    }
    // The public variable the MT entries read: false sends them to the ordinary engines, true
    // opens windows.
    static void flag(bool on) { vars().set("FLAGMTEWID", Value(on)); }
    // EWIDENGR's arguments for the fixture's register (and groupMenu).
    std::vector<Value> engine_args(Value group_menu = {}) const {
        const RegisterOptions o = options();
        return {Value(o.top), Value(o.left), Value(o.bottom), Value(o.right), o.area, o.scope, o.filter,
                Value(o.name), o.recall, o.custom, o.lines, o.help_ids, std::move(group_menu)};
    }
    // Returns screen line number row, counting from 0, by skipping row newlines. For example, row
    // 1 is the text between the first and second newline.
    static std::string line(const std::string& screen, int row) {
        size_t at = 0;
        for (int i = 0; i < row; ++i) at = screen.find('\n', at) + 1;
        return screen.substr(at, screen.find('\n', at) - at);
    }
};

// Trims both ends and strips only trailing dots. A dot inside the text stays, and "..." becomes
// empty.
TEST(RemoveDot, TrimsAndDropsTrailingDots) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Karty... ", "Karty"}, {"  Dokumenty.", "Dokumenty"}, {"Bez kropek", "Bez kropek"},
                 {"Spis.karty", "Spis.karty"}, {"...", ""}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(REMOVEDOT(c.in), c.out) << c.in;
}

// Switched off, the three entries run the ordinary engines: the same keys give the same screens.
TEST_F(WindowRegisterTest, SwitchedOffTheEntriesRunTheOrdinaryEngines) {
    const std::vector<Value> args = engine_args();
    const auto plain = run("Down\nDown\n");
    const auto switched = vk::test::with_keys("Down\nDown\nEsc\n", [&] { MTAEWIDENGR(args); });
    // Whole screen dumps are compared, so the switched-off entry must draw exactly what the
    // ordinary engine draws.
    EXPECT_EQ(switched.screens, plain.screens);

    const RegisterOptions a = options();
    // Group entry -1 runs the ordinary register. EWGRDO and MTEWGRDO get the same keys and must
    // draw the same screens, leaving no window listed.
    EWGRADD(Value(-1), block_of([&](Args) {
                run_register(a);
                return Value();
            }),
            Value("Karty..."));
    const auto group = vk::test::with_keys("End\nEsc\n", [] { EWGRDO(Value(-1)); });
    const auto group_switched = vk::test::with_keys("End\nEsc\n", [] { MTEWGRDO(Value(-1)); });
    EXPECT_EQ(group_switched.screens, group.screens);
    EXPECT_TRUE(CHECKMTEWID().array()->empty());
}

// Switched on, a register opens in a window with its menu bar on the window's top row; asking for it again
// while it is open starts nothing, and the list of open windows names it only while it runs.
TEST_F(WindowRegisterTest, ARegisterOpensOnceInItsWindowAndLeavesTheListWhenClosed) {
    flag(true);
    const std::vector<Value> args = engine_args();
    int started = 0;
    std::vector<Value> open_inside;
    // Counts starts and records the open-window list from inside. The nested MTEWGRDO for the same
    // register must not start it again, so started stays 1.
    EWGRADD(Value(-1), block_of([&](Args) {
                ++started;
                open_inside.push_back(CHECKMTEWID());
                MTEWGRDO(Value(-1));  // the same register again: it is open underneath
                MTEWIDENGR(args);
                return Value();
            }),
            Value("Karty... "));
    // Saved to check that closing the window brings back the current work area.
    const int area = dbf::select();
    const auto s = vk::test::with_keys("Esc\n", [] { MTEWGRDO(Value(-1)); });
    EXPECT_EQ(started, 1);
    ASSERT_EQ(open_inside.size(), 1u);
    ASSERT_EQ(open_inside[0].size(), 1u);
    // The list is 1-based, and its entry holds the caption trimmed of " ..." ("Karty... " gives
    // "Karty").
    EXPECT_EQ(open_inside[0].at(1).text(), "Karty");
    EXPECT_TRUE(CHECKMTEWID().array()->empty());
    EXPECT_EQ(term::window_depth(), 0);
    EXPECT_EQ(dbf::select(), area);
    ASSERT_FALSE(s.screens.empty());
    std::string bar = line(s.screens.back(), 1);
    bar.erase(bar.find_last_not_of(' ') + 1);
    EXPECT_EQ(bar, vk::test::u8("  Szukaj Następny Poprzedni Dopisz Aktualizuj Kasuj Grupa Wydrukuj F-Spec"))
        << "the menu bar on the window's top row";
    // Opened again after it closed.
    vk::test::with_keys("Esc\n", [] { MTEWGRDO(Value(-1)); });
    // Once the window is closed, asking again starts the register again, so the count reaches 2.
    EXPECT_EQ(started, 2);
}

// The window's list: hot keys and Alt + the shortcut letter run the menu's actions; the list keys move; the
// keys are unbound again after Esc.
TEST_F(WindowRegisterTest, TheMenuRunsTheListActions) {
    flag(true);
    const std::vector<Value> args = engine_args(Value(false));
    // Each window key sequence is paired with the ordinary-register keys that should reach the
    // same page. "N", "n" and Alt+N match PgDn, Alt+P matches PgUp, and the unbound "x" is
    // ignored.
    const struct {
        const char* keys;
        const char* plain;  // the same moves in the ordinary register
    } cases[] = {{"\"N\"\n\"n\"\n", "PgDn\nPgDn\n"},
                 {"Alt+N\nAlt+N\nAlt+P\n", "PgDn\nPgDn\nPgUp\n"},
                 {"End\n", "End\n"},
                 {"\"x\"\nEnd\nUp\n", "End\nUp\n"}};
    for (const auto& c : cases) {
        const std::string expected = page_of(run(c.plain).screens.back()).lit_code();
        std::vector<int> bound;
        const auto s = vk::test::with_keys(std::string(c.keys) + "Esc\n", [&] {
            MTEWIDENGR(args);
            // Probed inside the run after MTEWIDENGR has returned, so every key listed must
            // already be unbound again after Esc.
            for (const int k : {int('N'), int('n'), int('S'), term::key::Down, kMenuEventKey})
                if (!term::key_binding(k).is_nil()) bound.push_back(k);
        });
        ASSERT_FALSE(s.screens.empty());
        EXPECT_EQ(page_of(s.screens.back()).lit_code(), expected) << c.keys;
        EXPECT_NE(expected, "0000K01") << c.plain;
        // The run must end without asking for more keys than the script holds.
        EXPECT_FALSE(s.keys_ran_out) << c.keys;
        EXPECT_TRUE(bound.empty()) << c.keys << " leaves keys bound";
    }
}

// Without rights level 4 the adding, updating and deleting items are left out and their keys do nothing.
TEST_F(WindowRegisterTest, EditingItemsNeedRightsLevelFour) {
    // Rights of all '5' digits remove the editing items. Pressing "D" must then reach neither an
    // add nor its preparation, as the log_ counters show.
    startup::current_user().rights = std::string(25, '5');
    MenuRef bar;
    std::vector<std::string> captions;
    const std::vector<Value> args = engine_args(Value(false));
    const auto s = vk::test::with_keys("\"D\"\nEsc\n", [&] {
        MTEWIDENGR(args);
        bar = current_menu_bar();
    });
    ASSERT_TRUE(bar);
    // Captions keep the "~" that marks the shortcut letter.
    for (const BWvtMenu::Item& i : bar->items()) captions.push_back(i.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"~Szukaj", "~Następny", "~Poprzedni", "~Grupa", "~Wydrukuj",
                                                  "~F-Spec"}));
    EXPECT_EQ(log_.added, 0);
    EXPECT_EQ(log_.prepares, 0);
}

// The group's registers and hot keys make the special-functions submenu: hot keys first, then the registers, whose
// keys open them in their own windows.
TEST_F(WindowRegisterTest, TheGroupSubmenuOpensRegistersInTheirWindows) {
    flag(true);
    const std::vector<Value> args = engine_args();
    std::vector<std::string> ran;
    EWGRADD(Value(-1), block_of([&](Args) {
                ran.push_back("karty");
                MTEWIDENGR(args);
                return Value();
            }),
            Value("Karty..."));
    EWGRADD(Value(-2), block_of([&](Args) {
                ran.push_back("dokumenty");
                return Value();
            }),
            Value("Dokumenty"));
    HKEYADD(Value(-4), block_of([&](Args) {
                ran.push_back("hot");
                return Value();
            }),
            Value("Kalkulator"));
    Value hot, regs;
    // Fills hot with the hot keys and regs with the group's registers. Register captions get a
    // trailing blank after "]" and hot-key captions do not.
    REDACTHOTACT(hot, regs);
    ASSERT_EQ(regs.size(), 2u);
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(regs.at(1).at(1).text(), "Karty\t [" + FKEYDESC(Value(-1)) + "] ");
    EXPECT_EQ(hot.at(1).at(1).text(), "Kalkulator\t [" + FKEYDESC(Value(-4)) + "]");

    // The two function keys pressed inside the Karty window run the hot key and then the Dokumenty
    // register, in the order ran records.
    const auto s = vk::test::with_keys("F5\nF3\nEsc\n", [&] { MTEWGRDO(Value(-1)); });
    EXPECT_FALSE(s.keys_ran_out);
    EXPECT_EQ(ran, (std::vector<std::string>{"karty", "hot", "dokumenty"}));
    EXPECT_TRUE(CHECKMTEWID().array()->empty());
}

TEST_F(WindowRegisterTest, MenuRowsFollowTheRightsRule) {
    vk::test::with_keys("", [] {});
    int calls = 0;
    const Value count = block_of([&](Args) {
        ++calls;
        return Value();
    });
    const struct {
        char digit;
        bool enabled;
    } cases[] = {{'6', false}, {'5', true}, {'0', true}};
    for (const auto& c : cases) {
        startup::current_user().rights = std::string(25, c.digit);
        const MenuRef m = SETMENU(Value::make_array(
            {row("~Pięć", Value('5'), count, Value(5)), row("~Zawsze", Value('z'), count, Value(6))}));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->enabled(1), c.enabled) << c.digit;
        EXPECT_TRUE(m->enabled(2)) << c.digit;
        // An item's key is bound only while the item is enabled.
        EXPECT_EQ(term::key_binding('5').is_nil(), !c.enabled) << c.digit;
        // Unbinds the keys so the next case's SETMENU starts with '5' free.
        m->UnSetHotKeys();
    }
    // A disabled item chosen with Alt + its letter does nothing either.
    startup::current_user().rights = std::string(25, '6');
    const MenuRef m = SETMENU(Value::make_array({row("~Pięć", Value('5'), count, Value(5))}));
    // A window is pushed for the menu to act in. Neither Alt+P nor ACTIVATEMENU may run the
    // disabled item, so calls stays 0.
    term::push_window(1, 1, 24, 79);
    EXPECT_EQ(menu_event(m, term::alt_letter_code('P')), 0);
    ACTIVATEMENU(m);
    term::pop_window();
    EXPECT_EQ(calls, 0);
}

TEST_F(WindowRegisterTest, AnEmptyMenuIsRefused) {
    vk::test::AlertCapture alerts;
    // An empty row array gives no menu and one "Błędne parametry." alert.
    EXPECT_FALSE(SETMENU(Value::make_array()));
    EXPECT_EQ(alerts.texts, (std::vector<std::string>{"Błędne parametry."}));
}

// The menu object: items with hot keys, found by caption, disabled, enabled and deleted.
TEST_F(WindowRegisterTest, MenuItemsBindAndUnbindTheirKeys) {
    BWvtMenu m;
    auto sub = std::make_shared<BWvtMenu>();
    // An action may be a block or a submenu object. A number such as 3 is refused.
    ASSERT_TRUE(sub->AddItem("Jeden", noop(), Value('1')));
    ASSERT_TRUE(m.AddItem("~Szukaj", noop(), Value::make_array({Value('S'), Value('s')})));
    ASSERT_TRUE(m.AddItem("~Więcej", Value(ObjectRef(sub)), Value()));
    EXPECT_FALSE(m.AddItem("Nic", Value(3), Value('x')));
    // Lookup is 1-based and needs the exact caption, "~" included; a miss gives 0.
    EXPECT_EQ(m.FindItembyCaption("~Więcej"), 2);
    EXPECT_EQ(m.FindItembyCaption("Więcej"), 0);
    EXPECT_FALSE(term::key_binding('s').is_nil());
    EXPECT_FALSE(term::key_binding('1').is_nil()) << "a submenu binds its items' keys";
    // Disabling unbinds both keys of the item's key array and marks its hot-key row false in
    // element 3.
    m.DisableItem(1);
    EXPECT_TRUE(term::key_binding('S').is_nil());
    EXPECT_TRUE(term::key_binding('s').is_nil());
    EXPECT_FALSE(m.hot_key_rows().at(1).at(3).logical());
    m.EnableItem(1);
    EXPECT_FALSE(term::key_binding('S').is_nil());
    // Unsetting the submenu item's hot key unbinds the keys of the submenu's items.
    m.UnSetHotKey(2);
    EXPECT_TRUE(term::key_binding('1').is_nil());
    ASSERT_TRUE(m.DelItem(1));
    EXPECT_TRUE(term::key_binding('S').is_nil());
    EXPECT_EQ(m.items().size(), 1u);
    // An item number past the end is refused.
    EXPECT_FALSE(m.DelItem(5));
}

// The item operations act on the running register's bar, and only on an item that is still its action's own.
TEST_F(WindowRegisterTest, ItemOperationsActOnActionsOwnItems) {
    const struct {
        bool rights;
        int n;
        bool changed;
    } cases[] = {{true, 4, true}, {false, 4, false}, {true, 9, false}, {true, 0, false}};
    for (const auto& c : cases) {
        startup::current_user().rights = std::string(25, c.rights ? '0' : '5');
        Value rows = Value::make_array();
        for (int code = 1; code <= 9; ++code) {
            if (!c.rights && code >= 4 && code <= 6) continue;
            rows.push(row(default_menu_captions()[static_cast<size_t>(code - 1)], Value(), noop()));
        }
        SETEWIDMENUBAR(SETMENU(rows));
        const size_t items = current_menu_bar()->items().size();
        EXPECT_EQ(NMDISABLEMENU(c.n), c.changed) << c.n;
        if (c.changed) {
            EXPECT_FALSE(current_menu_bar()->enabled(c.n));
        }
        EXPECT_EQ(NMENABLEMENU(c.n), c.changed);
        EXPECT_EQ(NMDELMENU(c.n), c.changed);
        // A successful delete removes exactly one item.
        EXPECT_EQ(current_menu_bar()->items().size(), c.changed ? items - 1 : items);
    }
    // Switched off, the form bar's own operations run instead.
    startup::current_user().rights = std::string(25, '0');
    Value rows = Value::make_array({row("~Szukaj", Value(), noop())});
    SETEWIDMENUBAR(SETMENU(rows));
    // Switched off, the call does not touch the window bar, which stays enabled. After flag(true)
    // the same call disables it.
    NMADISABLEMENU(1);
    EXPECT_TRUE(current_menu_bar()->enabled(1));
    flag(true);
    NMADISABLEMENU(1);
    EXPECT_FALSE(current_menu_bar()->enabled(1));
    NMAENABLEMENU(1);
    EXPECT_TRUE(current_menu_bar()->enabled(1));
}

TEST_F(WindowRegisterTest, SavedAreasComeBackToTheirRecordsAndOrders) {
    dbf::select(kRegArea);
    dbf::set_order(1);
    dbf::go_to(3);
    dbf::select(kHeadArea);
    // Saves every area while kHeadArea is current and the register area sits at order 1, record 3.
    MTSAVEAREAS();
    dbf::select(kRegArea);
    dbf::set_order(0);
    dbf::go_to(7);
    // Restoring brings back the current area and the register area's order and record.
    EXPECT_TRUE(MTRESTAREAS());
    EXPECT_EQ(dbf::select(), kHeadArea);
    dbf::select(kRegArea);
    EXPECT_EQ(dbf::recno(), 3u);
    EXPECT_EQ(dbf::order(), 1);
    dbf::go_to(5);
    // The saved state survives MTRESTAREAS, so one area can be restored again by alias or number.
    // An unknown alias gives false.
    EXPECT_TRUE(MTRESTAREA(Value("reg")));
    EXPECT_EQ(dbf::recno(), 3u);
    dbf::go_to(5);
    EXPECT_TRUE(MTRESTAREA(Value(kRegArea)));
    EXPECT_EQ(dbf::recno(), 3u);
    EXPECT_FALSE(MTRESTAREA(Value("BRAK")));
}

}  // namespace
}  // namespace vk::screen::test
