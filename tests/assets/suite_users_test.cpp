// The suite's table-based user system: its four tables, login and passwords, the right to a function, the
// lists that link users and functions to groups, and the multi-select list they use.
#include "assets/suite_users.h"

#include <gtest/gtest.h>

#include "assets/multi_choice.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "printing/printer_config.h"
#include "screen/register_group.h"
#include "startup/helpers.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "startup/versions.h"
#include "tables/install_fixture.h"
#include "tables/opener.h"
#include "test_files.h"

namespace vk::assets {
namespace {

// Each test starts from freshly initialised user tables, with the messages of that initialisation
// cleared, so a check on inst.texts sees only the test's own messages.
class SuiteUsers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The answer is queued before SOUINIT because SOUINIT asks first; answer 2 refuses, as the
        // table test shows.
        inst.answers = {1};  // "Kontynuacja"
        ASSERT_TRUE(SOUINIT());
        inst.texts.clear();
    }
    // Closes every work area, including any left open when an assertion stopped a test midway, so
    // the next test's VEKOPEN does not find a stale area.
    void TearDown() override { dbf::close_all(); }

    // Appends a record to a user-system table: field name -> text.
    static void add(const char* table, const std::vector<std::pair<const char*, std::string>>& fields) {
        // VEKOPEN returns the work area it opened, and a value above zero means success; AreaScope
        // makes that area current for the append and the puts until the scope ends.
        const int area = tables::VEKOPEN(table);
        ASSERT_GT(area, 0);
        dbf::AreaScope scope(area);
        ASSERT_TRUE(dbf::append());
        for (const auto& [name, value] : fields) dbf::put(name, Value(value));
        // The commit comes before the unlock and the close, so the new record is written before it
        // is released.
        dbf::commit();
        dbf::unlock();
        tables::VEKCLOSE(table);
    }
    // HASLO holds sou_verifier of the PESEL and password, never the password itself; the default
    // empty password gives the blank eight-character verifier that the verifier test checks.
    static void add_user(const std::string& pesel, const std::string& symbol,
                         const std::string& password = {}) {
        add("TUZ", {{"PESEL", pesel},
                    {"SYMBOL", symbol},
                    {"NAZWISKO", "Nowak"},
                    {"IMIE", "Jan"},
                    {"HASLO", sou_verifier(pesel, password)}});
    }
    // WSKAZNIK "G" marks a group and "F" a function, as the tests below use them.
    static void add_name(const std::string& kind, const std::string& symbol, const std::string& name) {
        add("TNFG", {{"WSKAZNIK", kind}, {"SYMBOL", symbol}, {"NAZWA", name}});
    }
    // The verifier stored for the user of that PESEL.
    static std::string stored_verifier(const std::string& pesel) {
        // Order 2 is the PESEL index, since the second descriptor index's key is PESEL in the
        // table test. "?" can never be a verifier, so it tells a missing user apart from one whose
        // verifier is blank.
        const int area = tables::VEKOPEN("TUZ");
        dbf::AreaScope scope(area);
        dbf::set_order(2);
        std::string v = dbf::seek(Value(pesel)) ? dbf::get("HASLO").text_or() : "?";
        tables::VEKCLOSE("TUZ");
        return v;
    }

    // Every installation holds the module's help table, where a screen's key help goes, and its printer list
    // (a user without one is asked to set up the printers first); the three tabs are registered.
    void prepare_screens() {
        // The help table is opened through the by-name call with the descriptor the startup helper
        // builds for the module.
        call_by_name("DBFOPEN", startup::module_help_descriptor(startup::GCFGNS()), "APNC");
        const std::optional<Value> printer = printing::WINPRNINITCONFIG(printing::kVirtualPrinter);
        ASSERT_TRUE(printer);
        ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
            // The virtual printer's configuration becomes the only entry in SYSTEM/PRINTERS of the
            // parameter file, so a screen does not stop to ask for printer setup.
            ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({*printer}));
        }));
        USTEWSOU();
    }
    // Runs the tab of that key with the keys, recording its screens.
    static void run_tab(int key, const char* keys, const std::filesystem::path& screens) {
        // The scripted backend replays the keys and writes every screen to the file; set_backend
        // takes ownership, and the backend stays installed after the tab returns.
        auto backend = std::make_unique<term::ScriptedBackend>();
        backend->add_keys(keys);
        backend->record_screens(screens.string());
        term::set_backend(std::move(backend));
        // When the keys run out before the tab returns, the backend throws InputExhausted;
        // catching it turns a screen that never ends into a reported failure instead of an escaped
        // exception.
        try {
            screen::EWGRDO(Value(key));
        } catch (const term::InputExhausted&) {
            ADD_FAILURE() << "the screen did not end: " << keys;
        }
    }

    // The installation answers questions from answers, feeds keys from keys and collects shown
    // messages in texts.
    test::Installation inst{"vk_sou"};
};

