// The PDF writer: its character grid, its state, and its files read back by poppler's tools.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/print_stream.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/pdf_writer.h"
#include "printing/printer_config.h"
#include "printing/test_pages.h"
#include "startup/helpers.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;
using Lines = std::vector<std::string>;

class PdfTest : public PrintTest {
  protected:
    // The holder's short name "ST" is what the file dialog proposes for a report without a name;
    // the box font is copied where the writer looks for it under TQ/BIN.
    void SetUp() override {
        PrintTest::SetUp();
        startup::set_holder(startup::Holder::Ns, "ST");
        fs::create_directories(root() / "TQ" / "BIN");
        fs::copy_file(VK_DRAWBOX_FONT, root() / "TQ" / "BIN" / "DrawBox.ttf");
        use_record("Courier", "Courier-Bold", "Courier-Oblique");
    }
    void TearDown() override {
        // Ends any PDF job still open so a failing test does not leave the writer set up for the
        // next one.
        ENDTOPDF();
        PrintTest::TearDown();
    }

    void use_record(const char* regular, const char* bold, const char* italic, bool landscape = false) {
        // Builds a printer record for the PDF emulator with the three fonts (slots 27 and 28 hold
        // bold and italic), 10 points, and the chosen orientation, then makes it the current
        // printer.
        Value r = default_printer_record();
        r.at(kPrnTarget) = Value(kPdfEmulator);
        r.at(kPrnIdent) = Value(std::string(kPdfEmulator) + "-TEST");
        r.at(kPrnKind) = Value(kKindPdf);
        r.at(kPrnFont) = Value(regular);
        r.at(27) = Value(bold);
        r.at(28) = Value(italic);
        r.at(kPrnSize) = Value(10);
        r.at(kPrnLandscape) = Value(landscape);
        set_current_printer(r);
    }

    std::string path(const std::string& name) const { return (root() / name).string(); }
};

TEST_F(PdfTest, GridOfAnA4PageInTenPointCourier) {
    const struct {
        bool landscape;
        int rows, cols;
        const char* wide;
    } cases[] = {{false, 83, 98, "~~W16   "}, {true, 58, 139, "~~W12   "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.landscape);
        use_record("Courier", "Courier-Bold", "Courier-Oblique", c.landscape);
        // Width is set to 80 before Create so the check after Destroy can see it restored.
        set_config_slot(kPrnWidth, Value(80));
        TPDFDrvr w;
        ASSERT_TRUE(w.Create("SIATKA.PDF"));
        EXPECT_EQ(w.MaxRow(), c.rows);
        EXPECT_EQ(w.MaxCol(), c.cols);
        // Create writes the grid's rows and columns into the line and width slots and sets slot 17
        // for the job's duration.
        EXPECT_EQ(config_slot(kPrnLines).num(), c.rows);
        EXPECT_EQ(config_slot(kPrnWidth).num(), c.cols);
        EXPECT_DOUBLE_EQ(w.CharPInch(), 12);
        // The width code for 132 columns is an eight-character "~~W" code whose number is the
        // pitch: 16 upright, 12 on the wider landscape page.
        EXPECT_EQ(w.CharPrnWidth(132), c.wide);
        EXPECT_TRUE(config_slot(17).logical());
        // A pitch scales the text: 17 characters an inch leave fewer columns of the wider grid.
        w.SetFont("", 0, 17);
        // Worked numbers at pitch 17: upright, 99 * 17 / 12 = 140.25 gives 140 - 1 = 139;
        // landscape, 140 * 17 / 12 = 198.3 gives 197.
        EXPECT_EQ(w.MaxCol(), static_cast<int>((c.cols + 1) / (12.0 / 17)) - 1);
        w.SetPrc(5, 7);
        // SetPrc takes row then column; NewLine moves to the next row and back to column 0.
        EXPECT_EQ(w.PRow(), 5);
        EXPECT_EQ(w.PCol(), 7);
        w.NewLine();
        EXPECT_EQ(w.PRow(), 6);
        EXPECT_EQ(w.PCol(), 0);
        EXPECT_TRUE(w.Destroy());
        // Slot 4 is put back, slot 3 keeps the grid's last row; slot 17 is as before.
        EXPECT_EQ(config_slot(kPrnWidth).num(), 80);
        EXPECT_EQ(config_slot(kPrnLines).num(), c.rows);
        EXPECT_FALSE(config_slot(17).logical());
        const std::string info = command_output("pdfinfo '" + path("SIATKA.PDF") + "'");
        // pdfinfo prints the page size; landscape swaps the A4 width and height.
        EXPECT_NE(info.find(c.landscape ? " 841.89 x 595.276 pts (A4)" : " 595.276 x 841.89 pts (A4)"),
                  std::string::npos)
            << info;
    }
}

