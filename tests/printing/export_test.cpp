#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/print_stream.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/exports.h"
#include "printing/file_dialogs.h"
#include "printing/workbook.h"
#include "report_fixtures.h"
#include "startup/helpers.h"
#include "startup/starter.h"
#include "startup/windows.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;
using Lines = std::vector<std::string>;

Value row(std::initializer_list<const char*> cells) {
    Value r = Value::make_array();
    for (const char* c : cells) r.push(Value(c));
    return r;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

class ExportTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        startup::set_holder(startup::Holder::Ns, "ST");
        for (const auto& [name, value] : {std::pair<const char*, Value>{"DODCSVCOMA", Value(false)},
                                          {"DODCALCFRM", Value("yy-mm-dd")},
                                          {"DODXMLOPEN", Value(false)},
                                          {"DODXMLEXE", Value("")},
                                          {"DODXMLPAR", Value("%F%")},
                                          {"DODEXCOPEN", Value(true)},
                                          {"DODEXCDIR", Value("")}})
            vars().declare_public(name, value);
    }

    // The report: a row of cells per entry (a date cell shows the date format in force), written as a report
    // engine writes them.
    void declare_report(std::vector<Value> rows) {
        vars().declare_private("CZYM_DRUK", block_of([rows](Args) {
                                   const term::Device device = term::set_device(term::Device::Printer);
                                   for (const Value& r : rows) WINDEVOUT(r);
                                   Value dated = Value::make_array();
                                   dated.push(Value(text::dtoc(Date::from_ymd(2024, 3, 15))));
                                   WINDEVOUT(dated);
                                   term::set_device(device);
                                   return Value();
                               }));
    }

    void expect_restored() {
        EXPECT_FALSE(config_slot(17).logical_or(true));
        EXPECT_EQ(text::date_settings().format, "yyyy.mm.dd");
        EXPECT_EQ(export_writer(), nullptr);
    }
};

TEST_F(ExportTest, OnlyAmountsInTheirDisplayFormAreNumbers) {
    const struct {
        const char* cell;
        bool numeric;
    } cases[] = {{"1,234.56", true},    {"-1,234.56", true},     {"12.50", true}, {"0.50", true},
                 {"7", true},           {" 1,234,567.8 ", true}, {"+3", true},    {"00123", false},
                 // A counter past 999 stays a number; a long run of digits is a code.
                 {"1234", true},        {"999", true},           {"123456789", true},
                 {"1234567890", false}, {"5260250995", false},   {"01234", false},
                 {"0,123", false},        {"1,23", false}, {"1,2345", false},
                 {"2024.05.31", false}, {"12.", false},          {".5", false},   {"", false},
                 {"-", false},          {"1 234", false},        {"abc", false},  {" - 280.00", true},
                 {"- 1,234.56 ", true}, {"- ", false},           {"-- 5", false}};
    for (const auto& c : cases) EXPECT_EQ(ISVALUENUMERIC(c.cell), c.numeric) << "\"" << c.cell << "\"";
    EXPECT_EQ(COMADOT("1,234.56"), "1.234,56");
    EXPECT_EQ(DELSEP("1,234,567.8", ","), "1234567.8");
}

