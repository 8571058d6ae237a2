// The context help: lookups in the help table, the bottom line, the long text in its window, the dictionary.
#include "screen/context_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app_init.h"
#include "platform/dbf/dbf.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "scripted.h"
#include "startup/users.h"
#include "support/key_script.h"
#include "support/scripted_run.h"
#include "support/temp_root.h"

namespace vk::screen {
namespace {

// The module number given to USER_SYSTEM, and the SYSTEM value of the records that belong to this
// module rather than to every module (0).
constexpr int kModule = 14;

class ContextHelp : public ::testing::Test {
  protected:
    // SetUp registers the functions, sets the user's module, turns help on and empties the
    // dictionary. It then creates the help table in area 1, opens it shared under the alias
    // KORAHELP and indexes it. Area 2 is selected last, so tests can check that lookups restore
    // it.
    void SetUp() override {
        vk::test::with_keys("", [] {});
        startup::USER_SYSTEM(kModule);
        SETHELPING(true);
        HLPINIT();
        dbf::select(1);
        ASSERT_TRUE(dbf::create("\\VEKHELP.DBF",
                                {{"POLE", 'C', 10, 0}, {"SYSTEM", 'N', 2, 0}, {"LINIA", 'C', 80, 0}, {"TEKST", 'M', 10, 0}}));
        ASSERT_TRUE(dbf::use("\\VEKHELP.DBF", {.exclusive = false, .alias = "KORAHELP"}));
        dbf::IndexPlan plan;
        // The key joins the 10-character POLE with the module as two characters. For example,
        // NAZWA in module 14 is "NAZWA" followed by five spaces and "14", and the general record
        // ends in " 0".
        plan.key = dbf::compile("POLE+STR(SYSTEM,2,0)");
        ASSERT_TRUE(dbf::create_index("\\VEKHELP.NTX", plan));
        dbf::select(2);  // lookups leave the caller's area selected
    }
    void TearDown() override { dbf::close_all(); }