TEST_F(SuiteUsers, FourTablesInTheInstallationAndNoOther) {
    for (const char* name : {"TUZ", "TUPR", "TG", "TNFG"}) {
        const auto d = KO_SOU(name);
        ASSERT_TRUE(d) << name;
        EXPECT_EQ(d->dbf, std::string(name) + ".DBF");
        EXPECT_EQ(d->dir_source, "\\TQ\\INSTAL\\");
        EXPECT_EQ(d->indexes.size(), 2u);
        EXPECT_TRUE(tables::SYSFILEEXIST(name)) << name;
        EXPECT_TRUE(std::filesystem::exists(inst.root() / "TQ" / "INSTAL" / (std::string(name) + ".DBF")));
    }
    EXPECT_EQ(KO_SOU("tuz")->indexes[1].key, "PESEL");
    EXPECT_FALSE(KO_SOU("LOGI"));
    EXPECT_TRUE(call_by_name("KO_SOU", "LOGI").is_nil());

    // Initialising again empties them; refusing keeps the data.
    add_user("80010112345", "JAN");
    // Answer 2 refuses, so SOUINIT returns false and JAN's record is still found; answer 1 empties
    // the tables, so the seek fails and "?" comes back.
    inst.answers = {2};
    EXPECT_FALSE(SOUINIT());
    EXPECT_NE(stored_verifier("80010112345"), "?");
    inst.answers = {1};
    EXPECT_TRUE(SOUINIT());
    EXPECT_EQ(inst.texts.back(), "Tabele systemu obsługi użytkowników zostały zainicjowane poprawnie.");
    EXPECT_EQ(stored_verifier("80010112345"), "?");
}

// The verifier is eight characters. An empty password gives eight blanks; a trailing blank on the
// PESEL makes no difference, while one PESEL digit or one letter's case does.
TEST_F(SuiteUsers, PasswordVerifierIsSaltedWithThePeselAndNeverTheClearText) {
    EXPECT_EQ(sou_verifier("80010112345", ""), "        ");
    const std::string v = sou_verifier("80010112345", "tajne");
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(v, sou_verifier("80010112345 ", "tajne"));
    EXPECT_NE(v, sou_verifier("80010112346", "tajne"));
    EXPECT_NE(v, sou_verifier("80010112345", "tajnE"));
    EXPECT_EQ(v.find("tajne"), std::string::npos);
}