TEST_F(ExportTest, CsvRowsByTheCellRules) {
    const struct {
        const char* separator;
        bool decimal_comma;
        Value cells;
        std::string bytes;
    } cases[] = {
        // Polish letters go out in Windows-1250; an empty cell stays a cell.
        {";", false, row({"Środek", "1,234.56", ""}),
         "\x8C"
         "rodek;1234.56;\r\n"},
        {";", true, row({"-1,234.56", "12.50", "00123", "1234", "2024.05.31"}),
         "-1234,56;12,50;00123;1234;2024.05.31\r\n"},
        // A negative amount with blanks after its sign is a number, not a text.
        {";", false, row({" - 280.00", "-  1,234.56"}), "-280.00;-1234.56\r\n"},
        // A cell holding the separator, a quote or a line end is quoted; a number with a decimal comma too.
        {",", true, row({"a,b", "say \"hi\"", "two\nlines", "1.5"}),
         "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"1,5\"\r\n"},
        // Texts a spreadsheet program would take for formulas get a leading blank; negative amounts do not.
        {";", false, row({"=SUM(A1)", "+A1", "-x", "@y", "-5"}), " =SUM(A1); +A1; -x; @y;-5\r\n"},
        {";", false, row({"sam"}), "sam\r\n"},
        {";", false, Value::make_array(), "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        vars().set("DODCSVCOMA", Value(c.decimal_comma));
        auto w = std::make_shared<TCSVDrvr>();
        keys(std::string("Ctrl+Y\n\"") + c.separator + "\"\nEnter\n");
        ASSERT_TRUE(w->Create(Value("R.CSV")));
        set_export_writer(w);
        EXCELDEVOUT(c.cells);
        set_export_writer(nullptr);
        EXPECT_TRUE(w->Destroy());
        EXPECT_EQ(hex(file("R.CSV")), hex(c.bytes));
    }
}

TEST_F(ExportTest, CsvProposesSemicolonWithDecimalCommas) {
    const struct {
        bool decimal_comma;
        std::string line;
    } cases[] = {{false, "1234.5,x\r\n"}, {true, "1234,5;x\r\n"}};
    for (const auto& c : cases) {
        vars().set("DODCSVCOMA", Value(c.decimal_comma));
        auto w = std::make_shared<TCSVDrvr>();
        keys("Enter\n");  // the separator proposed
        ASSERT_TRUE(w->Create(Value("R.CSV")));
        w->add(row({"1,234.5", "x"}));
        w->Destroy();
        EXPECT_EQ(file("R.CSV"), c.line);
    }
}

TEST_F(ExportTest, XmlSpreadsheetMatchesTheFixture) {
    auto w = std::make_shared<TXmlDrvr>();
    ASSERT_TRUE(w->Create(Value("R.XML")));
    w->add(row({"Nazwa", "1,234.56"}));
    w->add(row({"A&B", "2024.05.31"}));
    EXPECT_TRUE(w->Destroy());
    expect_fixture("export_two_rows.xml", file("R.XML"));
}

TEST_F(ExportTest, XmlCellsAreUtf8AndEscaped) {
    auto w = std::make_shared<TXmlDrvr>();
    ASSERT_TRUE(w->Create(Value("R.XML")));
    w->SetCell(text::cp852_to_utf8("Łódź <\"x\"> 'y'"));
    w->SetCell("00123");
    EXPECT_TRUE(w->Destroy());
    const std::string xml = file("R.XML");
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">\xC5\x81\xC3\xB3\x64\xC5\xBA &lt;&quot;x&quot;&gt; "
                       "&apos;y&apos;</Data>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">00123</Data>"), std::string::npos);
}

TEST_F(ExportTest, WritersThatAreNotReadySayAndWriteNothing) {
    const struct {
        std::shared_ptr<FileExportWriter> writer;
        std::string message;
    } cases[] = {{std::make_shared<TCSVDrvr>(), "Obiekt CSV nie został zainicjowany"},
                 {std::make_shared<TXmlDrvr>(), "Obiekt XML nie został zainicjowany"}};
    for (const auto& c : cases) {
        texts.clear();
        if (auto csv = std::dynamic_pointer_cast<TCSVDrvr>(c.writer)) {
            csv->SetCell("x");
            csv->Destroy();
        } else {
            auto xml = std::dynamic_pointer_cast<TXmlDrvr>(c.writer);
            xml->SetCell("x");
            xml->Destroy();
        }
        EXPECT_EQ(texts, (Lines{c.message, c.message}));
    }
    auto xml = std::make_shared<TXmlDrvr>();
    texts.clear();
    EXPECT_FALSE(xml->Create(Value()));
    EXPECT_EQ(texts, (Lines{"Nieokreślono zbioru wyjściowego"}));
}

TEST_F(ExportTest, CsvAndXmlExportsRunTheReportAndPutTheSettingsBack) {
    // A print file in force before the export gets the output again afterwards.
    ASSERT_EQ(term::print_open(root() / "STARY.PRN", false), 0);
    Variables::Frame frame;
    declare_report({row({"Nazwa", "Wartość"}), row({"Żuraw", "1,234.56"}), row({"│─┬═╗", "║└┘"})});

    keys("Ctrl+Y\n\"WYNIK\"\nEnter\nCtrl+Y\n\";\"\nEnter\n");
    PRNTOCSV("Wydruk");
    expect_restored();
    Value added;
    // Frames, which Windows-1250 lacks, as their plain counterparts; the date with its century although the
    // settings' format ("yy-mm-dd", as older settings hold) has none.
    EXPECT_EQ(
        file("WYNIK.CSV"),
        startup::CPXCHANGE("Nazwa;Wartość\r\nŻuraw;1234.56\r\n|-+=+;|++\r\n2024-03-15\r\n", 2, 1, added));

    keys("Ctrl+Y\n\"WYNIK\"\nEnter\n");
    PRNTOXML("Wydruk");
    expect_restored();
    const std::string xml = file("WYNIK.XML");
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">" + text::cp852_to_utf8("Żuraw") +
                       "</Data>\r\n</Cell>\r\n<Cell>\r\n"
                       "<Data ss:Type=\"Number\">1234.56</Data>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">" + text::cp852_to_utf8("│─┬═╗") + "</Data>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">2024-03-15</Data>"), std::string::npos);

    EXPECT_TRUE(term::print_write("dalej"));
    EXPECT_EQ(file("STARY.PRN"), "dalej");
}

