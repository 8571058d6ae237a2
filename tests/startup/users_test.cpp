// Users: the verifier, rights, the password box, the login with its attempts and record lock, and the password
// policy.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "startup/fixtures.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "support/killed_at.h"
#include "support/unlimited_waits.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "support/fixed_clock.h"
#include "tables/install_fixture.h"

namespace vk::startup {
namespace {

TEST(Verifier, SharedWithTheSuite) {
    struct Case {
        Value password;
        const char* user;
        double verifier;
    } cases[] = {
        {Value(""), " 0", 594}, {Value(""), " 1", 1188}, {Value("A"), " 0", 627},
        {Value("A"), " 1", 1254}, {Value(), " 0", 0},
        // Cut to 11 characters: the twelfth does not count.
        {Value("AAAAAAAAAAAX"), " 0", H_CHKSUM(Value("AAAAAAAAAAA"), " 0")},
    };
    // The verifier depends on the user number: the empty password gives 594 for " 0" and 1188 for
    // " 1", and a NIL password gives 0.
    for (const Case& c : cases) EXPECT_EQ(H_CHKSUM(c.password, c.user), c.verifier) << c.password.text_or();
}

TEST(Rights, LevelOfAModule) {
    struct Case {
        const char* rights;
        int module;
        int level;
    } cases[] = {
        {"00000000000003", 14, 3}, {"55", 14, 6}, {"0000000000000X", 14, 6}, {"00000000000000", 0, 6},
        {"1", 1, 1},
    };
    // The character at the module's 1-based position gives the level. Level 6 results when the
    // text is too short ("55" for module 14), when the character is not a digit ("X"), or when the
    // module is 0.
    for (const Case& c : cases) EXPECT_EQ(rights_level(c.rights, c.module), c.level) << c.rights;

    reset_users();
    // USER_SYSTEM(14) makes module 14 the current one, so the fourteenth character, 3, is the
    // user's level.
    USER_SYSTEM(14);
    current_user().rights = "66666666666663";
    EXPECT_EQ(USER_LEVEL(), 3);
    EXPECT_FALSE(USER_RIGHT(2));
    // USER_RIGHT(n) holds when n is at least the user's level: 2 fails, while 3 and 5 pass.
    EXPECT_TRUE(USER_RIGHT(3));
    EXPECT_TRUE(USER_RIGHT(5));
    // Module 1's character is 6, so level 1 is not reached there.
    EXPECT_FALSE(USER_RMOD(5, 1));
    current_user().rights = "6666666666666";  // shorter than the module number
    EXPECT_FALSE(USER_RIGHT(5));
    reset_users();
}

class Login : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_users();
        USER_SYSTEM(14);
        // Creates table 3 of users and table 9, which later cases fill with password history rows.
        inst.create({3, 9});
        const std::string all_rights(20, '0');
        // ADMIN's stored verifier 594 is that of the empty password for user " 0".
        inst.add(3, {{"NR_UZYTK", Value(" 0")}, {"IDENT", Value("ADMIN")}, {"NAZWISKO", Value("Administrator")},
                     {"HASLO", Value(594)}, {"UPR", Value(all_rights)}, {"AKTYWNY", Value(true)}});
        // JAN's rights give level 4 in module 14.
        inst.add(3, {{"NR_UZYTK", Value(" 1")}, {"IDENT", Value("JAN")}, {"NAZWISKO", Value("Jan Nowak")},
                     {"HASLO", Value(H_CHKSUM(Value("TAJNE"), " 1"))}, {"UPR", Value(std::string(13, '6') + "4")},
                     {"AKTYWNY", Value(true)}});
        inst.add(3, {{"NR_UZYTK", Value(" 2")}, {"IDENT", Value("STARY")}, {"NAZWISKO", Value("Nieaktywny")},
                     {"HASLO", Value(1782)}, {"UPR", Value(all_rights)}, {"AKTYWNY", Value(false)}});
        password_policy() = {};
        // The directory of the last-identifier file must exist before a login writes into it.
        std::filesystem::create_directories(last_ident_file().parent_path());
    }
    void TearDown() override { reset_users(); }

