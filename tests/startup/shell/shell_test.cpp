// The menu shell's session in the registry, its marker and handshake, the menu script, the messages between
// users and the console helpers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/term/backend.h"
#include "platform/text/cp852.h"
#include "screen/choice.h"
#include "startup/shell.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "support/fixed_clock.h"
#include "tables/install_fixture.h"

namespace vk::startup {
namespace {

namespace fs = std::filesystem;

// Writes the text in binary mode, replacing any earlier contents; the temporary stream is flushed
// and closed when the statement ends, so a read that follows sees the whole text.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the file's bytes unchanged; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Looks only in the current user's hive, so callers pass keys without the "HKCU\\" prefix used by
// os::reg::get and put.
bool key_exists(const std::string& key) {
    return os::reg::key_exists(os::reg::Hive::CurrentUser, key);
}

// Each test gets its own installation, in which the users table holds ADMIN and JAN, and a clock
// frozen at 2026-12-15 10:20:30. Every flag and login time compared below comes from that clock.
// TearDown ends any shell session a test started, so a session's registry keys and marker never
// reach the next test.
class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        // Creates tables 3 and 9 of the installation; table 3 is the one the user records are
        // added to.
        inst.create({3, 9});
        const std::string all_rights(20, '0');
        // ADMIN's HASLO holds the number 594 as it stands, without computing it through H_CHKSUM
        // as JAN's is.
        inst.add(3, {{"NR_UZYTK", Value(" 0")}, {"IDENT", Value("ADMIN")}, {"NAZWISKO", Value("Administrator")},
                     {"HASLO", Value(594)}, {"UPR", Value(all_rights)}, {"AKTYWNY", Value(true)}});
        // JAN's verifier is H_CHKSUM of "TAJNE" with his number " 1", so tests that log him in
        // type "TAJNE". His UPR has '4' in position 14 and '6' before it.
        inst.add(3, {{"NR_UZYTK", Value(" 1")}, {"IDENT", Value("JAN")}, {"NAZWISKO", Value("Jan Nowak")},
                     {"HASLO", Value(H_CHKSUM(Value("TAJNE"), " 1"))},
                     {"UPR", Value(std::string(13, '6') + "4" + std::string(6, '0'))}, {"AKTYWNY", Value(true)}});
    }
    // reset_shell runs even when an assertion stops the test early, so a SETSHELL never outlives
    // its test.
    void TearDown() override { reset_shell(); }

    test::Installation inst{"vk_shell"};
    // 10 * 3600 + 20 * 60 + 30 = 37230 seconds after midnight, which SETLOGGEDTIME shows as
    // "10:20:30".
    test::FixedClock clock{Date::from_dtos("20261215"), 10 * 3600 + 20 * 60 + 30};
};

// With no SETSHELL, KEYZIVIZED is the plain ZIVIZED\SHELL key. A module's login is stored under
// USERS\<ident> as a value named "<module>-<time>", here "14-10:20:30".
TEST_F(Shell, AModuleWithoutAShellKeepsItsLoginUnderTheEmptyFlagAndRemovesTheEmptiedKeys) {
    EXPECT_EQ(KEYZIVIZED(), "HKCU\\Software\\ZIVIZED\\SHELL\\");
    SETLOGGEDTIME();
    EXPECT_EQ(GETLOGGEDTIME(), "10:20:30");
    // Module 14 with login time 10:20:30 gives the value name "14-10:20:30" read back below.
    ASSERT_TRUE(REGADDLOGGEDUSER("ADMIN", 14));
    Value v;
    ASSERT_EQ(os::reg::read_value(os::reg::Hive::CurrentUser, "Software\\ZIVIZED\\SHELL\\USERS\\ADMIN", "14-10:20:30",
                                  v),
              os::reg::Status::Ok);
    EXPECT_EQ(v.text_or(), "10:20:30");
    // Without a running shell a record never counts as a login elsewhere.
    EXPECT_FALSE(ISUSERLOGGED("ADMIN"));

    // Without a module number (or an identifier) nothing changes.
    EXPECT_FALSE(REGCLEARLOGGEDUSER(Value("ADMIN"), Value()));
    // An identifier made only of spaces counts as missing, just as a nil module number does on the
    // line before.
    EXPECT_FALSE(REGCLEARLOGGEDUSER(Value("  "), Value(14)));
    EXPECT_TRUE(key_exists("Software\\ZIVIZED\\SHELL\\USERS\\ADMIN"));

    // Removing the only record empties USERS\ADMIN, and the emptied keys are removed up to and
    // including ZIVIZED\SHELL. An empty inst.texts shows that no message was displayed.
    EXPECT_TRUE(REGCLEARLOGGEDUSER(Value("ADMIN"), Value(14)));
    EXPECT_FALSE(key_exists("Software\\ZIVIZED\\SHELL"));
    EXPECT_TRUE(inst.texts.empty());
}

