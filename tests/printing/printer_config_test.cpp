#include "printing/printer_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/fonts.h"
#include "platform/os/paths.h"
#include "platform/os/printers.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/device_output.h"
#include "printing/paged_report.h"
#include "printing/print_target.h"
#include "printing/printer_objects.h"
#include "startup/error_handler.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "support/child_process.h"
#include "support/scripted_run.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;

class PrinterConfigTest : public SpoolPrintTest {
  protected:
    static Value record(const std::string& target, int kind, bool is_default, const std::string& driver = {}) {
        Value r = default_printer_record();
        r.at(kPrnTarget) = Value(target);
        r.at(kPrnIdent) = Value(target);
        r.at(kPrnKind) = Value(kind);
        r.at(kPrnDefault) = Value(is_default);
        r.at(kPrnDriver) = Value(driver);
        r.at(kPrnEject) = Value(false);
        return r;
    }

    // The job files of a spool printer, in order.
    std::vector<std::string> jobs(const char* printer) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(spool_ / printer))
            if (e.path().filename().string().rfind("job-", 0) == 0) names.insert(e.path().string());
        return {names.begin(), names.end()};
    }
    // The queue breaks off the job being written and refuses jobs from then on.
    void break_off_job() {
        std::ofstream(spool_ / "DOT" / "REJECTING");
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const fs::path file = fs::read_symlink(fd.path(), ec);
            if (file.parent_path() != spool_ / "DOT" || file.filename().string().rfind(".part-", 0) != 0) continue;
            const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::dup2(read_only, std::stoi(fd.path().filename().string()));
            ::close(read_only);
        }
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

};

TEST_F(PrinterConfigTest, RecordsArePaddedAndALoneRecordBecomesTheDefault) {
    Value shortened = record("DOT", kKindRaw, false);
    shortened.array()->resize(22);
    set_printer_list(Value::make_array({shortened}));
    const Value& r = printer_list().at(1);
    ASSERT_EQ(r.size(), 29u);
    EXPECT_EQ(r.at(23).num(), 0);
    EXPECT_EQ(r.at(27).text(), "Courier New CE");
    EXPECT_EQ(r.at(29).text(), "");
    EXPECT_EQ(PRNSGETDEFAULT(), 1);
    EXPECT_TRUE(printer_list().at(1).at(kPrnDefault).logical());
    EXPECT_EQ(GETDEFPRINTERNAME(), "DOT");
    EXPECT_EQ(PRNCONFGET(kPrnKind).num(), kKindRaw);
    EXPECT_EQ(PRNCONFGET(40).text(), "");
    // A value replaces the slot and the old one comes back.
    EXPECT_EQ(PRNCONFGET(kPrnLines, Value(70)).num(), 66);
    EXPECT_EQ(PRNCONFGET(kPrnLines).num(), 70);
}

TEST_F(PrinterConfigTest, AStoredListThatIsNoListImportsTheSystemPrinters) {
    // Whatever PRINTERS holds that is not a list of records counts as no list: the system's printers are
    // read; the PDF emulator's identifier is not given (Esc), so it is left out.
    for (const Value& bad : {Value("zepsute"), Value::make_array({Value(5), Value("x")})}) {
        reset_printer_config();
        set_printer_list(bad);
        EXPECT_EQ(printer_list().size(), 0u);
    }
    keys("Esc\n");
    PRNGETCONFIG();
    const Value& list = printer_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1).at(kPrnTarget).text(), "DOT");
    EXPECT_EQ(list.at(2).at(kPrnTarget).text(), "LASER");
    EXPECT_TRUE(list.at(2).at(kPrnDefault).logical());  // the system's default
    EXPECT_EQ(GETDEFPRINTERNAME(), "LASER");
    // The page is fitted to at least 80 rows and columns of A4.
    const PageFit fit = measure_page(9, false, int_of(list.at(2).at(kPrnQuality)), list.at(2).at(kPrnSize).num(),
                                     list.at(2).at(kPrnCpi).num());
    EXPECT_GE(fit.rows, 80);
    EXPECT_GE(fit.cols, 80);
    EXPECT_EQ(ISPRNDEVICE("laser"), 2);
    EXPECT_EQ(ISPRNDEVICE("Emulator drukarki PDF"), 3);
    EXPECT_EQ(WINPRNSSCAN("laser.prn"), 2);
    EXPECT_TRUE(WINCHKPRINTER("LASER"));
    EXPECT_FALSE(WINCHKPRINTER(""));
}

TEST_F(PrinterConfigTest, NoDefaultAmongSeveralPrintersIsReported) {
    vars().set("FLAGPRNDFLT", Value(true));
    const Value two = Value::make_array({record("DOT", kKindRaw, false), record("WIRT", kKindRaw, false)});
    set_printer_list(two);
    answers = {1};  // Kontynuacja
    WINPRNSCHECKDEF();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Nie zdefiniowano drukarki domyślnej dla systemu TQ-KORA");
    EXPECT_EQ(buttons.size(), 3u);
    EXPECT_EQ(GETDEFPRINTERNAME(), "");

    // The system's default among them: it may be taken.
    keys("Esc\n");
    WINPRNSREAD();
    set_printer_list(Value::make_array({record("DOT", kKindRaw, false), record("LASER", kKindWindows, false)}));
    answers = {4};  // Z Windows
    WINPRNSCHECKDEF();
    EXPECT_EQ(texts.back(), "Nie zdefiniowano drukarki domyślnej dla systemu TQ-KORA;Przyjąć domyślną drukarkę z "
                            "systemu Windows ?");
    EXPECT_EQ(buttons.size(), 4u);
    EXPECT_EQ(GETDEFPRINTERNAME(), "LASER");
}

