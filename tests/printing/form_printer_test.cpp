// Forms printed for the current record: values placed over the form's lines, control codes inserted, "EMP" lines,
// paging, the emission modes, the form's own related tables, missing files, pictures, Esc, and the filled lines.
#include "printing/form_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "printing/device_output.h"
#include "printing/pdf_writer.h"
#include "printing/print_target.h"
#include "printing/printer_config.h"
#include "report_fixtures.h"

namespace vk::printing {
namespace {

using Lines = std::vector<std::string>;

// One value placed on a form: the expression and picture go into F_ZM and F_PI, line and column
// into F_WI and F_KO, and kind into F_DR. Column 1 is the first character: in the cases, five
// characters at column 10 overwrite positions 10 to 14.
struct Placed {
    std::string expression, picture;
    int line, column;
    // Three blanks by default, because make_form joins the kinds into F_DR without separators, so
    // each value must take exactly three characters, in step with its three-digit F_WI and F_KO
    // entries.
    std::string kind = "   ";
};

// The cases build each entry of the codes text from seven characters: a three-digit column and
// then four characters. The 42-character ZNAKI field of the form table holds six such entries.
struct FormLine {
    std::string text;
    std::string codes;  // ZNAKI
};

// Every test starts with DANE.DBF open in area 1, holding two records, with record 2 current.
// Unless a form seeks otherwise, NAZWA prints "Drugi" and KWOTA prints 1234.56.
class FormPrinterTest : public test::PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        // PUSTE is never filled, so the "EMP" value in the two-page test always meets a blank
        // field.
        ASSERT_TRUE(dbf::create("DANE.DBF", {{"NAZWA", 'C', 12, 0}, {"KWOTA", 'N', 10, 2}, {"PUSTE", 'C', 5, 0}}));
        dbf::select(1);
        ASSERT_TRUE(dbf::use("DANE.DBF"));
        for (const auto& [name, amount] : {std::pair{"Pierwszy", 10.5}, std::pair{"Drugi", 1234.56}}) {
            dbf::append();
            dbf::put("NAZWA", Value(name));
            dbf::put("KWOTA", Value(amount));
        }
        dbf::go_to(2);
    }

    // Zero-pads a number to three digits for F_WI and F_KO: 7 gives "007" and 21 gives "021". Only
    // numbers from 0 to 999 are used.
    static std::string three(int n) {
        std::string s = std::to_string(n);
        return std::string(3 - s.size(), '0') + s;
    }

    // Writes "{name.DBF" (lines of the width) and "{name.mem" (the values and further parameters).
    void make_form(const std::string& name, int width, const std::vector<FormLine>& lines,
                          const std::vector<Placed>& values, std::vector<mem::Entry> extra = {}) {
        // The current area is remembered and restored below. Building the form table in a free
        // area therefore leaves DANE selected, with its record unchanged.
        const int previous = dbf::select();
        const int area = dbf::first_free(20);
        dbf::select(area);
        ASSERT_TRUE(dbf::create("{" + name + ".DBF",
                                {{"LINIA", 'C', width, 0}, {"NRLINII", 'N', 3, 0}, {"ZNAKI", 'C', 42, 0}}));
        ASSERT_TRUE(dbf::use("{" + name + ".DBF"));
        // NRLINII numbers the lines from 1 in the order given, and the placed values' line numbers
        // refer to this count.
        int n = 0;
        for (const FormLine& l : lines) {
            dbf::append();
            dbf::put("LINIA", Value(l.text));
            dbf::put("NRLINII", Value(++n));
            dbf::put("ZNAKI", Value(l.codes));
        }
        // The table is closed here, so the printer opens the form file on its own.
        dbf::close();
        dbf::select(previous);
        std::string zm, pi, wi, ko, dr;
        for (const Placed& v : values) {
            zm += v.expression + '\x01';
            pi += v.picture + '\x01';
            wi += three(v.line);
            ko += three(v.column);
            dr += v.kind;
        }
        // The count of values is stored as text, for example "5" in the two-page test.
        std::vector<mem::Entry> entries = {{"F_ZMMAX", Value(std::to_string(values.size()))},
                                           {"F_ZM", Value(zm)},
                                           {"F_PI", Value(pi)},
                                           {"F_WI", Value(wi)},
                                           {"F_KO", Value(ko)},
                                           {"F_DR", Value(dr)}};
        // Extra entries such as F_WYS, F_MAR, P_USE or the table names follow the value entries in
        // the same mem file.
        for (mem::Entry& e : extra) entries.push_back(std::move(e));
        write("{" + name + ".mem", mem::encode(entries));
    }

