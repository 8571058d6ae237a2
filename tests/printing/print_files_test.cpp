/*
 * Tests the printing module's file routines against a recording printer: listing and formatting
 * print files, deleting from the file manager, printing page ranges, cutting device output into
 * lines and pages, retrying failed writes, printing a whole file on a chosen printer, and the text
 * viewer. PrintFilesTest installs RecordingJobs, so every job start routes both the config and the
 * local printer to one shared RecordingPrinter, and the tests compare its call log. PrintFileTest
 * points an environment variable at a spool directory whose subdirectories act as installed
 * printers. ViewerTest runs key scripts ending in Esc and reads back the rows of a 5 by 20 window.
 */
#include <filesystem>

#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/print_files.h"
#include "printing/printer_config.h"
#include "printing/text_viewer.h"

namespace vk::test {
namespace {

using Lines = std::vector<std::string>;

// A job's printer object is the recording printer (when it can be prepared); its end is logged with its calls.
class RecordingJobs : public printing::PrinterJobs {
  public:
    // When prepared is false the start fails before any printer is set, which is the "not
    // prepared" case of PRINTFILE. Otherwise both printers point at the one recording printer, so
    // all output lands in a single log.
    bool start(const std::string&) override {
        if (!prepared) return false;
        printing::set_config_printer(printer);
        printing::set_local_printer(printer);
        return true;
    }
    // WINENDPRN is logged into the same log, so tests can assert that the job end is the last
    // call. Only the local printer is cleared; the config printer stays set.
    void end() override {
        printer->log("WINENDPRN");
        printing::set_local_printer(nullptr);
    }
    // This is the same object as PrintFilesTest::printer, so assertions read the log these jobs
    // write to.
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    // Cleared per case in NothingPrintedAndTheConfigurationKept to make start fail.
    bool prepared = true;
};

class PrintFilesTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        // Registered before each test; PrintTest::TearDown sets the jobs back to nullptr, so this
        // member's address is not used after the fixture ends.
        printing::set_printer_jobs(&jobs);
    }
    RecordingJobs jobs;
    // Declared after jobs, so it is initialized from the already built jobs.printer.
    std::shared_ptr<RecordingPrinter> printer = jobs.printer;
};

TEST_F(PrintFilesTest, FileLineSizesAndOrder) {
    struct Case {
        uintmax_t size;
        const char* shown;
    };
    // Each size fills a six-character field: below 1024 in bytes (1023 gives "1023B "), 1536 gives
    // "   1kB" and 1048576 gives "   1MB". The name is padded to 13 characters.
    for (const Case c : {Case{0, "   0B "}, Case{1023, "1023B "}, Case{1536, "   1kB"}, Case{1048576, "   1MB"}}) {
        printing::PrintFile f{"A.PRN", {}, c.size, Date::from_ymd(2024, 3, 15), "10:20:30"};
        EXPECT_EQ(printing::FILELINE(f), std::string("A.PRN        ") + c.shown + " 2024.03.15 10:20:30");
    }
    // Four entries: a one-byte and an empty .prn file, a .txt file and a directory named d.prn.
    // Only the two regular files match the mask.
    write("b.prn", "x");
    write("A.PRN", "");
    write("c.txt", "");
    std::filesystem::create_directory(root() / "d.prn");
    const std::vector<printing::PrintFile> files = printing::print_files("*.prn");
    ASSERT_EQ(files.size(), 2u);  // the mask without regard to case, regular files only
    EXPECT_EQ(files[0].name, "A.PRN");
    EXPECT_EQ(files[1].name, "b.prn");
}

TEST_F(PrintFilesTest, DeletesExactlyTheChosenFile) {
    write("A.prn", "1");
    write("a.PRN", "2");
    // List: "A.prn", "a.PRN" (by name); choose the second, "Usuń"; then Esc.
    answers = {2, 2, 0};
    printing::PRNVIEWPRN("*.prn");
    EXPECT_TRUE(std::filesystem::exists(root() / "A.prn"));
    EXPECT_FALSE(std::filesystem::exists(root() / "a.PRN"));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Wybierz zbiór:");
    // Only the prefix is compared because the date part comes from the file's own time.
    EXPECT_EQ(texts[1].rfind("Wybrany zbiór: a.PRN;rozmiar: 1;data: ", 0), 0u);

    // Deleting the last file ends the manager.
    texts.clear();
    // Only A.prn is left: 1 picks it and 2 deletes it, after which the manager reports that no
    // files remain.
    answers = {1, 2};
    printing::PRNVIEWPRN("*.prn");
    EXPECT_EQ(texts.back(), "Brak zbiorów: *.prn");
    EXPECT_FALSE(std::filesystem::exists(root() / "A.prn"));
}