TEST_F(PrinterConfigTest, DriverFileGivesTheCodesInTokenNotation) {
    ASSERT_TRUE(PRNGETDOTDRIVER("EPS"));
    const ControlCodeTable& t = active_code_table();
    ASSERT_EQ(t.codes.size(), 10u);
    EXPECT_EQ(t.codes[0], "EPSON");
    EXPECT_EQ(t.codes[2], "\x1b@");
    EXPECT_EQ(t.codes[3], "\x1b" "E\x0c");
    EXPECT_EQ(t.codes[4], "\r\n");
    EXPECT_EQ(t.codes[9], "");  // missing at the end of the line
    // Slot 5 is labelled by line 2's first field; slots pointing outside line 2 stay unlabelled.
    ASSERT_FALSE(t.labels.empty());
    EXPECT_EQ(t.labels[0], "Zmiana wiersza");
    EXPECT_EQ(t.slots[0], 5);
    EXPECT_EQ(t.slots.size(), 5u);  // slots 5-9 (line 1 numbers 1-5); slot 10 points at label 6: none

    // Numbers outside line 2, or no numbers at all, leave their slots unlabelled; a number too long for a byte is
    // taken modulo 256.
    write("TQ/INSTAL/PRINTERS.CFG", "1,2,3,4,99999999999,-5,x,1\nA\nOKI9,Oki,27 99999999999 E,,,,,,,,,,surplus\n");
    ASSERT_TRUE(PRNGETDOTDRIVER("OKI"));
    EXPECT_EQ(active_code_table().codes.size(), 8u);
    EXPECT_EQ(active_code_table().codes[2], "\x1b\xff" "E");
    EXPECT_EQ(active_code_table().slots, std::vector<int>{8});
    write("TQ/INSTAL/PRINTERS.CFG", "1,2,3\n");
    texts.clear();
    EXPECT_FALSE(PRNGETDOTDRIVER("OKI"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Nieznany sterownik drukarki: OKI");
    fs::remove(root() / "TQ" / "INSTAL" / "PRINTERS.CFG");
    EXPECT_FALSE(PRNGETDOTDRIVER("EPSON"));
    EXPECT_EQ(texts.back(), "U W A G A;;Brak lub brak dostępu do zbioru sterowników drukarek;\\TQ\\INSTAL\\PRINTERS.CFG;"
                            "Wydruki będą nieprawidłowe !");
    EXPECT_TRUE(active_code_table().codes.empty());
}

TEST_F(PrinterConfigTest, RawJobLeavesOneSpoolFileWithTheDriversCodes) {
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN());
    const PrinterRef p = config_printer();
    ASSERT_TRUE(p);
    ASSERT_EQ(local_printer(), p);
    ASSERT_TRUE(p->StartDoc("raport"));
    p->TextOut("AB");
    p->SetPrc(2, 4);   // two new lines, no blanks
    p->SetPrc(2, 6);   // two blanks
    p->TextOut("C");
    p->SetPrc(1, 0);   // backwards: nothing
    p->SetFont("", 0, 17);
    ASSERT_TRUE(p->EndDoc());
    WINENDPRN();
    EXPECT_FALSE(config_printer());
    EXPECT_FALSE(local_printer());
    const auto files = jobs("DOT");
    ASSERT_EQ(files.size(), 1u);
    // The 17 CPI code, then at the end the 10 CPI and the reset codes.
    EXPECT_EQ(slurp(files[0]), "\x1b@AB\r\n\r\n  C\x0f\x12\x1b" "E\x0c");
}

TEST_F(PrinterConfigTest, AVanishedQueueIsReportedAndLeavesNoObject) {
    set_printer_list(Value::make_array({record("GONE", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    EXPECT_FALSE(WININITPRN());
    EXPECT_EQ(texts.back(), "Błąd podczas próby przygotowania do wydruku drukarki:;GONE");
    EXPECT_FALSE(config_printer());
}

TEST_F(PrinterConfigTest, TheVirtualPrinterWritesHtml) {
    // The file asked for: a name without an extension takes the virtual printer's, "HTML".
    keys("Ctrl+Y\n\"RAPORT\"\nEnter\n");
    // Without the driver file the job sends no codes at all.
    fs::remove(root() / "TQ" / "INSTAL" / "PRINTERS.CFG");
    Value r = record("Drukarka wirtualna", kKindRaw, true);
    r.at(kPrnCharSet) = Value(2);
    set_printer_list(Value::make_array({r}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN());
    const PrinterRef p = config_printer();
    ASSERT_TRUE(p->StartDoc(""));
    p->TextOut("\xDA\xC4\xBF a<b & \"c\" \xA5");  // ┌─┐ and ą in CP852
    p->EndDoc();
    WINENDPRN();
    EXPECT_EQ(slurp((root() / "RAPORT.HTML").string()),
              "&#9484;&#9472;&#9488; a&lt;b &amp; &quot;c&quot; \xB9");  // ą in Windows-1250
}

// The virtual printer makes its file with the first output: a printout that prints nothing leaves no file,
// and an existing one of the name stays as it was.
TEST_F(PrinterConfigTest, TheVirtualPrinterMakesNoFileForAPrintoutWithoutOutput) {
    fs::remove(root() / "TQ" / "INSTAL" / "PRINTERS.CFG");  // no codes to send
    set_printer_list(Value::make_array({record("Drukarka wirtualna", kKindRaw, true)}));
    PRNSGETDEFAULT();
    write("STARY.HTML", "stary");
    for (const char* name : {"PUSTY", "STARY"}) {
        SCOPED_TRACE(name);
        keys(std::string("Ctrl+Y\n\"") + name + "\"\nEnter\n");
        answers = {0, 1};  // the missing driver file said, "Tak" to replacing STARY.HTML
        ASSERT_TRUE(WININITPRN());
        ASSERT_TRUE(config_printer()->StartDoc(""));
        config_printer()->EndDoc();
        WINENDPRN();
    }
    EXPECT_FALSE(fs::exists(root() / "PUSTY.HTML"));
    EXPECT_EQ(slurp((root() / "STARY.HTML").string()), "stary");
}

TEST_F(PrinterConfigTest, APagedReportOnTheVirtualPrinterWritesIntoItsFile) {
    // The paged report runs inside the printer's job: the file the printer opened stays its own.
    keys("Ctrl+Y\n\"KARTA.TXT\"\nEnter\n");
    set_printer_list(Value::make_array({record("Drukarka wirtualna", kKindRaw, true)}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN());
    set_config_slot(17, Value(true));
    const PagedReportRef report = NPRINTNEW(Value());
    report->NAME = "Karta";
    report->ISHEAD = 0;
    report->AREXECUTE(Value::make_array({Value(1), Value(2)}));
    set_config_slot(17, Value(false));
    WINENDPRN();
    const std::string file = slurp((root() / "KARTA.TXT").string());
    EXPECT_NE(file.find("Linia 1"), std::string::npos) << file;
    EXPECT_NE(file.find("Linia 2"), std::string::npos);
}

TEST_F(PrinterConfigTest, APrintFileNamedLikeAPrinterIsRefused) {
    set_printer_list(Value::make_array({record("LASER", kKindWindows, true)}));
    PRNSGETDEFAULT();
    for (const char* typed : {"LASER", "laser", "LASER.PRN"}) {
        SCOPED_TRACE(typed);
        texts.clear();
        Value field(typed);
        EXPECT_FALSE(VALIDDEVICE(field));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Nazwa " + std::string(typed) + " oznacza drukarkę;Proszę podać inną nazwę zbioru");
    }
    Value field("LASERY");
    EXPECT_TRUE(VALIDDEVICE(field));
    EXPECT_EQ(field.text(), "LASERY.PRN");
}

TEST_F(PrinterConfigTest, AGraphicJobTheQueueDoesNotTakeRaisesThePrinterErrorAndCanGoToAFile) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    Win_StdPrn p("LASER");
    ASSERT_TRUE(p.Create());
    ASSERT_TRUE(p.StartDoc("test"));
    EXPECT_TRUE(p.TextOut("strona 1"));
    EXPECT_TRUE(p.NewPage());
    EXPECT_TRUE(p.TextOut("strona 2"));
    fs::remove_all(spool_ / "LASER");  // the queue is gone before the job is handed over
    answers = {2};                     // "Do zbioru"
    keys("\"ZADANIE\"\nEnter\n");
    EXPECT_TRUE(p.EndDoc());
    EXPECT_EQ(texts, (std::vector<std::string>{"BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)"}));
    EXPECT_EQ(slurp((root() / "ZADANIE").string()).substr(0, 5), "%PDF-");
    // The whole document, every page.
    const std::string text = command_output("pdftotext '" + (root() / "ZADANIE").string() + "' -");
    EXPECT_NE(text.find("strona 1"), std::string::npos) << text;
    EXPECT_NE(text.find("strona 2"), std::string::npos) << text;
}

TEST_F(PrinterConfigTest, GraphicPrinterDrawsAPdfJob) {
    Win_StdPrn p("LASER");
    p.set_paper(9, false, 600);
    ASSERT_TRUE(p.Create());
    EXPECT_EQ(p.page_width(), 4960);
    // A right margin beyond the printable width is pulled back.
    p.set_margins(p.left_margin(), p.top_margin(), p.page_width(), p.bottom_margin());
    EXPECT_EQ(p.right_margin(), p.page_width() - 150);
    EXPECT_EQ(p.SetRightMarginMM(0), 4960);
    EXPECT_EQ(p.SetRightMarginMM(), 0);
    p.SetFont("Courier New CE", 12, 10, 238);
    p.set_line_height(p.char_height());
    EXPECT_FALSE(p.SuperScript(true));
    EXPECT_EQ(p.font_size(), 6);
    EXPECT_FALSE(p.SubScript(true));  // switches superscript off first
    EXPECT_TRUE(p.SubScript(false));
    EXPECT_EQ(p.font_size(), 12);
    ASSERT_TRUE(p.StartDoc("test"));
    EXPECT_TRUE(p.TextOut("Zażółć"));
    EXPECT_TRUE(p.NewPage());
    EXPECT_TRUE(p.TextOut("strona 2"));
    ASSERT_TRUE(p.EndDoc());
    const auto files = jobs("LASER");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".pdf");
    const std::string pdf = slurp(files[0]);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // The stored font name stands for the machine's monospaced TrueType font, embedded; without one, the PDF's
    // own Courier.
    if (os::monospaced_font_file("Courier New CE", false, false).empty())
        EXPECT_NE(pdf.find("/BaseFont /Courier"), std::string::npos);
    else
        EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);
}

// The pages of a PDF file: its page objects.
int pdf_pages(const std::string& pdf) {
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

TEST_F(PrinterConfigTest, OneDocumentModeGathersJobsIntoOneDocumentUntilTurnedOff) {
    set_printer_list(Value::make_array({record("LASER", kKindWindows, true), record("DOT", kKindRaw, false, "EPSON")}));
    PRNSGETDEFAULT();
    EXPECT_FALSE(SETONEDOCUMENT(true));
    EXPECT_TRUE(one_document_mode());
    PrinterRef first;
    for (const char* report : {"Wydruk BO", "Karta"}) {
        SCOPED_TRACE(report);
        ASSERT_TRUE(WININITPRN());
        if (!first) first = config_printer();
        EXPECT_EQ(config_printer(), first);  // the same printer, its document kept open
        ASSERT_TRUE(STARTPRINTDOC(report));
        EXPECT_TRUE(config_printer()->TextOut(report));
        EXPECT_TRUE(ENDPRINTDOC());
        WINENDPRN();
        EXPECT_TRUE(jobs("LASER").empty());
    }
    // Turning the mode off ends the document: one job of two pages, and no printer left behind.
    EXPECT_TRUE(SETONEDOCUMENT(false));
    EXPECT_FALSE(config_printer());
    EXPECT_FALSE(local_printer());
    auto files = jobs("LASER");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(pdf_pages(slurp(files[0])), 2);
    // A job after it is a document of its own.
    ASSERT_TRUE(WININITPRN());
    ASSERT_TRUE(STARTPRINTDOC("Wykaz"));
    EXPECT_TRUE(ENDPRINTDOC());
    WINENDPRN();
    files = jobs("LASER");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(pdf_pages(slurp(files[1])), 1);

    // A document left open ends when the mode is asked of a raw printer, which never takes it.
    EXPECT_FALSE(SETONEDOCUMENT(true));
    ASSERT_TRUE(WININITPRN());
    ASSERT_TRUE(STARTPRINTDOC("Otwarty"));
    WINENDPRN();
    ASSERT_TRUE(PRNSSETPRN(Value(2)));
    EXPECT_TRUE(SETONEDOCUMENT(true));
    EXPECT_FALSE(one_document_mode());
    EXPECT_FALSE(config_printer());
    EXPECT_EQ(jobs("LASER").size(), 3u);
    EXPECT_FALSE(STARTPRINTDOC("bez drukarki"));
}

TEST_F(PrinterConfigTest, GraphicPrinterHelpersByName) {
    set_printer_list(Value::make_array({record("LASER", kKindWindows, true)}));
    PRNSGETDEFAULT();
    PRNCONFGET(kPrnQuality, Value(600));
    PRNCONFGET(kPrnSize, Value(12));
    // Without a printer object there is nothing to measure, keep or switch.
    EXPECT_EQ(call_by_name("RECALCWIDTH").num(), 0);
    EXPECT_FALSE(call_by_name("SYSTEMPRNSTORE").logical());
    EXPECT_FALSE(call_by_name("WINSUPERSCRIPT", Value(), true).logical());
    ASSERT_TRUE(WININITPRN());
    const auto p = std::static_pointer_cast<Win_StdPrn>(config_printer());
    const Value object = call_by_name("GETDEFPRINTER");
    ASSERT_EQ(p->page_width(), 4960);
    struct {
        const char* name;
        double mm;
        int position;
    } const margins[] = {{"RECALCLEFTMARGIN", 25.4, 600},   {"RECALCRIGHTMARGIN", 25.4, 4360},
                         {"RECALCTOPMARGIN", 10, 236},      {"RECALCBOTTOMMARGIN", 0, 7015},
                         {"RECALCRIGHTMARGIN", 0, 4960}};
    for (const auto& m : margins) EXPECT_EQ(call_by_name(m.name, object, m.mm).num(), m.position) << m.name;
    EXPECT_EQ(call_by_name("RECALCWIDTH", object).num(), 10);

    // Superscript: half the size, twice the pitch, half a line higher; off: the record's font again.
    EXPECT_TRUE(call_by_name("WINSUPERSCRIPT", object, true).logical());
    EXPECT_EQ(p->font_size(), 6);
    EXPECT_EQ(p->pitch(), 20);
    EXPECT_TRUE(call_by_name("WINSUPERSCRIPT", object, false).logical());
    EXPECT_EQ(p->font_size(), 12);
    EXPECT_EQ(p->pitch(), 10);
    EXPECT_TRUE(call_by_name("WINSUBSCRIPT", Value(), true).logical());  // the current object
    EXPECT_EQ(p->font_size(), 6);

    // The settings kept and put back.
    EXPECT_FALSE(call_by_name("SYSTEMPRNRESTORE").logical());
    EXPECT_TRUE(call_by_name("SYSTEMPRNSTORE").logical());
    p->SetFont("Arial CE", 20, 5, 0);
    EXPECT_TRUE(call_by_name("SYSTEMPRNRESTORE").logical());
    EXPECT_EQ(p->font_name(), "Courier New CE");
    EXPECT_EQ(p->font_size(), 6);
    EXPECT_EQ(p->pitch(), 20);
    EXPECT_EQ(p->CharSet(), 238);
    WINENDPRN();

    // A raw printer is none of this.
    const Value raw = printer_value(std::make_shared<Win_DOTPrn>("DOT"));
    EXPECT_EQ(call_by_name("RECALCWIDTH", raw).num(), 0);
    EXPECT_EQ(call_by_name("RECALCLEFTMARGIN", raw, 10).num(), 0);
    EXPECT_FALSE(call_by_name("WINSUBSCRIPT", raw, true).logical());

    EXPECT_TRUE(call_by_name("WINCHKOPRN", "LASER").logical());
    EXPECT_FALSE(call_by_name("WINCHKOPRN", "GONE").logical());
}

TEST_F(PrinterConfigTest, PicturesRepeatOnEveryPageFromOneCopyInTheDocument) {
    // A 1 x 1 bitmap of 24 bits, and a damaged one.
    std::string bmp = "BM";
    for (uint32_t v : {58u, 0u, 54u, 40u, 1u, 1u}) bmp += std::string(reinterpret_cast<const char*>(&v), 4);
    bmp += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0') + std::string("\x10\x20\x30\x00", 4);
    write("LOGO.BMP", bmp);
    write("ZLE.BMP", bmp.substr(0, 40));
    Win_StdPrn p("LASER");
    ASSERT_TRUE(p.Create());
    ASSERT_TRUE(p.StartDoc("obrazki"));
    p.SetImage("\\LOGO.BMP", 1, 1, 10, 3, true);
    p.SetImage("\\ZLE.BMP", 1, 5, 10, 3, false);
    p.TextOut("strona 1");
    ASSERT_TRUE(p.NewPage());
    p.TextOut("strona 2");
    ASSERT_TRUE(p.EndDoc());
    const auto files = jobs("LASER");
    ASSERT_EQ(files.size(), 1u);
    const std::string pdf = slurp(files[0]);
    EXPECT_EQ(pdf_pages(pdf), 2);
    int images = 0, drawn = 0;
    for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at + 1))
        ++images;
    for (size_t at = pdf.find("/X1 "); at != std::string::npos; at = pdf.find("/X1 ", at + 1)) ++drawn;
    EXPECT_EQ(images, 1);
    EXPECT_EQ(drawn, 2);  // the same image in each page's resources
}

TEST_F(PrinterConfigTest, RemoteSessionNamesAreMatched) {
    fs::create_directories(spool_ / "Drukarka biuro (sesja 5)");
    keys("Esc\n");
    WINPRNSREAD();  // the installed printers
    set_printer_list(Value::make_array({record("Drukarka biuro (sesja 2)", kKindWindows, true),
                                        record("Biuro", kKindWindows, false)}));
    PRNSSYNCHR();
    EXPECT_EQ(printer_list().at(1).at(kPrnTarget).text(), "Drukarka biuro (sesja 5)");
    EXPECT_EQ(printer_list().at(2).at(kPrnTarget).text(), "Biuro");  // one word: never matched
}

TEST_F(PrinterConfigTest, AReportBindingIsStoredReadAndCleared) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", root().c_str(), 1);
    const std::string key = "RAPORT-FUN-12";
    Value none;
    EXPECT_FALSE(READPRNTORAP(key, none));
    const Value r = record("DOT", kKindRaw, false, "EPSON");
    ASSERT_TRUE(WRITEPRNTORAP(key, r));
    Value back;
    ASSERT_TRUE(READPRNTORAP(key, back));
    EXPECT_EQ(back.at(kPrnTarget).text(), "DOT");
    EXPECT_TRUE(WINPRNGETFROMRAP(key));
    EXPECT_EQ(GETDEFPRINTERNAME(), "DOT");
    EXPECT_TRUE(CLEARPRNTORAP(key));
    EXPECT_FALSE(READPRNTORAP(key, back));
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// The print system names its queues in UTF-8: a queue with Polish letters is listed under its own name,
// taken as the list's default by "Zastąp systemowymi" (another printer being current), chosen, and printed
// to, the job's name read back from the PDF.
TEST_F(PrinterConfigTest, AQueueNamedWithPolishLettersIsListedChosenAndPrintedTo) {
    const std::string name = "Żółta_Łódź";  // CP852, as the program holds it
    const fs::path queue = spool_ / text::cp852_to_utf8(name);
    fs::create_directories(queue);
    fs::rename(spool_ / "LASER" / "DEFAULT", queue / "DEFAULT");
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    ASSERT_EQ(PRNSGETDEFAULT(), 1);
    keys("Esc\n");  // the emulator's identifier is not given: it is left out
    WINPRNSREAD();
    const std::vector<std::string>& installed = installed_printers();
    EXPECT_NE(std::find(installed.begin(), installed.end(), name), installed.end());
    EXPECT_EQ(ISPRNINWIN(name), "[X]");
    const int at = WINPRNSSCAN(name);
    ASSERT_GT(at, 0);
    EXPECT_EQ(PRNSGETDEFAULT(), at);
    EXPECT_EQ(GETDEFPRINTERNAME(), name);

    // Chosen from the list (DOT, LASER, the queue in the system's order) and printed to.
    answers = {3};
    ASSERT_EQ(PRNSLIST(), at);
    EXPECT_EQ(buttons.at(2), name);
    ASSERT_TRUE(WININITPRN("Odpisy za dzień"));
    ASSERT_TRUE(STARTPRINTDOC("Odpisy za dzień"));
    PRNDEVOUT("Łódź");
    ASSERT_TRUE(ENDPRINTDOC());
    WINENDPRN();
    const fs::path job = queue / "job-000001.pdf";
    ASSERT_TRUE(fs::exists(job));
    EXPECT_NE(command_output("pdfinfo '" + job.string() + "'")
                  .find(text::cp852_to_utf8("Title:           Odpisy za dzień")),
              std::string::npos);
    EXPECT_NE(command_output("pdftotext '" + job.string() + "' -").find(text::cp852_to_utf8("Łódź")),
              std::string::npos);
}

// A queue that refused a job takes it on a retry once it accepts jobs again: the job is sent anew, whole,
// whether it was refused from the start or broken off part way (a new line it did not take included).
TEST_F(PrinterConfigTest, ARetryAfterARefusedJobSendsIt) {
    struct Case {
        const char* refused;
        std::string before, after;  // written before the queue refuses the job, and after
        std::string job;
    };
    const Case cases[] = {
        {"from the start", "", "AB", "\x1b@AB\x12\x1b" "E\x0c"},
        {"at a new line", "A", "~~NL    B", "\x1b@A\r\nB\x12\x1b" "E\x0c"},
    };
    int asked = 0;
    ErrorHandlerScope handler{[&](ErrorInfo& e) {
        EXPECT_EQ(e.gen_code, gen::kPrint);
        // The first retry still meets the refusal; before the second the queue accepts jobs again.
        if (++asked == 2) fs::remove(spool_ / "DOT" / "REJECTING");
        return ErrorAnswer{asked > 4 ? ErrorAnswer::Default : ErrorAnswer::Retry, Value(true)};
    }};
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        asked = 0;
        ASSERT_TRUE(WININITPRN("Karta"));
        if (c.before.empty()) {
            std::ofstream(spool_ / "DOT" / "REJECTING");
            EXPECT_FALSE(STARTPRINTDOC("Karta"));
            EXPECT_TRUE(jobs("DOT").empty());
        } else {
            ASSERT_TRUE(STARTPRINTDOC("Karta"));
            PRNDEVOUT(c.before);
            break_off_job();
        }
        PRNDEVOUT(c.after);
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(ENDPRINTDOC());
        WINENDPRN();
        const auto files = jobs("DOT");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(slurp(files[0]), c.job);
        fs::remove(files[0]);
    }
}

// "Do zbioru" after a refused job proposes the printout's own name: Enter keeps the report in that file.
TEST_F(PrinterConfigTest, ARefusedJobGoesIntoAFileNamedAfterThePrintout) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    std::ofstream(spool_ / "DOT" / "REJECTING");
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN("Karta środka trwałego"));
    STARTPRINTDOC("Karta środka trwałego");
    answers = {2};  // "Do zbioru"
    keys("Enter\n");
    PRNDEVOUT("AB");
    WINENDPRN();
    take_redirected();
    stream_close();
    EXPECT_FALSE(fs::exists(root() / "NUL"));
    EXPECT_EQ(slurp((root() / text::cp852_to_utf8("Karta środka trwałego.prn")).string()), "AB");
}

