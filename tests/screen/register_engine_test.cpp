/*
 * Tests for the register screen, mostly through the RegisterTest fixture. Each test feeds a key
 * script to run, or to with_keys around run_register, and reads the captured screens back with
 * page_of and shown. It then checks the register's area through dbf calls. Handlers, private
 * variables, the user's rights string and functions added to the registry shape each run;
 * ChangedWhileWaiting hooks the lock-retry path so another station can change a record mid-wait.
 * Free tests at the end cover the mouse hit tests and the get/set settings pairs.
 */
#include "screen/register_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "register_fixture.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::screen::test {
namespace {

using vk::test::u8;

using vk::test::shown;

// End, PgDn, Home and PgUp over no scope, a prefix scope and the text scope '"0001"' with a filter reaching
// into another area: the page shown and the record lit.
TEST_F(RegisterTest, PagingLandsWhereTheSteppingWouldOverEachScope) {
    const Value none;
    const Value prefix = prefix_scope("0001");
    const Value text("\"0001\"");
    const Value filter("REG->SETGROUP==HEAD->SETGROUP");
    // One paging case: the scope and filter given to run, the newline-separated key script, the
    // expected codes of the last screen's rows, and the zero-based index of the lit row.
    struct Case {
        const char* name;
        Value scope, filter;
        const char* keys;
        std::vector<std::string> page;
        int lit;
    } cases[] = {
        {"no scope, start", none, {}, "", {"0000K01", "0000K02", "0001A01", "0001A02", "0001A03"}, 0},
        {"no scope, End", none, {}, "End", {"0001A07", "0001A08", "0002B01", "0002B02", "0002B03"}, 4},
        {"no scope, PgDn", none, {}, "PgDn", {"0000K01", "0000K02", "0001A01", "0001A02", "0001A03"}, 4},
        {"no scope, PgDn twice",
         none,
         {},
         "PgDn\nPgDn",
         {"0001A03", "0001A04", "0001A05", "0001A06", "0001A07"},
         4},
        {"no scope, End Home",
         none,
         {},
         "End\nHome",
         {"0000K01", "0000K02", "0001A01", "0001A02", "0001A03"},
         0},
        {"no scope, End PgUp",
         none,
         {},
         "End\nPgUp",
         {"0001A07", "0001A08", "0002B01", "0002B02", "0002B03"},
         0},
        {"prefix, start", prefix, {}, "", {"0001A01", "0001A02", "0001A03", "0001A04", "0001A05"}, 0},
        {"prefix, End", prefix, {}, "End", {"0001A04", "0001A05", "0001A06", "0001A07", "0001A08"}, 4},
        {"prefix, PgDn twice",
         prefix,
         {},
         "PgDn\nPgDn",
         {"0001A04", "0001A05", "0001A06", "0001A07", "0001A08"},
         4},
        {"prefix, End Home",
         prefix,
         {},
         "End\nHome",
         {"0001A01", "0001A02", "0001A03", "0001A04", "0001A05"},
         0},
        {"text, start", text, filter, "", {"0001A01", "0001A02", "0001A03", "0001A04", "0001A05"}, 0},
        {"text, End", text, filter, "End", {"0001A02", "0001A03", "0001A04", "0001A05", "0001A06"}, 4},
        {"text, PgDn", text, filter, "PgDn", {"0001A01", "0001A02", "0001A03", "0001A04", "0001A05"}, 4},
        {"text, PgDn twice",
         text,
         filter,
         "PgDn\nPgDn",
         {"0001A02", "0001A03", "0001A04", "0001A05", "0001A06"},
         4},
        {"text, End Home",
         text,
         filter,
         "End\nHome",
         {"0001A01", "0001A02", "0001A03", "0001A04", "0001A05"},
         0},
        {"text, Down past the filter",
         text,
         filter,
         "End\nDown",
         {"0001A02", "0001A03", "0001A04", "0001A05", "0001A06"},
         4},
    };
    // Each case goes back to the top of the area first, so the position a previous case left
    // cannot shift its starting page.
    for (const Case& c : cases) {
        dbf::select(kRegArea);
        dbf::go_top();
        // With the filter, End stops on 0001A06, and Down from there stays put, so 0001A07 and
        // 0001A08 never reach the page even though they match the text scope.
        const auto screens = run(c.keys, c.scope, c.filter);
        ASSERT_FALSE(screens.screens.empty()) << c.name;
        const Page p = page_of(screens.screens.back());
        EXPECT_EQ(p.rows, c.page) << c.name;
        EXPECT_EQ(p.lit, c.lit) << c.name;
    }
}

// Messages wait a second or for a key (Space here).
TEST_F(RegisterTest, EndsOfTheScopeSaySo) {
    // PRNPRZER is set before the run and kept for both runs below.
    vars().set("PRNPRZER", Value(1));
    // Down from the last record of the scope raises the message; Space dismisses it and the lit
    // record stays 0001A08.
    auto screens = run("End\nDown\nSpace", prefix_scope("0001"));
    EXPECT_TRUE(shown(screens, "Koniec zbioru."));
    EXPECT_EQ(page_of(screens.screens.back()).lit_code(), "0001A08");
    // Up from the first record of the scope, 0001A01, gives the matching message at the top end.
    screens = run("Up\nSpace", prefix_scope("0001"));
    EXPECT_TRUE(shown(screens, "Początek zbioru."));
    EXPECT_EQ(page_of(screens.screens.back()).lit_code(), "0001A01");
}

TEST_F(RegisterTest, BadScopesAndFiltersFallBackToEveryRecord) {
    // A text scope that does not compile starts at the top; a filter that is not logical lets every record
    // in.
    auto screens = run("", Value("((("), Value("1"));
    // With the fallback, the page starts on the first record of the whole area, not of any scope.
    EXPECT_EQ(page_of(screens.screens.back()).lit_code(), "0000K01");
    screens = run("End", Value("((("), Value("1"));
    // End reaches 0002B03, the last of all 13 records, confirming the bad scope limits nothing.
    EXPECT_EQ(page_of(screens.screens.back()).lit_code(), "0002B03");
}

TEST_F(RegisterTest, OneRecordPerPagePagesByFifteen) {
    RegisterOptions s = options();
    // Setting bottom equal to top leaves room for one record per page.
    s.bottom = s.top;
    vars().set("PRNPRZER", Value(1));
    // Esc ends the register after Space has dismissed the message.
    auto screens = vk::test::with_keys("PgDn\nSpace\nEsc\n", [&] { run_register(s); });
    // 13 records: fifteen on passes the end, so the last record is shown.
    EXPECT_TRUE(shown(screens, "Koniec zbioru."));
    // The single row shows the record the jump stopped on.
    EXPECT_EQ(page_of(screens.screens.back()).rows.front(), "0002B03");
}

TEST_F(RegisterTest, AddingLoopsUntilEscReusingADeletedRecord) {
    // K02 is deleted (blanked first, as every delete does).
    const uint32_t deleted = record_of("0000K02");
    {
        dbf::AreaScope area(kRegArea);
        dbf::go_to(deleted);
        // The lock is taken before any put and released only after commit.
        ASSERT_TRUE(dbf::rlock());
        for (const char* f : {"GRUPA", "KOD", "NAZWA", "SETGROUP"}) dbf::put(f, Value(""));
        dbf::delete_record();
        dbf::commit();
        dbf::unlock();
    }
    // Taken before the run, so the record appended after the reused slot is expected at last + 1.
    const uint32_t last = dbf::lastrec();
    // The second form is refused by "Sp_": its entry is dropped and the next form starts on a fresh buffer.
    log_.accept = {true, false, true};
    // "D" starts adding; the three Enters submit three forms (accepted, refused, accepted) and Esc
    // closes the fourth, giving 4 forms, 4 prepares and 2 records added.
    const auto screens = run("\"D\"\nEnter\nEnter\nEnter\nEsc", prefix_scope("0001"));
    EXPECT_EQ(log_.forms, 4);
    EXPECT_EQ(log_.prepares, 4);
    EXPECT_EQ(log_.added, 2);
    dbf::select(kRegArea);
    EXPECT_EQ(record_of("0001C1"), deleted) << "the deleted record is reused";
    EXPECT_EQ(record_of("0001C2"), last + 1);
    EXPECT_FALSE(dbf::is_locked(deleted));
    {
        dbf::AreaScope area(kRegArea);
        dbf::go_to(record_of("0001C2"));
        // The second added record carries the third form's name, N3, so nothing from the refused
        // second form was written.
        EXPECT_EQ(dbf::get("NAZWA").text_or(), "N3        ");
    }
}

TEST_F(RegisterTest, AddingStopsAfterOneRecordWhenDopiIsSet) {
    // The frame limits the private DOPI to this test.
    Variables::Frame frame;
    vars().declare_private("DOPI", Value(true));
    run("\"D\"\nEnter", prefix_scope("0001"));
    EXPECT_EQ(log_.forms, 1);
    EXPECT_EQ(log_.added, 1);
}

TEST_F(RegisterTest, UpdateWritesUnderTheLockAndShowsTheFormAgainWhenRefused) {
    // The first form is refused and the second accepted, all on one prepared buffer, so the stored
    // name is N1.
    log_.accept = {false, true};
    const auto screens = run("Down\n\"A\"\nEnter\nEnter", prefix_scope("0001"));
    EXPECT_EQ(log_.forms, 2) << "a refused form is shown again";
    EXPECT_EQ(log_.prepares, 1) << "with the same buffer";
    dbf::select(kRegArea);
    const uint32_t rec = record_of("0001A02");
    dbf::go_to(rec);
    EXPECT_EQ(dbf::get("NAZWA").text_or(), "N1        ");
    EXPECT_FALSE(dbf::is_locked(rec));
    // After the update the lit record is still the one Down moved to.
    EXPECT_EQ(page_of(screens.screens.back()).lit_code(), "0001A02");
}

TEST_F(RegisterTest, ARecordHeldElsewhereIsNeitherUpdatedNorDeleted) {
    const uint32_t rec = record_of("0001A01");
    // The record is locked from another station before the register runs.
    hold_elsewhere(rec);
    run("\"A\"\nEnter", prefix_scope("0001"));
    // No form opens for a record the register could not lock.
    EXPECT_EQ(log_.forms, 0);
    // Pressing K twice would confirm a delete had the question been asked.
    auto screens = run("\"K\"\n\"K\"", prefix_scope("0001"));
    EXPECT_FALSE(shown(screens, "Rezygnacja")) << "the question is not asked";
    dbf::select(kRegArea);
    dbf::go_to(rec);
    EXPECT_FALSE(dbf::deleted());
    EXPECT_EQ(dbf::get("NAZWA").text_or(), "Nazwa A01 ");
}

TEST_F(RegisterTest, DeleteAsksAndRedrawsOrLeavesTheRecordUnlocked) {
    // Cancelled with Esc or "Rezygnacja": untouched and unlocked.
    for (const char* answer : {"Esc", "\"R\""}) {
        const auto screens = run(std::string("End\n\"K\"\n") + answer, prefix_scope("0001"));
        EXPECT_TRUE(shown(screens, "Kasowanie")) << answer;
        dbf::select(kRegArea);
        const uint32_t rec = record_of("0001A08");
        ASSERT_NE(rec, 0u) << answer;
        EXPECT_FALSE(dbf::is_locked(rec)) << answer;
    }
    // Deleting the last record of the scope lights the one before it.
    const uint32_t rec = record_of("0001A08");
    const auto screens = run("End\n\"K\"\n\"K\"", prefix_scope("0001"));
    dbf::select(kRegArea);
    EXPECT_EQ(record_of("0001A08"), 0u);
    // Deleted records are made visible only long enough to go_to the deleted one, then hidden
    // again.
    dbf::set_deleted_hidden(false);
    dbf::go_to(rec);
    EXPECT_TRUE(dbf::deleted());
    EXPECT_EQ(dbf::get("KOD").text_or(), "   ") << "blanked for reuse";
    EXPECT_FALSE(dbf::is_locked(rec));
    dbf::set_deleted_hidden(true);
    const Page p = page_of(screens.screens.back());
    EXPECT_EQ(p.lit_code(), "0001A07");
    EXPECT_EQ(p.rows.back(), "0001A07");

    // Deleting the only record of the scope leaves the header over an empty list.
    const auto emptied = run("\"K\"\n\"K\"", prefix_scope("0000K01"));
    EXPECT_EQ(record_of("0000K01"), 0u);
    const Page none = page_of(emptied.screens.back());
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.lit, -1);
    EXPECT_TRUE(shown(emptied, "Rejestr testowy"));
}