TEST_F(ExportTest, EscAndUnwritableFilesLeaveNothingWritten) {
    Variables::Frame frame;
    declare_report({row({"x"})});
    // Esc in the separator dialog.
    keys("Ctrl+Y\n\"WYNIK\"\nEnter\nEsc\n");
    PRNTOCSV("Wydruk");
    EXPECT_EQ(texts, (Lines{"Rezygnacja"}));
    EXPECT_FALSE(fs::exists(root() / "WYNIK.CSV"));
    expect_restored();

    // A read-only file: the message and the dialog again, then Esc.
    write("RO.XML", "stare");
    ::chmod((root() / "RO.XML").c_str(), 0444);
    texts.clear();
    keys("Ctrl+Y\n\"RO\"\nEnter\nEsc\n");
    answers = {1};  // replace it
    PRNTOXML("Wydruk");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].substr(0, 31), "Brak dostępu do zbioru: RO.XML;");
    EXPECT_EQ(file("RO.XML"), "stare");
    EXPECT_FALSE(term::print_is_open());
    expect_restored();
    ::chmod((root() / "RO.XML").c_str(), 0644);
}

// A report with no data (it writes no row, as the report engines do then) leaves no file of any export; the
// workbook is neither offered nor saved.
TEST_F(ExportTest, AnExportOfNoDataLeavesNoFile) {
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK", block_of([](Args) { return Value(0); }));
    vars().set("DODXMLOPEN", Value(true));  // an XML file that is not there is not opened either
    vars().set("DODXMLEXE", Value("brak-takiego-programu"));
    keys("Ctrl+Y\n\"PUSTY\"\nEnter\nCtrl+Y\n\";\"\nEnter\n");
    PRNTOCSV("Wydruk");
    keys("Ctrl+Y\n\"PUSTY\"\nEnter\n");
    PRNTOXML("Wydruk");
    EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
    expect_restored();
    EXPECT_EQ(texts, Lines{});
    EXPECT_FALSE(fs::exists(root() / "PUSTY.CSV"));
    EXPECT_FALSE(fs::exists(root() / "PUSTY.XML"));
    for (const auto& e : fs::directory_iterator(root())) EXPECT_NE(e.path().extension(), ".xlsx") << e.path();
    for (const auto& e : fs::directory_iterator(os::private_temp_dir())) ADD_FAILURE() << e.path();
}

// An export ended before its first row (the program ended in the report's range dialog) leaves no file; an
// existing file of the name stays as it was.
TEST_F(ExportTest, AnExportEndedBeforeItsFirstRowLeavesNoFile) {
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK", block_of([](Args) -> Value { throw startup::ProgramExit{0}; }));
    write("STARY.XML", "stary");
    keys("Ctrl+Y\n\"KONIEC\"\nEnter\nCtrl+Y\n\";\"\nEnter\n");
    EXPECT_THROW(PRNTOCSV("Wydruk"), startup::ProgramExit);
    set_export_writer(nullptr);
    keys("Ctrl+Y\n\"STARY\"\nEnter\n");
    answers = {1};  // "Tak" to replacing it
    EXPECT_THROW(PRNTOXML("Wydruk"), startup::ProgramExit);
    set_export_writer(nullptr);
    term::print_close();
    EXPECT_FALSE(fs::exists(root() / "KONIEC.CSV"));
    EXPECT_EQ(file("STARY.XML"), "stary");
}