TEST_F(PrintFilesTest, PagesTwoToThreeOfFive) {
    std::string bytes;
    for (int p = 1; p <= 5; ++p) {
        // Pages are separated by FF CR, so every page after the first begins after "\f\r".
        if (p > 1) bytes += "\f\r";
        bytes += "Strona " + std::to_string(p) + "\r\nDruga linia\r\n";
    }
    write("R.PRN", bytes);
    // The script types 2 as the first page and 3 as the last.
    keys("\"2\"\nEnter\n\"3\"\nEnter\n");
    printing::PRNPAGES("R.PRN");
    Lines text_out;
    for (const std::string& c : printer->calls)
        if (c.rfind("TextOut(", 0) == 0 && c != "TextOut()") text_out.push_back(c);
    EXPECT_EQ(text_out, (Lines{"TextOut(Strona 2)", "TextOut(Druga linia)", "TextOut(Strona 3)", "TextOut(Druga linia)"}));
    // Printing a named file opens its own document named after the file, and the job end closes
    // the log.
    EXPECT_EQ(printer->calls.front(), "StartDoc(R.PRN)");
    EXPECT_EQ(printer->calls.back(), "WINENDPRN");
}

TEST_F(PrintFilesTest, MissingFileAndRangePastTheEnd) {
    printing::PRNPAGES("BRAK.PRN", true);
    ASSERT_EQ(texts.size(), 1u);
    // Only the prefix is checked; the rest of the message is not compared.
    EXPECT_EQ(texts[0].rfind("Brak dostępu do zbioru: BRAK.PRN;", 0), 0u);
    write("R.PRN", "A\r\n\f\rB\r\n");
    // Pages 7 to 9 of a two-page file: nothing from the file is printed and the file is left in
    // place.
    keys("\"7\"\nEnter\n\"9\"\nEnter\n");
    printing::PRNPAGES("R.PRN");
    for (const std::string& c : printer->calls) EXPECT_EQ(c.find("TextOut(A"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root() / "R.PRN"));
}

TEST_F(PrintFilesTest, FileDevOutCutsLinesAndPages) {
    printing::set_local_printer(printer);
    printing::set_config_printer(printer);
    printing::WINCHNG2PRN();
    // Output reaches the printer only while the terminal device is Printer. It is switched back so
    // later code starts on the screen.
    term::set_device(term::Device::Printer);
    printing::FILEDEVOUT("A\r\nB\f\rC");
    term::set_device(term::Device::Screen);
    // CR LF becomes NewLine, and FF CR becomes NewPage followed by a position call before the next
    // text.
    EXPECT_EQ(printer->calls, (Lines{"TextOut(A)", "NewLine", "TextOut(B)", "NewPage", "SetPrc(1,1)", "TextOut(C)"}));
}

TEST_F(PrintFilesTest, WriteToAsksUntilAllIsWritten) {
    const int h = os::file_create("W.TXT");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(printing::WRITETO(h, "abc"));
    os::file_close(h);
    // A closed handle takes nothing: "Powtórzyć" asks again, "Zaniechać" gives up.
    answers = {1, 3};
    EXPECT_FALSE(printing::WRITETO(h, "def", "Archiwum: "));
    // The third argument is put in front of each error message, one per failed attempt.
    EXPECT_EQ(texts, (Lines{"Archiwum: Błąd zapisu do: ", "Archiwum: Błąd zapisu do: "}));
    EXPECT_EQ(file("W.TXT"), "abc");
}