    // Appends one help record in area 1 inside an AreaScope, writes its four fields, commits and
    // unlocks it. It returns the new record number.
    static uint32_t add(const std::string& id, int module, const std::string& line, const std::string& text = {}) {
        dbf::AreaScope scope(1);
        EXPECT_TRUE(dbf::append());
        dbf::put("POLE", Value(id));
        dbf::put("SYSTEM", Value(module));
        dbf::put("LINIA", Value(line));
        dbf::put("TEKST", Value(text));
        dbf::commit();
        dbf::unlock();
        return dbf::recno();
    }
    static std::string line_of(const std::string& id) {
        const Value item = GETHELPITEM(Value(id));
        return item.is_array() ? item.at(1).text() : "<none>";
    }
    // The item's second element is a record number: 0 when the record has no long text, and -1
    // here when there is no item.
    static double record_of(const std::string& id) {
        const Value item = GETHELPITEM(Value(id));
        return item.is_array() ? item.at(2).num() : -1;
    }
    // The root is a member, so it exists before SetUp creates the help table in it.
    vk::test::TempRoot root_{"help"};
};

// Lookup rules in these cases: the module's record wins over the general one, a "ST->" prefix is
// dropped, control characters are removed and lower case is matched, and the line is trimmed. A
// "#" line is followed one level. A redirection to a missing identifier, a record of another
// module and an unknown identifier all give no item.
TEST_F(ContextHelp, AnIdentifierFindsItsModulesRecordElseTheGeneralOne) {
    add("NAZWA", 0, "Nazwa ogólna");
    add("NAZWA", kModule, "  Nazwa środka  ");
    add("DATA", 0, "Data dokumentu", "Dłuższy opis");
    add("KWOTA", kModule, "#DATA");
    add("PUSTE", kModule, "#BRAK");
    add("INNY", 3, "Inny moduł");
    struct Case {
        const char* id;
        const char* line;
    } cases[] = {
        {"NAZWA", "Nazwa środka"},
        {"ST->NAZWA", "Nazwa środka"},
        {"na\r\nzwa\a", "Nazwa środka"},
        {"DATA", "Data dokumentu"},
        {"KWOTA", "Data dokumentu"},  // one level of "#"
        {"PUSTE", "<none>"},          // a redirection to nothing
        {"INNY", "<none>"},
        {"BRAK", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(line_of(c.id), c.line) << c.id;
    // The module's NAZWA record has an empty TEKST, so its item carries 0 instead of its record
    // number.
    EXPECT_EQ(record_of("NAZWA"), 0) << "no long text";
    EXPECT_GT(record_of("DATA"), 0);
    EXPECT_EQ(dbf::select(), 2);
}

// With a long text, the line is centred in 70 characters and followed by the 10-character mark:
// "Data dokumentu" (14) gets 28 spaces on each side. Without a text, it is centred in 80, so
// "Nazwa" gets 37 spaces before it and 38 after, the odd space going to the right. A nil item
// gives a blank line.
TEST_F(ContextHelp, TheBottomLineIsCentredWithTheMarkAndNeverInsideADialog) {
    add("DATA", 0, "Data dokumentu", "Dłuższy opis");
    add("NAZWA", 0, "Nazwa");
    const std::string with_text = GETHELPLINE(GETHELPITEM(Value("DATA")));
    ASSERT_EQ(with_text.size(), 80u);
    EXPECT_EQ(with_text, std::string(28, ' ') + "Data dokumentu" + std::string(28, ' ') + " F1-POMOC ");
    const std::string without = GETHELPLINE(GETHELPITEM(Value("NAZWA")));
    EXPECT_EQ(without, std::string(37, ' ') + "Nazwa" + std::string(38, ' '));
    EXPECT_EQ(GETHELPLINE(Value()), std::string(80, ' '));

    DISPHELPLINE(GETHELPITEM(Value("DATA")));
    EXPECT_EQ(term::screen_line(24), with_text);
    // The row is filled with x and a window tagged ID_W_DLG is opened; DISPHELPLINE must not write
    // while that dialog window is open, so the x row survives.
    term::write_at(24, 0, std::string(80, 'x'));
    term::push_window(5, 5, 10, 40, {.tag = "ID_W_DLG"});
    DISPHELPLINE(GETHELPITEM(Value("NAZWA")));
    term::pop_window();
    EXPECT_EQ(term::screen_line(24), std::string(80, 'x'));
}

TEST_F(ContextHelp, AHelpTableThatCannotBeOpenedSwitchesLookupsOff) {
    // Closing every table leaves the help table unavailable; the failed lookup also turns help
    // off, which SETHELPING() reports.
    dbf::close_all();
    EXPECT_TRUE(GETHELPITEM(Value("DATA")).is_nil());
    EXPECT_FALSE(SETHELPING()) << "switched off for the run";
}

// Area 1 now holds another table; the lookup must fail without closing it or taking its area, and
// it must still restore area 2.
TEST_F(ContextHelp, ATableOfTheProgramsInTheHelpTablesAreaIsNeverClosedForIt) {
    dbf::close_all();
    dbf::select(1);
    ASSERT_TRUE(dbf::create("\\SRODKI.DBF", {{"NAZWA", 'C', 10, 0}}));
    ASSERT_TRUE(dbf::use("\\SRODKI.DBF", {.alias = "SRODKI"}));
    dbf::select(2);
    EXPECT_TRUE(GETHELPITEM(Value("DATA")).is_nil());
    EXPECT_EQ(dbf::alias(1), "SRODKI");
    EXPECT_EQ(dbf::select(), 2);
}

// A later put for the same key replaces the earlier text. An empty key, a non-text key and a
// non-text value are not stored, as "B" shows. HLPDEL removes one key, and HLPINIT empties the
// whole dictionary.
TEST_F(ContextHelp, TheDictionaryKeepsTextsByKey) {
    HLPPUT(Value("A"), Value("1"));
    HLPPUT(Value("A"), Value("2"));
    HLPPUT(Value(""), Value("x"));
    HLPPUT(Value(5), Value("x"));
    HLPPUT(Value("B"), Value(5));
    EXPECT_EQ(HLPGET(Value("A")).text(), "2");
    EXPECT_TRUE(HLPGET(Value("B")).is_nil());
    HLPDEL(Value("A"));
    EXPECT_TRUE(HLPGET(Value("A")).is_nil());
    HLPPUT(Value("C"), Value("3"));
    HLPINIT();
    EXPECT_TRUE(HLPGET(Value("C")).is_nil());
}

// Builds n lines "Wiersz 1" to "Wiersz n", each ended by CR LF, the line break the help texts use.
std::string lines(int n) {
    std::string t;
    for (int i = 1; i <= n; ++i) t += "Wiersz " + std::to_string(i) + "\r\n";
    return t;
}

// The rows of the help window's frame on the screen shown while it waits.
int window_rows(const std::string& screen) {
    // The last rows starting with the top and bottom corners are taken. Top at row 3 and bottom at
    // row 10 gives 10 - 3 - 2 = 5 text rows, and 0 means no frame was found.
    int top = -1, bottom = -1, row = 0;
    // row advances once per screen line, and pos moves past each newline until it passes the end
    // of the text.
    for (size_t pos = 0; pos < screen.size(); ++row) {
        size_t end = screen.find('\n', pos);
        if (end == std::string::npos) end = screen.size();
        const std::string line = screen.substr(pos, end - pos);
        if (line.starts_with(vk::test::u8("┌"))) top = row;
        if (line.starts_with(vk::test::u8("└"))) bottom = row;
        pos = end + 1;
    }
    return top < 0 || bottom < 0 ? 0 : bottom - top - 2;  // less the frame and the title row
}

// The window grows with the text: 2 lines give 4 rows, 6 give 6, and 30 are capped at 18, the only
// case that shows the ░ scroll bar. The text that starts with an empty line gets no window, and
// DISPHELPTEXT returns false for it.
TEST_F(ContextHelp, TheLongTextGetsAWindowOfItsLines) {
    struct Case {
        const char* what;
        std::string text;
        int rows;  // 0: no window
    } cases[] = {
        {"PUSTY", "\r\nWiersz", 0},
        {"DWA", lines(2), 4},
        {"SZESC", lines(6), 6},
        {"TRZYDZIESCI", lines(30), 18},
    };
    for (const Case& c : cases) {
        add(c.what, 0, "Linia", c.text);
        const Value item = GETHELPITEM(Value(c.what));
        bool shown = false;
        // Esc closes the window; the first screen in the run is the one shown while it waits.
        const vk::test::KeyRun run = vk::test::run_on_keys("Esc\n", [&] { shown = DISPHELPTEXT(item); });
        EXPECT_EQ(shown, c.rows > 0) << c.what;
        if (c.rows == 0) continue;
        ASSERT_FALSE(run.screens.empty()) << c.what;
        EXPECT_EQ(window_rows(run.screens[0]), c.rows) << c.what << "\n" << run.screens[0];
        EXPECT_NE(run.screens[0].find("P O M O C"), std::string::npos);
        EXPECT_NE(run.screens[0].find(vk::test::u8("Strzałki - przewijanie, Esc - wyjście")), std::string::npos);
        const bool bar = run.screens[0].find(vk::test::u8("░")) != std::string::npos;
        EXPECT_EQ(bar, c.rows == 18) << c.what;
    }
}

// "$NAME" is replaced from the dictionary, and a "#ID" line brings in that record's text, so WSTEP
// shows KLAWISZE's text with F2-Dopisz in it. PETLA and PETLA2 name each other, and the expansion
// stops after one step, leaving "#PETLA" as plain text. F2's binding must be the same after the
// window closes as before it opened.
TEST_F(ContextHelp, ReferencesAreReplacedAndATextReferringToItselfStillEnds) {
    add("KLAWISZE", 0, "Klawisze", "Klawisze: $KLAWISZEFUNKCYJNE");
    add("WSTEP", 0, "Wstęp", "Wstęp\r\n#KLAWISZE  \r\nKoniec");
    add("PETLA", 0, "Pętla", "Pętla #PETLA2    ");
    add("PETLA2", 0, "Pętla 2", "druga #PETLA     ");
    HLPPUT(Value("KLAWISZEFUNKCYJNE"), Value("F2-Dopisz"));
    term::bind_key(term::key::F2, Value("COS"));
    const auto shown = [](const std::string& id) {
        const Value item = GETHELPITEM(Value(id));
        const vk::test::KeyRun run = vk::test::run_on_keys("Esc\n", [&] { DISPHELPTEXT(item); });
        return run.screens.empty() ? std::string() : run.screens[0];
    };
    const std::string intro = shown("WSTEP");
    EXPECT_NE(intro.find("Klawisze: F2-Dopisz"), std::string::npos) << intro;
    EXPECT_NE(intro.find("Koniec"), std::string::npos);
    const std::string loop = shown("PETLA");
    EXPECT_NE(loop.find(vk::test::u8("Pętla druga #PETLA")), std::string::npos) << loop;
    EXPECT_EQ(term::key_binding(term::key::F2).text_or(), "COS") << "bindings put back";
    // Unbind F2 so that later tests start with no binding for it.
    term::bind_key(term::key::F2, Value());
}

// The attribute of the button "Nie" of a "Tak  Nie" dialog at every wait for input (0 while it is not shown).
class NoButtonAtWaits : public term::ScriptedBackend {
  public:
    // Only reads with a non-zero timeout count as waits for input; polls with timeout 0 are passed
    // through without recording anything.
    bool read(term::Event& out, int timeout_ms) override {
        if (timeout_ms != 0) {
            const std::string screen = term::screen_text();
            const size_t at = screen.find("Tak  Nie");
            term::Attr attr = 0;
            if (at != std::string::npos) {
                const size_t row_start = screen.rfind('\n', at) + 1;  // npos + 1 is 0
                // The row number is the count of newlines before the start of the row that holds
                // the buttons.
                const int row = static_cast<int>(std::count(screen.begin(), screen.begin() + row_start, '\n'));
                // The offset 5 moves from the "T" of "Tak  Nie" to the "N" of "Nie", whose cell
                // attribute is recorded.
                attr = term::cell_at(row, static_cast<int>(at - row_start) + 5).attr;
            }
            attrs.push_back(attr);
        }
        return ScriptedBackend::read(out, timeout_ms);
    }
    std::vector<term::Attr> attrs;
};

// The keys are: Right makes "Nie" current, F1 opens the help for KONIEC, Esc closes it, and Enter
// chooses "Nie", so MYALERT returns 2. The four waits record the button before Right, after Right,
// under the help window and after it.
TEST_F(ContextHelp, F1InADialogLeavesItsCurrentButtonLitUnderTheHelpWindowAndAfterIt) {
    add("KONIEC", 0, "Koniec", "Koniec pracy\r\nTak lub Nie\r\n");
    std::vector<term::Attr> attrs;
    int answer = -1;
    vk::test::run_on_keys("", [&] {
        // The backend is created inside run_on_keys and replaces the one that run set up,
        // supplying this test's keys itself.
        auto backend = std::make_unique<NoButtonAtWaits>();
        backend->add_keys("Right\nF1\nEsc\nEnter");
        // A raw pointer is kept before ownership moves to term, so the recorded attributes can be
        // read after the dialog ends.
        const NoButtonAtWaits* waits = backend.get();
        term::set_backend(std::move(backend));
        // The arguments are the question, the two buttons, three nil arguments and the help
        // identifier as the sixth.
        std::vector<Value> args{Value("Koniec pracy ?"), Value::make_array({Value("Tak"), Value("Nie")}), Value(),
                                Value(), Value(), Value("KONIEC")};
        answer = static_cast<int>(MYALERT(Args(args)).num_or(-1));
        attrs = waits->attrs;
    });
    EXPECT_EQ(answer, 2);
    ASSERT_EQ(attrs.size(), 4u);  // "Tak" lit, "Nie" lit, the help window, the dialog again
    EXPECT_NE(attrs[1], attrs[0]);
    EXPECT_EQ(attrs[2], attrs[1]) << "under the help window";
    EXPECT_EQ(attrs[3], attrs[1]) << "after it";
}

TEST(ContextHelpRun, TheDemoShowsHelpLinesTextsAndTakesANewRecordInAuthoringMode) {
    // This test needs the built program and demo, and it is skipped when they are not there.
    if (!vk::test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    vk::test::ScriptedRun program("vk-help");
    ASSERT_TRUE(program.install());
    // The bottom line of a screen: searching back from size - 2 skips a trailing newline.
    const auto bottom = [](const std::string& screen) { return screen.substr(screen.rfind('\n', screen.size() - 2) + 1); };
    // Log in, accept the first-use parameters: the main menu's first entry, Down, F1 on the entry with a text.
    program.run("Enter\nEnter\nPgDn\nDown\nF1\n");
    const auto& shown = program.screens();
    ASSERT_GE(shown.size(), 3u);
    // The third screen from the end is the first entry's bottom line, the second from the end is
    // the entry after Down with its mark, and the last is the help window opened by F1.
    EXPECT_NE(bottom(shown[shown.size() - 3]).find(vk::test::utf8("Zakończenie pracy z modułem środków trwałych")),
              std::string::npos)
        << "the module's record over the general one:\n" << shown[shown.size() - 3];
    EXPECT_NE(bottom(shown[shown.size() - 2]).find(vk::test::utf8("Kartoteka czynnych środków trwałych")),
              std::string::npos);
    EXPECT_NE(bottom(shown[shown.size() - 2]).find(" F1-POMOC "), std::string::npos);
    EXPECT_NE(shown.back().find("P O M O C"), std::string::npos);
    EXPECT_NE(shown.back().find(vk::test::utf8("kolejna strona danych karty")), std::string::npos);

    // Authoring mode: a help record made for "2 Środki zlikwidowane w ubiegłych latach" shows at once and after a
    // restart.
    program.set_environment("RMAKE", "1");
    ASSERT_EQ(program.run("Enter\nDown\nDown\nShift+F1\nEnter\n\"Zlikwidowane dawniej\"\nEnter\n\"Tekst\"\nCtrl+W\n"
                          "Esc\nEnter\n"),
              0)
        << program.errors();
    EXPECT_TRUE(program.shown("Tworzenie helpa dla systemu 14"));
    EXPECT_TRUE(program.shown("Tworzenie helpa ogólnego"));
    // A new run is a restart, so finding the new line on the bottom row shows that the record was
    // kept in the help table.
    program.run("Enter\nDown\nDown\n");
    ASSERT_FALSE(program.screens().empty());
    EXPECT_NE(bottom(program.screens().back()).find("Zlikwidowane dawniej"), std::string::npos)
        << program.screens().back();
}

// F1 answers on the main road of the demo: in the card register, the card's form and its search, the register of
// all documents, the vouchers and the algorithms, the entries of the sub-menus, a report's range dialog, the print
// destination dialog and the questions of the period close and of the end of work, each window holding its text and
// the generated key list of the place.
TEST(ContextHelpRun, F1AnswersInTheDemosRegistersFormsAndDialogs) {
    if (!vk::test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    vk::test::ScriptedRun program("vk-help-road");
    ASSERT_TRUE(program.install());
    char rm[8];
    // The year and month of the program's date as six digits; the buffer of 8 holds them and the
    // terminating null.
    std::snprintf(rm, sizeof rm, "%04d%02d", program.today().year(), program.today().month());
    program.set_parameters({{"ST_RM", Value(rm)}, {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")},
                            {"ST_MCFIN", Value("01")}, {"ST_DOKAMPL", Value(true)}});
    const struct {
        const char* place;
        const char* keys;
        std::vector<const char*> shown;
    } cases[] = {
        {"card register", "\"1\"\nF1\n", {"Kartoteka środków trwałych: jedna karta", "Klawisze funkcyjne", "Ewidencja dokumentów"}},
        {"card form", "\"1\"\n\"A\"\nF1\n", {"Aktualizacja zmienia pola bieżącego ekranu", "sterowanie kursorem", "Przejście do następnego pola"}},
        {"document register", "\"4\"\n\"1\"\nF1\n",
         {"Ewidencja dokumentów wszystkich", "Klawisze funkcyjne", "Zestawienie dokumentów"}},
        {"document form", "\"4\"\n\"1\"\n\"D\"\nF1\n", {"Dokument: typ", "sterowanie kursorem"}},
        {"period close", "\"7\"\n\"1\"\nF1\n", {"Zamknięcie okresu nalicza odpisy", "Rezygnacja lub Esc"}},
        {"card search", "\"1\"\n\"S\"\nF1\n", {"Szukanie kart: wypełnij dowolne pola", "sterowanie kursorem"}},
        {"voucher screen", "\"5\"\n\"1\"\nF1\n", {"Nagłówek dowodu: numer", "sterowanie kursorem"}},
        {"algorithms register", "\"5\"\n\"2\"\nF1\n", {"Algorytmy dekretacji: symbol operacji", "Klawisze funkcyjne"}},
        {"documents menu entry", "\"4\"\nDown\nDown\nF1\n", {"Dokumenty przyjęcia (PR): zakładają"}},
        {"postings menu entry", "\"5\"\nDown\nF1\n", {"Alt+F1 eksportuje dowód"}},
        {"printouts menu entry", "\"6\"\nDown\nF1\n", {"Wydruki z kartoteki środków trwałych: bilans"}},
        {"card printouts menu entry", "\"6\"\n\"1\"\nDown\nF1\n", {"Bilans otwarcia środków"}},
        {"print destination", "\"6\"\n\"1\"\n\"1\"\nF1\n", {"Wybór miejsca wydruku", "Dostosowanie..."}},
        {"report range", "\"6\"\n\"1\"\n\"1\"\nEnter\nF1\n", {"Rok, za który sporządzany", "Pola zakresu"}},
        {"end of work", "\"0\"\nF1\n", {"Tak - zakończenie pracy"}},
        {"group look-up", "\"6\"\n\"1\"\n\"1\"\nEnter\nDown\nTab\nF1\n", {"Lista grup klasyfikacji", "Enter lub podwójne"}},
        {"archive choice", "\"A\"\n\"9\"\n\"3\"\nF1\n", {"Całość - archiwacja wszystkich"}},
        {"plan generation", "\"7\"\n\"5\"\nF5\nF1\n", {"Generowanie planu amortyzacji na bieżący", "sterowanie"}},
        {"system parameters entry", "\"A\"\n\"1\"\nDown\nF1\n", {"Parametry przetwarzania: początek"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        // Enter logs in and the case's keys reach the place. The Esc keys and the final Enter then
        // back out and end the run.
        program.run(std::string("Enter\n") + c.keys + "Esc\nEsc\nEsc\nEsc\nEsc\nEsc\nEnter\n");
        // first_showing returns an index past the last screen when the help window never appeared.
        const size_t window = program.first_showing("P O M O C");
        if (window >= program.screens().size()) {
            ADD_FAILURE() << "no help window:\n" << program.screens().back();
            continue;
        }
        for (const char* text : c.shown)
            EXPECT_NE(program.screens()[window].find(vk::test::utf8(text)), std::string::npos)
                << text << "\n" << program.screens()[window];
        // Esc closes the help alone: the place it was asked in is as it was.
        ASSERT_LT(window + 1, program.screens().size());
        // The screen after Esc must equal the one just before the window, so the window closes
        // without changing the place it was opened from.
        EXPECT_EQ(program.screens()[window + 1], program.screens()[window - 1]);
    }
}

}  // namespace
}  // namespace vk::screen
