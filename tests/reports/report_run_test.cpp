// The built program on the demo installation, driven by key scripts: the opening-balance printout from the
// print menu and the card printout from the card register, each into a print file, and the renumbering of a
// card shown in the register.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "assets/test_files.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "printing/printer_config.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class ReportRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }
    // Runs the program from the identifier and the first-use parameters to the main menu, then the keys.
    int run(const std::string& keys, std::vector<std::string>& screens) {
        const int status = program_.run("Enter\nEnter\nPgDn\n" + keys);
        screens = program_.screens();
        return status;
    }
    std::string print_file(const char* name) const { return test::slurp(dir_ / "root" / name); }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    test::ScriptedRun program_{"vk-reports-run"};
    const fs::path dir_ = program_.dir();
};

// The destination dialog's second choice, the printer.
const std::string kToPrinter = "Right\nEnter\n";

using test::kToPrintFile;

TEST_F(ReportRun, OpeningBalanceFromThePrintMenuIntoAPrintFile) {
    std::vector<std::string> screens;
    // "6 Wydruki", "1 Wydruki z kartoteki ST", "1 Wydruk BO ", the print file, the range dialog accepted.
    EXPECT_EQ(run("\"6\"\n\"1\"\n\"1\"\n" + kToPrintFile + "\"BO\"\nEnter\nEnter\nPgDn\n", screens), 3)
        << test::slurp(dir_ / "err");
    const std::string file = print_file("BO.PRN");
    EXPECT_NE(file.find("Wydruk BO za rok "), std::string::npos) << file;
    EXPECT_NE(file.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos);
    EXPECT_NE(file.find("1,250,000.00       281,250.00       968,750.00     22.50"), std::string::npos);
    EXPECT_NE(file.find("OGÓŁEM"), std::string::npos);
    EXPECT_EQ(file.find("DRUKARKA LASEROWA"), std::string::npos);  // liquidated in an earlier year
}

TEST_F(ReportRun, OpeningBalanceOnADotMatrixPrinterLeavesOneSpoolJobWithTheDriversCodes) {
    // The spool directory stands in for the print system with one printer; the installation's list holds a
    // dot-matrix record for it with the driver "LX" of the driver file.
    const fs::path spool = dir_ / "spool";
    fs::create_directories(spool / "IGLOWA");
    std::ofstream(spool / "IGLOWA" / "DEFAULT");
    program_.set_environment("VEKST_PRINT_SPOOL", spool.string());
    std::ofstream(dir_ / "root" / "TQ" / "INSTAL" / "PRINTERS.CFG", std::ios::binary)
        << "; sterowniki drukarek\r\n"
           "1,2,3,4,1,2,3,4,5,6\r\n"
           "Zmiana wiersza,Zmiana strony,Gęstość 10 CPI,Gęstość 12 CPI,Gęstość 17 CPI,Gęstość 20 CPI\r\n"
           "LX,Igłowa 9-igłowa,27 64 27 120 0,27 64,13 10,12,18,27 77,15,27 77 15\r\n";
    Value record = printing::default_printer_record();
    record.at(printing::kPrnTarget) = Value("IGLOWA");
    record.at(printing::kPrnIdent) = Value("IGLOWA");
    record.at(printing::kPrnDriver) = Value("LX");
    record.at(printing::kPrnKind) = Value(printing::kKindRaw);
    record.at(printing::kPrnEject) = Value(false);
    os::set_root(dir_ / "root");
    ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
        ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({record}));
    }));
    os::set_root(dir_);

    std::vector<std::string> screens;
    // "6 Wydruki", "1 Wydruki z kartoteki ST", "1 Wydruk BO ", the printer, the range dialog accepted.
    EXPECT_EQ(run("\"6\"\n\"1\"\n\"1\"\n" + kToPrinter + "Enter\nPgDn\n", screens), 3) << test::slurp(dir_ / "err");
    std::vector<fs::path> jobs;
    for (const auto& e : fs::directory_iterator(spool / "IGLOWA"))
        if (e.path().filename() != "DEFAULT") jobs.push_back(e.path());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].filename(), "job-000001.prn");
    const std::string bytes = test::slurp(jobs[0]);
    // The driver's initialisation first, its new-line code between the lines, its 10 CPI and reset codes last;
    // the text in Windows-1250.
    EXPECT_EQ(bytes.substr(0, 5), "\x1b@\x1bx" + std::string(1, '\0')) << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x12\x1b@");
    // The report is 162 columns wide: the driver's 20 CPI code goes before its first line.
    EXPECT_NE(bytes.find("\x1bM\x0f" "DATA "), std::string::npos);
    EXPECT_NE(bytes.find("Wydruk BO za rok "), std::string::npos);
    EXPECT_NE(bytes.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos);
    EXPECT_NE(bytes.find("1,250,000.00       281,250.00       968,750.00     22.50"), std::string::npos);
    EXPECT_NE(bytes.find("OG\xD3\xA3" "EM"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find('\f'), std::string::npos);  // no new page: the report fits one, the record does not eject
}

