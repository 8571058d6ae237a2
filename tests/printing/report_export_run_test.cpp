// The built program on the demo installation: the opening-balance report exported from the destination dialog
// into a CSV file, an XML Spreadsheet file and a workbook, one after another, and printed on the PDF
// emulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assets/test_files.h"
#include "platform/text/cp852.h"
#include "platform/value/value.h"
#include "print_fixture.h"
#include "startup/windows.h"
#include "support/scripted_run.h"
#include "support/temp_root.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

TEST(ExportRun, OpeningBalanceGoesIntoEachExportAndTheDialogComesBack) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-export-run");
    ASSERT_TRUE(program.install());
    // Login and first-use parameters; "6 Wydruki", "1 Wydruki z kartoteki ST", "1 Wydruk BO".
    const std::string keys =
        "Enter\nEnter\nPgDn\n\"6\"\n\"1\"\n\"1\"\n"
        // "Zbiór CSV", its name, ";" as the separator, the range accepted.
        "Right\nRight\nRight\nRight\nEnter\nCtrl+Y\n\"BO\"\nEnter\nCtrl+Y\n\";\"\nEnter\n"
        "Enter\nPgDn\n"
        // "Zbiór XML" (one to the left of the last choice), its name, the range.
        "Left\nEnter\nCtrl+Y\n\"BO\"\nEnter\nEnter\nPgDn\n"
        // "Excel", the range, "Nie" to showing it, "Zapis" and a name.
        "Right\nRight\nEnter\nEnter\nPgDn\nRight\nEnter\nRight\nEnter\nCtrl+Y\n\"BO\"\nEnter\n";
    EXPECT_EQ(program.run(keys), 3) << program.errors();
    // Each export ends back in the destination dialog.
    const std::string screens = program.screens_text();
    for (const char* step : {"Separator", "Wybór pliku XML", "Arkusz nie został zapamiętany."}) {
        const size_t at = screens.find(test::utf8(step));
        ASSERT_NE(at, std::string::npos) << step;
        EXPECT_NE(screens.find(test::utf8("Zbiór XML  Zbiór CSV  Excel"), at), std::string::npos) << step;
    }
    // The rows of the report, the cells apart: amounts as numbers, the text as it is.
    const fs::path root = program.root();
    Value added;
    const std::string csv = test::slurp(root / "BO.CSV");
    EXPECT_NE(
        csv.find(
            "1;101-0001;1;BUDYNEK BIUROWY UL. POLNA 5;L;2.50;1.00;1250000.00;281250.00;968750.00;22.50\r\n"),
        std::string::npos)
        << csv;
    EXPECT_NE(
        csv.find(startup::CPXCHANGE(";;;OGÓŁEM;;;;1381000.00;339593.33;1041406.67;24.59\r\n", 2, 1, added)),
        std::string::npos);
    const std::string xml = test::slurp(root / "BO.XML");
    // Text cells keep the report's column padding.
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">BUDYNEK BIUROWY UL. POLNA 5 "), std::string::npos)
        << xml.substr(0, 3000);
    EXPECT_NE(xml.find("<Data ss:Type=\"Number\">1250000.00</Data>"), std::string::npos);
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">" + test::utf8("OGÓŁEM") + " "), std::string::npos);
    ASSERT_TRUE(fs::exists(root / "BO.xlsx"));
    std::ofstream(program.dir() / "read.py")
        << "import openpyxl, sys\n"
           "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
           "for r in ws.iter_rows(values_only=True):\n"
           "    if str(r[3]).strip() == 'BUDYNEK BIUROWY UL. POLNA 5': print(ascii(tuple(v.strip() if "
           "isinstance(v, str) else v for v in r)))\n";
    const std::string command = "/usr/bin/python3 '" + (program.dir() / "read.py").string() + "' '" +
                                (root / "BO.xlsx").string() + "'";
    EXPECT_EQ(
        test::command_output(command),
        "(1, '101-0001', 1, 'BUDYNEK BIUROWY UL. POLNA 5', 'L', 2.5, 1, 1250000, 281250, 968750, 22.5)\n");
}

TEST(ExportRun, OpeningBalanceOnThePdfEmulatorBecomesAPdf) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-pdf-run");
    ASSERT_TRUE(program.install());
    // Login and first-use parameters; "6 Wydruki", "1 Wydruki z kartoteki ST", "1 Wydruk BO"; "Drukarki...",
    // the PDF emulator in "Wybór drukarki", "Drukarka", the file's name, the range accepted.
    const std::string keys =
        "Enter\nEnter\nPgDn\n\"6\"\n\"1\"\n\"1\"\n"
        "Right\nRight\nRight\nRight\nRight\nRight\nEnter\nEnter\nRight\nEnter\n"
        "Left\nLeft\nLeft\nLeft\nLeft\nEnter\nCtrl+Y\n\"BO\"\nEnter\nEnter\nPgDn\n";
    EXPECT_EQ(program.run(keys), 3) << program.errors();
    const std::string screens = program.screens_text();
    const size_t asked = screens.find(test::utf8("Wybór pliku PDF"));
    ASSERT_NE(asked, std::string::npos);
    // The destination dialog comes back.
    EXPECT_NE(screens.find(test::utf8("Zbiór XML  Zbiór CSV  Excel"), asked), std::string::npos);
    ASSERT_TRUE(fs::exists(program.root() / "BO.PDF"));
    const std::string text =
        test::command_output("pdftotext -layout '" + (program.root() / "BO.PDF").string() + "' -");
    for (const char* expected : {"Wydruk BO za rok", "BUDYNEK BIUROWY UL. POLNA 5",
                                 "SAMOCHÓD OSOBOWY WX 12345", "SERWER PLIKÓW", "OGÓŁEM"})
        EXPECT_NE(text.find(test::utf8(expected)), std::string::npos) << expected << "\n" << text;
}

}  // namespace
}  // namespace vk