// A line takes the pitch its width code asks for and keeps every character, however wide, on either page and
// within margins; a line wider than its code announced is narrowed at the paper's edge, never cut.
TEST_F(PdfTest, AWideLineAtItsWidthCodesPitchKeepsEveryCharacter) {
    const struct {
        int announced, written;
        bool landscape;
        double margins;
    } cases[] = {{159, 159, false, 0}, {164, 164, false, 0}, {190, 190, false, 0},
                 {202, 202, false, 0}, {202, 202, true, 0},  {164, 164, false, 36},
                 {232, 232, true, 20}, {159, 164, false, 0}, {120, 202, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.announced) + "/" + std::to_string(c.written) +
                     (c.landscape ? " L" : " P") + " margins " + std::to_string(c.margins));
        use_record("Courier New CE", "Courier New CE", "Courier New CE", c.landscape);
        for (int i = 0; i < 4; ++i) set_config_slot(kPrnMarginLeft + i, Value(c.margins));
        TPDFDrvr w;
        ASSERT_TRUE(w.Create("SZEROKI.PDF"));
        std::string line;
        // A run of digits and commas cut to the width with "|" as its last character, so a line
        // cut at the edge would lose the bar and fail the search.
        for (int i = 0; static_cast<int>(line.size()) < c.written; ++i) line += std::to_string(i % 10) + ",";
        line.resize(static_cast<size_t>(c.written - 1));
        line += "|";
        const std::string code = w.CharPrnWidth(c.announced);
        ASSERT_EQ(code.substr(0, 3), "~~W");
        // stoi reads the pitch number after "~~W" and stops at the padding spaces.
        w.SetFont("", 0, std::stoi(code.substr(3)));
        if (c.announced == c.written) {
            // Only when the line is as wide as announced must the grid hold it; wider lines are
            // narrowed instead.
            EXPECT_GE(w.MaxCol() + 1, c.written);
        }
        w.WriteLn(line);
        ASSERT_TRUE(w.Destroy());
        const std::string text = command_output("pdftotext -layout '" + path("SZEROKI.PDF") + "' -");
        // pdftotext must give back the whole line, bar included, on one line.
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
}

TEST_F(PdfTest, TextComesBackThroughPopplerWithFramesInTheBoxFont) {
    const struct {
        const char *regular, *bold, *italic;
    } cases[] = {{"Courier New CE", "Courier New CE", "Courier New CE"},
                 {"Courier", "Courier-Bold", "Courier-Oblique"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regular);
        use_record(c.regular, c.bold, c.italic);
        TPDFDrvr w;
        ASSERT_TRUE(w.Create("TEKST.PDF"));
        w.WriteLn("Zażółć gęślą jaźń: ąćęłńóśżź");
        w.Bold(800);
        w.WriteLn("ĄĆĘŁŃÓŚŻŹ");
        w.Bold(0);
        w.WriteLn("│Suma│");
        w.NewPage();
        w.WriteLn("Strona druga");
        ASSERT_TRUE(w.Destroy());
        const std::string pdf = path("TEKST.PDF");
        const std::string text = command_output("pdftotext -layout '" + pdf + "' -");
        // The frames come back as the frame characters, not as the box font's letters.
        for (const char* line : {"Zażółć gęślą jaźń: ąćęłńóśżź", "ĄĆĘŁŃÓŚŻŹ", "│Suma│", "Strona druga"})
            EXPECT_NE(text.find(text::cp852_to_utf8(line)), std::string::npos) << line << "\n" << text;
        // pdftotext ends each page with a form feed; two different positions for the first and
        // last mean at least two pages.
        EXPECT_NE(text.find('\f'), text.rfind('\f'));  // two pages
        // Every font is embedded where it is no built-in one; the box font always.
        const std::string fonts = command_output("pdffonts '" + pdf + "'");
        EXPECT_NE(fonts.find("DrawBox"), std::string::npos) << fonts;
        std::istringstream rows(fonts);
        std::string row;
        // The first two rows of pdffonts output are its heading; from the third on, fonts other
        // than the built-in Courier ones must show " yes " in the embedding column.
        for (int i = 0; std::getline(rows, row); ++i) {
            if (i >= 2 && row.find("Courier ") != 0 && row.find("Courier-") != 0) {
                EXPECT_NE(row.find(" yes "), std::string::npos) << row;
            }
        }
        // Rendering the first page at 20 dpi shows that the file can be drawn; the image is
        // removed before the next case.
        EXPECT_EQ(
            command_output("pdftoppm -r 20 -png -f 1 -l 1 '" + pdf + "' '" + path("strona") + "' && echo ok"),
            "ok\n");
        EXPECT_TRUE(fs::exists(root() / "strona-1.png"));
        fs::remove(root() / "strona-1.png");
    }
}

