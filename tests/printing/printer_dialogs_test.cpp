#include "printing/printer_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/fonts.h"
#include "platform/text/cp852.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/test_pages.h"
#include "report_fixtures.h"
#include "printing/printer_config.h"
#include "printing/printer_objects.h"
#include "startup/param_store.h"
#include "startup/users.h"
#include "support/key_script.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;

class PrinterDialogTest : public SpoolPrintTest {
  protected:
    static Value record(const std::string& target, int kind, bool is_default) {
        Value r = default_printer_record();
        r.at(kPrnTarget) = Value(target);
        r.at(kPrnIdent) = Value(target);
        r.at(kPrnKind) = Value(kind);
        r.at(kPrnDefault) = Value(is_default);
        r.at(kPrnDriver) = Value(kind == kKindRaw ? "EPSON" : "");
        r.at(kPrnEject) = Value(false);
        return r;
    }
    // The list stored and loaded, its default current.
    void store(const Value& list) {
        set_printer_list(list);
        PRNSSAVECONFIG();
        PRNGETCONFIG();
    }
    static std::vector<std::string> idents(const Value& list) {
        std::vector<std::string> names;
        for (size_t i = 1; i <= list.size(); ++i) names.push_back(list.at(i).at(kPrnIdent).text_or());
        return names;
    }
    static std::vector<std::string> stored_idents() { return idents(startup::GETPARVAL("PRINTERS")); }
    static std::vector<bool> stored_defaults() {
        std::vector<bool> flags;
        const Value list = startup::GETPARVAL("PRINTERS");
        for (size_t i = 1; i <= list.size(); ++i) flags.push_back(list.at(i).at(kPrnDefault).logical_or(false));
        return flags;
    }
    bool said(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }

};

// From the printer drop-down, the last field is "Zapisz"; "Usuń" and "Dopisz" lie above it.
constexpr char kToSave[] = "Ctrl+End\n";
constexpr char kToDelete[] = "Ctrl+End\nUp\n";
constexpr char kToAdd[] = "Ctrl+End\nUp\nUp\n";