// A handler that deletes the record in a unit of its own (a document with what it changed), nested in the
// register's, has done the deletion: the register writes nothing more over the record, so a disk failing for
// file writes afterwards neither fails the deletion nor leaves a blank row in its place.
TEST_F(RegisterTest, ARecordItsHandlerDeletedInAUnitOfItsOwnIsGoneWhateverFailsAfter) {
    RegisterHandlers h;
    h.remove = [](int, Value&) {
        // The handler opens its own journal unit over the register's area and returns false when
        // the unit cannot start.
        const auto unit = tables::WriteJournal::begin(tables::JournalFiles{{kRegArea}, {}});
        if (!unit) return false;
        dbf::AreaScope area(kRegArea);
        tables::CZYSCREK();
        dbf::delete_record();
        dbf::commit();
        if (!unit->commit()) return false;
        // After its own unit commits, every later file write fails with EIO; the fault is cleared
        // at the end of the run.
        os::set_io_fault([](os::IoStep step) { return step == os::IoStep::FileWrite ? EIO : 0; });
        return true;
    };
    register_handlers("TST", h);
    const uint32_t rec = record_of("0001A03");
    const auto screens = run("Down\nDown\n\"K\"\n\"K\"", prefix_scope("0001"));
    os::set_io_fault({});
    EXPECT_FALSE(shown(screens, "Nie udało się zapisać zmian na dysk.")) << screens.screens.back();
    dbf::select(kRegArea);
    EXPECT_EQ(record_of("0001A03"), 0u);
    dbf::set_deleted_hidden(false);
    dbf::go_to(rec);
    EXPECT_TRUE(dbf::deleted());
    EXPECT_FALSE(dbf::is_locked(rec));
    dbf::set_deleted_hidden(true);
    const Page p = page_of(screens.screens.back());
    // The page closes over the deleted 0001A03 and lights the record after it, 0001A04.
    EXPECT_EQ(p.rows, (std::vector<std::string>{"0001A01", "0001A02", "0001A04", "0001A05", "0001A06"}))
        << screens.screens.back();
    EXPECT_EQ(p.lit_code(), "0001A04");
}