// The program recording its arguments writes them, one a line, into a pipe the test reads: the read waits for
// the program explicitly.
TEST_F(ExportTest, OpenXmlPassesTheFileAsOneArgument) {
    const fs::path fifo = root() / "args.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path program = root() / "record.sh";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                           << fifo.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    vars().set("DODXMLOPEN", Value(true));
    vars().set("DODXMLEXE", Value(program.string()));
    vars().set("DODXMLPAR", Value("/r \"%F%\" \"x y\""));
    const std::string name = "a b\"c;$d.xml";
    std::ofstream(root() / name) << "x";
    ASSERT_EQ(OPENXML(name), 33);
    std::ifstream in(fifo);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "/r\n" + (root() / name).string() + "\nx y\n");
    EXPECT_TRUE(texts.empty());

    vars().set("DODXMLEXE", Value("brak-takiego-programu"));
    vars().set("DODXMLPAR", Value("%F%"));
    EXPECT_EQ(OPENXML(name), 2);
    EXPECT_EQ(texts,
              (Lines{"Wywołanie programu:;brak-takiego-programu;z parametrami:;%F%;zakończyło sie błędem o "
                     "numerze:   2"}));
    vars().set("DODXMLOPEN", Value(false));
    texts.clear();
    EXPECT_EQ(OPENXML(name), 0);
    EXPECT_TRUE(texts.empty());
}

std::string run_python(const fs::path& dir, const std::string& script) {
    std::ofstream(dir / "read.py") << script;
    return command_output("cd '" + dir.string() + "' && /usr/bin/python3 read.py");
}

TEST_F(ExportTest, WorkbookSavedOnRequestReadsBackInAnIndependentReader) {
    Variables::Frame frame;
    declare_report({row({"Nazwa", "Wartość"}), row({"Żółw", "1,234.56"}), row({"=abc", "00123", "-7"})});
    answers = {2, 2};  // "Nie" to showing it, "Zapis" when it is not saved
    keys("Ctrl+Y\n\"ARKUSZ\"\nEnter\n");
    EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
    expect_restored();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Raport został zapisany do arkusza.;Otworzyć MS Excel ?");
    EXPECT_EQ(texts[1], "Arkusz nie został zapamiętany.");
    ASSERT_TRUE(fs::exists(root() / "ARKUSZ.xlsx"));
    const std::string out = run_python(root(), R"(import openpyxl
ws = openpyxl.load_workbook('ARKUSZ.xlsx').active
for r in ws.iter_rows():
    print(ascii([c.value for c in r]))
c = ws['A1']
print(c.font.name, c.font.sz)
)");
    EXPECT_EQ(out,
              "['Nazwa', 'Warto\\u015b\\u0107', None]\n"
              "['\\u017b\\xf3\\u0142w', 1234.56, None]\n"
              "[' =abc', '00123', -7]\n"
              "['2024-03-15', None, None]\n"
              "Arial 12.0\n");
    // Nothing is left in the private directory.
    for (const auto& e : fs::directory_iterator(os::private_temp_dir()))
        EXPECT_NE(e.path().extension(), ".xlsx") << e.path();
}

// The workbook takes the report's cells without their padding, a negative amount with blanks after its sign
// as a number, and sets each column as wide as the report's.
TEST_F(ExportTest, WorkbookCellsLoseTheReportsPaddingAndColumnsTakeItsWidths) {
    Variables::Frame frame;
    declare_report({row({"Nazwa       ", "     Wartość"}), row({"Żółw        ", "  - 280.00  "})});
    answers = {2, 2};
    keys("Ctrl+Y\n\"ARKUSZ\"\nEnter\n");
    EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
    const std::string out = run_python(root(), R"(import openpyxl
ws = openpyxl.load_workbook('ARKUSZ.xlsx').active
for r in list(ws.iter_rows())[:2]:
    print(ascii([c.value for c in r]))
print(round(ws.column_dimensions['A'].width), round(ws.column_dimensions['B'].width))
)");
    EXPECT_EQ(out,
              "['Nazwa', 'Warto\\u015b\\u0107']\n"
              "['\\u017b\\xf3\\u0142w', -280]\n"
              "14 14\n");
}