TEST_F(PrintFilesTest, PagesOfAnOpenFileOnThePreparedPrinter) {
    // Page 1 holds Alfa, an empty line and Beta, page 2 holds Gamma and Delta, and page 3 holds
    // Omega. From 2 to 2 prints page 2 only, and an empty "to" prints through the end. keep_empty
    // false drops the empty line.
    write("P.PRN", "Alfa\r\n\r\nBeta\f\rGamma\r\nDelta szeroka linia\f\rOmega\r\n");
    struct Case {
        Value from, to;
        bool keep_empty;
        Lines printed;
    };
    const Case cases[] = {
        {Value(), Value(), true, {"Alfa", "", "Beta", "Gamma", "Delta szeroka linia", "Omega"}},
        {Value(), Value(), false, {"Alfa", "Beta", "Gamma", "Delta szeroka linia", "Omega"}},
        {Value(2), Value(2), true, {"Gamma", "Delta szeroka linia"}},
        {Value(2), Value(), true, {"Gamma", "Delta szeroka linia", "Omega"}},
    };
    for (const Case& c : cases) {
        // Each case sets both printers again and clears the log, so the calls are compared for
        // that case alone.
        printing::set_local_printer(printer);
        printing::set_config_printer(printer);
        printing::WINCHNG2PRN();
        printer->calls.clear();
        const int fd = os::file_open("P.PRN", os::kOpenRead);
        ASSERT_GE(fd, 0);
        printing::PRNPAGESP1(fd, c.from, c.to, "", c.keep_empty);
        os::file_close(fd);
        Lines printed;
        for (const std::string& call : printer->calls)
            if (call.rfind("TextOut(", 0) == 0) printed.push_back(call.substr(8, call.size() - 9));
        EXPECT_EQ(printed, c.printed) << c.from.num_or(0) << "-" << c.to.num_or(0) << " " << c.keep_empty;
        // No document of its own: the printer was prepared by the caller; the position set first.
        EXPECT_EQ(printer->calls.front(), "SetPrc(1,0)");
        for (const std::string& call : printer->calls) EXPECT_NE(call.rfind("StartDoc", 0), 0u);
    }
}

TEST_F(PrintFilesTest, WidestLineOfAnOpenFileByName) {
    write("P.PRN", "Alfa\r\n\r\nBeta szersza\r\n");
    write("E.PRN", "");
    const int fd = os::file_open("P.PRN", os::kOpenRead);
    const int empty = os::file_open("E.PRN", os::kOpenRead);
    ASSERT_GE(fd, 0);
    // The widest line is "Beta szersza", which has 12 characters; with true only "Alfa" (4) is
    // measured.
    EXPECT_EQ(call_by_name("SZERWIER", fd, false).num(), 12);
    EXPECT_EQ(call_by_name("SZERWIER", fd, true).num(), 4);  // up to the first non-blank line
    char first = 0;
    // After the calls the read position is back at the first byte.
    EXPECT_EQ(os::file_read(fd, &first, 1), 1u);  // rewound
    EXPECT_EQ(first, 'A');
    // An empty file gives -1, and so does a handle that is closed.
    EXPECT_EQ(call_by_name("SZERWIER", empty, false).num(), -1);
    os::file_close(fd);
    os::file_close(empty);
    EXPECT_EQ(call_by_name("SZERWIER", fd, false).num(), -1);  // no longer open
}

// A whole file on a printer chosen on the spot, the spool directory standing in for the machine's printers.
class PrintFileTest : public PrintFilesTest {
  protected:
    void SetUp() override {
        PrintFilesTest::SetUp();
        // The config is reset here and in TearDown, so a default printer chosen in one case does
        // not carry into the next.
        printing::reset_printer_config();
        spool_ = root() / "spool";
        std::filesystem::create_directories(spool_);
        ::setenv("VEKST_PRINT_SPOOL", spool_.c_str(), 1);
    }
    void TearDown() override {
        printing::reset_printer_config();
        ::unsetenv("VEKST_PRINT_SPOOL");
        PrintFilesTest::TearDown();
    }
    void printers() {
        // ALFA and BETA become the installed printers, and the DEFAULT file marks BETA.
        for (const char* p : {"ALFA", "BETA"}) std::filesystem::create_directories(spool_ / p);
        write("spool/BETA/DEFAULT", "");
    }
    std::filesystem::path spool_;
};