    test::Installation inst{"vk_login"};
};

TEST_F(Login, PasswordBoxMasksAndTrims) {
    struct Case {
        const char* keys;
        Value typed;
    } cases[] = {
        {"\"a\"\n\" \"\n\"b\"\nEnter\n", Value("ab")},
        {"\"abc\"\nBackspace\nEnter\n", Value("ab")},
        {"\"ab\"\n\" \"\nBackspace\n\"c\"\nEnter\n", Value("abc")},
        {"\"abc\"\nEsc\n", Value()},
        {"\"123456789012345\"\nEnter\n", Value("12345678901")},
    };
    for (const Case& c : cases) {
        // In a key script, a quoted line is typed as text and any other line names a key.
        inst.keys(c.keys);
        const Value got = H_GETBOXED("JAN podaj hasło");
        EXPECT_EQ(got.is_nil(), c.typed.is_nil()) << c.keys;
        // Spaces stay in the box while typing, so Backspace erases a typed space, but they are
        // dropped from the result, even between letters. Esc gives NIL, and typing stops after 11
        // characters.
        EXPECT_EQ(got.text_or(), c.typed.text_or()) << c.keys;
    }
}

TEST_F(Login, UserWithoutPasswordIsNotAskedAndStaysLocked) {
    inst.keys("");  // no key may be needed
    // ADMIN's verifier is that of the empty password, so no password box opens and no key is read.
    ASSERT_TRUE(H_CHECK(true, 14, Value("ADMIN")));
    EXPECT_EQ(current_user().number, " 0");
    EXPECT_EQ(current_user().ident, "ADMIN");
    EXPECT_EQ(test::read_file(last_ident_file()), "ADMIN");
    dbf::AreaScope scope(users_area());
    dbf::go_to(1);
    // Logging in writes the module number into the user's record and keeps record 1 locked for the
    // session.
    EXPECT_EQ(dbf::get("NRMOD").num_or(0), 14);
    EXPECT_TRUE(dbf::is_locked(1));
}

TEST_F(Login, TypedIdentifierAndPassword) {
    test::write_file(last_ident_file(), "ADMIN");
    // The typed "jan" replaces the offered "ADMIN" and finds JAN regardless of case.
    inst.keys("\"jan\"\nEnter\n\"TAJNE\"\nEnter\n");
    ASSERT_TRUE(H_CHECK(true, 14));
    EXPECT_EQ(current_user().name, "Jan Nowak");
    EXPECT_EQ(USER_LEVEL(), 4);
    EXPECT_TRUE(inst.texts.empty());
}

TEST_F(Login, TheLastIdentifierIsOfferedWithoutItsLineEnd) {
    // Only the first line is offered, without surrounding blanks or its line end, and the file is
    // rewritten as plain "ADMIN".
    for (const char* stored : {"ADMIN\n", "ADMIN\r\n", " ADMIN\t\r\nJAN\n"}) {
        test::write_file(last_ident_file(), stored);
        inst.keys("Enter\n");  // the offered identifier as it stands
        EXPECT_TRUE(H_CHECK(true, 14)) << stored;
        EXPECT_EQ(current_user().ident, "ADMIN") << stored;
        EXPECT_EQ(test::read_file(last_ident_file()), "ADMIN");
    }
}

