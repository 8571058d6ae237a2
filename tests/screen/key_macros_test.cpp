// Function-key macros: compiling, binding, the user's macro file and the definition dialog; the user menu editor.
#include "screen/key_macros.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app_init.h"
#include "form_fixture.h"
#include "platform/calls/registry.h"
#include "platform/mem/mem_file.h"
#include "platform/term/keys.h"
#include "platform/vars/variables.h"
#include "startup/helpers.h"
#include "support/key_script.h"
#include "support/scripted_run.h"
#include "support/temp_root.h"

namespace vk::screen {
namespace {

class KeyMacros : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        static const bool registered = (register_all_functions(), true);
        (void)registered;
        const char* home = std::getenv("XDG_CONFIG_HOME");
        if (home) saved_home_ = home;
        ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
        for (const char* name : {"TKLAWSTRING", "TKLAWBLOCK"}) vars().release(name);
        // As the start-up declares it: slot n types what the compiled macro n gives.
        Value eval = Value::make_array(12);
        for (size_t n = 2; n <= 12; ++n)
            eval.at(n) = block_of([n](Args) {
                term::stuff(vars().get("TKLAWBLOCK").at(n).block()->call({}).text());
                return Value();
            });
        vars().release("TKLAWEVAL");
        vars().declare_public("TKLAWEVAL", eval);
        READTKLAW();
    }
    void TearDown() override {
        if (saved_home_) {
            ::setenv("XDG_CONFIG_HOME", saved_home_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        FormTest::TearDown();
    }
    static void set_text(int slot, const std::string& text) { vars().get("TKLAWSTRING").at(slot) = Value(text); }
    static std::string typed(int slot) {
        const Value block = vars().get("TKLAWBLOCK").at(slot);
        return block.is_block() ? block.block()->call({}).text_or("<not text>") : "<no block>";
    }
    static std::string file_bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write_file(const std::filesystem::path& p, const std::string& bytes, mode_t mode) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        ::chmod(p.c_str(), mode);
    }

    vk::test::TempRoot root_{"macros"};
    std::optional<std::string> saved_home_;
};

TEST_F(KeyMacros, EachSlotTypesItsTextOrWhatItsCallbackGives) {
    struct Case {
        std::string text;
        std::string typed;
    } cases[] = {
        {"", ""},
        {"Warszawa", "Warszawa"},
        {"   ", ""},
        {R"({|| "ab" + "c"})", "abc"},
        {R"({|| "ab" + "c")", R"({|| "ab" + "c")"},          // no closing brace: the text as it stands
        {R"({|| FERASE("x.dbf")})", R"({|| FERASE("x.dbf")})"},  // outside what a user text may call
        {"{|| 12}", ""},                                         // not a text
        {R"({|| "a" + 1})", ""},                                 // fails when run
    };
    for (const Case& c : cases) {
        set_text(3, c.text);
        compile_macro(3);
        EXPECT_EQ(typed(3), c.typed) << c.text;
    }
    // A plain text is read when the key is pressed: what the slot holds then is typed.
    set_text(4, "stary");
    compile_macro(4);
    set_text(4, "nowy");
    EXPECT_EQ(typed(4), "nowy");
}

TEST_F(KeyMacros, KeysAreBoundToTheirSlotsAndTakenOffInsideScreensOfTheirOwn) {
    EXPECT_EQ(macro_key(2), term::key::F2);
    EXPECT_EQ(macro_key(10), term::key::F10);
    EXPECT_EQ(macro_key(11), -40);
    EXPECT_EQ(macro_key(12), -41);
    CZYT_DEF_KLAW();
    const Value eval = vars().get("TKLAWEVAL");
    for (int slot = 2; slot <= 12; ++slot) {
        const Value bound = term::key_binding(macro_key(slot));
        ASSERT_TRUE(bound.is_block()) << slot;
        EXPECT_EQ(bound.block(), eval.at(slot).block()) << slot;
    }
    EXPECT_TRUE(term::key_binding(-10).is_nil()) << "Shift+F1 is no macro key";
    ZER_DEF_KLAW();
    for (int slot = 2; slot <= 12; ++slot) EXPECT_TRUE(term::key_binding(macro_key(slot)).is_nil()) << slot;

    // Bound, F11 types its text into the field being edited.
    set_text(11, "Kraków");
    compile_macro(11);
    CZYT_DEF_KLAW();
    keys("F11\nEnter");
    GetRef g = field(Value(std::string(10, ' ')), 0, 0);
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).text(), "Kraków    ");
}