// SETSHELL opens a session key named "SHELL" plus the instance flag and writes a marker holding
// the process id and the flag. Logins made in the session are kept there until CLEARSHELL removes
// the key and the marker file.
TEST_F(Shell, TheRunningShellsSessionHoldsTheUsersUntilItEnds) {
    ASSERT_TRUE(SETSHELL());
    EXPECT_TRUE(IAMSHELL());
    EXPECT_TRUE(IS_SHELL());
    // The flag is the date as dtos followed by the time: "20261215" + "10:20:30".
    EXPECT_EQ(GETINSTANCEFLAG(), "2026121510:20:30");
    ShellMarker marker;
    ASSERT_TRUE(running_shell(marker));
    EXPECT_EQ(marker.pid, ::getpid());
    EXPECT_EQ(marker.flag, GETINSTANCEFLAG());
    const std::string session = "Software\\ZIVIZED\\SHELL2026121510:20:30";
    EXPECT_EQ(KEYZIVIZED(), "HKCU\\" + session + "\\");
    // The session key carries the value SHELL = 1; the test below plants that value to fake a
    // session that was never closed.
    EXPECT_EQ(os::reg::get("HKCU\\" + session + "\\SHELL").num_or(0), 1);

    SETLOGGEDTIME();
    ASSERT_TRUE(REGADDUSER(Value("record")));
    EXPECT_EQ(REGREADUSER(), "record");
    // Module 0 is the shell's own login. Only that login makes ISUSERLOGGED true, and JAN, who has
    // no record, stays false.
    ASSERT_TRUE(REGADDLOGGEDUSER("ADMIN", 0));
    EXPECT_TRUE(ISUSERLOGGED("ADMIN"));
    EXPECT_FALSE(ISUSERLOGGED("JAN"));

    // A module of the session logs in and out: the shell's own login keeps the user's key.
    ASSERT_TRUE(REGADDLOGGEDUSER("ADMIN", 14));
    // Clearing module 14's record leaves ADMIN's key in place because the record for module 0 is
    // still there.
    ASSERT_TRUE(REGCLEARLOGGEDUSER(Value("ADMIN"), Value(14)));
    EXPECT_TRUE(ISUSERLOGGED("ADMIN"));

    // Ending the session removes its registry key and the shell.pid file from the user's config
    // directory.
    CLEARSHELL();
    EXPECT_FALSE(IS_SHELL());
    EXPECT_FALSE(key_exists(session));
    EXPECT_FALSE(fs::exists(os::user_config_dir() / "shell.pid"));
}

// The key left by a session that never reached CLEARSHELL makes the new session step its flag one
// second on, 10:20:30 to 10:20:31, although the clock never moves.
TEST_F(Shell, ANewSessionNeverReusesTheFlagOfOneThatEndedBadly) {
    ASSERT_TRUE(os::reg::put("HKCU\\Software\\ZIVIZED\\SHELL2026121510:20:30\\SHELL", Value(1)));
    ASSERT_TRUE(SETSHELL());
    EXPECT_EQ(GETINSTANCEFLAG(), "2026121510:20:31");
}

// In the first half JAN's module 0 login in the session lets H_CHECK for module 14 take it over
// without a password. In the second half reset_users drops the login and USER_SYSTEM(14) sets the
// module, so H_CHECK has to prompt. Esc ends the typing and answer 2 gives up.
TEST_F(Shell, TheShellsLoginIsTakenOverOnlyWithinItsSession) {
    // JAN has a password: taking his login over asks none, a login outside the session does.
    ASSERT_TRUE(SETSHELL());
    SETLOGGEDTIME();
    ASSERT_TRUE(REGADDLOGGEDUSER("JAN", 0));
    ASSERT_TRUE(H_CHECK(true, 14, Value("JAN")));
    EXPECT_EQ(USER_IDENT(), "JAN");
    CLEARSHELL();

    reset_users();
    USER_SYSTEM(14);
    inst.keys("Esc\n");
    // Answer 2 picks the second button of the dialog that follows the failed entry.
    inst.answers = {2};  // wrong data: give up
    EXPECT_FALSE(H_CHECK(true, 14, Value("JAN")));
}

// The handshake is "WIN_KORA_IF" followed by the 16-character flag. Bytes after the flag are
// ignored. A flag cut to 15 characters, empty input or another prefix each give "", and the error
// stays 0 in every case.
TEST(Handshake, OnlyAWholeHandshakeGivesTheFlag) {
    struct Case {
        std::string bytes;
        std::string flag;
    } cases[] = {
        {"WIN_KORA_IF2026121510:20:30", "2026121510:20:30"},
        {"WIN_KORA_IF2026121510:20:30 and more", "2026121510:20:30"},
        {"WIN_KORA_IF2026121510:20:3", ""},
        {"", ""},
        {"XIN_KORA_IF2026121510:20:30", ""},
    };
    // Each case uses a fresh pipe. The write end is closed before reading, so the reader reaches
    // end of input right after the case's bytes.
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // For the empty case this writes 0 bytes, which matches the expected size of 0.
        ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        ::close(fds[1]);
        int error = -1;
        EXPECT_EQ(read_handshake(fds[0], error), c.flag) << c.bytes;
        EXPECT_EQ(error, 0);
        ::close(fds[0]);
    }
}