// The retry rule's screen of a wait for another station's lock, quiet; between the first two tries the other
// station makes its change and lets the lock go.
class ChangedWhileWaiting : public tables::RetryScreen {
  public:
    // Installs itself as the retry screen for its whole lifetime; copying is deleted because it is
    // registered by pointer.
    explicit ChangedWhileWaiting(std::function<void()> change) : change_(std::move(change)) {
        tables::set_retry_screen(this);
    }
    ~ChangedWhileWaiting() override { tables::set_retry_screen(nullptr); }
    ChangedWhileWaiting(const ChangedWhileWaiting&) = delete;
    ChangedWhileWaiting& operator=(const ChangedWhileWaiting&) = delete;

    void save_bottom_row() override {}
    void restore_bottom_row() override {}
    void show_message(std::string_view) override {}
    void clear_message() override {}
    // The first tone, heard between tries, runs the other station's change; the exchange clears
    // change_, so it runs once.
    void tone(double, double) override {
        if (change_) std::exchange(change_, nullptr)();
    }
    // Neither check ever reports Esc, so the wait only ends when the lock comes free or the tries
    // run out.
    bool esc_pressed() override { return false; }
    bool wait_for_esc(double) override { return false; }

  private:
    std::function<void()> change_;
};

// A deletion that waited for the lock of another station, which changed the record meanwhile, asks its question
// over the record as it is stored now.
TEST_F(RegisterTest, DeleteAsksOverTheRecordAsAnotherStationLeftIt) {
    const uint32_t rec = record_of("0001A01");
    hold_elsewhere(rec);
    // PRNTR is raised to 5 so that the retries keep waiting past the other station's change.
    vars().set("PRNTR", Value(5));  // the wait lasts past the other station's change
    ChangedWhileWaiting other([rec] {
        // The change is made through the other station's area and its lock released, letting the
        // register's retry succeed.
        dbf::AreaScope area(kOtherStation);
        dbf::go_to(rec);
        dbf::put("NAZWA", Value("Zmieniona"));
        dbf::commit();
        dbf::unlock();
    });
    const auto screens = run("\"K\"\n\"R\"", prefix_scope("0001"));
    // The first screen that offers Rezygnacja is the one that asks the delete question.
    const auto asked = std::find_if(screens.screens.begin(), screens.screens.end(),
                                    [](const std::string& screen) { return screen.find("Rezygnacja") != std::string::npos; });
    ASSERT_NE(asked, screens.screens.end());
    // The question must show the name the other station stored, not the name the register first
    // drew.
    EXPECT_NE(asked->find("0001A01 Zmieniona"), std::string::npos) << *asked;
    EXPECT_EQ(asked->find("Nazwa A01"), std::string::npos) << *asked;
}