TEST_F(PrintFileTest, PrintsTheWholeFileOnTheChosenPrinter) {
    printers();
    write("T.TXT", "Pierwsza\r\nDruga\f\rTrzecia");
    // Answer 1 picks the first button, ALFA.
    answers = {1};
    EXPECT_TRUE(printing::PRINTFILE("T.TXT"));
    ASSERT_EQ(texts, (Lines{"Wybór drukarki;Drukarka: "}));
    EXPECT_EQ(buttons, (Lines{"ALFA", "BETA"}));
    // Button 2, BETA, is offered first, and after ALFA is chosen the default name reports ALFA.
    EXPECT_EQ(initials.back(), 2);  // the default printer preselected
    EXPECT_EQ(printing::GETDEFPRINTERNAME(), "ALFA");
    // The last line has no CR LF but is still printed before EndDoc.
    EXPECT_EQ(printer->calls, (Lines{"StartDoc(T.TXT)", "TextOut(Pierwsza)", "NewLine", "TextOut(Druga)", "NewPage",
                                     "SetPrc(1,5)", "TextOut(Trzecia)", "EndDoc", "WINENDPRN"}));
    EXPECT_EQ(term::device(), term::Device::Screen);
}

TEST_F(PrintFileTest, NothingPrintedAndTheConfigurationKept) {
    struct Case {
        const char* name;
        bool installed;
        bool prepared;
        std::deque<int> answers;
        Lines texts;
    };
    const Case cases[] = {
        {"missing file", true, true, {}, {"Brak zbioru: BRAK.TXT"}},
        {"no printers", false, true, {}, {"Brak możliwości wykonania wydruku - brak zainstalowanych drukarek."}},
        {"Esc", true, true, {0}, {"Wybór drukarki;Drukarka: ", "Rezygnacja z wydruku."}},
        {"not prepared", true, false, {1},
         {"Wybór drukarki;Drukarka: ", "Błąd podczas przygotowania drukarki do wydruku."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spool is rebuilt for each case, and "no printers" leaves it empty.
        std::filesystem::remove_all(spool_);
        std::filesystem::create_directories(spool_);
        if (c.installed) printers();
        write("T.TXT", "Tekst\r\n");
        printing::reset_printer_config();
        // Read after the reset, so the check compares against a fresh default.
        const std::string before = printing::GETDEFPRINTERNAME();
        jobs.prepared = c.prepared;
        texts.clear();
        printer->calls.clear();
        answers = c.answers;
        EXPECT_FALSE(printing::PRINTFILE(std::string(c.name) == "missing file" ? "BRAK.TXT" : "T.TXT"));
        EXPECT_EQ(texts, c.texts);
        // No printer calls at all: each failure is reported before any document is started.
        EXPECT_TRUE(printer->calls.empty());
        EXPECT_EQ(printing::GETDEFPRINTERNAME(), before);
        EXPECT_EQ(term::device(), term::Device::Screen);
    }
}

// ---- The viewer on the scripted terminal ----

class ViewerTest : public PrintTest {
  protected:
    // The window's rows 0-4, columns 0-19.
    std::string row(int r) { return term::screen_line(r).substr(0, 20); }
    void view(const std::string& script) {
        // The trailing Esc closes the viewer after the script, and the last drawn screen stays in
        // the terminal.
        keys(script + "Esc\n");
        printing::VIEWTXT("V.TXT", 0, 0, 4, 19);
    }
    std::vector<std::string> screens;
};

std::string numbered(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i) bytes += "Wiersz " + std::to_string(i) + "\r\n";
    return bytes;
}

TEST_F(ViewerTest, MovesThroughTheFile) {
    write("V.TXT", numbered(30) + "ostatni bez końca");
    struct Case {
        const char* keys;
        const char* top;
    };
    const Case cases[] = {{"", "Wiersz 1"},          {"Down\nDown\nDown\nDown\nDown\n", "Wiersz 2"},
                          {"PgDn\n", "Wiersz 6"},     {"PgDn\nPgDn\n", "Wiersz 11"},
                          {"End\n", "Wiersz 27"},     {"End\nPgUp\n", "Wiersz 22"},
                          {"End\nUp\nUp\nUp\nUp\nUp\n", "Wiersz 26"}, {"End\nHome\n", "Wiersz 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        view(c.keys);
        EXPECT_EQ(std::string(vk::text::rtrim(row(0))), c.top);
    }
    view("End\n");
    EXPECT_EQ(row(4).substr(0, 14), "ostatni bez ko");  // the last line without CR LF
}

TEST_F(ViewerTest, ControlCharactersAreNotDrawn) {
    // A page break (FF CR) before a page's first line, a bold code inside a line.
    write("V.TXT", "Strona 1\r\n\f\rStrona 2\r\nA\x1b" "EB\r\n");
    view("");
    EXPECT_EQ(std::string(vk::text::rtrim(row(0))), "Strona 1");
    EXPECT_EQ(std::string(vk::text::rtrim(row(1))), "Strona 2");
    // Only the ESC byte is left out; the letters after it are drawn.
    EXPECT_EQ(std::string(vk::text::rtrim(row(2))), "AEB");
}

TEST_F(ViewerTest, LongLinesReadTheSameBothWays) {
    // Lines longer than 1024 bytes are shown in 1024-byte pieces: 1500 gives 1024 + 476 and 2048
    // gives 1024 + 1024, making five rows that End shows together.
    std::string bytes = std::string(1500, 'a') + "\r\n" + std::string(2048, 'b') + "\r\nkoniec\r\n";
    write("V.TXT", bytes);
    view("End\n");
    EXPECT_EQ(row(4).substr(0, 6), "koniec");
    EXPECT_EQ(row(0).substr(0, 1), "a");  // 1024 a, 476 a, 1024 b, 1024 b, koniec
    EXPECT_EQ(row(1).substr(0, 1), "a");
    EXPECT_EQ(row(2).substr(0, 1), "b");
}

TEST_F(ViewerTest, SearchesBothWaysWithTheCaseFlag) {
    write("V.TXT", numbered(30) + "Szukany Tekst\r\n");
    // F3 before any search opens the dialog: "tekst" without the case flag finds the last line.
    view("F3\n\"tekst\"\nEnter\nEnter\nEnter\n");
    EXPECT_EQ(std::string(vk::text::rtrim(row(0))), "Szukany Tekst");
    EXPECT_TRUE(texts.empty());
    // With the case flag on (Space on its box) "tekst" is not there: the place is kept.
    view("F2\n\"tekst\"\nEnter\nEnter\nSpace\nEnter\n");
    EXPECT_EQ(std::string(vk::text::rtrim(row(0))), "Wiersz 1");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Brak: tekst");
    // Backwards from the end ("w przód" off), then F3 repeats backwards.
    texts.clear();
    // Searching backwards from the end for "wiersz 2", F3 repeats in the same direction and leaves
    // Wiersz 28 at the top.
    view("End\nF2\n\"wiersz 2\"\nEnter\nSpace\nEnter\nSpace\nEnter\nF3\n");
    EXPECT_EQ(std::string(vk::text::rtrim(row(0))), "Wiersz 28");
    EXPECT_TRUE(texts.empty()) << texts[0];
}

TEST_F(ViewerTest, ShiftsSidewaysByTen) {
    write("V.TXT", "0123456789abcdefghijABCDEFGHIJ0123456789\r\nkrótka\r\n");
    struct Case {
        const char* keys;
        const char* shown;
    };
    const Case cases[] = {{"Right\n", "abcdefghijABCDEFGHIJ"},
                          {"Right\nRight\nRight\nRight\n", "ABCDEFGHIJ0123456789"},
                          {"Right\nLeft\nLeft\n", "0123456789abcdefghij"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        view(c.keys);
        EXPECT_EQ(row(0), c.shown);
    }
}

TEST_F(ViewerTest, FileThatCannotBeOpened) {
    // No key script is needed because the viewer returns after the message.
    printing::VIEWTXT("NIEMA.TXT", 0, 0, 4, 19);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Brak dostępu do zbioru: NIEMA.TXT;", 0), 0u);
}

}  // namespace
}  // namespace vk::test