// Two stations on one installation: each offers the identifier last used on it, never the other's.
TEST_F(Login, TheLastIdentifierBelongsToTheStation) {
    // The file used for the last identifier follows XDG_CONFIG_HOME, so each station is a forked
    // child with its own setting. The parent's login state is left untouched by the children.
    const std::string own_config = std::getenv("XDG_CONFIG_HOME");
    const std::string other_config = (inst.root() / "other_station").string();
    auto on_station = [this](const std::string& config, const std::string& keys) {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            inst.keys(keys);
            ::_exit(H_CHECK(true, 14) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child that did not exit normally counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(on_station(own_config, "\"jan\"\nEnter\n\"TAJNE\"\nEnter\n"), 0);
    ASSERT_EQ(on_station(other_config, "\"admin\"\nEnter\n"), 0);
    ::setenv("XDG_CONFIG_HOME", own_config.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(inst.root() / "LAST_ID.CFG")) << "nothing of a station's in the shared root";
    EXPECT_EQ(test::read_file(last_ident_file()), "JAN");
    // The other station's identifier sits under its own configuration directory, in
    // vekst/LAST_ID.CFG.
    EXPECT_EQ(test::read_file(std::filesystem::path(other_config) / "vekst" / "LAST_ID.CFG"), "ADMIN");
    // Enter on this station takes the identifier offered: its own user, whose password is then asked.
    inst.keys("Enter\n\"TAJNE\"\nEnter\n");
    ASSERT_TRUE(H_CHECK(true, 14));
    EXPECT_EQ(current_user().ident, "JAN");
}

TEST_F(Login, WrongDataGivenInFullIsRefusedQuietly) {
    // When identifier and password are both given, a wrong password, an inactive user or an
    // unknown identifier is refused without any message.
    EXPECT_FALSE(H_CHECK(true, 14, Value("JAN"), Value("ZLE")));
    EXPECT_FALSE(H_CHECK(true, 14, Value("STARY"), Value("")));  // inactive
    EXPECT_FALSE(H_CHECK(true, 14, Value("NIKT"), Value("")));
    EXPECT_TRUE(inst.texts.empty());
    EXPECT_TRUE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));
}

TEST_F(Login, EscInThePasswordBoxNeverLogsIn) {
    inst.keys("Esc\n");
    inst.answers = {2};  // "Tak": log in as somebody else
    // Esc in the box fails the login, even though the question is answered with 2.
    EXPECT_FALSE(H_CHECK(true, 14, Value("JAN")));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(inst.texts[0], "Podałeś błędne dane !;Czy chcesz zalogować się;jako inny użytkownik?");
    EXPECT_EQ(current_user().ident, "");
}

TEST_F(Login, SixthAttemptEndsTheProgram) {
    inst.keys("\"x\"\nEnter\n\"x\"\nEnter\n\"x\"\nEnter\n\"x\"\nEnter\n\"x\"\nEnter\n\"TAJNE\"\nEnter\n");
    // Each of the five wrong passwords is followed by a question answered with 1. The sixth
    // attempt throws ProgramExit before the right password is used.
    inst.answers = {1, 1, 1, 1, 1};
    try {
        H_CHECK(true, 14, Value("JAN"));
        FAIL() << "the program should have ended";
    } catch (const ProgramExit& e) {
        EXPECT_NE(e.status, 0);
    }
    EXPECT_EQ(inst.texts.size(), 5u);
}

TEST_F(Login, RightsAreTestedUnlessSkipped) {
    EXPECT_TRUE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));
    reset_users();
    USER_SYSTEM(1);
    inst.answers = {};
    // JAN has no right to module 1: refused on every attempt until the attempts run out.
    EXPECT_THROW(H_CHECK(false, 1, Value("JAN"), Value("TAJNE")), ProgramExit);
}