// With no shell behind this process, PARENTCALL fails and stores -4 in its out-parameter,
// READMSGFROMPRNT returns the same -4, and no instance flag is set.
TEST(Handshake, AProgramNotStartedByTheShellReadsNothing) {
    test::TempRoot root("vk_parent");
    Value code;
    EXPECT_FALSE(PARENTCALL(code));
    EXPECT_EQ(code.num_or(0), -4);
    EXPECT_EQ(READMSGFROMPRNT(), -4);
    EXPECT_EQ(GETINSTANCEFLAG(), "");
}

// The name comes back in upper case, yet GETPIDS finds this process when given the lower-case
// name, so its match does not depend on case. An unknown program gives pid 0.
TEST(Processes, FoundByTheirProgram) {
    const std::string own = GETEXENAMEBYPID(::getpid());
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own, text::upper(own));
    const std::vector<int> pids = GETPIDS(text::lower(own));
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    EXPECT_EQ(GETPID("/no/such/program"), 0);
}

// Runs of spaces separate words. Double quotes group spaces into one word and are dropped, and ""
// gives an empty word. ";" stays an ordinary word. A line of only spaces gives no words.
TEST(CommandLine, SplitIntoAnArgumentListWithoutAShell) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {"\"my prog\" \"a b\" c", {"my prog", "a b", "c"}},
        {"echo ; touch x", {"echo", ";", "touch", "x"}},
        {"prog \"\"", {"prog", ""}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_command(c.line), c.words) << c.line;
}

// ---- The menu script ----

const char* kScript =
    "# the suite's menu\n"
    "POSITION;4;6\n"
    "OFFSET;2;12\n"
    "SUBMENU;Księgowość;K;0;Moduły księgowe\n"
    "ACTION;Środki trwałe;S;14;Ewidencja\n"
    "\\TQ\\BIN;vekst --root x;T;F;Tak\n"
    "ACTION;Płace;P;3;Kadry\n"
    ";place;F;F;F\n"
    "SUBMENU;Puste;U;0;\n"
    "ACTION;Kadry;A;3;\n"
    ";kadry;F;F;F\n"
    "END\n"
    "END\n"
    "\n"
    "SHELL;Polecenie;L;0;ls\n"
    "\\TMP;ls -l;F;T;T\n"
    "FUNCTION;;W;MSGS\n"
    "FUNCTION;Nieznana;N;NIEZNANA\n"
    "FUNCTION;Wyjście;X;ENDMENU\n"
    "FUNCTION;;;USERMENU\n"
    "COŚ;innego\n"
    "FUNCTION;;;MODULY\n";

// The third argument is the user's own menu script, which fills the USERMENU entry. POSITION sets
// row and col and OFFSET sets the two offsets.
TEST(MenuScript, ReadIntoATreeOfItems) {
    MenuTree tree;
    ASSERT_TRUE(parse_menu_script(kScript, tree, "ACTION;Moje;M;0;\n;moje;F;F;F\n"));
    EXPECT_EQ(tree.row, 4);
    EXPECT_EQ(tree.col, 6);
    EXPECT_EQ(tree.row_offset, 2);
    EXPECT_EQ(tree.col_offset, 12);
    // An unknown FUNCTION adds nothing; a line of no known kind ends the script.
    const auto& main = tree.root.items;
    // The five items are the Księgowość submenu, the SHELL item, MSGS, ENDMENU and USERMENU.
    // NIEZNANA adds nothing, and the "COŚ;innego" line stops the reading, so MODULY after it never
    // arrives.
    ASSERT_EQ(main.size(), 5u);
    EXPECT_EQ(main[0].kind, MenuItem::Submenu);
    EXPECT_EQ(main[0].label, "Księgowość");
    ASSERT_EQ(main[0].items.size(), 3u);
    const MenuItem& assets = main[0].items[0];
    EXPECT_EQ(assets.kind, MenuItem::Action);
    EXPECT_EQ(assets.module, 14);
    EXPECT_EQ(assets.hot_key, "S");
    // line counts from 1 and includes the comment line, so the ACTION is the fifth line of
    // kScript.
    EXPECT_EQ(assets.line, 5);
    EXPECT_EQ(assets.directory, "\\TQ\\BIN");
    EXPECT_EQ(assets.command, "vekst --root x");
    EXPECT_TRUE(assets.keep_settings);
    EXPECT_FALSE(assets.clear_screen);
    // The third flag is written "Tak" and still reads as true.
    EXPECT_TRUE(assets.wait_key);
    // The Puste submenu's single item is Kadry.
    EXPECT_EQ(main[0].items[2].items.size(), 1u);
    EXPECT_EQ(main[1].kind, MenuItem::Shell);
    EXPECT_EQ(main[1].command, "ls -l");
    // An empty label on FUNCTION MSGS gets this default label and code 12; ENDMENU gets code 0.
    EXPECT_EQ(main[2].label, "Wysłanie wiadomości");  // the default label
    EXPECT_EQ(main[2].code, 12);
    EXPECT_EQ(main[3].label, "Wyjście");
    EXPECT_EQ(main[3].code, 0);
    EXPECT_EQ(main[4].label, "Menu użytkownika");
    ASSERT_EQ(main[4].items.size(), 1u);
    EXPECT_EQ(main[4].items[0].command, "moje");
}