TEST_F(RegisterTest, WithoutRightsLevelFourTheEditingActionsAreNotOffered) {
    struct Case {
        char digit;
        const char* bar;
    } cases[] = {
        {'4', "Szukaj Następny Poprzedni Dopisz Aktualizuj Kasuj Grupa Wydrukuj F-spec Zakończ"},
        {'5', "Szukaj Następny Poprzedni Grupa Wydrukuj F-spec Zakończ"},
    };
    for (const Case& c : cases) {
        // Every one of the 25 digits of the rights string is set alike for each case.
        startup::current_user().rights = std::string(25, c.digit);
        const auto screens = run("");
        EXPECT_TRUE(shown(screens, c.bar)) << c.digit;
    }
}

TEST_F(RegisterTest, AMissingHandlerReachesTheErrorHandler) {
    std::vector<ErrorInfo> errors;
    // The handler records each error and returns a default answer, so the run continues after the
    // failure.
    ErrorHandlerScope handler([&errors](ErrorInfo& e) {
        errors.push_back(e);
        return ErrorAnswer{};
    });
    // Removing the registered search function makes the "S" key hit a missing function.
    registry().remove("SZUKTST");
    run("\"S\"");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].gen_code, gen::kNoFunc);
    EXPECT_EQ(errors[0].operation, "SZUKTST");
}