TEST_F(KeyMacros, TheUsersFileIsWrittenOwnerOnlyAndOnlyATrustedOneIsRead) {
    set_text(2, "1");
    set_text(12, R"({|| "x"})");
    ASSERT_TRUE(SAVETKLAW());
    const std::filesystem::path file = macro_file();
    EXPECT_EQ(file.parent_path(), root_.path() / "config" / "vekst");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    set_text(2, "");
    READTKLAW();
    EXPECT_EQ(vars().get("TKLAWSTRING").at(2).text(), "1");
    EXPECT_EQ(typed(12), "x");

    const std::string saved = file_bytes(file);
    // The second definition's text said far longer than the file.
    std::string too_long = saved;
    too_long[34 + 16] = '\xff';
    too_long[34 + 17] = '\x7f';
    // A file others could write is not read; a damaged one gives what stands whole before the damage (F2's
    // definition, the first) and names the file.
    struct Case {
        const char* what;
        std::string bytes;
        mode_t mode;
        const char* f2;
        bool reported;
    } cases[] = {
        {"writable by others", saved, 0666, "", false},
        {"writable by the group", saved, 0620, "", false},
        {"cut short", saved.substr(0, 40), 0600, "1", true},
        {"a wrong length", too_long, 0600, "1", true},
        {"random bytes", std::string(300, '\xff'), 0600, "", true},
    };
    for (const Case& c : cases) {
        write_file(file, c.bytes, c.mode);
        const auto shown = vk::test::cp852_screens_of_keys("Enter\n", [] { READTKLAW(); });
        bool reported = false;
        for (const std::string& screen : shown) reported |= screen.find("Uszkodzony zbiór") != std::string::npos;
        EXPECT_EQ(reported, c.reported) << c.what;
        if (c.reported) {
            ASSERT_FALSE(shown.empty()) << c.what;
            EXPECT_NE(shown.front().find(file.filename().string()), std::string::npos) << c.what << "\n" << shown.front();
        }
        EXPECT_EQ(vars().get("TKLAWSTRING").at(2).text(), c.f2) << c.what;
        EXPECT_EQ(typed(2), c.f2) << c.what;
        for (int slot = 3; slot <= 12; ++slot) {
            EXPECT_EQ(vars().get("TKLAWSTRING").at(slot).text(), "") << c.what;
            EXPECT_EQ(typed(slot), "") << c.what;
        }
    }
}

// A file whose definitions were not read is never written over: not by a save, not from the dialog. The user
// is told why it was not read, and why the save is refused; trusted again and read, it is written again.
TEST_F(KeyMacros, AFileNotReadIsNeverWrittenOverAndTheUserIsToldWhy) {
    const auto shows = [](const std::string& screen, const std::string& text) {
        return screen.find(text) != std::string::npos;
    };
    set_text(2, "dwa");
    set_text(3, "trzy");
    set_text(8, "osiem");
    ASSERT_TRUE(SAVETKLAW());
    const std::filesystem::path file = macro_file();
    const std::string saved = file_bytes(file);
    for (const mode_t mode : {0620, 0602}) {
        SCOPED_TRACE(mode);
        ::chmod(file.c_str(), mode);
        const auto read = vk::test::cp852_screens_of_keys("Enter\n", [] { READTKLAW(); });
        ASSERT_FALSE(read.empty());
        EXPECT_TRUE(shows(read.front(), "Nie wczytano definicji klawiszy z pliku")) << read.front();
        EXPECT_TRUE(shows(read.front(), "Plik mogą zmieniać inni użytkownicy")) << read.front();
        EXPECT_EQ(typed(2), "");

        set_text(4, "nowy");
        std::string refusal;
        EXPECT_FALSE(SAVETKLAW({}, &refusal));
        EXPECT_EQ(refusal.rfind("Definicje z tego pliku nie zostały wczytane.;", 0), 0u) << refusal;
        // F4 given in the dialog and confirmed: refused with the reason.
        const auto saving =
            vk::test::cp852_screens_of_keys("Down\nDown\n\"cztery\"\nPgDn\nEnter\n", [] { DEFF(); });
        ASSERT_FALSE(saving.empty());
        EXPECT_TRUE(shows(saving.back(), "Nie zapisano definicji klawiszy do pliku")) << saving.back();
        EXPECT_EQ(file_bytes(file), saved);
    }
    ::chmod(file.c_str(), 0600);
    READTKLAW();
    EXPECT_EQ(typed(8), "osiem");
    set_text(4, "cztery");
    ASSERT_TRUE(SAVETKLAW());
    const mem::Decoded d = mem::decode(file_bytes(file));
    ASSERT_EQ(d.entries.size(), 11u);
    for (const auto& [slot, text] : {std::pair{2, "dwa"}, {3, "trzy"}, {4, "cztery"}, {8, "osiem"}})
        EXPECT_EQ(d.entries[static_cast<size_t>(slot - 2)].value.text(), text) << slot;

    // Another run wrote the file after this one read it: what it wrote was not read here.
    const std::string other = mem::encode({{"DEFMEM2", Value("obcy")}});
    write_file(file, other, 0600);
    std::string refusal;
    EXPECT_FALSE(SAVETKLAW({}, &refusal));
    EXPECT_EQ(refusal, "Plik zmienił się od wczytania definicji.");
    EXPECT_EQ(file_bytes(file), other);
}