TEST_F(PdfTest, ScriptsRiseAndComeBackToTheBaseLine) {
    TPDFDrvr w;
    ASSERT_TRUE(w.Create("SKRYPT.PDF"));
    w.TextOut("a ");
    w.SuperScript(true);
    w.TextOut("b ");
    w.SuperScript(false);
    w.TextOut("c ");
    w.SubScript(true);
    w.TextOut("d ");
    // The existing comment is what the last check verifies: e has the same bottom as the
    // superscript b, not as the subscript d.
    w.SuperScript(true);  // switches the subscript off first
    w.TextOut("e ");
    w.SuperScript(false);
    w.TextOut("f");
    ASSERT_TRUE(w.Destroy());
    // The bottom edge of each word's box.
    const std::string boxes = command_output("pdftotext -bbox '" + path("SKRYPT.PDF") + "' - | grep '<word'");
    std::map<std::string, std::string> bottom;
    std::istringstream in(boxes);
    for (std::string line; std::getline(in, line);) {
        // Each -bbox word line holds yMax="..." and the word between '>' and the next '<'; the map
        // keys the word to its yMax text.
        const size_t y = line.find("yMax=\"") + 6;
        const size_t gt = line.find('>');
        bottom[line.substr(gt + 1, line.find('<', gt) - gt - 1)] = line.substr(y, line.find('"', y) - y);
    }
    ASSERT_EQ(bottom.size(), 6u) << boxes;
    EXPECT_EQ(bottom["c"], bottom["a"]);
    EXPECT_EQ(bottom["f"], bottom["a"]);
    // b and d must differ from the baseline shared by a, c and f; the test does not check which
    // way they moved.
    EXPECT_NE(bottom["b"], bottom["a"]);
    EXPECT_NE(bottom["d"], bottom["a"]);
    EXPECT_EQ(bottom["e"], bottom["b"]);
}

TEST_F(PdfTest, OnlyJpegAndPngPicturesAreDrawn) {
    // A 1 x 1 PNG.
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                                 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
                                 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
                                 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00,
                                 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    write("LOGO.PNG", std::string(reinterpret_cast<const char*>(png), sizeof png));
    write("LOGO.BMP", std::string("BM") + std::string(60, '\0'));
    TPDFDrvr w;
    ASSERT_TRUE(w.Create("OBRAZ.PDF"));
    w.SetPrc(3, 4);
    // The BMP is skipped without a message, so texts stays empty while the PNG is drawn.
    w.DrawImage("LOGO.BMP", 1, 1, 10, 3);
    w.DrawImage("LOGO.PNG", 1, 1, 10, 3);
    EXPECT_EQ(w.PRow(), 3);  // the position comes back to the row, column 0
    EXPECT_EQ(w.PCol(), 0);
    ASSERT_TRUE(w.Destroy());
    EXPECT_TRUE(texts.empty());
    const std::string images = command_output("pdfimages -list '" + path("OBRAZ.PDF") + "'");
    // pdfimages -list prints two heading lines and a line per image, so three newlines mean
    // exactly one picture.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3)
        << images;  // two heading lines and one picture
}

TEST_F(PdfTest, OnlyTheFirstLibraryErrorIsReported) {
    TPDFDrvr w;
    ASSERT_TRUE(w.Create("BLAD.PDF"));
    // HPDFExec returns whatever code the call gives, whether or not it reports it.
    EXPECT_EQ(w.HPDFExec([] { return 0x1025L; }), 0x1025L);
    EXPECT_EQ(w.HPDFExec([] { return 0x1030L; }), 0x1030L);
    ASSERT_EQ(texts.size(), 1u);
    // Only the first code is shown, written in decimal; the second leaves the message count at one
    // while lError stays set.
    EXPECT_EQ(texts[0].substr(0, 25), "Błąd wykonania : 4133;(TP");
    EXPECT_TRUE(w.lError);
}