// A login killed while it wrote the last identifier leaves a copy beside it; the next login removes it.
TEST_F(Login, TheCopyOfAKilledLoginIsRemovedByTheNext) {
    const pid_t killed = ::fork();
    if (killed == 0) {
        // The fault hook kills the child at its first I/O step inside remember_last_ident, leaving
        // the copy named after the child's process id.
        os::set_io_fault([](os::IoStep) { return ::raise(SIGKILL); });
        remember_last_ident("JAN");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::filesystem::path copy = last_ident_file().string() + ".~" + std::to_string(killed);
    ASSERT_TRUE(std::filesystem::exists(copy));
    inst.keys("");
    // The next successful login removes the leftover copy and writes its own identifier.
    ASSERT_TRUE(H_CHECK(true, 14, Value("ADMIN")));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(test::read_file(last_ident_file()), "ADMIN");
}

// The retry rule's screen of a station that tells the test, once, that it waits.
class WaitSignal : public tables::RetryScreen {
  public:
    explicit WaitSignal(int fd) : fd_(fd) {}
    void save_bottom_row() override {}
    void restore_bottom_row() override {}
    void show_message(std::string_view text) override {
        // Only the first wait message counts: one byte goes into the pipe, and the descriptor is
        // then closed and set to -1, so later messages do nothing.
        if (fd_ < 0 || !text.starts_with("Proszę czekać na dostęp do zbioru")) return;
        (void)!::write(fd_, "w", 1);
        ::close(fd_);
        fd_ = -1;
    }
    void clear_message() override {}
    // Tones are replaced by a 10 ms pause, which still paces the retries.
    void tone(double, double) override { ::usleep(10 * 1000); }
    bool esc_pressed() override { return false; }
    bool wait_for_esc(double) override { return false; }

  private:
    int fd_;
};

// The exit status of a forked child running fn.
int status_of(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another station rebuilds the users' missing index, its first write of it held until this station has met the
// rebuild: this station waits for the rebuild and logs in, never answering a right identifier with wrong data.
TEST_F(Login, ALoginWaitsForTheUsersIndexesBeingRebuilt) {
    dbf::close_all();
    std::filesystem::remove(inst.root() / "TQ" / "INSTAL" / "UZYTKID.NTX");
    int building[2], go[2], waiting[2];
    ASSERT_EQ(::pipe(building), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t rebuilding = ::fork();
    if (rebuilding == 0) {
        bool first = true;
        os::set_io_fault([&](os::IoStep) {
            char c = 'b';
            // Only the first I/O step of the rebuild signals the parent and then blocks until the
            // go pipe has a byte; later steps pass straight through.
            if (first && ::write(building[1], &c, 1) == 1) (void)!::read(go[0], &c, 1);
            first = false;
            return 0;
        });
        ::_exit(tables::KORAOPEN(3) ? 0 : 1);
    }
    char c = 0;
    // The parent continues only once the rebuild is held at its first write.
    ASSERT_EQ(::read(building[0], &c, 1), 1);
    ASSERT_EQ(::pipe(waiting), 0);  // made now: only the logging-in station holds it for writing
    const pid_t logging_in = ::fork();
    if (logging_in == 0) {
        WaitSignal signal(waiting[1]);
        tables::set_retry_screen(&signal);
        test::wait_for_locks_without_limit();
        inst.keys("");
        try {
            ::_exit(H_CHECK(true, 14, Value("ADMIN")) && inst.texts.empty() ? 0 : 1);
        } catch (const ProgramExit&) {
            ::_exit(2);  // "Brak dostępu do zbioru użytkowników."
        }
    }
    ::close(waiting[1]);
    const bool waited = ::read(waiting[0], &c, 1) == 1;  // end of file: it ended without waiting
    (void)!::write(go[1], &c, 1);
    EXPECT_TRUE(waited);
    EXPECT_EQ(status_of(rebuilding), 0);
    EXPECT_EQ(status_of(logging_in), 0);
    for (int fd : {building[0], building[1], go[0], go[1], waiting[0]}) ::close(fd);
}

TEST_F(Login, UserWorkingElsewhereIsRefused) {
    // Another session holds JAN's record (a second work area conflicts as a second program does).
    auto d = tables::KORAFILE(3);
    tables::KORAPREPARE(*d);
    dbf::select(200);
    ASSERT_TRUE(dbf::use(d->dir_source + d->dbf, {.exclusive = false, .read_only = false, .alias = "UZ2"}));
    ASSERT_TRUE(dbf::rlock(2, true));
    // With full data the refusal is quiet. The typed login shows a message and then accepts ADMIN
    // on the next attempt.
    EXPECT_FALSE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));

    inst.keys("\"JAN\"\nEnter\n\"TAJNE\"\nEnter\n\"ADMIN\"\nEnter\n");
    EXPECT_TRUE(H_CHECK(true, 14));
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts[0], "Błąd podczas logowania. Prawdopodobnie użytkownik już pracuje.");
    EXPECT_EQ(current_user().ident, "ADMIN");
    dbf::close(200);
}