TEST_F(RegisterTest, SearchShowsTheFoundRecordOnTheFirstRow) {
    RegisterHandlers h;
    // The search handler seeks the first record keyed 0002, leaving it current when the register
    // redraws.
    h.search = [](int, Value&) { dbf::seek(Value("0002")); };
    register_handlers("TST", h);
    const auto screens = run("\"S\"");
    const Page p = page_of(screens.screens.back());
    EXPECT_EQ(p.lit, 0);
    // Only three records follow the found one, and the page is not pulled back to fill five rows.
    EXPECT_EQ(p.rows, (std::vector<std::string>{"0002B01", "0002B02", "0002B03"}));
}

TEST_F(RegisterTest, SpecialFunctionsOfferOnlyWhatTheRightsAllow) {
    int ran = 0;
    Variables::Frame frame;
    // The entry's third element is 2; with rights digit 3 the function is refused, with digit 1 it
    // runs once.
    const Value run_it = block_of([&ran](Args) {
        ++ran;
        return Value();
    });
    vars().declare_private("FUNSPECX",
                           Value::make_array({Value::make_array({Value("Przelicz"), run_it, Value(2)})}));
    startup::current_user().rights = std::string(25, '3');
    auto screens = run("\"F\"\nEnter");
    EXPECT_TRUE(shown(screens, "Nie posiadasz uprawnień do funkcji specjalnych!"));
    EXPECT_EQ(ran, 0);
    startup::current_user().rights = std::string(25, '1');
    screens = run("\"F\"\nEnter");
    EXPECT_TRUE(shown(screens, "Funkcje specjalne"));
    EXPECT_EQ(ran, 1);
}

TEST_F(RegisterTest, ANestedRegisterKeepsItsOwnBuffer) {
    Value inside = Value("not seen");
    Value after;
    Variables::Frame frame;
    const RegisterOptions nested = options(prefix_scope("0002"));
    // Here FUNSPECX is a block, not an array; it sets the outer buffer, runs a nested register and
    // reads the buffer back after it.
    vars().declare_private("FUNSPECX", block_of([&](Args) {
                               register_buffer() = Value("outer");
                               run_register(nested);
                               after = register_buffer();
                               return Value(9);
                           }));
    RegisterHandlers h;
    h.start = [&inside](const std::string&, Value& buffer) { inside = buffer; };
    register_handlers("TST", h);
    const auto screens = run("\"F\"\nEsc");
    // The start handler, called on the run's entry, received an empty buffer, not the outer value.
    EXPECT_TRUE(inside.is_nil()) << "a run starts on an empty buffer";
    EXPECT_EQ(after.text_or(), "outer");
    // The run finished on the keys given without asking for more.
    EXPECT_FALSE(screens.keys_ran_out);
}