TEST_F(PdfTest, BadFontsAndFilesLeaveNoWriterAndNothingWritten) {
    write("STARY.PDF", "poprzedni");
    write("TQ/BIN/ZLY.TTF", "to nie jest font");
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string keys;
        Lines messages;
    } cases[] = {
        {"no box font",
         [&] { fs::rename(root() / "TQ" / "BIN" / "DrawBox.ttf", root() / "ukryty"); },
         "Ctrl+Y\n\"STARY\"\nEnter\n",
         {"Plik STARY.PDF już istnieje.;Czy zastąpić go?", "Brak lub błąd odczytu plików z fontami."}},
        {"damaged font file",
         [&] { use_record("\\TQ\\BIN\\ZLY.TTF", "\\TQ\\BIN\\ZLY.TTF", "\\TQ\\BIN\\ZLY.TTF"); },
         "Ctrl+Y\n\"STARY\"\nEnter\n",
         {"Plik STARY.PDF już istnieje.;Czy zastąpić go?", "Brak lub błąd odczytu plików z fontami."}},
        {"unwritable file",
         [&] { ::chmod(path("STARY.PDF").c_str(), 0444); },
         "Ctrl+Y\n\"STARY\"\nEnter\nEsc\n",
         {"Plik STARY.PDF już istnieje.;Czy zastąpić go?", "Brak dostępu do zbioru: STARY.PDF;"}},
        {"Esc", [] {}, "Esc\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        // Reply 1 answers the overwrite question in the cases that ask it.
        answers = {1};
        c.prepare();
        keys(c.keys);
        EXPECT_FALSE(STARTTOPDF("Wydruk"));
        ASSERT_EQ(texts.size(), c.messages.size());
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].substr(0, c.messages[i].size()), c.messages[i]);
        EXPECT_EQ(config_printer(), nullptr);
        EXPECT_EQ(local_printer(), nullptr);
        EXPECT_FALSE(ISPDF());
        EXPECT_FALSE(config_slot(17).logical());
        // Whatever failed, the earlier file keeps its contents and nothing stays set up for
        // printing.
        EXPECT_EQ(file("STARY.PDF"), "poprzedni");
        // Nothing of the job is left in the private directory.
        for (const auto& e : fs::directory_iterator(os::private_temp_dir())) ADD_FAILURE() << e.path();
        // Puts the font, record and file mode back so the next case starts from the same state.
        if (fs::exists(root() / "ukryty"))
            fs::rename(root() / "ukryty", root() / "TQ" / "BIN" / "DrawBox.ttf");
        use_record("Courier", "Courier-Bold", "Courier-Oblique");
        ::chmod(path("STARY.PDF").c_str(), 0644);
    }
}

TEST_F(PdfTest, AFailedSaveKeepsTheEarlierFileAndSaysSo) {
    write("STARY.PDF", "poprzedni");
    // A directory with the name the writer saves through beside the target makes the save fail.
    fs::create_directories(root() / "STARY.PDF.part");  // the document cannot be written beside the target
    TPDFDrvr w;
    ASSERT_TRUE(w.Create("STARY.PDF"));
    w.WriteLn("nowy");
    // Destroy reports the failed save; the earlier file is kept and two messages follow, the
    // library error then the save error.
    EXPECT_FALSE(w.Destroy());
    EXPECT_EQ(file("STARY.PDF"), "poprzedni");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].substr(0, 17), "Błąd wykonania : ");
    EXPECT_EQ(texts[1], "Błąd zapisu do zbioru: STARY.PDF");
    EXPECT_FALSE(config_slot(17).logical());
}

// The test page of the PDF emulator without a bottom margin ends by saying that the bottom margin is there.
TEST_F(PdfTest, TheTestPageWithoutABottomMarginEndsAtIt) {
    // The keys type TEST into the file dialog so the test page is written to TEST.PDF.
    keys("Ctrl+Y\n\"TEST\"\nEnter\n");
    WINTSTRPT();
    ASSERT_TRUE(fs::exists(root() / "TEST.PDF"));
    const std::string page = command_output("pdftotext -layout '" + path("TEST.PDF") + "' -");
    EXPECT_NE(page.find("Koniec testu >>> Ustawiony dolny margines"), std::string::npos) << page;
}