TEST_F(Login, BrokenUsersTableEndsTheProgramWithAMessage) {
    dbf::close_all();
    // A header of forty bytes of value 3 followed by text makes the users table unreadable.
    test::write_file(inst.root() / "TQ" / "INSTAL" / "UZYTK.DBF", std::string(40, '\x03') + "uszkodzony");
    EXPECT_THROW(H_CHECK(true, 14), ProgramExit);
    // The opener names the damaged file; the login says why it cannot go on.
    ASSERT_EQ(inst.texts.size(), 2u);
    EXPECT_NE(inst.texts[0].find("UZYTK.DBF"), std::string::npos) << inst.texts[0];
    EXPECT_EQ(inst.texts[1], "Brak dostępu do zbioru użytkowników.");
    EXPECT_EQ(current_user().ident, "");
}

TEST_F(Login, PolicyMessages) {
    // As the messages below show, this policy asks for at least 5 characters, digits and capital
    // letters, and refuses reuse within 30 days.
    password_policy() = {0, 5, true, true, 30};
    struct Case {
        const char* password;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"Ab1", "Hasło za krótkie."},
        {"Abcdef", "Hasło musi zawierać cyfry."},
        {"abcde1", "Hasło musi zawierać duże litery."},
        {"Ąbcde1", nullptr},
        {"Abcde1", nullptr},
    };
    for (const Case& c : cases) {
        inst.texts.clear();
        EXPECT_EQ(CHECKPASSWD(c.password, " 1"), c.message == nullptr) << c.password;
        if (c.message) {
            ASSERT_EQ(inst.texts.size(), 1u);
            EXPECT_EQ(inst.texts[0], c.message);
        }
    }
    // WRITEPASSWD adds a history row for user " 1", so the same password is then refused as
    // reused.
    ASSERT_TRUE(WRITEPASSWD("Abcde1", " 1"));
    inst.texts.clear();
    EXPECT_FALSE(CHECKPASSWD("Abcde1", " 1"));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(inst.texts[0], "Hasło było już wykorzystane w ciągu ostatnich 30 dni.");
    EXPECT_TRUE(CHECKPASSWD("Abcde1", " 2"));  // another user's history does not count
}

TEST_F(Login, ExpiryWarningsAndForcedChange) {
    // The ages of passwords are counted in days from a date that a midnight during the case cannot move.
    const test::FixedClock clock(Date::from_ymd(2026, 12, 15), 12 * 3600.0);
    password_policy().valid_days = 30;
    // JAN's password has no history: it has expired, and he must set a new one at login.
    inst.keys("\"TAJNE\"\nEnter\n\"Nowe1\"\nEnter\n\"Nowe1\"\nEnter\n");
    ASSERT_TRUE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts.front(),
              "Uwaga !;Hasło straciło ważność. Bez zmiany hasła dalsza praca będzie niemożliwa.");
    EXPECT_EQ(inst.texts.back(), "JAN masz nowe hasło;;NIE ZAPOMNIJ !");
    EXPECT_EQ(current_user().verifier, H_CHKSUM(Value("Nowe1"), " 1"));
    {
        dbf::AreaScope scope(users_area());
        dbf::go_to(2);
        EXPECT_EQ(dbf::get("HASLO").num_or(0), H_CHKSUM(Value("Nowe1"), " 1"));
    }
    EXPECT_TRUE(CHECKOUTDATE(Value("Nowe1"), " 1"));

    // A history row for TAJNE dated 29 days ago, with 30 valid days, is still valid, but the check
    // warns that it expires the next day.
    inst.add(9, {{"NR_UZYTK", Value(" 1")},
                 {"PASSWD", Value(H_CHKSUM(Value("TAJNE"), " 1"))},
                 {"DATA", Value(Date::today() - 29)}});
    inst.texts.clear();
    EXPECT_TRUE(CHECKOUTDATE(Value("TAJNE"), " 1"));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(inst.texts[0], "Uwaga ! Jutro hasło straci ważność !");
    // "INNE" has no history row and counts as expired.
    EXPECT_FALSE(CHECKOUTDATE(Value("INNE"), " 1"));
}