// "Do zbioru" onto a file that exists asks what becomes of it, as the print-file destination does:
// "Kasowanie" replaces it, "Dopisywanie" appends the printout, "Rezygnacja" leaves it as it was and the
// printer error comes back (answered here with another file). A drawn document cannot be appended: it is
// offered "Kasowanie" and "Rezygnacja" only.
TEST_F(PrinterConfigTest, ARefusedPrintoutAsksBeforeGoingIntoAnExistingFile) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    auto print_raw = [&] {
        std::ofstream(spool_ / "DOT" / "REJECTING");
        ASSERT_TRUE(WININITPRN("Karta"));
        STARTPRINTDOC("Karta");
        PRNDEVOUT("AB");
        WINENDPRN();
        take_redirected();
        stream_close();
        fs::remove(spool_ / "DOT" / "REJECTING");
    };
    auto print_drawn = [&] {
        Win_StdPrn p("LASER");
        ASSERT_TRUE(p.Create());
        ASSERT_TRUE(p.StartDoc("Karta"));
        EXPECT_TRUE(p.TextOut("strona"));
        fs::remove_all(spool_ / "LASER");  // the queue is gone before the job is handed over
        p.EndDoc();
        fs::create_directories(spool_ / "LASER");
    };
    const std::string error = "BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)";
    const std::string question = "Zbiór wydruków STARY istnieje";
    const std::string pdf = "%PDF-";
    const struct {
        bool drawn;
        std::deque<int> answers;  // "Do zbioru" into STARY, the question (then "Do zbioru" into INNY)
        std::vector<std::string> texts, buttons;
        std::string old_file, other_file;  // what the files begin with ("" none)
    } cases[] = {
        {false, {2, 1}, {error, question}, {"Kasowanie", "Dopisywanie", "Rezygnacja"}, "AB", ""},
        {false, {2, 2}, {error, question}, {"Kasowanie", "Dopisywanie", "Rezygnacja"}, "stareAB", ""},
        {false,
         {2, 3, 2},
         {error, question, error},
         {"Powtórzyć", "Do zbioru", "Wyjście z modułu"},
         "stare",
         "AB"},
        {true, {2, 1}, {error, question}, {"Kasowanie", "Rezygnacja"}, pdf, ""},
        {true,
         {2, 2, 2},
         {error, question, error},
         {"Powtórzyć", "Do zbioru", "Wyjście z modułu"},
         "stare",
         pdf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawn << " " << c.answers[1]);
        write("STARY", "stare");
        texts.clear();
        answers = c.answers;
        keys("Ctrl+Y\n\"STARY\"\nEnter\nCtrl+Y\n\"INNY\"\nEnter\n");
        if (c.drawn) {
            print_drawn();
        } else {
            print_raw();
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(buttons, c.buttons);
        const std::string old_file = file("STARY");
        EXPECT_EQ(old_file.substr(0, c.old_file.size()), c.old_file);
        if (c.old_file != pdf) {
            EXPECT_EQ(old_file, c.old_file);
        }
        EXPECT_EQ(fs::exists(root() / "INNY"), !c.other_file.empty());
        if (!c.other_file.empty()) {
            EXPECT_EQ(file("INNY").substr(0, c.other_file.size()), c.other_file);
        }
        fs::remove(root() / "INNY");
    }
}