TEST_F(Shell, ItemsOfModulesTheUserMayNotUseGoWithTheSubmenusLeftEmpty) {
    MenuTree tree;
    ASSERT_TRUE(parse_menu_script(kScript, tree));
    // JAN may use module 14 only.
    current_user().rights = std::string(13, '6') + "4" + std::string(6, '6');
    // Module 3's items, Płace and Kadry, are removed. Puste is then empty and goes too, which
    // leaves Księgowość with Środki trwałe alone.
    PRZESZUKAJ(tree.root);
    ASSERT_EQ(tree.root.items[0].items.size(), 1u);
    EXPECT_EQ(tree.root.items[0].items[0].label, "Środki trwałe");
    // Without a user script the USERMENU submenu has nothing in it and is dropped. The SHELL item
    // and the two functions stay, giving 4.
    EXPECT_EQ(tree.root.items.size(), 4u);  // the user's empty menu is gone, the functions stay
}

TEST_F(Shell, AMissingScriptEndsTheShellWithItsMessage) {
    // logical_or(true) turns a non-logical result into a failure, so the result must be a real
    // false. The missing file also produces exactly one message, compared verbatim below.
    EXPECT_FALSE(call_by_name("MAKE_MENU", "\\TQ\\INSTAL\\wmenu.scr").logical_or(true));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(inst.texts[0],
              "Brak skryptu zawierjącego menu (\\TQ\\INSTAL\\wmenu.scr).; Dalsza praca nie jest możliwa.");
}

// With false and an array as extra arguments, MAKE_MENU fills one row per item instead of a tree.
// The rows are indexed from 1, and a command line is merged into its ACTION's row, so five item
// lines give four rows.
TEST_F(Shell, TheScriptAsFlatRows) {
    write_file(inst.root() / "TQ" / "INSTAL" / "wmenu.scr", "SUBMENU;Moduły;M;0;\nACTION;ST;S;14;Opis\n"
                                                                  "\\TQ;vekst;T;F;F\nEND\nFUNCTION;;;MSGS\n");
    Value rows = Value::make_array();
    ASSERT_TRUE(call_by_name("MAKE_MENU", "\\TQ\\INSTAL\\wmenu.scr", false, rows).logical_or(false));
    ASSERT_EQ(rows.size(), 4u);
    // Column 1 holds the kind cut to five characters; END is padded to "END  ".
    EXPECT_EQ(rows.at(1).at(1).text(), "SUBME");
    EXPECT_EQ(rows.at(2).at(1).text(), "ACTIO");
    EXPECT_EQ(rows.at(2).at(4).num(), 14);
    EXPECT_EQ(rows.at(2).at(6).text(), "\\TQ");
    EXPECT_EQ(rows.at(2).at(8).text(), "vekst");
    // Column 9 joins the three flags of the command line, here T, F and F, into "TFF".
    EXPECT_EQ(rows.at(2).at(9).text(), "TFF");
    EXPECT_EQ(rows.at(3).at(1).text(), "END  ");
    // Column 7 of the MSGS row holds its code, 12.
    EXPECT_EQ(rows.at(4).at(7).num(), 12);
}

// ---- Messages ----