    // Code slots and their texts, registered in the print file's table before each print.
    std::vector<std::pair<int, std::string>> codes;  // printer codes of the print file's table

    // The form printed into a print file: its text.
    std::string printed(const std::string& form, const Value& key = {}) {
        // Removes the previous output, so that a run which writes nothing cannot pass on an
        // earlier run's text.
        std::filesystem::remove(root() / "FORM.prn");
        // Output goes to the print file FORM.prn, which is read back below.
        EXPECT_TRUE(USTAW_SETPRN("FORM"));
        for (const auto& [slot, code] : codes) PRNPARGET(slot, code);
        W_FORM(form, key);
        // Closes the stream so the file holds everything before it is read.
        stream_close();
        return file("FORM.prn");
    }

    // The printed lines without blank ones, trailing blanks and page feeds.
    static Lines text_lines(const std::string& out) {
        Lines lines;
        std::string line;
        // The appended newline flushes a last line that has no newline of its own.
        for (char c : out + "\n") {
            if (c == '\n') {
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
                if (!line.empty()) lines.push_back(line);
                line.clear();
            } else if (c != '\f') {
                line += c;
            }
        }
        return lines;
    }
};

TEST_F(FormPrinterTest, ValuesAndCodesArePlacedOnTheLine) {
    codes = {{kCodeInit + 20, "<B>"}, {kCodeInit + 21, "<I>"}};
    const std::string bold(1, static_cast<char>(kCodeInit + 20));
    const std::string italic(1, static_cast<char>(kCodeInit + 21));
    const struct {
        const char* what;
        Placed value;
        std::string codes;
        std::string expected;
    } cases[] = {
        {"five characters at column 10 overwrite 10-14", {"'ABCDE'", "", 1, 10}, "", "012345678ABCDE45678901"},
        {"a picture formats the value", {"KWOTA", "99999.99", 1, 1}, "", " 1234.5689012345678901"},
        {"a picture given as an expression", {"NAZWA", "'@!'", 1, 1}, "", "DRUGI       2345678901"},
        {"the second code shifted by the first", {"", "", 9, 1}, "005" + bold + "   010" + italic + "   ",
         "0123<B>45678<I>9012345678901"},
        {"a code's further characters follow its slot's", {"", "", 9, 1}, "003" + bold + "xy ",
         "01<B>xy23456789012345678901"},
        {"a two-blank entry stands for the slot of its third character", {"", "", 9, 1}, "002  " + italic + " ",
         "0<I>123456789012345678901"},
        {"a failing expression prints its own text", {"NIEMA + 1", "", 1, 3}, "", "01NIEMA + 112345678901"},
        {"a file function prints its own text", {"FERASE('DANE.DBF')", "", 1, 1}, "",
         "FERASE('DANE.DBF')8901"},
        {"the line is cut to the form width", {"REPLICATE('x', 30)", "", 1, 20}, "", "0123456789012345678xxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_form("WIERSZ", 22, {{"0123456789012345678901", c.codes}}, {c.value});
        EXPECT_EQ(text_lines(printed("WIERSZ")), Lines{c.expected});
    }
    // The FERASE case printed its text and never ran, so the table is still there.
    EXPECT_TRUE(std::filesystem::exists(root() / "DANE.DBF"));
}

TEST_F(FormPrinterTest, TwoPagesWithFeedAndMarginMatchTheKeptPrintout) {
    set_config_slot(3, Value(66));
    codes = {{kCodeNewPage, "\f"}};
    const std::string page(1, static_cast<char>(kCodeNewPage));
    std::vector<FormLine> lines = {{"Dokument:             ", ""},
                                   {"Kwota:                ", ""},
                                   {"", ""},
                                   {"Uwagi:", ""}};
    for (int i = 5; i <= 19; ++i) lines.push_back({"", ""});
    lines.push_back({"Koniec strony 1", "001" + page + "   "});
    lines.push_back({"Strona 2: ", ""});
    make_form("DWIE", 22, lines,
              {{"NAZWA", "@!", 1, 11}, {"KWOTA", "99,999.99", 2, 8}, {"PUSTE", "", 3, 1, "EMP"},
               {"'ok'", "", 4, 8}, {"RECNO()", "9", 21, 11}},
              {{"F_WYS", Value(2)}, {"F_MAR", Value(3)}});
    test::expect_fixture("form_two_pages.prn", printed("DWIE"));
}

// S_PCH1 chooses the mode. "1" prints the lines with their values, "2" prints only the values at
// their columns (Drugi at column 8), and "3" prints the fixed text alone.
TEST_F(FormPrinterTest, ModesPrintTheFormTheValuesOrTheTextAlone) {
    make_form("TRYB", 20, {{"Nazwa:", ""}, {"Stala linia", ""}}, {{"NAZWA", "", 1, 8}});
    const struct {
        const char* mode;
        Lines expected;
    } cases[] = {{"1", {"Nazwa: Drugi", "Stala linia"}},
                 {"2", {"       Drugi"}},
                 {"3", {"Nazwa:", "Stala linia"}}};
    // A new Frame in each pass releases the private S_PCH1 when the pass ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Variables::Frame frame;
        vars().declare_private("S_PCH1", Value(c.mode));
        EXPECT_EQ(text_lines(printed("TRYB")), c.expected);
    }
}