// A new password's history row and the user's record are one unit: a setting stopped at any of its writes
// (killed, or one write failing) leaves both or neither, never a history row of a password that was not set.
TEST_F(Login, APasswordSetStoppedAtAnyWriteLeavesItsHistoryRowAndTheRecordBothOrNeither) {
    ASSERT_TRUE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));
    const CurrentUser jan = current_user();
    const std::filesystem::path dir = [] {
        dbf::AreaScope scope(users_area());
        return std::filesystem::path(dbf::table_path()).parent_path();
    }();
    dbf::close_all();
    // Keeps the bytes of every file in the users' directory, so that each stopped run can start
    // from the same tables.
    std::vector<std::pair<std::filesystem::path, std::string>> saved;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            saved.emplace_back(e.path(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
    const double old_verifier = H_CHKSUM(Value("TAJNE"), " 1"), new_verifier = H_CHKSUM(Value("Nowe1"), " 1");
    // JAN's stored verifier, and how many history rows name the new password.
    auto state = [&] {
        dbf::close_all();
        EXPECT_TRUE(tables::KORAOPEN(3) && tables::KORAOPEN(9));
        double stored = 0;
        int rows = 0;
        {
            dbf::AreaScope scope(3);
            dbf::go_to(2);
            stored = dbf::get("HASLO").num_or(0);
        }
        dbf::AreaScope scope(9);
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            rows += !dbf::deleted() && dbf::get("PASSWD").num_or(0) == new_verifier;
        dbf::close_all();
        return std::make_pair(stored, rows);
    };
    const bool stopped = test::stopped_at_each_write(
        [&] {
            dbf::close_all();
            for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
            for (const auto& [path, bytes] : saved) std::ofstream(path, std::ios::binary) << bytes;
            current_user() = jan;
        },
        [&] {
            inst.keys("\"TAJNE\"\nEnter\n\"Nowe1\"\nEnter\n\"Nowe1\"\nEnter\n");
            USTHASLO();
        },
        [&](const std::string& stop) {
            const auto [stored, rows] = state();
            // A stopped run must leave either the old verifier with no new row, or the new
            // verifier with exactly one row.
            EXPECT_TRUE((stored == old_verifier && rows == 0) || (stored == new_verifier && rows == 1))
                << stop << ": verifier " << stored << ", " << rows << " history rows";
        });
    EXPECT_TRUE(stopped);
}

TEST_F(Login, DifferentConfirmationKeepsTheOldPassword) {
    ASSERT_TRUE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));
    inst.keys("\"TAJNE\"\nEnter\n\"Nowe1\"\nEnter\n\"Nowe2\"\nEnter\n");
    EXPECT_FALSE(USTHASLO());
    // The confirmation differs from the new password, so nothing is stored and the session keeps
    // the old verifier.
    EXPECT_EQ(inst.texts.back(), "JAN podałeś różne hasła,;nowe hasło nie zostało zapisane.");
    EXPECT_EQ(current_user().verifier, H_CHKSUM(Value("TAJNE"), " 1"));
}