TEST_F(Shell, AMessageIsAnEmptyFileInTheMessagesFolderWhateverItsText) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"Proszę wyjść  ", "$$$-JAN-Proszę wyjść ADMIN"},
        {"..\\x", "$$$-JAN-.._x ADMIN"},
        {"../../etc", "$$$-JAN-.._.._etc ADMIN"},
        {"a:b*c?", "$$$-JAN-a_b_c_ ADMIN"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_file_name("JAN", c.text, "ADMIN"), c.name) << c.text;
    // Text made only of blanks gives no name at all.
    EXPECT_EQ(message_file_name("JAN", "   ", "ADMIN"), "");

    // JAN works elsewhere (his record is locked by his session): he gets the message, the sender does not.
    ASSERT_TRUE(H_CHECK(true, 14, Value("ADMIN")));
    // The users table is opened a second time in work area 200 under alias UZ2, and record 2,
    // which is JAN's, is locked there. SENDMSGTOUSERS then finds JAN's record locked and treats
    // him as logged in.
    auto d = tables::KORAFILE(3);
    tables::KORAPREPARE(*d);
    dbf::select(200);
    ASSERT_TRUE(dbf::use(d->dir_source + d->dbf, {.exclusive = false, .read_only = false, .alias = "UZ2"}));
    ASSERT_TRUE(dbf::rlock(2, true));
    // Only JAN gets a file; ADMIN, the sender, is left out.
    ASSERT_TRUE(SENDMSGTOUSERS(Value("..\\x")));
    // Closing area 200 releases JAN's lock, so the next send finds nobody else logged in.
    dbf::close(200);
    const fs::path messages = inst.root() / "TQ" / "INSTAL" / "MSGS";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(messages)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"$$$-JAN-.._x ADMIN"});

    // JAN gone, nobody else is logged in: the sender is told so, and nothing is made.
    inst.texts.clear();
    EXPECT_FALSE(SENDMSGTOUSERS(Value("Halo")));
    EXPECT_EQ(inst.texts, std::vector<std::string>{
                              "Nie ma innych zalogowanych użytkowników;wiadomość nie została wysłana."});
    // The failed send created nothing: the folder still holds only the earlier file.
    EXPECT_EQ(std::distance(fs::directory_iterator(messages), fs::directory_iterator()), 1);
}

// Reading picks only files whose prefix is exactly "$$$-ADMIN-", so "$$$-ADMINX-" and JAN's
// message are left alone. Each matching file is shown once as the text after that prefix and then
// deleted. CLEARMSGSTOME deletes ADMIN's files without showing them.
TEST_F(Shell, MessagesToTheUserAreShownOnceAndErased) {
    ASSERT_TRUE(H_CHECK(true, 14, Value("ADMIN")));
    const fs::path messages = inst.root() / "TQ" / "INSTAL" / "MSGS";
    fs::create_directories(messages);
    // The names are given in CP852 and converted to UTF-8 for the filesystem; the empty files are
    // created and closed at once.
    for (const char* name : {"$$$-ADMIN-Zebranie o 10 JAN", "$$$-ADMINX-Nie do mnie JAN", "$$$-JAN-Cześć ADMIN"})
        std::ofstream(messages / text::cp852_to_utf8(name)).flush();
    READMSGSFROMUSERS();
    EXPECT_EQ(inst.texts, std::vector<std::string>{"Zebranie o 10 JAN"});
    EXPECT_FALSE(fs::exists(messages / "$$$-ADMIN-Zebranie o 10 JAN"));
    EXPECT_TRUE(fs::exists(messages / "$$$-ADMINX-Nie do mnie JAN"));

    // This name has no non-ASCII characters, so it is used without conversion.
    std::ofstream(messages / "$$$-ADMIN-Drugie JAN").flush();
    inst.texts.clear();
    CLEARMSGSTOME();
    EXPECT_TRUE(inst.texts.empty());
    EXPECT_FALSE(fs::exists(messages / "$$$-ADMIN-Drugie JAN"));
    EXPECT_TRUE(fs::exists(messages / text::cp852_to_utf8("$$$-JAN-Cześć ADMIN")));
}

// A user who types nothing while the first wait for a key goes on, during which another user's message comes;
// then Enter. Polls see nothing typed.
class QuietThenEnter : public term::Backend {
  public:
    // The callback runs during the first wait that is not a mere poll. It stands for another
    // user's message arriving while nobody types.
    explicit QuietThenEnter(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}
    // Nothing is drawn; the test checks only inst.texts and the message file.
    void present(const term::Cell*, int, int, term::Cursor) override {}
    // A poll with timeout 0 never returns a key. std::exchange clears the callback before calling
    // it, so it runs at most once. If that first wait has a finite timeout, it ends empty so the
    // caller can look for messages, and Enter arrives at a later wait. A wait with kForever gets
    // Enter straight away.
    bool read(term::Event& out, int timeout_ms) override {
        if (timeout_ms == 0) return false;
        if (meanwhile_) {
            std::exchange(meanwhile_, nullptr)();
            if (timeout_ms != term::kForever) return false;
        }
        out = term::Event{};
        out.code = term::key::Enter;
        return true;
    }

  private:
    std::function<void()> meanwhile_;
};