// KLI's records go in as K2 and then K1, so "Alfa" can only come from a lookup on the KOD index.
// The key "001" finds the ZAM order whose KLIENT, K1, leads through F_KREL1 and F_REL1 to Alfa.
TEST_F(FormPrinterTest, OwnTablesFindTheKeyedRecordAndItsRelatedOne) {
    const int area = dbf::first_free(2);
    {
        // The scope returns to the previous area when the block ends, so the tables are built
        // without moving DANE.
        dbf::AreaScope scope(area);
        ASSERT_TRUE(dbf::create("ZAM.DBF", {{"NR", 'C', 3, 0}, {"KLIENT", 'C', 2, 0}}));
        ASSERT_TRUE(dbf::use("ZAM.DBF"));
        for (const auto& [nr, client] : {std::pair{"001", "K1"}, std::pair{"002", "K2"}}) {
            dbf::append();
            dbf::put("NR", Value(nr));
            dbf::put("KLIENT", Value(client));
        }
        dbf::IndexPlan plan;
        plan.key = dbf::compile("NR");
        ASSERT_TRUE(dbf::create_index("ZAM.NTX", plan));
        dbf::close();
        ASSERT_TRUE(dbf::create("KLI.DBF", {{"KOD", 'C', 2, 0}, {"NAZWA", 'C', 10, 0}}));
        ASSERT_TRUE(dbf::use("KLI.DBF"));
        for (const auto& [code, name] : {std::pair{"K2", "Beta"}, std::pair{"K1", "Alfa"}}) {
            dbf::append();
            dbf::put("KOD", Value(code));
            dbf::put("NAZWA", Value(name));
        }
        plan.key = dbf::compile("KOD");
        ASSERT_TRUE(dbf::create_index("KLI.NTX", plan));
        dbf::close();
    }
    make_form("ZAMOW", 30, {{"Zamowienie", ""}}, {{"NR", "", 1, 12}, {"KLI->NAZWA", "", 1, 16}},
              {{"P_USE", Value("T")},
               {"F_ZB1", Value("ZAM")},
               {"F_IND1", Value("ZAM")},
               {"F_ZB2", Value("KLI")},
               {"F_IND2", Value("KLI")},
               {"F_KREL1", Value("KLIENT")},
               {"F_REL1", Value("KLI")},
               {"LW", Value(99)}});
    // DANE is given an order and a record here, so that the checks below prove the form put both
    // back.
    dbf::set_order(0);
    dbf::go_to(2);
    EXPECT_EQ(text_lines(printed("ZAMOW", Value("001"))), Lines{"Zamowienie 001 Alfa"});
    // The caller's area and record are as they were, its tables untouched; the form's tables are closed.
    EXPECT_EQ(dbf::select(), 1);
    EXPECT_EQ(dbf::alias(), "DANE");
    EXPECT_EQ(dbf::recno(), 2u);
    EXPECT_EQ(dbf::area_of("ZAM"), 0);
    EXPECT_EQ(dbf::area_of("FORM_IN"), 0);
    EXPECT_FALSE(vars().exists("LW")) << "a form's file sets only form parameters";
    // A form naming a table outside the current directory counts it as missing.
    make_form("OBCY", 30, {{"Obcy", ""}}, {}, {{"P_USE", Value("T")}, {"F_ZB1", Value("..\\ZAM")}});
    EXPECT_EQ(printed("OBCY"), "");
    EXPECT_EQ(texts.back(), "Brak zbioru ..\\ZAM.DBF lub .NTX.");
}