// A custom action that runs another register with an action of its own: the outer action is still running when
// the inner one is compiled, and must outlive it.
TEST_F(RegisterTest, ANestedRegisterWithItsOwnActionLeavesTheRunningOneWhole) {
    int outer_calls = 0, inner_calls = 0;
    RegisterOptions nested = options(prefix_scope("0002"));
    // Inner and outer actions are both expressions naming registry functions, so the outer one is
    // still running when the inner one is compiled.
    nested.custom = Value("TSTINNERACT(cargo)");
    registry().add("TSTINNERACT", [&](Args) {
        ++inner_calls;
        return Value(0);
    });
    registry().add("TSTOUTERACT", [&](Args) {
        ++outer_calls;
        run_register(nested);
        return Value(0);
    });
    RegisterOptions outer = options();
    outer.custom = Value("TSTOUTERACT(cargo) + 0");
    // Enter runs the outer action, which opens the nested register; Enter there runs the inner
    // action; the Esc keys close the nested register and then the outer one.
    const auto screens = vk::test::with_keys("Enter\nEnter\nEsc\nEsc\n", [&] { run_register(outer); });
    // The registry entries are removed so they do not carry into other tests.
    registry().remove("TSTINNERACT");
    registry().remove("TSTOUTERACT");
    EXPECT_EQ(outer_calls, 1);
    EXPECT_EQ(inner_calls, 1);
}

TEST(RegisterMouse, HitTestsCountRecordsFromTheCurrentOne) {
    struct Case {
        int row, col, page_row, lines, expected;
    } cases[] = {{4, 5, 0, 1, 0}, {6, 5, 0, 1, 2}, {6, 5, 2, 1, 0}, {4, 5, 2, 1, -2},
                 {7, 5, 0, 2, 1}, {3, 5, 0, 1, 0}, {5, 50, 0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(HITTEST(4, 0, 8, 40, c.row, c.col, c.page_row, c.lines), c.expected)
            << c.row << "," << c.page_row << "," << c.lines;
    EXPECT_EQ(MOUSEINLIST(4, 0, 8, 40, 6, 3), 3);
    EXPECT_TRUE(MOUSEINDOWN(8, 41, 8, 41));
    EXPECT_FALSE(MOUSEINUP(8, 41, 4, 41));
}

TEST(RegisterSettings, GetSetPairsReturnTheOldValueAndKeepTheType) {
    // An empty key run loads the program's functions for the by-name call.
    vk::test::with_keys("", [] {});  // the by-name calls below need the program's functions
    // The setter returns the previous value, kept to restore it afterwards.
    const int bar = MW_LINIA(5);
    EXPECT_EQ(MW_LINIA(), 5);
    // Calling by name with a text leaves the stored 5 in place.
    EXPECT_EQ(call_by_name("MW_LINIA", "x").num(), 5) << "a text is not stored";
    MW_LINIA(bar);
    // SETCONJ returns the setting it replaces, so false then true.
    EXPECT_FALSE(SETCONJ(true));
    EXPECT_TRUE(SETCONJ(false));
    // Tab, Ctrl+F1 and Alt+F1 are unbound while a record is edited and bound again after.
    const Value tab = block_of([](Args) { return Value(); });
    term::bind_key(term::key::Tab, tab);
    // Without an argument the call unbinds Tab and returns what was bound; passing that back binds
    // it again.
    const Value saved = SETTABKLAW();
    EXPECT_TRUE(term::key_binding(term::key::Tab).is_nil());
    SETTABKLAW(saved);
    EXPECT_TRUE(term::key_binding(term::key::Tab).is_block());
    // The test's own block is unbound at the end.
    term::bind_key(term::key::Tab, Value());
}

}  // namespace
}  // namespace vk::screen::test