// The same choice menu runs once inside a shell session as module 0 and once as module 14 without
// a session. The message file written during the wait is shown and erased only in the first run.
// The first run erases the file, so the second run's callback creates it again.
TEST_F(Shell, TheShellsChoiceMenusShowMessagesWhileTheyWait) {
    const fs::path messages = inst.root() / "TQ" / "INSTAL" / "MSGS";
    const fs::path message = messages / "$$$-ADMIN-Zebranie o 10 JAN";
    fs::create_directories(messages);
    for (const bool shell : {true, false}) {
        SCOPED_TRACE(shell ? "in the shell" : "in a module");
        if (shell) {
            ASSERT_TRUE(SETSHELL());
        }
        ASSERT_TRUE(H_CHECK(true, shell ? 0 : 14, Value("ADMIN")));
        inst.texts.clear();
        // Each run installs a new backend, so the callback is armed again.
        term::set_backend(std::make_unique<QuietThenEnter>([&] { std::ofstream(message).flush(); }));
        // Enter comes after the quiet wait, and the menu returns 2 in both runs.
        EXPECT_EQ(screen::vachoice(2, 2, {"Pierwsza", "Druga"}, 2, "Menu", {}), 2);
        if (shell) {
            EXPECT_EQ(inst.texts, std::vector<std::string>{"Zebranie o 10 JAN"});
            EXPECT_FALSE(fs::exists(message));
        } else {
            // A module leaves the messages to the shell.
            EXPECT_TRUE(inst.texts.empty());
            EXPECT_TRUE(fs::exists(message));
        }
        // Ends the first run's session so that the second run really has no shell.
        reset_shell();
    }
}

// PYT_KONIEC asks "Zakończyć pracę?". Answers are used in order: 2 refuses and returns false,
// leaving ADMIN logged in, then 1 agrees, returns true and clears ADMIN's login. DISPMOD then
// finds no open module and says so.
TEST_F(Shell, EndingTheWorkAsksUnlessModulesRun) {
    ASSERT_TRUE(SETSHELL());
    ASSERT_TRUE(H_CHECK(true, 0, Value("ADMIN")));
    SETLOGGEDTIME();
    ASSERT_TRUE(REGADDLOGGEDUSER("ADMIN", 0));
    inst.answers = {2, 1};
    EXPECT_FALSE(call_by_name("PYT_KONIEC").logical_or(true));
    EXPECT_TRUE(ISUSERLOGGED("ADMIN"));
    EXPECT_TRUE(call_by_name("PYT_KONIEC").logical_or(false));
    EXPECT_EQ(inst.texts, (std::vector<std::string>{"Zakończyć pracę?", "Zakończyć pracę?"}));
    EXPECT_FALSE(ISUSERLOGGED("ADMIN"));
    call_by_name("DISPMOD");
    EXPECT_EQ(inst.texts.back(), "Brak otwartych modułów.");
}

// CTRLRUNPRG writes the handshake to the child's standard input, and cp copies that input into the
// file "got". A program that cannot start makes the call return 2.
TEST_F(Shell, AChildGetsTheHandshakeOnItsInputAndAProgramThatCannotStartIsReported) {
    ASSERT_TRUE(SETSHELL());
    // cp copies what it reads: the handshake the shell wrote.
    EXPECT_EQ(CTRLRUNPRG(14, "5", "/bin/cp", "/dev/stdin " + (inst.root() / "got").string()), 0);
    EXPECT_EQ(read_file(inst.root() / "got"), "WIN_KORA_IF" + GETINSTANCEFLAG());
    // An empty ISACTIVEWINDOW shows that no child is left running after a foreground run.
    EXPECT_EQ(ISACTIVEWINDOW(), "");  // it ran in the foreground and has ended
    EXPECT_EQ(CTRLRUNPRG(14, "5", "/no/such/program", ""), 2);
}