TEST_F(PrinterDialogTest, EscapeLeavesTheStoredListWhateverWasDone) {
    struct Case {
        const char* what;
        std::string keys;
        const char* message;  // said on the way, or empty
    };
    const Case cases[] = {
        {"Dopisz", std::string(kToAdd) + "Enter\nEnter\n\"TEST\"\nEnter\nEsc\n", ""},
        {"Usuń", std::string(kToDelete) + "Enter\nEsc\n", "Usunięto drukarkę domyślną systemu TQ-KORA."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(Value::make_array({record("DOT", kKindRaw, true), record("LASER", kKindWindows, false)}));
        texts.clear();
        int result = -1;
        const KeyRun run = run_on_keys(c.keys, [&] { result = WINPRNSET(1); });
        EXPECT_FALSE(run.keys_ran_out);
        EXPECT_EQ(result, 2);
        if (*c.message) {
            EXPECT_TRUE(said(c.message));
        }
        EXPECT_EQ(stored_idents(), (std::vector<std::string>{"DOT", "LASER"}));
        EXPECT_EQ(idents(printer_list()), (std::vector<std::string>{"DOT", "LASER"}));
        EXPECT_EQ(GETDEFPRINTERNAME(), "DOT");
    }
}

TEST_F(PrinterDialogTest, AddingAPrinterPutsItInTheSelectedPlaceAndSaving) {
    store(Value::make_array({record("DOT", kKindRaw, true), record("LASER", kKindWindows, false)}));
    int result = -1;
    // The PDF emulator is the one printer not configured yet; the edited "DOT" moves to the end.
    const KeyRun run = run_on_keys(std::string(kToAdd) + "Enter\nEnter\n\"TEST\"\nEnter\n" + kToSave + "Enter\n",
                                   [&] { result = WINPRNSET(1); });
    EXPECT_FALSE(run.keys_ran_out);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(stored_idents(), (std::vector<std::string>{"Emulator drukarki PDF-TEST", "LASER", "DOT"}));
}

TEST_F(PrinterDialogTest, DeletingTheOnlyPrinterAsksToConfirmAnEmptyList) {
    struct Case {
        int answer;  // 1 Zatwierdzenie, 2 Rezygnacja
        int result;
        size_t stored;
    };
    for (const Case c : {Case{1, 0, 0u}, Case{2, 2, 1u}}) {
        SCOPED_TRACE(c.answer);
        store(Value::make_array({record("DOT", kKindRaw, false)}));
        texts.clear();
        answers = {1, 1, c.answer};  // the default removed, the list empty, the confirmation
        int result = -1;
        const KeyRun run = run_on_keys(std::string(kToDelete) + "Enter\n", [&] { result = WINPRNSET(1); });
        EXPECT_FALSE(run.keys_ran_out);
        EXPECT_TRUE(said("W systemie brak zdefiniowanych drukarek."));
        EXPECT_TRUE(said("Usunięto wszystkie drukarki. Zatwierdzić zmiany ?"));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(startup::GETPARVAL("PRINTERS").size(), c.stored);
    }
}

TEST_F(PrinterDialogTest, OnlyTheRecordSavedWithItsBoxTickedIsTheDefault) {
    store(Value::make_array({record("DOT", kKindRaw, true), record("LASER", kKindWindows, false)}));
    // "LASER" chosen in the drop-down, its box ticked, saved.
    const KeyRun run = run_on_keys(std::string("Space\nDown\nEnter\nDown\nSpace\n") + kToSave + "Enter\n",
                                   [] { WINPRNSET(1); });
    EXPECT_FALSE(run.keys_ran_out);
    EXPECT_EQ(stored_defaults(), (std::vector<bool>{false, true}));
}

TEST_F(PrinterDialogTest, NothingToAddIsSaid) {
    Value pdf = record(kPdfEmulator, kKindPdf, false);
    store(Value::make_array({record("DOT", kKindRaw, true), record("LASER", kKindWindows, false), pdf}));
    const KeyRun run = run_on_keys(std::string(kToAdd) + "Enter\nEsc\n", [] { WINPRNSET(1); });
    EXPECT_FALSE(run.keys_ran_out);
    EXPECT_TRUE(said("Brak drukarek do dodania."));
}

TEST_F(PrinterDialogTest, ADotMatrixPrintersPageIsCheckedAndEscPutsItBack) {
    struct Case {
        const char* keys;
        bool ok;
        int width;  // slot 4 afterwards
    };
    // Fields: driver, character set, width, length, feed, eject, the tests, OK.
    const Case cases[] = {
        {"Down\nDown\n\"132\"\nEnter\nEsc\n", false, 80},
        {"Down\nDown\n\"132\"\nCtrl+End\nEnter\n", true, 132},
        // 30 columns are refused: the field keeps the cursor until a width above 30 is typed.
        {"Down\nDown\n\"30\"\nEnter\nCtrl+Y\n\"31\"\nCtrl+End\nEnter\n", true, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        store(Value::make_array({record("DOT", kKindRaw, true)}));
        PRNCONFGET(kPrnWidth, Value(80));
        bool ok = !c.ok;
        const KeyRun run = run_on_keys(c.keys, [&] { ok = WINPRNSETPARAM(1, "DOT", 10); });
        EXPECT_FALSE(run.keys_ran_out);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(PRNCONFGET(kPrnWidth).num(), c.width);
    }
}

// A list whose longest name went leaves nothing of its wider face behind the printer field.
TEST_F(PrinterDialogTest, TheNarrowerPrinterFieldCoversItsWiderFace) {
    store(Value::make_array(
        {record("DRUKARKA-O-DLUGIEJ-NAZWIE", kKindRaw, true), record("DOT", kKindRaw, false)}));
    const KeyRun run = run_on_keys(std::string(kToDelete) + "Enter\nEsc\n", [] { WINPRNSET(1); });
    ASSERT_FALSE(run.keys_ran_out);
    const std::string& screen = run.screens.back();
    const size_t field = screen.find("Drukarka: [DOT");
    ASSERT_NE(field, std::string::npos) << screen;
    const std::string line = screen.substr(field, screen.find('\n', field) - field);
    EXPECT_EQ(line.find("]v"), line.rfind("]v")) << line;
}

// A dot-matrix printer without a driver says so in its driver field.
TEST_F(PrinterDialogTest, APrinterWithoutADriverShowsNone) {
    Value r = record("DOT", kKindRaw, true);
    r.at(kPrnDriver) = Value("");
    store(Value::make_array({r}));
    const KeyRun run = run_on_keys("Esc\n", [] { WINPRNSETPARAM(1, "DOT", 10); });
    ASSERT_FALSE(run.screens.empty());
    EXPECT_NE(run.screens.front().find("Sterownik: [brak"), std::string::npos) << run.screens.front();
    EXPECT_EQ(run.screens.front().find("[?"), std::string::npos);
    EXPECT_EQ(PRNCONFGET(kPrnDriver).text_or(), "");
}

// The number after the figure's caption on a screen (-1 when the caption is not shown).
int figure_on(const std::string& screen, const std::string& caption) {
    const size_t at = screen.find(caption);
    return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + caption.size());
}

TEST_F(PrinterDialogTest, AGraphicPrintersPageIsRecomputedAsItsFontChanges) {
    Value laser = record("LASER", kKindWindows, true);
    laser.at(kPrnPaper) = Value(9);
    laser.at(kPrnLandscape) = Value(false);
    laser.at(kPrnSize) = Value(10);
    laser.at(kPrnCpi) = Value(10);
    store(Value::make_array({laser}));
    // Fields: character set, font, form font, size, pitch.
    const KeyRun run = run_on_keys("Down\nDown\nDown\nDown\nCtrl+Y\n\"12\"\nEnter\nEsc\n",
                                   [] { WINPRNSETPARAM(1, "LASER", 10); });
    EXPECT_FALSE(run.keys_ran_out);
    ASSERT_GE(run.screens.size(), 2u);
    const std::string columns = "wyliczona szer. str. w znakach:";
    const int at_10 = figure_on(run.screens.front(), columns);
    const int at_12 = figure_on(run.screens.back(), columns);
    EXPECT_GT(at_10, 0);
    EXPECT_GT(at_12, at_10);
    EXPECT_GT(figure_on(run.screens.front(), " wyliczona wys. str. w znakach:"), 0);
    // Esc puts the pitch back.
    EXPECT_EQ(PRNCONFGET(kPrnCpi).num(), 10);
}

// A graphic printer's dialog shows the record's fonts by name though the machine has no font of that name
// (its reports then print in the nearest monospaced one).
TEST_F(PrinterDialogTest, TheFontsOfTheRecordAreShownByName) {
    Value laser = record("LASER", kKindWindows, true);
    laser.at(kPrnFont) = Value("Courier New CE");
    laser.at(kPrnFormFont) = Value("Brak Takiej Czcionki");
    store(Value::make_array({laser}));
    const KeyRun run = run_on_keys("Esc\n", [] { WINPRNSETPARAM(1, "LASER", 10); });
    EXPECT_FALSE(run.keys_ran_out);
    ASSERT_FALSE(run.screens.empty());
    const std::string& screen = run.screens.front();
    EXPECT_NE(screen.find("Czcionka: [Courier New CE"), std::string::npos) << screen;
    EXPECT_NE(screen.find("formularzy: [Brak Takiej Czcionki"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("??"), std::string::npos) << screen;
    EXPECT_EQ(PRNCONFGET(kPrnFont).text_or(), "Courier New CE");
    EXPECT_EQ(PRNCONFGET(kPrnFormFont).text_or(), "Brak Takiej Czcionki");
}

TEST_F(PrinterDialogTest, AssistedMarginsFollowTheColumnsAndRowsRead) {
    // 600 dpi, 50 px a column and 100 px a row on a printable 4000 x 6000 px page (80 columns, 60 rows).
    const Margins m = assisted_margins({3, 78, 2, 59}, 50, 100, 600, 4000, 6000);
    EXPECT_EQ(m[0], 5);   // ceiling(2 x 50 / 600 x 25.4) = ceiling(4.23)
    EXPECT_EQ(m[1], 5);   // two columns left over
    EXPECT_EQ(m[2], 5);   // ceiling(100 / 600 x 25.4) = ceiling(4.23)
    EXPECT_EQ(m[3], 5);
    const Margins none = assisted_margins({1, 80, 1, 60}, 50, 100, 600, 4000, 6000);
    EXPECT_EQ(none, (Margins{0, 0, 0, 0}));
}

TEST_F(PrinterDialogTest, AMarginOutsideThePrintableAreaIsWarnedOf) {
    Win_StdPrn laser("LASER");
    ASSERT_TRUE(open_std_printer(laser, record("LASER", kKindWindows, false), false));
    const Margins limits = margin_limits(laser);
    EXPECT_EQ(limits, (Margins{7, 7, 7, 7}));  // a quarter inch each side
    EXPECT_EQ(margins_outside(laser, {0, 7, 7, 7}), (std::vector<std::string>{"lewy"}));
    EXPECT_EQ(margins_outside(laser, {0, 0, 7, 7}), (std::vector<std::string>{"lewy", "prawy"}));
    EXPECT_TRUE(margins_outside(laser, {10, 10, 10, 10}).empty());
    struct Case {
        int answer;  // 1 Powrót, 2 Domyślny, 3 Zatwierdź
        Margins kept;
        bool accepted;
    };
    const Margins previous = {12, 12, 12, 12};
    for (const Case& c : {Case{1, previous, false}, Case{2, limits, true}, Case{3, {0, 7, 7, 7}, true}}) {
        SCOPED_TRACE(c.answer);
        texts.clear();
        answers = {c.answer};
        bool accepted = !c.accepted;
        EXPECT_EQ(check_margins(laser, {0, 7, 7, 7}, previous, accepted), c.kept);
        EXPECT_EQ(accepted, c.accepted);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Margines lewy może leżeć poza obszarem drukowania.");
    }
    answers = {3};
    bool accepted = false;
    check_margins(laser, {0, 0, 0, 7}, previous, accepted);
    EXPECT_EQ(texts.back(), "Marginesy lewy,prawy,górny mogą leżeć poza obszarem drukowania.");
}

TEST_F(PrinterDialogTest, ADotMatrixTestPageIsTheKeptOneAndTheNameComesBack) {
    ::setenv("COMPUTERNAME", "STACJA", 1);
    startup::current_user().ident = "JK";
    const Value dot = record("DOT", kKindRaw, false);
    store(Value::make_array({record("LASER", kKindWindows, true), dot}));
    // The test runs on the edited record, whatever the current printer's name.
    set_current_printer(dot, std::string("LASER"));
    WINTSTRPT();
    ::unsetenv("COMPUTERNAME");
    EXPECT_EQ(GETDEFPRINTERNAME(), "LASER");
    std::vector<std::string> jobs;
    for (const auto& e : fs::directory_iterator(spool_ / "DOT"))
        if (e.path().filename().string().rfind("job-", 0) == 0) jobs.push_back(e.path().string());
    ASSERT_EQ(jobs.size(), 1u);
    std::ifstream in(jobs[0], std::ios::binary);
    expect_fixture("test_page_dot.prn", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

TEST_F(PrinterDialogTest, TheTestFormIsMissing) {
    store(Value::make_array({record("DOT", kKindRaw, true)}));
    WINTSTFRM();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Brak testowego formularza \\TQ\\INSTAL\\{frmtest.DBF");
}

// A graphic printer's font lists hold the machine's monospaced families with Polish letters; fonts that cannot
// be read are said once, and the dialog still opens on its page figures.
TEST_F(PrinterDialogTest, AGraphicPrintersFontsAreTheMachinesMonospacedOnes) {
    Win_StdPrn laser("LASER");
    ASSERT_TRUE(open_std_printer(laser, record("LASER", kKindWindows, true), false));
    const std::vector<std::string> fonts = laser.GetFonts();
    ASSERT_FALSE(fonts.empty());
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans Mono"), fonts.end());
    EXPECT_EQ(std::find(fonts.begin(), fonts.end(), "DejaVu Sans"), fonts.end());  // proportional
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));

    // A font configuration without fonts. The program's own font lookup is started first, as in a running
    // program, so that only the reading of the lists sees the empty configuration.
    os::monospaced_font_file("Courier New", false, false);
    const fs::path config = root() / "empty-fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
    EXPECT_FALSE(laser.GetFonts().size());
    store(Value::make_array({record("LASER", kKindWindows, true)}));
    const KeyRun run = run_on_keys("Esc\n", [] { WINPRNSETPARAM(1, "LASER", 10); });
    ::unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Wystąpił problem podczas odczytu dostępnych czcionek."), 1);
    ASSERT_FALSE(run.screens.empty());
    EXPECT_GT(figure_on(run.screens.front(), "wyliczona szer. str. w znakach:"), 0);
}

// The graphic printer's test page: drawn into a PDF job of that printer with its settings, its margins, the
// Polish letters and the end; the current printer's name comes back.
TEST_F(PrinterDialogTest, AGraphicPrintersTestPageIsDrawnWithItsSettings) {
    ::setenv("COMPUTERNAME", "STACJA", 1);
    startup::current_user().ident = "JK";
    Value laser = record("LASER", kKindWindows, true);
    for (int i = 0; i < 4; ++i) laser.at(kPrnMarginLeft + i) = Value(12);
    store(Value::make_array({laser, record("DOT", kKindRaw, false)}));
    set_current_printer(laser, std::string("DOT"));
    WINTSTRPT();
    ::unsetenv("COMPUTERNAME");
    EXPECT_EQ(GETDEFPRINTERNAME(), "DOT");
    std::vector<std::string> jobs;
    for (const auto& e : fs::directory_iterator(spool_ / "LASER"))
        if (e.path().extension() == ".pdf") jobs.push_back(e.path().string());
    ASSERT_EQ(jobs.size(), 1u);
    const std::string page = command_output("pdftotext -layout '" + jobs[0] + "' -");
    // Text beside the numbered lines (the margins, the top margin's mark) interleaves with them in the
    // extracted text, so the lines are looked for in pieces.
    for (const char* line :
         {"002) Początek testu", "004) Drukarka: LASER, użytkownik: JK, stanowisko: STACJA",
          "Margines lewy:", "|ąćęłńóśżź", "|ĄĆĘŁŃÓŚŻŹ",
          "Wyliczona maksymalna szerokość strony: ", ">>>Ustawiony dolny margines", "Koniec testu"})
        EXPECT_NE(page.find(vk::text::cp852_to_utf8(line)), std::string::npos) << line << "\n" << page;
}

// The PDF emulator's dialog shows a font of the machine named in the record (the one its reports take) and
// keeps it.
TEST_F(PrinterDialogTest, ThePdfDialogKeepsTheRecordsFont) {
    Value pdf = record(kPdfEmulator, kKindPdf, true);
    for (const int slot : {kPrnFont, 27, 28}) pdf.at(slot) = Value("Courier New CE");
    store(Value::make_array({pdf}));
    const KeyRun run =
        run_on_keys("Ctrl+End\nEnter\n", [] { EXPECT_TRUE(WINPRNSETPARAM(1, kPdfEmulator, 10)); });
    EXPECT_FALSE(run.keys_ran_out);
    ASSERT_FALSE(run.screens.empty());
    for (const char* line :
         {"Podstawowa: [Courier New CE", "Pogrubiona: [Courier New CE", "Pochylona: [Courier New CE"})
        EXPECT_NE(run.screens.front().find(line), std::string::npos) << line << "\n" << run.screens.front();
    for (const int slot : {kPrnFont, 27, 28}) EXPECT_EQ(PRNCONFGET(slot).text_or(), "Courier New CE") << slot;
    // The dialog fits the screen: its top line ends in its corner.
    const std::string& screen = run.screens.front();
    const size_t corner = screen.find(vk::text::cp852_to_utf8("┌"));
    ASSERT_NE(corner, std::string::npos);
    EXPECT_NE(screen.substr(corner, screen.find('\n', corner) - corner).find(vk::text::cp852_to_utf8("┐")),
              std::string::npos)
        << screen;
}

std::string slot_text(const Value& v) {
    if (v.is_number()) return "N" + std::to_string(v.num());
    if (v.is_logical()) return v.logical() ? "T" : "F";
    return "C" + v.text_or();
}

// A test page changes nothing of its printer's record: a graphic printer's page computed for the test leaves
// the dot-matrix width and length stored with it, and the next dot-matrix test page keeps its 80 columns.
TEST_F(PrinterDialogTest, ATestPageChangesNoSettingOfItsPrinter) {
    Value laser = record("LASER", kKindWindows, true);
    laser.at(kPrnWidth) = Value(80);
    laser.at(kPrnLines) = Value(66);
    store(Value::make_array({laser}));
    const Value before = PRNCONFSG(Value());
    WINTSTRPT();
    const Value after = PRNCONFSG(Value());
    ASSERT_EQ(after.size(), before.size());
    for (size_t slot = 1; slot <= before.size(); ++slot)
        EXPECT_EQ(slot_text(after.at(slot)), slot_text(before.at(slot))) << "slot " << slot;
    EXPECT_EQ(PRNCONFGET(kPrnWidth).num(), 80);
    EXPECT_EQ(PRNCONFGET(kPrnLines).num(), 66);
}

// The assisted test run: the test page printed, the clearly printed columns and rows asked, margins proposed
// from them and kept only when confirmed. The first column read proposes no left margin, which the margin check
// then warns of: "Domyślny" takes the printable area's edges, "Zatwierdź" the proposal.
TEST_F(PrinterDialogTest, TheAssistedTestRunProposesMarginsFromWhatWasRead) {
    enum Kept { kEdges, kProposed, kBefore };
    const struct {
        std::deque<int> answers;  // the proposal (1 Zatwierdź, 2 Rezygnacja), then the margin warning
        Kept kept;
    } cases[] = {{{1, 2}, kEdges}, {{1, 3}, kProposed}, {{2}, kBefore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        Value laser = record("LASER", kKindWindows, true);
        for (int i = 0; i < 4; ++i) laser.at(kPrnMarginLeft + i) = Value(12);
        store(Value::make_array({laser}));
        for (const auto& e : fs::directory_iterator(spool_ / "LASER"))
            if (e.path().extension() == ".pdf") fs::remove(e.path());
        texts.clear();
        answers = c.answers;
        // The form starts on the whole page: first and last column and row; its OK taken as it is.
        const KeyRun run = run_on_keys("Down\nDown\nDown\nDown\nEnter\n", [] { WINASSISTRPT("", Value()); });
        EXPECT_FALSE(run.keys_ran_out);
        size_t pages = 0;
        for (const auto& e : fs::directory_iterator(spool_ / "LASER")) pages += e.path().extension() == ".pdf";
        EXPECT_EQ(pages, 1u);
        ASSERT_FALSE(texts.empty());
        const std::string& proposal = texts[0];
        Margins proposed{};
        const char* const captions[] = {" Lewy margines: ", "Prawy margines: ", "Górny margines: ", "Dolny margines: "};
        for (size_t i = 0; i < 4; ++i) {
            const size_t at = proposal.find(captions[i]);
            ASSERT_NE(at, std::string::npos) << proposal;
            proposed[i] = std::atoi(proposal.c_str() + at + std::strlen(captions[i]));
        }
        EXPECT_EQ(proposed[0], 0);  // the first column read: no left margin
        const Margins expected = c.kept == kEdges ? Margins{7, 7, 7, 7} : c.kept == kProposed ? proposed : Margins{12, 12, 12, 12};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(PRNCONFGET(kPrnMarginLeft + i).num_or(-1), expected[static_cast<size_t>(i)]) << i;
    }
}

}  // namespace
}  // namespace vk::test