// Lines of the printout's text (its title block) are not rows of cells: they leave no empty rows ahead of the
// report's rows.
TEST_F(ExportTest, TextLinesOfThePrintoutLeaveNoEmptyRows) {
    Variables::Frame frame;
    declare_report({Value("DATA 2024.03.15    Wykaz"), Value("----------"), row({"Nazwa", "Wartość"}),
                    Value("----------"), row({"Żółw", "1,234.56"})});
    keys("Ctrl+Y\n\"WYNIK\"\nEnter\n");
    PRNTOXML("Wydruk");
    const std::string xml = file("WYNIK.XML");
    const std::string row_start = "<Row ss:AutoFitHeight=\"0\" ss:Height=\"12.8409\">\r\n";
    const size_t first = xml.find(row_start);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(xml.substr(first + row_start.size(), 6), "<Cell>");
    // Rows of cells one after another, the last (empty) one closing the table.
    EXPECT_EQ(xml.find(row_start + "</Row>"), xml.rfind(row_start));

    answers = {2, 2};  // "Nie" to showing it, "Zapis" when it is not saved
    keys("Ctrl+Y\n\"ARKUSZ\"\nEnter\n");
    EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
    const std::string out = run_python(root(), R"(import openpyxl
ws = openpyxl.load_workbook('ARKUSZ.xlsx').active
for r in ws.iter_rows():
    print(ascii([c.value for c in r]))
)");
    EXPECT_EQ(out,
              "['Nazwa', 'Warto\\u015b\\u0107']\n"
              "['\\u017b\\xf3\\u0142w', 1234.56]\n"
              "['2024-03-15', None]\n");
}

TEST_F(ExportTest, WorkbookDroppedOrShownByTheAnswers) {
    Variables::Frame frame;
    declare_report({row({"x"})});
    // "Porzucenie zmian": no workbook anywhere.
    answers = {2, 3};
    EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
    EXPECT_FALSE(fs::exists(root() / "Wydruk.xlsx"));
    for (const auto& e : fs::directory_iterator(os::private_temp_dir()))
        EXPECT_NE(e.path().extension(), ".xlsx") << e.path();

    // "Tak": saved under a free name in the default folder and handed to the desktop's program; one that does
    // not start leaves the file and says so.
    fs::create_directories(root() / "ARK");
    std::ofstream(root() / "ARK" / "Wydruk.xlsx") << "zajęty";
    vars().set("DODEXCDIR", Value("\\ARK"));
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", root().c_str(), 1);  // no desktop program to be found
    texts.clear();
    answers = {1};
    EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(fs::exists(root() / "ARK" / "Wydruk1.xlsx"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1],
              "Podczas próby wygenerowania raportu wystąpił błąd.;CO_E_CLASSSTRING.Prawdopodobnie brak "
              "programu MS Excel.");
}