// A queue that breaks off a paged report part way and refuses it from then on, answered "Do zbioru": the file
// holds the whole printout, the page the queue had taken first. It is the job a queue takes whole, in the form
// the rest of the run goes into a file in: without the driver's opening and closing codes.
TEST_F(PrinterConfigTest, AJobRefusedPartWayGoesWholeIntoTheFile) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    Value dot = record("DOT", kKindRaw, true, "EPSON");
    dot.at(kPrnLines) = Value(5);
    set_printer_list(Value::make_array({dot}));
    PRNSGETDEFAULT();
    // Twelve lines on three pages; with `refuse` the queue stops taking the job while the second is collected.
    auto print = [&](bool refuse) {
        ASSERT_TRUE(WININITPRN("Wykaz"));
        set_config_slot(17, Value(true));
        const PagedReportRef report = NPRINTNEW(block_of([&](Args a) {
            if (refuse && arg(a, 1).text_or() == "Wiersz 8") break_off_job();
            paged_report_of(arg(a, 0))->ADDLINE(arg(a, 1));
            return Value();
        }));
        report->NAME = "Wykaz";
        report->ISHEAD = 0;
        Value items = Value::make_array();
        for (int i = 1; i <= 12; ++i) items.push(Value("Wiersz " + std::to_string(i)));
        report->AREXECUTE(items);
        set_config_slot(17, Value(false));
        WINENDPRN();
    };
    print(false);
    const auto taken = jobs("DOT");
    ASSERT_EQ(taken.size(), 1u);
    const std::string job = slurp(taken[0]);
    fs::remove(taken[0]);

    answers = {2};  // "Do zbioru", under the printout's name
    keys("Enter\n");
    print(true);
    EXPECT_TRUE(take_redirected());
    stream_close();
    EXPECT_EQ(texts, (std::vector<std::string>{"BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)"}));
    EXPECT_TRUE(jobs("DOT").empty());
    const std::string file = slurp((root() / "Wykaz.prn").string());
    EXPECT_EQ("\x1b@" + file + "\x12\x1b" "E\x0c", job);
    EXPECT_EQ(file.rfind("\x12Wiersz 1\r\n", 0), 0u) << file;
}