// Another process holds JAN's record, as the shell does for the modules it starts (or another station).
class RecordHolder {
  public:
    // The constructor forks a child that opens the users table, locks JAN's record and reports 1
    // or 0 through the ready pipe. The child then blocks on the done pipe until the parent closes
    // its end. Each side closes the pipe ends it does not use, so that close works as the signal.
    // held_ is true only when the child reported 1.
    RecordHolder() {
        int ready[2], done[2];
        // If a pipe cannot be made, no child is forked, held_ stays false and the destructor has
        // nothing to wait for.
        if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            char byte = 0;
            // With no table open or no JAN found, jan is empty and the byte sent is 0.
            const auto jan = OPENUSER() ? H_LOCATE("JAN") : std::nullopt;
            dbf::select(users_area());
            byte = jan && dbf::rlock(static_cast<uint32_t>(jan->recno), false) ? 1 : 0;
            // read on the done pipe returns 0 once the parent closes its end, which counts as >=
            // 0, so the child exits with 0. _exit skips the test framework's exit handlers in the
            // forked copy.
            if (::write(ready[1], &byte, 1) == 1 && ::read(done[0], &byte, 1) >= 0) _exit(0);
            _exit(1);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char byte = 0;
        // Blocks until the child has tried the lock, so the record is held before the constructor
        // returns.
        held_ = ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
    }
    // Closing done_ releases the child, and waitpid waits for it to exit before the test goes on.
    ~RecordHolder() {
        if (done_ >= 0) ::close(done_);
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool held_ = false;
};

// The first case models a module started by the shell. JAN is logged in to the session as module
// 0, so H_CHECK takes the login over and USTHASLO stores the new password. The second case models
// another station holding JAN's record, so the lock fails and the old verifier stays.
TEST_F(Shell, APasswordSetInAModuleOfTheShellIsStoredAndAFailureIsSaid) {
    struct Case {
        bool in_shell;  // the module was started by the shell holding the record; else another station holds it
        bool stored;
        const char* told;
    };
    // Carries the current password from case to case; it becomes "NOWE77" once a case has stored
    // it.
    std::string password = "TAJNE";
    for (const Case& c : {Case{true, true, "JAN masz nowe hasło;;NIE ZAPOMNIJ !"},
                          Case{false, false, "Nie można zablokować rekordu użytkownika JAN,;nowe hasło nie zostało "
                                             "zapisane !"}}) {
        SCOPED_TRACE(c.in_shell ? "module of the shell" : "record held elsewhere");
        if (c.in_shell) {
            ASSERT_TRUE(SETSHELL());
            SETLOGGEDTIME();
            ASSERT_TRUE(REGADDLOGGEDUSER("JAN", 0));
        }
        // Keys are given as a quoted text followed by Enter; this types the current password.
        const std::string typed = "\"" + password + "\"\nEnter\n";
        const double old_verifier = H_CHKSUM(Value(password), " 1");
        {
            // The holder lives only inside this block, so JAN's record is free again by the time
            // H_LOCATE checks it below.
            RecordHolder holder;
            ASSERT_TRUE(holder.held());
            if (c.in_shell) {
                ASSERT_TRUE(H_CHECK(true, 14, Value("JAN")));  // taken over, nothing asked
            } else {
                inst.keys(typed);
                // The prompt gets the right password, yet H_CHECK still fails because another
                // process holds JAN's record.
                EXPECT_FALSE(H_CHECK(true, 14, Value("JAN")));
                // Logged in without the record, as after "Prawdopodobnie użytkownik już pracuje" elsewhere.
                current_user() = *H_LOCATE("JAN");
            }
            inst.texts.clear();
            // The keys type the old password, then "NOWE77" twice to confirm it.
            inst.keys(typed + "\"NOWE77\"\nEnter\n\"NOWE77\"\nEnter\n");
            EXPECT_EQ(USTHASLO(), c.stored);
            ASSERT_FALSE(inst.texts.empty());
            EXPECT_EQ(inst.texts.back(), c.told);
        }
        const auto jan = H_LOCATE("JAN");
        ASSERT_TRUE(jan);
        // A stored password means the verifier is H_CHKSUM("NOWE77") with " 1"; otherwise it still
        // matches the password typed before.
        EXPECT_EQ(jan->verifier, c.stored ? H_CHKSUM(Value("NOWE77"), " 1") : old_verifier);
        if (c.stored) password = "NOWE77";
        // Closes every table and ends the session and the login, so the next case starts as if
        // new.
        dbf::close_all();
        reset_shell();
        reset_users();
    }
}

// ZMIANA_UZYTK, started by Ctrl+Y, logs JAN in with "TAJNE", and ADMIN's module 0 record in the
// session moves to JAN. If the call fails, the captured messages are printed.
TEST_F(Shell, AUserChangeMovesTheLoginRecordToTheNewUser) {
    ASSERT_TRUE(SETSHELL());
    ASSERT_TRUE(H_CHECK(true, 0, Value("ADMIN")));
    SETLOGGEDTIME();
    ASSERT_TRUE(REGADDLOGGEDUSER("ADMIN", 0));
    inst.keys("Ctrl+Y\n\"JAN\"\nEnter\n\"TAJNE\"\nEnter\n");
    ASSERT_TRUE(call_by_name("ZMIANA_UZYTK").logical_or(false)) << ::testing::PrintToString(inst.texts);
    EXPECT_EQ(USER_IDENT(), "JAN");
    EXPECT_FALSE(ISUSERLOGGED("ADMIN"));
    EXPECT_TRUE(ISUSERLOGGED("JAN"));
}

// Three keys are planted: a session from a day earlier, a printer and a module's window. The
// running session's own key, SHELL2026121510:20:30, is a session key too, yet it survives and is
// not counted: the message reports 1 session. The keys tick the session and window boxes and PgDn
// confirms, so PRINTERS stays.
TEST_F(Shell, TheRegistryCleanUpRemovesWhatIsTicked) {
    ASSERT_TRUE(SETSHELL());
    ASSERT_TRUE(os::reg::put("HKCU\\Software\\ZIVIZED\\SHELL2026121409:00:00\\SHELL", Value(1)));
    ASSERT_TRUE(os::reg::put("HKCU\\Software\\ZIVIZED\\PRINTERS\\Drukarka", Value("x")));
    ASSERT_TRUE(os::reg::put("HKCU\\Software\\ZIVIZED\\WINDOWS\\VeK ST", Value("y")));
    // The session and window boxes ticked, the printers' left.
    inst.keys("Down\nSpace\nDown\nSpace\nPgDn\n");
    call_by_name("REGCLEAR");
    // The count is printed three characters wide, so 1 appears as "  1".
    EXPECT_EQ(inst.texts, (std::vector<std::string>{
                              "Usunięto informacje o   1 niepoprawnie zakończonych sesjach Win KORA.",
                              "Usunięto informacje o pozycjach i wymiarach okien modułów."}));
    EXPECT_FALSE(key_exists("Software\\ZIVIZED\\SHELL2026121409:00:00"));
    EXPECT_TRUE(key_exists("Software\\ZIVIZED\\SHELL2026121510:20:30"));
    EXPECT_FALSE(key_exists("Software\\ZIVIZED\\WINDOWS"));
    EXPECT_TRUE(key_exists("Software\\ZIVIZED\\PRINTERS"));
}

// ---- Console helpers ----

TEST_F(Shell, TheConsoleLibraryAnswersOnlyWhenLoaded) {
    // Before LOADDLLUTILS the console calls return false and show the "not loaded" message. After
    // loading they return true. SHELLEXEC on a missing file returns 2. After FREEDLLUTILS,
    // SECDLLCALL returns nil.
    EXPECT_FALSE(call_by_name("SETCONSTITTLE", "Tytuł").logical_or(true));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(inst.texts[0], "Biblioteka dynamiczna ConsoleUtils.dll nie jest załadowana.");
    ASSERT_TRUE(call_by_name("LOADDLLUTILS").logical_or(false));
    EXPECT_TRUE(call_by_name("SETCONSTITTLE", "Tytuł").logical_or(false));
    EXPECT_TRUE(call_by_name("SETCONSSIZE", 100, 40).logical_or(false));
    EXPECT_EQ(call_by_name("SHELLEXEC", "open", "\\no\\such.txt", "").num_or(0), 2);
    call_by_name("FREEDLLUTILS");
    EXPECT_TRUE(call_by_name("SECDLLCALL", "SetConsoleWinSize", 80, 25).is_nil());
}

// A month number given as a number or as numeric text ("10") gives the month's name in capitals.
// 0, 13 and non-numeric text give an empty text, not nil, since text_or("?") would otherwise show
// "?".
TEST(ConsoleHelpers, MonthNames) {
    struct Case {
        Value n;
        const char* name;
    } cases[] = {{Value(1), "STYCZEŃ"}, {Value(12), "GRUDZIEŃ"}, {Value("10"), "PAŹDZIERNIK"},
                 {Value(0), ""},        {Value(13), ""},         {Value("x"), ""}};
    for (const Case& c : cases) EXPECT_EQ(call_by_name("MIESIAC", c.n).text_or("?"), c.name);
}

// F_ZEWN runs the program in the installation root, split into arguments without a shell. It
// writes zewn.txt before the run and returns the contents of an answer file if one is named,
// otherwise "".
TEST_F(Shell, AnOutsideProgramGetsItsArgumentsWithoutAShell) {
    // Run in the root: "; touch x" are three arguments of echo, never a command.
    EXPECT_EQ(call_by_name("F_ZEWN", "/bin/echo", "; touch x").text_or("?"), "");
    EXPECT_FALSE(fs::exists(inst.root() / "x"));
    // The diagnostic file written before the run: the module's names and the cursor.
    const std::string where = read_file(inst.root() / "zewn.txt");
    EXPECT_TRUE(where.starts_with("Module: ")) << where;
    EXPECT_NE(where.find("\r\ncursorPos: "), std::string::npos) << where;

    // The line has 2 blanks, "4711 gotowe" (11 characters) and 60 '!', 73 characters in all. It
    // comes back as 48: the blanks dropped and the '!' run cut to 37.
    write_file(inst.root() / "wynik.txt", "  4711 gotowe" + std::string(60, '!') + "\n");
    EXPECT_EQ(call_by_name("F_ZEWN", "/bin/true", "wynik").text_or("?"), "4711 gotowe" + std::string(37, '!'));
    // The answer is read only from a plain name.
    write_file(inst.root() / "TQ" / "zly.txt", "nie");
    EXPECT_EQ(call_by_name("F_ZEWN", "/bin/true", "TQ\\zly").text_or("?"), "");
}

// DOUSB moves usb.prn from the root into the usb folder under the first number not taken. With 001
// present the file becomes 002usb.prn, and the original disappears. An empty usb.prn makes it
// return false.
TEST_F(Shell, AFilledUsbPrintFileMovesToTheFirstFreeNumber) {
    fs::create_directories(inst.root() / "usb");
    write_file(inst.root() / "usb" / "001usb.prn", "old");
    write_file(inst.root() / "usb.prn", "wydruk");
    EXPECT_TRUE(call_by_name("DOUSB").logical_or(false));
    EXPECT_EQ(read_file(inst.root() / "usb" / "002usb.prn"), "wydruk");
    EXPECT_FALSE(fs::exists(inst.root() / "usb.prn"));
    write_file(inst.root() / "usb.prn", "");
    EXPECT_FALSE(call_by_name("DOUSB").logical_or(true));
}

}  // namespace
}  // namespace vk::startup