// The files of the exports are proposed under the report's name (made fit for a file name), else under the
// module's short name + "_raport".
TEST_F(ExportTest, ExportFilesAreProposedUnderTheReportsName) {
    Variables::Frame frame;
    declare_report({row({"x"})});
    const struct {
        const char* report;
        bool (*run)(const std::string&);
        const char* keys;  // the file proposed taken (and the CSV's separator)
        const char* file;
    } cases[] = {
        {"Wydruk BO", [](const std::string& n) { return PRNTOCSV(n), true; }, "Enter\nEnter\n", "Wydruk BO.CSV"},
        {"KST - wg działu/osoby", [](const std::string& n) { return PRNTOXML(n), true; }, "Enter\n",
         "KST - wg działu-osoby.XML"},
        {"", [](const std::string& n) { return PRNTOCSV(n), true; }, "Enter\nEnter\n", "ST_raport.CSV"},
        // The workbook not shown: "Zapis" proposes its file.
        {"Tabela umorzeń", &PRNTOEXCEL, "Enter\n", "Tabela umorzeń.xlsx"},
        {"", &PRNTOEXCEL, "Enter\n", "ST_raport.xlsx"},
    };
    vars().set("DODEXCOPEN", Value(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        answers = {2};
        keys(c.keys);
        c.run(c.report);
        EXPECT_TRUE(fs::exists(os::to_host(c.file)));
    }
}

TEST_F(ExportTest, SettingsDialogStoresTrimmedTextsAndSavesThem) {
    for (const char* name : {"PRNBELL", "PRNPRZER", "PRNTF", "PRNTR", "FLAGMTEWID", "FLAGPRNSNCHR",
                             "FLAGPRNDFLT", "PRNNIP", "VATKL", "VIESKL", "GUSKL", "GUSQ"})
        vars().declare_public(name, Value(0));
    // The workbooks' folder (the second field) typed, the form accepted.
    keys("Down\nCtrl+Y\n\"C:\\ARKUSZE\"\nPgDn\n");
    KORAPARSEXC();
    EXPECT_EQ(vars().get("DODEXCDIR").text_or(), "C:\\ARKUSZE");
    EXPECT_EQ(vars().get("DODXMLPAR").text_or(), "%F%");
    EXPECT_TRUE(vars().get("DODEXCOPEN").logical_or(false));
    const std::string saved = file("DODPAR.MEM");
    EXPECT_NE(saved.find("C:\\ARKUSZE"), std::string::npos);
    // Esc changes nothing.
    keys("Down\nCtrl+Y\n\"D:\\INNY\"\nEsc\n");
    KORAPARSEXC();
    EXPECT_EQ(vars().get("DODEXCDIR").text_or(), "C:\\ARKUSZE");
}

TEST_F(ExportTest, SaveDialogTakesFolderExtensionAndFlags) {
    fs::create_directories(root() / "SUB");
    write("SUB/plik.xml", "stary");
    const struct {
        int flags;
        std::deque<int> answers;
        Lines texts;
    } cases[] = {
        {kSaveFlags, {1}, {"Plik SUB\\plik.xml już istnieje.;Czy zastąpić go?"}},
        {kExplorerFlag, {}, {}},
    };
    for (const auto& c : cases) {
        texts.clear();
        answers = c.answers;
        keys("Enter\n");
        Value name("plik");
        EXPECT_EQ(WIN_GETSAVEFILENAME(name, Value(), Value(), Value(c.flags), Value("SUB"), Value("xml")),
                  "SUB\\plik.xml");
        EXPECT_EQ(name.text_or(), "SUB\\plik.xml");
        EXPECT_EQ(texts, c.texts);
    }
    keys("Esc\n");
    Value name("plik");
    EXPECT_EQ(WIN_GETSAVEFILENAME(name), "");
    EXPECT_EQ(name.text_or(), "plik");
}

TEST_F(ExportTest, FolderDialogWalksFromTheInitialFolder) {
    fs::create_directories(root() / "SUB" / "A");
    fs::create_directories(root() / "SUB" / "B");
    // ".", "..", "A", "B": into B, then "." chooses it.
    keys("Down\nDown\nDown\nEnter\nEnter\n");
    EXPECT_EQ(WIN_BROWSEFORFOLDER(Value(), Value(), Value(), Value("C:\\SUB")), "C:\\SUB\\B");
    keys("Esc\n");
    EXPECT_EQ(WIN_BROWSEFORFOLDER(Value(), Value(), Value(), Value("C:\\SUB")), "");
}

TEST_F(ExportTest, OpenDialogPicksByTheFilter) {
    fs::create_directories(root() / "SUB");
    write("SUB/A.XML", "a");
    write("SUB/B.TXT", "b");
    write("SUB/C.XML", "c");
    Value filters = Value::make_array();
    for (const char* f : {"Wszystkie pliki", "*.*", "Pliki XML", "*.XML"}) filters.push(Value(f));
    // "..", "A.XML", "C.XML" under the second filter.
    keys("Down\nDown\nEnter\n");
    Value buffer;
    EXPECT_EQ(WIN_GETOPENFILENAME(buffer, Value(), filters, Value(), Value("C:\\SUB"), Value(), Value(2)),
              "C:\\SUB\\C.XML");
    // Several files: picked one after another, Esc ends.
    keys("Down\nEnter\nDown\nDown\nEnter\nEsc\n");
    EXPECT_EQ(WIN_GETOPENFILENAME(buffer, Value(), filters, Value(kExplorerFlag | kMultiSelectFlag),
                                  Value("C:\\SUB"), Value(), Value(2)),
              std::string("C:\\SUB\0A.XML\0C.XML\0", 19));
}

}  // namespace
}  // namespace vk::test