// The part the queue had taken goes into the file as the rest does: text as the program wrote it, not as
// converted for the printer (Windows-1250 here), new lines and pages as in a print file.
TEST_F(PrinterConfigTest, TheTakenPartOfARefusedJobIsWrittenAsTheRest) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN("Karta"));
    ASSERT_TRUE(STARTPRINTDOC("Karta"));
    PRNDEVOUT("Łódź~~NP    Gdańsk~~NL    ");
    break_off_job();
    answers = {2};
    keys("Enter\n");
    PRNDEVOUT("Kraków~~NL    ");
    WINENDPRN();
    take_redirected();
    stream_close();
    EXPECT_EQ(slurp((root() / "Karta.prn").string()), "Łódź\f\rGdańsk\r\nKraków\r\n");
}

// Positioned output after "Do zbioru" goes on from where the printer stood, not from where an earlier
// printout left the print stream.
TEST_F(PrinterConfigTest, PositionedOutputAfterARefusalGoesOnWhereThePrinterStood) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN("Karta"));
    ASSERT_TRUE(STARTPRINTDOC("Karta"));
    term::set_prc(30, 0);
    term::set_device(term::Device::Printer);
    set_local_printer(config_printer());
    WINDEVPOS(0, 0);
    WINDEVOUT(Value("A"));
    WINDEVPOS(1, 0);
    WINDEVOUT(Value("B"));
    break_off_job();
    answers = {2};
    keys("Enter\n");
    WINDEVPOS(3, 1);
    WINDEVOUT(Value("C"));
    term::set_device(term::Device::Screen);
    WINENDPRN();
    take_redirected();
    stream_close();
    EXPECT_EQ(slurp((root() / "Karta.prn").string()), "A\r\nB\r\n\r\n C");
}