// With a bottom margin the page goes on under it to the paper's last row, and ends there; the part without
// margins is as wide as the paper.
TEST_F(PdfTest, TheTestPageWithABottomMarginEndsUnderIt) {
    // Margin slot 2 is set to zero and the other three to 72 points.
    for (int i = 0; i < 4; ++i) set_config_slot(kPrnMarginLeft + i, Value(i == 2 ? 0 : 72));
    keys("Ctrl+Y\n\"TEST\"\nEnter\n");
    WINTSTRPT();
    const std::string page = command_output("pdftotext -layout '" + path("TEST.PDF") + "' -");
    // 841.89 points at 10 a row: rows 0-75 above the 72-point margin, 0-83 without it.
    EXPECT_NE(page.find("076) >>>Ustawiony dolny margines"), std::string::npos) << page;
    EXPECT_NE(page.find("084) Koniec testu"), std::string::npos) << page;
    EXPECT_EQ(page.find("Koniec testu >>>"), std::string::npos) << page;
    // The top margin's mark stands beside the short first line.
    const size_t first = page.find(text::cp852_to_utf8("002) Początek testu"));
    ASSERT_NE(first, std::string::npos) << page;
    EXPECT_NE(page.substr(first, page.find('\n', first) - first).find(text::cp852_to_utf8(">>>Ustawiony górny margines")),
              std::string::npos)
        << page;
    // The rulers of "=": the first within the margins, the last without them, wider by the two margins.
    std::vector<size_t> rulers;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find_first_not_of(' '); at != std::string::npos && line.size() > 50 &&
                                                           line.find_first_not_of('=', at) == std::string::npos)
            rulers.push_back(line.size() - at);
    ASSERT_GE(rulers.size(), 2u) << page;
    // The last ruler, without margins, must be more than ten columns wider than the first.
    EXPECT_GT(rulers.back(), rulers.front() + 10) << page;
}

// The file dialog of a printer that writes a file proposes the report's name, made fit for a file name, or the
// module's short name + "_raport" for a report without one.
TEST_F(PdfTest, AJobsFileIsProposedUnderTheReportsName) {
    const struct {
        bool pdf;
        const char* report;
        const char* file;
    } cases[] = {
        {true, "Wydruk BO", "Wydruk BO.PDF"},
        {true, "KST - wg działu/osoby", "KST - wg działu-osoby.PDF"},
        {true, "", "ST_raport.PDF"},
        {false, "Tabela umorzeń", "Tabela umorzeń.HTML"},
        {false, "", "ST_raport.HTML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        if (c.pdf) {
            use_record("Courier", "Courier-Bold", "Courier-Oblique");
        } else {
            Value r = default_printer_record();
            r.at(kPrnTarget) = Value(kVirtualPrinter);
            r.at(kPrnIdent) = Value(kVirtualPrinter);
            r.at(kPrnKind) = Value(kKindRaw);
            set_current_printer(r);
        }
        // Enter accepts the name the dialog proposes.
        keys("Enter\n");
        ASSERT_TRUE(WININITPRN(c.report));
        if (!c.pdf) {
            // The virtual printer's file is made with its first output.
            ASSERT_TRUE(config_printer()->StartDoc(c.report));
            EXPECT_TRUE(config_printer()->TextOut("x"));
            config_printer()->EndDoc();
        }
        WINENDPRN();
        // to_host maps the proposed name to its path on the host.
        EXPECT_TRUE(fs::exists(os::to_host(c.file)));
    }
}

TEST_F(PdfTest, ReportPrintedIntoAPdfWithTheSettingsPutBack) {
    Variables::Frame frame;
    // The private block writes through the printer device at set positions and puts the device
    // back; PRNTOPDF runs it into the PDF.
    vars().declare_private("CZYM_DRUK", block_of([](Args) {
                               const term::Device device = term::set_device(term::Device::Printer);
                               WINDEVPOS(0, 0);
                               WINDEVOUT(Value("Raport z dnia " + text::dtoc(Date::from_ymd(2024, 3, 15))));
                               WINDEVPOS(1, 4);
                               WINDEVOUT(Value("┌────┐"));
                               term::set_device(device);
                               return Value();
                           }));
    // A print file is opened first, so the test can check it is the active stream again after the
    // job.
    ASSERT_EQ(term::print_open(root() / "INNY.PRN", false), 0);
    keys("Ctrl+Y\n\"RAPORT\"\nEnter\n");
    PRNTOPDF("Wydruk");
    EXPECT_EQ(config_printer(), nullptr);
    EXPECT_EQ(local_printer(), nullptr);
    EXPECT_FALSE(config_slot(17).logical());
    // The date format is back to yyyy.mm.dd after the job, though the PDF shows the date written
    // with dashes.
    EXPECT_EQ(text::date_settings().format, "yyyy.mm.dd");
    const std::string text = command_output("pdftotext -layout '" + path("RAPORT.PDF") + "' -");
    EXPECT_NE(text.find("Raport z dnia 2024-03-15"), std::string::npos) << text;
    EXPECT_NE(text.find(text::cp852_to_utf8("    ┌────┐")), std::string::npos) << text;
    // The print file in force before is the stream again.
    EXPECT_TRUE(term::print_write("dalej"));
    // The write after the job lands in INNY.PRN, so the job left the earlier print file in place.
    EXPECT_EQ(file("INNY.PRN"), "dalej");
}

}  // namespace
}  // namespace vk::test