// The change register's row of a macro save names the macro file, not where the host keeps it.
TEST_F(KeyMacros, TheChangeRegisterNamesTheMacroFile) {
    const std::string name = startup::holder(startup::Holder::Ns);
    startup::set_holder(startup::Holder::Ns, "DeZIR");
    write_file(root_.path() / "TQ" / "INSTAL" / "REJZMIA.dbf", "", 0600);
    const FunctionEntry* saved = registry().find("ZAPRZ");
    const FunctionEntry kept = *saved;
    std::vector<Value> row;
    registry().add("ZAPRZ", [&](Args a) {
        row.assign(a.begin(), a.end());
        return Value();
    });
    set_text(2, "1");
    const bool written = SAVETKLAW();
    registry().add("ZAPRZ", kept.fn, kept.trust);
    startup::set_holder(startup::Holder::Ns, name);
    ASSERT_TRUE(written);
    ASSERT_GE(row.size(), 3u);
    EXPECT_EQ(row[1].text_or(), "DeZIRDEF");
    EXPECT_EQ(row[2].text_or(), "DeZIRDEF.MEM");
}

TEST_F(KeyMacros, TheDialogSavesWhenConfirmedAndChangesNothingWhenLeft) {
    set_text(3, R"({|| "old"})");
    compile_macro(3);
    auto shown = vk::test::cp852_screens_of_keys("\"1\"\nDown\n\"x\"\nEsc\n", [] { DEFF(); });
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find("Podaj definicje klawiszy funkcyjnych:"), std::string::npos);
    EXPECT_NE(shown[0].find(" F2: "), std::string::npos);
    EXPECT_NE(shown[0].find("F12: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(macro_file()));
    EXPECT_EQ(vars().get("TKLAWSTRING").at(2).text(), "");
    EXPECT_EQ(vars().get("TKLAWSTRING").at(3).text(), R"({|| "old"})");
    EXPECT_EQ(typed(3), "old");

    vk::test::cp852_screens_of_keys("\"1\"\nPgDn\n", [] { DEFF(); });
    EXPECT_EQ(vars().get("TKLAWSTRING").at(2).text(), "1");
    EXPECT_EQ(typed(2), "1");
    ASSERT_TRUE(std::filesystem::exists(macro_file()));
    const mem::Decoded d = mem::decode(file_bytes(macro_file()));
    ASSERT_TRUE(d.problem.empty());
    ASSERT_EQ(d.entries.size(), 11u);
    EXPECT_EQ(d.entries[0].name, "DEFMEM2");
    EXPECT_EQ(d.entries[0].value.text(), "1");
}

// ---- the user menu

Value entry(int kind, const std::string& label, bool flags = true) {
    UserMenuEntry e;
    e.kind = kind;
    e.label = label;
    e.hot_key = "K";
    e.directory = "C:\\PRACA";
    e.program = "prog.exe";
    e.polish = e.clear_screen = e.pause = flags;
    return e.to_value();
}

Value menu_of(size_t entries) {
    Value menu = Value::make_array();
    for (size_t i = 1; i <= entries; ++i) menu.push(entry(2, "Pozycja " + std::to_string(i)));
    menu.push(entry(2, "Koniec"));  // the closing element
    return menu;
}

TEST_F(KeyMacros, TheMenuScriptHoldsTwoLinesAnEntryWithoutTheClosingOne) {
    Value menu = Value::make_array({entry(3, "Edytor"), entry(2, "Kadry", false), entry(2, "Koniec")});
    EXPECT_EQ(user_menu_script(menu),
              "SHELL;Edytor;K;0;\r\nC:\\PRACA;prog.exe;Tak;Tak;Tak;\r\n"
              "ACTION;Kadry;K;0;\r\nC:\\PRACA;prog.exe;Nie;Nie;Nie;\r\n");
}

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_F(KeyMacros, AFullMenuOffersNoNewEntryAndNoInsert) {
    Value menu = menu_of(14);
    auto shown = vk::test::cp852_screens_of_keys("Enter\nEsc\nEsc\nEsc\n", [&] { DEF_MENU(menu, "\\MENU.TXT"); });
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shows(shown[0], "Pozycja 14"));
    EXPECT_FALSE(shows(shown[0], "Nowa pozycja"));
    EXPECT_FALSE(shows(shown[0], "Koniec")) << "the closing element is not shown";
    EXPECT_TRUE(shows(shown[1], "Edytuj"));
    EXPECT_FALSE(shows(shown[1], "Wstaw"));

    Value shorter = menu_of(13);
    shown = vk::test::cp852_screens_of_keys("Esc\n", [&] { DEF_MENU(shorter, "\\MENU.TXT"); });
    ASSERT_GE(shown.size(), 1u);
    EXPECT_TRUE(shows(shown[0], "--- Nowa pozycja ---"));
}