// A run ended part way through a report before it printed anything (killed while a question of the report
// waits, the printer's codes set) leaves no job in the printer's queue; a document that printed nothing is
// no job either.
TEST_F(PrinterConfigTest, ARunEndedBeforeTheReportPrintedLeavesNoJobInTheQueue) {
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    const pid_t child = fork_child();
    if (child == 0) {
        EXPECT_TRUE(WININITPRN("Karta"));
        EXPECT_TRUE(STARTPRINTDOC("Karta"));
        config_printer()->SetFont("", 0, 17);
        kill_child();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(killed_by(status));
    for (const auto& e : fs::directory_iterator(spool_ / "DOT")) ADD_FAILURE() << e.path();

    ASSERT_TRUE(WININITPRN("Karta"));
    ASSERT_TRUE(STARTPRINTDOC("Karta"));
    EXPECT_TRUE(ENDPRINTDOC());
    WINENDPRN();
    EXPECT_TRUE(jobs("DOT").empty());
    EXPECT_TRUE(texts.empty());
}

// A stopped queue keeps the job waiting, and the user is told so; a print system that does not answer is
// named as the reason a printer cannot be prepared.
TEST_F(PrinterConfigTest, AStoppedQueueAndAStoppedPrintSystemAreSaidSo) {
    std::ofstream(spool_ / "DOT" / "STOPPED");
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN("Karta"));
    ASSERT_TRUE(STARTPRINTDOC("Karta"));
    PRNDEVOUT("AB");
    EXPECT_TRUE(ENDPRINTDOC());
    WINENDPRN();
    EXPECT_EQ(jobs("DOT").size(), 1u);
    EXPECT_EQ(texts, (std::vector<std::string>{"Drukarka DOT jest zatrzymana;Wydruk czeka w jej kolejce"}));

    texts.clear();
    ::setenv("VEKST_PRINT_SPOOL", (root() / "no-spool").c_str(), 1);
    EXPECT_FALSE(WININITPRN("Karta"));
    EXPECT_EQ(
        texts,
        (std::vector<std::string>{
            "Błąd podczas próby przygotowania do wydruku drukarki:;DOT;System wydruku (CUPS) nie działa"}));
}