TEST_F(SuiteUsers, LoginAsksTheSymbolAndThePasswordOfAUserWhoHasOne) {
    add_user("80010112345", "JAN");
    add_user("90020254321", "EWA", "tajne");
    // Each case gives the keys, whether LOGIN succeeds, the PESEL that GETUSERPESEL reports
    // afterwards (empty after a failure) and the only message expected, if any.
    struct Case {
        const char* keys;
        bool ok;
        const char* pesel;  // the current user after it
        const char* message;
    } cases[] = {
        {"\"jan\"\nEnter\n", true, "80010112345", nullptr},
        {"\"ewa\"\nEnter\n\"tajne\"\nEnter\n", true, "90020254321", nullptr},
        {"\"ewa\"\nEnter\n\"zle\"\nEnter\n", false, "", "Niestety, hasło nie odpowiada istniejącemu."},
        {"\"ewa\"\nEnter\nEsc\n", false, "", nullptr},
        {"\"ADAM\"\nEnter\n", false, "", "Użytkownik ADAM nie jest uprawniony do obsługi systemu."},
        {"Esc\n", false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The current user is cleared before every case, so the PESEL checked afterwards comes
        // from this login alone.
        SOUSET({});
        inst.texts.clear();
        inst.keys(c.keys);
        // "jan" logs in as JAN, so the symbol is matched whatever its case; only EWA, who has a
        // password, is asked for one, and Esc at either prompt fails without a message.
        EXPECT_EQ(LOGIN(), c.ok);
        EXPECT_EQ(GETUSERPESEL(), c.pesel);
        if (c.message) {
            ASSERT_EQ(inst.texts.size(), 1u);
            EXPECT_EQ(inst.texts[0], c.message);
        } else {
            EXPECT_TRUE(inst.texts.empty());
        }
        EXPECT_EQ(dbf::area_of("TUZ"), 0);  // closed again
    }
    // After the final Esc case, the second element of the current user by name is empty text.
    EXPECT_EQ(call_by_name("SOUUSER").at(2).text(), "");
}

TEST_F(SuiteUsers, LoginWithoutTheUsersTableSaysSo) {
    // Without TUZ.DBF, LOGIN fails before reading any key and reports one message.
    std::filesystem::remove(inst.root() / "TQ" / "INSTAL" / "TUZ.DBF");
    inst.keys("");
    EXPECT_FALSE(LOGIN());
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(
        inst.texts[0],
        "Błąd otwarcia zbioru z informacjami o użytkownikach.;Dalsze przetwarzanie systemu jest niemożliwe.");
}

TEST_F(SuiteUsers, NewPasswordNeedsTheOldOneAndAnEmptyOneRemovesIt) {
    add_user("90020254321", "EWA", "tajne");
    inst.keys("\"EWA\"\nEnter\n\"tajne\"\nEnter\n");
    ASSERT_TRUE(LOGIN());

    // A wrong old password changes nothing.
    inst.keys("\"zle\"\nEnter\n");
    // With a wrong old password, NEWPASSWD returns false and the stored verifier stays that of
    // "tajne".
    EXPECT_FALSE(NEWPASSWD());
    EXPECT_EQ(inst.texts.back(), "Niestety, hasło nie odpowiada istniejącemu.");
    EXPECT_EQ(stored_verifier("90020254321"), sou_verifier("90020254321", "tajne"));

    inst.keys("\"tajne\"\nEnter\n\"nowe\"\nEnter\n");
    EXPECT_TRUE(NEWPASSWD());
    EXPECT_EQ(stored_verifier("90020254321"), sou_verifier("90020254321", "nowe"));
    EXPECT_EQ(GETPASSWD(), sou_verifier("90020254321", "nowe"));

    inst.texts.clear();
    // An empty new password removes the password: the verifier becomes eight blanks and
    // EMPTYPASSWD turns true.
    inst.keys("\"nowe\"\nEnter\nEnter\n");
    EXPECT_TRUE(NEWPASSWD());
    EXPECT_EQ(inst.texts, std::vector<std::string>{"Hasło zostało usunięte."});
    EXPECT_TRUE(EMPTYPASSWD());
    EXPECT_EQ(stored_verifier("90020254321"), "        ");

    // Without a password the new one is asked at once; the next login asks for it.
    inst.keys("\"abc\"\nEnter\n");
    EXPECT_TRUE(NEWPASSWD());
    SOUSET({});
    inst.keys("\"EWA\"\nEnter\n\"abc\"\nEnter\n");
    EXPECT_TRUE(LOGIN());
}

TEST_F(SuiteUsers, NewPasswordHeldByAnotherStationIsNotWritten) {
    add_user("90020254321", "EWA");
    inst.keys("\"EWA\"\nEnter\n");
    ASSERT_TRUE(LOGIN());
    // Another station holds the user's record: the same file opened apart, under another alias.
    dbf::select(200);
    ASSERT_TRUE(dbf::use("\\TQ\\INSTAL\\TUZ.DBF", {.alias = "INNY"}));
    dbf::go_to(1);
    ASSERT_TRUE(dbf::rlock());
    vars().set("PRNTR", Value(0));
    inst.keys("\"nowe\"\nEnter\n");
    EXPECT_FALSE(NEWPASSWD());
    EXPECT_EQ(inst.texts.back(), "Błąd zapisu hasła. Hasło nie zostało zmienione.");
    EXPECT_TRUE(EMPTYPASSWD());
    // Closing area 200 releases the lock before stored_verifier reads the unchanged blank
    // verifier.
    dbf::close(200);
    EXPECT_EQ(stored_verifier("90020254321"), "        ");
}

TEST_F(SuiteUsers, AFunctionIsRegisteredWithItsGroupAndAllowedToItsMembers) {
    add_user("80010112345", "JAN");
    SOUSET({"80010112345", "JAN", "Nowak", "Jan", "        "});

    // CHECKIDFUN registers an unknown function under the group it names and still refuses, because
    // JAN belongs to no group yet.
    EXPECT_FALSE(CHECKIDFUN("FAKTURY", "KSIEG", "Wystawianie faktur", "Księgowość"));
    EXPECT_EQ(inst.texts, std::vector<std::string>{"Brak uprawnień do wykonania funkcji"});
    EXPECT_EQ(GETGROUPS("FAKTURY"), std::vector<std::string>{"KSIEG"});

    // Linking the user to KSIEG is enough: the group's list already holds FAKTURY from the
    // registration.
    ASSERT_TRUE(UPDSOU(LinkOwner::User, "80010112345", "JAN", {"KSIEG"}));
    EXPECT_EQ(linked(LinkOwner::Group, "KSIEG"), std::vector<std::string>{"FAKTURY"});
    EXPECT_TRUE(CHECKIDFUN("FAKTURY", "KSIEG", "Wystawianie faktur", "Księgowość"));

    // A function that has a group keeps it: the group asked for is not added; each name is registered once.
    EXPECT_TRUE(CHECKIDFUN("FAKTURY", "INNA", "Wystawianie faktur", "Inna"));
    EXPECT_EQ(GETGROUPS("FAKTURY"), std::vector<std::string>{"KSIEG"});
    // The area stays open past the check; TearDown closes it.
    const int names = tables::VEKOPEN("TNFG");
    dbf::AreaScope scope(names);
    EXPECT_EQ(dbf::lastrec(), 2u);  // F FAKTURY, G KSIEG

    // Nobody logged in may run nothing.
    SOUSET({});
    EXPECT_FALSE(CHECKUSER({"KSIEG"}));
}

// UPDSOU replaces the owner's links with the list given, so A,B then B,C drops A and adds C, and
// an empty list removes every link.
TEST_F(SuiteUsers, LinksAreAddedAndRemovedToMatchTheChoice) {
    struct Case {
        LinkOwner owner;
        const char* key;
        std::vector<std::string> first, second;
    } cases[] = {
        {LinkOwner::User, "80010112345", {"A", "B"}, {"B", "C"}},
        {LinkOwner::Function, "FAKTURY", {"A"}, {}},
        {LinkOwner::Group, "KSIEG", {"F1", "F2", "F3"}, {"F3"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UPDSOU(c.owner, c.key, "X", c.first));
        EXPECT_EQ(linked(c.owner, c.key), c.first);
        ASSERT_TRUE(UPDSOU(c.owner, c.key, "X", c.second));
        EXPECT_EQ(linked(c.owner, c.key), c.second);
    }
    // Each side of a function-group link reads the same records.
    ASSERT_TRUE(UPDSOU(LinkOwner::Function, "FAKTURY", "X", {"KSIEG"}));
    EXPECT_EQ(linked(LinkOwner::Group, "KSIEG"), (std::vector<std::string>{"F3", "FAKTURY"}));
    // A key that is a prefix of another owns nothing of it.
    EXPECT_TRUE(linked(LinkOwner::User, "8001011234").empty());
}

TEST_F(SuiteUsers, TheGroupListTicksTheUsersGroupsAndWritesTheChoiceBack) {
    for (const char* g : {"ADM", "KSIEG", "MAG"}) add_name("G", g, std::string("Grupa ") + g);
    add_name("F", "FAKTURY", "Faktury");
    // KSIEG starts ticked because of this link, so the second script's Space on KSIEG unticks it;
    // MAG's function link gives its Tab list something to show.
    ASSERT_TRUE(UPDSOU(LinkOwner::User, "80010112345", "JAN", {"KSIEG"}));
    ASSERT_TRUE(UPDSOU(LinkOwner::Group, "MAG", "MAG", {"FAKTURY"}));

    // Esc changes nothing; Space on ADM and KSIEG, Enter: ADM instead of KSIEG.
    inst.keys("Space\nEsc\n");
    EXPECT_FALSE(UZGR(LinkOwner::User, "80010112345", "JAN", "Jan Nowak"));
    EXPECT_EQ(linked(LinkOwner::User, "80010112345"), std::vector<std::string>{"KSIEG"});
    // Tab on MAG shows its functions (closed with Enter).
    inst.keys("Space\nDown\nSpace\nDown\nTab\nEnter\nEnter\n");
    EXPECT_TRUE(UZGR(LinkOwner::User, "80010112345", "JAN", "Jan Nowak"));
    EXPECT_EQ(linked(LinkOwner::User, "80010112345"), std::vector<std::string>{"ADM"});
}

TEST_F(SuiteUsers, ReadOnlyListsNameTheLinksOrSayThereAreNone) {
    add_name("G", "KSIEG", "Księgowość");
    ASSERT_TRUE(UPDSOU(LinkOwner::User, "80010112345", "JAN", {"KSIEG"}));
    inst.keys("Enter\n");
    // With a link present, UZINGR shows the list on the terminal and Enter closes it.
    UZINGR(LinkOwner::User, "80010112345", "JAN", "Jan Nowak");
    EXPECT_TRUE(inst.texts.empty());  // the list itself is shown on the terminal
    struct Case {
        LinkOwner owner;
        const char* message;
    } cases[] = {
        {LinkOwner::User, "Użytkownik Ewa nie należy;do żadnej ze zdefiniowanych grup."},
        {LinkOwner::Function, "Funkcja Ewa nie należy;do żadnej ze zdefiniowanych grup."},
        {LinkOwner::Group, "Grupa Ewa nie posiada uprawnień;do żadnej ze zdefiniowanych funkcji."},
    };
    for (const Case& c : cases) {
        inst.texts.clear();
        // With no links, the message names the owner by the last argument as given, "Ewa" rather
        // than the symbol "EWA".
        UZINGR(c.owner, "NIKT", "EWA", "Ewa");
        EXPECT_EQ(inst.texts, std::vector<std::string>{c.message});
    }
}

TEST_F(SuiteUsers, TheContactLineNamesTheProgramAndItsVersion) {
    // Only the Nss holder appears in the contact line: "VeK ST", "wersja", then the module version
    // and its sub-version joined by a dot, which gives 12.825.0001.
    startup::set_holder(startup::Holder::Nss, "VeK ST");
    startup::set_holder(startup::Holder::Ns, "DeZIR");
    call_by_name("SETMODVE", "12.825");
    call_by_name("SETMODVI", "0001");
    EXPECT_EQ(call_by_name("WIZYTOWKA").text(), "VeK ST wersja 12.825.0001");

    // The banners: 14 rows of shading from row 6, column 14, for their two names only.
    term::clear();
    // The Ns holder's name draws no shading, while "FK" draws it.
    VEKLABEL("DeZIR");
    EXPECT_EQ(term::screen_text().find(text::cp852_to_utf8("\xB2")), std::string::npos);
    VEKLABEL("FK");
    const std::string dark = text::cp852_to_utf8("\xB2");
    // The shading starts at column 14 of row 6 and reaches row 19 but not row 5 or row 20, which
    // makes the rows 6 through 19, fourteen in all.
    EXPECT_EQ(term::screen_line(6).find(dark), 14u);
    EXPECT_NE(term::screen_line(6).find(text::cp852_to_utf8(std::string(10, '\xB2'))), std::string::npos);
    EXPECT_NE(term::screen_line(19).find(dark), std::string::npos);
    EXPECT_EQ(term::screen_line(5).find(dark), std::string::npos);
    EXPECT_EQ(term::screen_line(20).find(dark), std::string::npos);
}

// The administration screen of the users: the suite's users copied in, a group given with F7.
TEST_F(SuiteUsers, TheUsersScreenCopiesTheSuiteUsersAndGivesThemGroups) {
    // The module's own user list holds one active user, JAN under number " 7", while the suite's
    // TUZ holds EWA only.
    inst.create({startup::kUsersTable});
    inst.add(startup::kUsersTable, {{"NR_UZYTK", Value(" 7")},
                                    {"IDENT", Value("JAN")},
                                    {"NAZWISKO", Value("Nowak")},
                                    {"AKTYWNY", Value(true)}});
    add_name("G", "KSIEG", "Księgowość");
    add_user("80010112345", "EWA");
    prepare_screens();
    const std::filesystem::path screens = inst.root() / "screens.txt";
    auto run = [&](const char* keys) { run_tab(-1, keys, screens); };
    // F5 copies JAN in, once however often it is pressed.
    run("F5\nF5\nEsc\n");
    EXPECT_EQ(dbf::area_of("TUZ"), 0);  // closed again
    {
        const int area = tables::VEKOPEN("TUZ");
        dbf::AreaScope scope(area);
        // Two records after pressing F5 twice means JAN was copied once; he is found under "7" in
        // the PESEL order, and his symbol comes back padded to ten characters.
        EXPECT_EQ(dbf::lastrec(), 2u);
        dbf::set_order(2);
        ASSERT_TRUE(dbf::seek(Value("7")));
        EXPECT_EQ(dbf::get("SYMBOL").text_or(), "JAN       ");
        tables::VEKCLOSE("TUZ");
    }
    // F7 on EWA (the first by symbol): KSIEG ticked and written; the groups under her show it by name.
    run("F7\nSpace\nEnter\nEsc\n");
    EXPECT_EQ(linked(LinkOwner::User, "80010112345"), std::vector<std::string>{"KSIEG"});
    EXPECT_TRUE(linked(LinkOwner::User, "7").empty());
    const std::string shown = test::slurp(screens);
    for (const char* t : {"Ewidencja uzytkowników", "Grupy, do których należy użytkownik", "Nazwa grupy",
                          "EWA", "JAN", "Grupy, do których należy", "Księgowość"})
        EXPECT_NE(shown.find(text::cp852_to_utf8(t)), std::string::npos) << t;
}

// Functions and groups: F7 on a function gives it groups; the groups' tab lists groups alone.
TEST_F(SuiteUsers, TheFunctionsScreenGivesAFunctionItsGroups) {
    add_name("F", "FAKTURY", "Wystawianie faktur");
    add_name("G", "KSIEG", "Księgowość");
    prepare_screens();
    const std::filesystem::path all = inst.root() / "all.txt", groups = inst.root() / "groups.txt";
    // Tab key -2 is the functions screen and -32 the groups tab; the groups tab's first screen
    // names KSIEG and does not list the function.
    run_tab(-2, "F7\nSpace\nEnter\nEsc\n", all);
    EXPECT_EQ(GETGROUPS("FAKTURY"), std::vector<std::string>{"KSIEG"});
    EXPECT_EQ(linked(LinkOwner::Group, "KSIEG"), std::vector<std::string>{"FAKTURY"});
    const std::string shown = test::slurp(all);
    for (const char* t : {"Ewidencja funkcji", "Wskaźnik", "Wystawianie faktur",
                          "Grupy, do których należy funkcja", "Grupy uprawnione do wykonania", "Księgowość"})
        EXPECT_NE(shown.find(text::cp852_to_utf8(t)), std::string::npos) << t;

    run_tab(-32, "Esc\n", groups);
    const std::vector<std::string> only = test::recorded_screens(groups);
    ASSERT_FALSE(only.empty());
    EXPECT_NE(only[0].find(text::cp852_to_utf8("Księgowość")), std::string::npos) << only[0];
    EXPECT_EQ(only[0].find("FAKTURY"), std::string::npos) << only[0];
}

// The multi-select list on the scripted terminal.
class MultiChoice : public ::testing::Test {
  protected:
    // The fields are text, enabled and selected: "Zablokowana" cannot be toggled by Space, and
    // only "Trzecia" starts ticked.
    std::vector<MultiChoiceItem> items() const {
        return {{"Pierwsza", true, false}, {"Zablokowana", false, false}, {"Trzecia", true, true}};
    }
    static std::vector<bool> ticks(const std::vector<MultiChoiceItem>& list) {
        std::vector<bool> t;
        for (const auto& i : list) t.push_back(i.selected);
        return t;
    }
    test::Installation inst{"vk_mchoice"};
};

// The result is the 1-based position of the cursor at Enter, or 0 after Esc, which restores the
// ticks. "+" ticks every item, the disabled one too, and "-" unticks every item; for example, End,
// Space, Home, Enter unticks "Trzecia" and returns 1.
TEST_F(MultiChoice, KeysTickItemsAndEnterWritesThemBack) {
    struct Case {
        const char* keys;
        int result;
        std::vector<bool> ticks;
    } cases[] = {
        {"Space\nEnter\n", 1, {true, false, true}},
        {"Down\nSpace\nEnter\n", 2, {false, false, true}},  // a disabled item stays as it is
        {"\"+\"\nEnter\n", 1, {true, true, true}},          // all, the disabled one too
        {"\"-\"\nDown\nDown\nEnter\n", 3, {false, false, false}},
        {"Space\n\"+\"\nEsc\n", 0, {false, false, true}},  // Esc: as before
        {"End\nSpace\nHome\nEnter\n", 1, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<MultiChoiceItem> list = items();
        inst.keys(c.keys);
        EXPECT_EQ(VEKMCHOICE(-1, -1, list, "Tytuł", "Stopka"), c.result);
        EXPECT_EQ(ticks(list), c.ticks);
    }
}

TEST_F(MultiChoice, TheTitleFooterAndTicksAreShownAndTabAsksTheCaller) {
    std::vector<MultiChoiceItem> list = items();
    std::string screen;
    int asked = 0;
    inst.keys("Down\nDown\nTab\n");
    // The list is placed at row 2, column 10, and ';' splits the title into two lines. Tab calls
    // back with the 1-based position, the key and the item, and Accept ends the list with that
    // position, here 3.
    const int result = VEKMCHOICE(2, 10, list, "Wybierz;grupy", "TAB - lista funkcji.",
                                  [&](int pos, int, int key, MultiChoiceItem& item) {
                                      asked = pos;
                                      EXPECT_EQ(key, term::key::Tab);
                                      EXPECT_EQ(item.text, "Trzecia");
                                      // The screen is taken inside the callback, while the list
                                      // with its tick marks is still drawn.
                                      screen = term::screen_text();
                                      return TabAnswer::Accept;
                                  });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(asked, 3);
    for (const char* t : {"Wybierz", "grupy", "TAB - lista funkcji.", "+ = zaznacz wszystko",
                          "- = cofnij wszystko", "\xFB Trzecia", "  Pierwsza"})
        EXPECT_NE(screen.find(text::cp852_to_utf8(t)), std::string::npos) << t << "\n" << screen;

    // By name: the ticks go back into the caller's array.
    Value by_name = Value::make_array({Value::make_array({Value("A"), Value(true), Value(false)}),
                                       Value::make_array({Value("B"), Value(false), Value(false)})});
    inst.keys("\"+\"\nEnter\n");
    EXPECT_EQ(call_by_name("VEKMCHOICE", Value(), Value(), by_name, "T", "").num(), 1);
    EXPECT_TRUE(by_name.at(1).at(3).logical());
    EXPECT_TRUE(by_name.at(2).at(3).logical());
}

}  // namespace
}  // namespace vk::assets