// A missing form table, a missing mem file and a mem file of 40 'x' characters each print nothing.
// Each gives one message, and the form's table is left closed.
TEST_F(FormPrinterTest, MissingFilesPrintNothing) {
    make_form("BEZMEM", 20, {{"Tekst", ""}}, {});
    std::filesystem::remove(root() / "{BEZMEM.mem");
    make_form("ZLYMEM", 20, {{"Tekst", ""}}, {});
    write("{ZLYMEM.mem", std::string(40, 'x'));
    const struct {
        const char* form;
        const char* message;
    } cases[] = {{"BRAK", "Brak zbioru {BRAK.DBF!"},
                 {"BEZMEM", "Brak zbioru {BEZMEM.mem!"},
                 {"ZLYMEM", "Brak zbioru {ZLYMEM.mem!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        texts.clear();
        EXPECT_EQ(printed(c.form), "");
        EXPECT_EQ(texts, Lines{c.message});
        EXPECT_EQ(dbf::area_of("FORM_IN"), 0);
    }
}

// Logs each picture call as text, with the coordinates cut to integers, so that the log can be
// searched for an exact string.
class PictureRecorder : public test::RecordingPrinter {
  public:
    void SetImage(const std::string& file, double col, double row, double width, double height, bool first) override {
        log("SetImage(" + file + "," + std::to_string(static_cast<int>(col)) + "," +
            std::to_string(static_cast<int>(row)) + "," + std::to_string(static_cast<int>(width)) + "," +
            std::to_string(static_cast<int>(height)) + "," + (first ? "T" : "F") + ")");
    }
};

// A "[OBRAZ.DBF" table beside the form describes one picture. The logged width and height are
// WIDTH_CH and HEIGHT_CH, 10 and 4; WIDTH and HEIGHT are left empty. The picture call must come
// before the line's text.
TEST_F(FormPrinterTest, PicturesReachThePrinterObject) {
    make_form("OBRAZ", 20, {{"Z obrazkiem", ""}}, {});
    {
        dbf::AreaScope scope(dbf::first_free(20));
        ASSERT_TRUE(dbf::create("[OBRAZ.DBF", {{"FLAGS", 'C', 1, 0},
                                               {"PATHF", 'C', 80, 0},
                                               {"LEFT", 'N', 5, 0},
                                               {"TOP", 'N', 5, 0},
                                               {"WIDTH_CH", 'N', 5, 0},
                                               {"HEIGHT_CH", 'N', 5, 0},
                                               {"WIDTH", 'N', 5, 0},
                                               {"HEIGHT", 'N', 5, 0},
                                               {"UNDER_TXT", 'L', 1, 0}}));
        ASSERT_TRUE(dbf::use("[OBRAZ.DBF"));
        dbf::append();
        dbf::put("PATHF", Value("logo.bmp"));
        dbf::put("LEFT", Value(3));
        dbf::put("TOP", Value(2));
        dbf::put("WIDTH_CH", Value(10));
        dbf::put("HEIGHT_CH", Value(4));
        dbf::put("UNDER_TXT", Value(true));
        dbf::close();
    }
    auto recorder = std::make_shared<PictureRecorder>();
    set_local_printer(recorder);
    term::set_device(term::Device::Screen);
    W_FORM("OBRAZ");
    // Clears the recorder so that later tests do not print through it.
    set_local_printer(nullptr);
    const auto& calls = recorder->calls;
    const auto image = std::find(calls.begin(), calls.end(), "SetImage(logo.bmp,3,2,10,4,T)");
    const auto text = std::find(calls.begin(), calls.end(), "TextOut(Z obrazkiem)");
    ASSERT_NE(image, calls.end());
    EXPECT_LT(image, text);
}

// Esc is waiting in the keyboard before printing starts, and the question is answered with the
// second choice. Nothing is printed, both caller variables are set to true, and the form's table
// is closed.
TEST_F(FormPrinterTest, EscStopsTheRunAndTellsTheCaller) {
    make_form("STOP", 20, {{"Linia 1", ""}, {"Linia 2", ""}}, {});
    Variables::Frame frame;
    vars().declare_private("UCIECZKA", Value(false));
    vars().declare_private("STWYDR", Value(false));
    answers = {2};  // "Tak"
    term::stuff_key(term::key::Esc);
    EXPECT_EQ(text_lines(printed("STOP")), Lines{});
    EXPECT_EQ(texts.back(), "Wciśnięto klawisz ESC;Przerwać wydruk ?");
    EXPECT_TRUE(vars().get("UCIECZKA").logical());
    EXPECT_TRUE(vars().get("STWYDR").logical());
    EXPECT_EQ(dbf::area_of("FORM_IN"), 0);
}

TEST_F(FormPrinterTest, FilledLinesKeepTheCodeTexts) {
    make_form("LISTA", 20, {{"Nazwa:", "005XAB 010Y   "}, {"", ""}, {"Koniec", ""}},
              {{"NAZWA", "", 1, 8}, {"BRAK_ZMIENNEJ", "", 2, 3}});
    const Value lines = GETDEFHEADER("LISTA");
    ASSERT_TRUE(lines.is_array());
    Lines got;
    for (const Value& l : *lines.array()) got.push_back(l.text());
    EXPECT_EQ(got, (Lines{"NazwXAB a: DrY   ugi", "  BRAK_ZMIENNEJ", "Koniec"}));
    EXPECT_EQ(dbf::area_of("FORM_IN"), 0);
    texts.clear();
    // A form with no files gives an empty result, and its message names the .mem file.
    EXPECT_EQ(GETDEFHEADER("NIC").size(), 0u);
    EXPECT_EQ(texts, Lines{"Brak zbioru {NIC.mem.;Dalsze przetwarzanie niemożliwe."});
}

// With no file matching the mask, the result is empty and a message names the mask. With exactly
// one match, the result is the form's name without "{" and the extension.
TEST_F(FormPrinterTest, TheFormChoiceNamesTheOnlyFormOrSaysThereIsNone) {
    texts.clear();
    EXPECT_EQ(READFORM("", "{PP*.DBF"), "");
    EXPECT_EQ(texts, Lines{"Brak formularza: {PP*.DBF"});
    make_form("PPRZELEW", 20, {{"Przelew", ""}}, {});
    EXPECT_EQ(READFORM("", "{PP*.DBF"), "PPRZELEW");
}

// The PDF printer is made the default and the form runs through the CZYM_DRUK block of WYDRUK. The
// keys type DOKUMENT into the file dialog. "Nazwa: Pierwszy" shows that the form prints record 1,
// although DANE was on record 2. Afterwards no printer is left configured and PDF mode is off.
TEST_F(FormPrinterTest, AFormOnThePdfPrinterGoesIntoTheFileTheDialogChose) {
    // "Drukarka" with the PDF printer asks the file once; the form goes into it.
    std::filesystem::create_directories(root() / "TQ" / "BIN");
    std::filesystem::copy_file(VK_DRAWBOX_FONT, root() / "TQ" / "BIN" / "DrawBox.ttf");
    Value r = default_printer_record();
    r.at(kPrnTarget) = Value(kPdfEmulator);
    r.at(kPrnIdent) = Value(kPdfEmulator);
    r.at(kPrnKind) = Value(kKindPdf);
    r.at(kPrnFont) = Value("Courier");
    r.at(27) = Value("Courier-Bold");
    r.at(28) = Value("Courier-Oblique");
    r.at(kPrnDefault) = Value(true);
    set_printer_list(Value::make_array({r}));
    PRNSGETDEFAULT();
    make_form("PDFFORM", 20, {{"Nazwa:", ""}}, {{"NAZWA", "", 1, 8}});
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK", block_of([](Args) { return W_FORM("PDFFORM"), Value(); }));
    answers = {2, 0};  // "Drukarka", then Esc
    keys("Ctrl+Y\n\"DOKUMENT\"\nEnter\n");
    WYDRUK();
    const std::string text = test::command_output("pdftotext -layout '" + (root() / "DOKUMENT.PDF").string() + "' -");
    EXPECT_NE(text.find("Nazwa: Pierwszy"), std::string::npos) << text;  // the run starts at the top
    EXPECT_EQ(config_printer(), nullptr);
    EXPECT_FALSE(ISPDF());
}

}  // namespace
}  // namespace vk::printing