// A paged report (the card printout) on a raw queue starts as its print file does: no new line before the
// first.
TEST_F(PrinterConfigTest, APagedReportOnARawQueueStartsWithItsFirstLine) {
    set_printer_list(Value::make_array({record("DOT", kKindRaw, true, "EPSON")}));
    PRNSGETDEFAULT();
    ASSERT_TRUE(WININITPRN("Karta"));
    set_config_slot(17, Value(true));
    const PagedReportRef report = NPRINTNEW(Value());
    report->NAME = "Karta";
    report->ISHEAD = 0;
    report->AREXECUTE(Value::make_array({Value(1)}));
    set_config_slot(17, Value(false));
    WINENDPRN();
    const auto files = jobs("DOT");
    ASSERT_EQ(files.size(), 1u);
    const std::string job = slurp(files[0]);
    EXPECT_LT(job.find("Linia 1"), job.find("\r\n")) << job;
}

TEST_F(PrinterConfigTest, StartWithoutADefaultPrinterWarnsAndContinues) {
    if (!ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    ScriptedRun program("vk-printers-run");
    ASSERT_TRUE(program.install());
    // Two printers of the installation, neither the default.
    os::set_root(program.root());
    ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [](startup::TExtIniFile& ini) {
        ini.WriteArray("SYSTEM", "PRINTERS",
                       Value::make_array({record("DOT", kKindRaw, false), record("LASER", kKindWindows, false)}));
    }));
    os::set_root(root());
    os::change_dir("\\");
    // The identifier; the warning ("Kontynuacja") at the start and again once the data set is chosen; the new
    // data set's parameters noticed and accepted.
    EXPECT_EQ(program.run("Enter\nEnter\nEnter\nEnter\nPgDn\n"), 3) << program.errors();
    const std::vector<std::string>& screens = program.screens();
    ASSERT_GE(screens.size(), 2u);
    bool warned = false;
    for (const std::string& s : screens)
        warned = warned || s.find(reinterpret_cast<const char*>(u8"Nie zdefiniowano drukarki domyślnej dla systemu TQ-KORA")) != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_NE(screens.back().find(reinterpret_cast<const char*>(u8"1 Kartoteka środków trwałych i WNP")), std::string::npos) << screens.back();
}

}  // namespace
}  // namespace vk::test