TEST_F(KeyMacros, AnEntryNeedsALabelAndAProgramAndAFailedWriteKeepsTheOldFile) {
    // A new entry: OK with nothing typed is refused, then with a label alone, then accepted.
    Value fresh = UserMenuEntry{}.to_value();
    bool confirmed = false;
    auto shown = vk::test::cp852_screens_of_keys(
        "Ctrl+W\nUp\nEnter\nEnter\nDown\nDown\n\"Kadry\"\nCtrl+W\nUp\nEnter\nEnter\nDown\nDown\nDown\nDown\n"
        "\"kadry.exe\"\nCtrl+W\nUp\nEnter\n",
        [&] { confirmed = ED_MENU(fresh, 1); });
    ASSERT_TRUE(confirmed);
    bool label_asked = false, program_asked = false;
    for (const std::string& screen : shown) {
        label_asked |= shows(screen, "Proszę określić nazwę pozycji");
        program_asked |= shows(screen, "Proszę określić nazwę programu");
    }
    EXPECT_TRUE(label_asked);
    EXPECT_TRUE(program_asked);
    const UserMenuEntry e = UserMenuEntry::from_value(fresh);
    EXPECT_EQ(e.label, "Kadry");
    EXPECT_EQ(e.program, "kadry.exe");
    EXPECT_EQ(e.kind, 2);

    // The first entry deleted ("Usuń", the third button) and the change saved into a file that cannot be
    // replaced: the message, and the old file stays.
    const std::filesystem::path host = root_.path() / "MENU.TXT";
    write_file(host, "old", 0444);
    Value menu = menu_of(2);
    shown = vk::test::cp852_screens_of_keys("Enter\nRight\nRight\nEnter\nEsc\nEnter\nEnter\n",
                                        [&] { DEF_MENU(menu, "\\MENU.TXT"); });
    EXPECT_EQ(menu.size(), 2u) << "the first entry was deleted";
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shows(shown.back(), "Wystapił błąd zapisu menu użytkownika"));
    EXPECT_EQ(file_bytes(host), "old");
}

TEST(KeyMacrosRun, AMacroDefinedOnceTypesInTheProgramAfterARestart) {
    if (!vk::test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    vk::test::ScriptedRun program("vk-macros");
    ASSERT_TRUE(program.install());
    // Log in, accept the new set's parameters; Administracja > Definiowanie klawiszy: F2 gets "1", saved; leave.
    ASSERT_EQ(program.run("Enter\nEnter\nPgDn\n\"A\"\n\"5\"\n\"1\"\nPgDn\nEsc\nEsc\nEnter\n"), 0) << program.errors();
    EXPECT_TRUE(program.shown("Podaj definicje klawiszy funkcyjnych:"));
    const std::filesystem::path file = program.dir() / "vekst" / "DeZIRDEF.MEM";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The dialog shows it after a restart.
    program.run("Enter\n\"A\"\n\"5\"\n");
    ASSERT_FALSE(program.screens().empty());
    EXPECT_NE(program.screens().back().find(" F2: 1 "), std::string::npos) << program.screens().back();

    // Kartoteki dodatkowe > Dokumenty: F2 types the number of card 1 in the search dialog.
    program.run("Enter\n\"3\"\n\"2\"\nF2\nEnter\nEnter\n");
    ASSERT_FALSE(program.screens().empty());
    const std::string& last = program.screens().back();
    EXPECT_NE(last.find(vk::test::utf8("EWIDENCJA DOKUMENTÓW")), std::string::npos) << last;
    EXPECT_NE(last.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos) << last;
}

}  // namespace
}  // namespace vk::screen