TEST_F(Login, WorkingUsersAreThoseWithLockedRecords) {
    ASSERT_TRUE(H_CHECK(true, 14, Value("ADMIN")));
    auto d = tables::KORAFILE(3);
    tables::KORAPREPARE(*d);
    dbf::select(200);
    ASSERT_TRUE(dbf::use(d->dir_source + d->dbf, {.exclusive = false, .read_only = false, .alias = "UZ2"}));
    ASSERT_TRUE(dbf::rlock(2, true));
    // AKTUZ(true) lists the users whose records are locked, here ADMIN's own session and JAN's
    // record locked by area 200. Element 1 of each row is the identifier.
    const auto working = AKTUZ(true);
    ASSERT_EQ(working.size(), 2u);
    EXPECT_EQ(working[0][1], "ADMIN");
    EXPECT_EQ(working[1][1], "JAN");
    dbf::close(200);
    {
        // The session's own lock survives the probe.
        dbf::AreaScope scope(users_area());
        EXPECT_TRUE(dbf::is_locked(1));
        EXPECT_FALSE(dbf::is_locked(3));
    }

    // No hot key runs while the list is made and shown; they come back afterwards.
    term::bind_key(-4, Value("HASLO0"));
    bool bound_inside = true;
    test::AlertCapture dialog;
    // The dialog callback records whether the hot key -4 is still bound while the list is shown.
    dialog.on_call = [&](Args) { bound_inside = !term::key_binding(-4).is_nil(); };
    AKTUZ(false);
    EXPECT_FALSE(bound_inside);
    ASSERT_EQ(dialog.texts.size(), 1u);
    const std::string& shown = dialog.texts[0];
    EXPECT_TRUE(shown.starts_with("Lista zalogowanych użytkowników -  1; 0 ADMIN Administrator")) << shown;
    EXPECT_EQ(term::key_binding(-4).text_or(), "HASLO0");
    term::bind_key(-4, Value());
}

TEST_F(Login, PolicyDialogNeedsTheRightAndStoresThePolicy) {
    INITDEFPRMS();
    // JAN's level 4 is too low for the policy dialog, which refuses with a message.
    ASSERT_TRUE(H_CHECK(true, 14, Value("JAN"), Value("TAJNE")));
    KORAPARSPW();
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts.back(), "Za niski poziom uprawnień do wykonania tej funkcji.");

    reset_users();
    USER_SYSTEM(14);
    ASSERT_TRUE(H_CHECK(true, 14, Value("ADMIN")));
    inst.texts.clear();
    inst.answers = {1};  // "Hasła użytkowników"
    // ADMIN chooses the passwords' settings and types the values; the results are read back from
    // WPARVAL.INI by INITPASSWDPARAMS.
    inst.keys("\"30\"\nEnter\n\"6\"\nEnter\n\"90\"\nEnter\nSpace\nEnter\nEnter\n");
    KORAPARSPW();
    ASSERT_EQ(inst.texts.size(), 2u);
    EXPECT_EQ(inst.texts[0], "Rodzaj ustawień do zmiany");
    EXPECT_EQ(inst.texts[1], "Dokonano zmiany");
    INITPASSWDPARAMS(false);
    const PasswordPolicy& p = password_policy();
    EXPECT_EQ(p.valid_days, 30);
    EXPECT_EQ(p.min_length, 6);
    EXPECT_TRUE(p.digits);
    EXPECT_FALSE(p.upper);
    EXPECT_EQ(p.reuse_days, 90);
    EXPECT_NE(test::read_file(inst.root() / "TQ" / "INSTAL" / "WPARVAL.INI").find("PASSWORDS"),
              std::string::npos);

    // Esc in the choice or in the dialog changes nothing.
    inst.texts.clear();
    // Answer 0 to the choice and Esc in the dialog after answer 2 each end with "Rezygnacja" and
    // store nothing.
    inst.answers = {0};
    KORAPARSPW();
    inst.answers = {2};
    inst.keys("\"5\"\nEsc\n");
    KORAPARSPW();
    EXPECT_EQ(inst.texts, (std::vector<std::string>{"Rodzaj ustawień do zmiany", "Rezygnacja",
                                                    "Rodzaj ustawień do zmiany", "Rezygnacja"}));
    INITPASSWDPARAMS(true);
    EXPECT_EQ(password_policy().valid_days, 0);
}

}  // namespace
}  // namespace vk::startup