TEST_F(ReportRun, CardRegisterPrintsTheCurrentCardIntoAPrintFile) {
    std::vector<std::string> screens;
    // The card register, the description written (Shift+F7, Ctrl+W), its "Wydrukuj" action, the print file; the
    // card is wider than the paper and is printed whole ("Nie" to the split question).
    EXPECT_EQ(run("\"1\"\nShift+F7\n\"Budynek po remoncie\"\nCtrl+W\n\"W\"\n" + kToPrintFile +
                      "\"KARTA\"\nEnter\nRight\nEnter\n",
                  screens),
              3)
        << test::slurp(dir_ / "err");
    const std::string file = print_file("KARTA.PRN");
    EXPECT_NE(file.find("KARTA ŚRODKA TRWAŁEGO"), std::string::npos) << file;
    EXPECT_NE(file.find("OPIS Budynek po remoncie"), std::string::npos);
    EXPECT_NE(file.find("NAZWA BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos);
    EXPECT_NE(file.find("KSIĘGOWA  WARTOŚĆ NETTO:       968,750.00"), std::string::npos);
}

TEST_F(ReportRun, CardPrintoutIsOfTheCardThePrintKeyWasPressedOn) {
    // The print frame goes to the register's first record before the printout runs: the card printed must still
    // be the one on screen, in the register of active cards (the third) and in that of liquidated ones, into a
    // print file and through the demo's virtual printer into the file it asks for.
    const struct {
        const char* register_keys;
        std::string destination;
        const char* file;
        const char* number;
        const char* name;
    } cases[] = {
        {"\"1\"\nDown\nDown\n", kToPrintFile + "\"KARTA3\"\n", "KARTA3.PRN", "NR INWENTARZOWY           3",
         "NAZWA SAMOCHÓD OSOBOWY WX 12345"},
        {"\"2\"\n", kToPrintFile + "\"KARTAZL\"\n", "KARTAZL.PRN", "NR INWENTARZOWY           5",
         "NAZWA DRUKARKA LASEROWA"},
        {"\"1\"\nDown\nDown\n", kToPrinter + "Ctrl+Y\n\"KARTAV.TXT\"\n", "KARTAV.TXT", "NR INWENTARZOWY           3",
         "NAZWA SAMOCHÓD OSOBOWY WX 12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::ScriptedRun program("vk-card-print");
        ASSERT_TRUE(program.install());
        // The card is wider than the paper and is printed whole ("Nie" to the split question).
        EXPECT_EQ(program.run("Enter\nEnter\nPgDn\n" + std::string(c.register_keys) + "\"W\"\n" + c.destination +
                              "Enter\nRight\nEnter\n"),
                  3)
            << program.errors();
        std::string file = test::slurp(program.root() / c.file);
        // The virtual printer writes Windows-1250.
        if (c.destination.find("KARTAV") != std::string::npos) file = text::to_cp852(file, text::CodePage::Windows1250);
        EXPECT_NE(file.find(c.number), std::string::npos) << file;
        EXPECT_NE(file.find(c.name), std::string::npos);
    }
}

TEST_F(ReportRun, DestinationDialogShowsEveryButtonInsideItsFrame) {
    // A print file in the directory brings the print-file manager's button, the widest.
    std::ofstream(dir_ / "root" / "STARY.PRN") << "x";
    std::vector<std::string> screens;
    EXPECT_EQ(run("\"1\"\n\"W\"\n", screens), 3) << test::slurp(dir_ / "err");
    ASSERT_FALSE(screens.empty());
    const std::string& dialog = screens.back();
    std::vector<std::string> rows;
    for (size_t from = 0, end; (end = dialog.find('\n', from)) != std::string::npos; from = end + 1)
        rows.push_back(dialog.substr(from, end - from));
    for (const char* caption : {"Ekran", "Drukarka", "Zbiór", "Zbiór XML", "Zbiór CSV", "Excel", "Drukarki...",
                                "Dostosowanie...", "Obsługa zbiorów wydrukowych"}) {
        SCOPED_TRACE(caption);
        const std::string shown = u8(caption);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const std::string& r) { return r.find(shown) != std::string::npos; });
        ASSERT_NE(row, rows.end()) << dialog;
        // The row goes on to the frame's right border after the button.
        EXPECT_NE(row->find(u8("\xB3"), row->find(shown) + shown.size()), std::string::npos) << *row;
    }
}

TEST_F(ReportRun, CardRegisterPrintMenuPrintsTheOpeningBalance) {
    std::vector<std::string> screens;
    // F9 in the card register, "1 Wydruk BO", the print file, the range dialog accepted.
    EXPECT_EQ(run("\"1\"\nF9\nDown\nEnter\n" + kToPrintFile + "\"KBO\"\nEnter\nEnter\nPgDn\n", screens), 3)
        << test::slurp(dir_ / "err");
    const std::string file = print_file("KBO.PRN");
    EXPECT_NE(file.find("Wydruk BO za rok "), std::string::npos) << file;
    EXPECT_NE(file.find("OGÓŁEM"), std::string::npos);
}

TEST_F(ReportRun, RenumberedCardShowsItsNewNumber) {
    std::vector<std::string> screens;
    EXPECT_EQ(run("\"1\"\nAlt+F8\nCtrl+Y\n\"77\"\nEnter\nEnter\n", screens), 3) << test::slurp(dir_ / "err");
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.back().find(u8("Nr inw.          77 Nazwa BUDYNEK BIUROWY")), std::string::npos)
        << screens.back();
}

}  // namespace
}  // namespace vk
