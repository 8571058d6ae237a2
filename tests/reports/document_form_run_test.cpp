// The built program on the demo installation: the demo's receipt printed from the document register on the
// receipt form of the set's forms group, in full and as the empty form, and sent into each export; a liquidation
// entered and printed on the liquidation form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "assets/test_files.h"
#include "platform/value/date.h"
#include "support/commands.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class DocumentFormRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
        program_.set_parameters({{"ST_RM", Value(year_ + "03")},
                                 {"ST_ROK", Value(std::stoi(year_))},
                                 {"ST_BO", Value(true)},
                                 {"ST_CZODPIS", Value("M")},
                                 {"ST_MCFIN", Value("01")}});
    }

    std::string print_file(const char* name) {
        std::ifstream in(program_.root() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::ScriptedRun program_{"vk-document-form-run"};
    std::string year_;  // of the runs' today
};

using test::kToPrintFile;

TEST_F(DocumentFormRun, TheDemoReceiptPrintsOnItsForm) {
    // "4 Obsługa dokumentów", "2 Przychód", the receipt, "Wydrukuj".
    program_.run("Enter\n\"4\"\n\"2\"\n\"W\"\n"
                 // "1 Pełny dokument" into the print file PELNY.
                 "Right\nEnter\n" + kToPrintFile + "\"PELNY\"\nEnter\nEsc\n"
                 // "3 Pusty formularz" into the print file PUSTY.
                 "Right\nRight\nRight\nEnter\n" + kToPrintFile + "\"PUSTY\"\nEnter\nEsc\n"
                 // "0 Rezygnacja z emisji".
                 "Enter\nEsc\nEsc\nEsc\nEsc\n");
    const std::string all = program_.screens_text();
    EXPECT_TRUE(program_.shown("Wydruk dokumentu typu Przyjęcie")) << all;
    const std::string full = print_file("PELNY.PRN"), empty = print_file("PUSTY.PRN");
    // The form's text with the document's values (the Polish letters converted for the printer).
    for (const char* part : {"(OT)      nr 1/2024", "Data przyj", "2024.01.15", "Numer inwentarzowy:  4",
                             "ZESTAW MEBLI BIUROWYCH", "8,400.00", "Przyj"})
        EXPECT_NE(full.find(part), std::string::npos) << part << "\n" << full << all;
    EXPECT_NE(empty.find("(OT)      nr\r\n"), std::string::npos) << empty << all;
    EXPECT_NE(empty.find("Numer inwentarzowy:\r\n"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("1/2024"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("ZESTAW"), std::string::npos) << empty;
}

// A form sent into an export file goes there as rows of its lines, whichever printer is current (the virtual
// printer, then the PDF emulator): no printer's file dialog comes up, and nothing goes to a printer.
TEST_F(DocumentFormRun, TheReceiptGoesIntoEachExportFile) {
    // "4 Obsługa dokumentów", "2 Przychód", the receipt, "Wydrukuj", "1 Pełny dokument".
    program_.run("Enter\n\"4\"\n\"2\"\n\"W\"\nRight\nEnter\n"
                 // "Zbiór XML" into DOK.XML.
                 "Right\nRight\nRight\nEnter\nCtrl+Y\n\"DOK\"\nEnter\n"
                 // "Zbiór CSV" into DOK.CSV with ";".
                 "Right\nEnter\nCtrl+Y\n\"DOK\"\nEnter\nCtrl+Y\n\";\"\nEnter\n"
                 // "Excel": "Nie" to showing it, "Zapis" as DOK.xlsx.
                 "Right\nEnter\nRight\nEnter\nRight\nEnter\nCtrl+Y\n\"DOK\"\nEnter\n"
                 // "Drukarki...": the PDF emulator; then "Zbiór XML" into PDFDOK.XML.
                 "Right\nEnter\nEnter\nRight\nEnter\nLeft\nLeft\nLeft\nEnter\nCtrl+Y\n\"PDFDOK\"\nEnter\n"
                 // "Zbiór" into the print file PDFDOK, then "Ekran" (the viewer closed).
                 "Left\nEnter\nCtrl+Y\n\"PDFDOK\"\nEnter\nLeft\nLeft\nEnter\nEsc\n"
                 // Out of the destination dialog, "0 Rezygnacja z emisji".
                 "Esc\nEnter\nEsc\nEsc\nEsc\nEsc\n");
    const std::string all = program_.screens_text();
    // The only file dialogs are the exports' own.
    const std::string asked = test::utf8("Wybór pliku");
    std::set<std::string> dialogs;
    for (size_t at = all.find(asked); at != std::string::npos; at = all.find(asked, at + 1))
        dialogs.insert(all.substr(at + asked.size(), 4));
    EXPECT_EQ(dialogs, (std::set<std::string>{" CSV", " XML"}));
    const fs::path root = program_.root();
    // Every file holds the form's lines with the document's values, one line a row, without printer codes.
    for (const char* name : {"DOK.XML", "PDFDOK.XML"}) {
        SCOPED_TRACE(name);
        const std::string xml = test::slurp(root / name);
        EXPECT_NE(xml.find("nr 1/2024</Data>"), std::string::npos) << xml << all;
        EXPECT_NE(xml.find("ZESTAW MEBLI BIUROWYCH"), std::string::npos) << xml;
        EXPECT_EQ(xml.find_first_of(std::string("\x1b\f\0", 3)), std::string::npos) << xml;
        EXPECT_EQ(test::output_of("/usr/bin/python3 -c \"import sys, xml.dom.minidom as m; "
                                       "m.parse(sys.argv[1]); print('ok')\" '" +
                                       (root / name).string() + "'"),
                  "ok\n");
    }
    const std::string csv = test::slurp(root / "DOK.CSV");
    EXPECT_NE(csv.find("nr 1/2024\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("ZESTAW MEBLI BIUROWYCH"), std::string::npos) << csv;
    ASSERT_TRUE(fs::exists(root / "DOK.xlsx")) << all;
    EXPECT_EQ(test::output_of("/usr/bin/python3 -c \"import sys, openpyxl; "
                                   "ws = openpyxl.load_workbook(sys.argv[1]).active; "
                                   "print(ws.max_column, any('ZESTAW MEBLI BIUROWYCH' in str(r[0]) "
                                   "for r in ws.iter_rows(values_only=True)))\" '" +
                                   (root / "DOK.xlsx").string() + "'"),
              "1 True\n");
    // With the PDF emulator current the print file and the screen get the form as well.
    EXPECT_NE(test::slurp(root / "PDFDOK.PRN").find("ZESTAW MEBLI BIUROWYCH"), std::string::npos) << all;
    EXPECT_NE(all.find("ZESTAW MEBLI BIUROWYCH"), std::string::npos);
    // Nothing was printed.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_TRUE(e.path().extension() != ".PDF" && e.path().extension() != ".pdf") << e.path();
}

TEST_F(DocumentFormRun, ALiquidationPrintsOnItsForm) {
    // "4 Obsługa dokumentów", "1" all documents: a liquidation of the office furniture with the dates proposed,
    // saved with its comment.
    program_.run("Enter\n\"4\"\n\"1\"\n\"D\"\n\"LT01\"\nEnter\nEnter\n\"4\"\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nEsc\n"
                 // "Wydrukuj", "1 Pełny dokument" into the print file LIKW, "0 Rezygnacja z emisji".
                 "\"W\"\nRight\nEnter\n" + kToPrintFile + "\"LIKW\"\nEnter\nEsc\n"
                 "Enter\nEsc\nEsc\nEsc\nEsc\n");
    const std::string all = program_.screens_text();
    EXPECT_TRUE(program_.shown("Wydruk dokumentu typu Rozchód")) << all;
    const std::string printed = print_file("LIKW.PRN");
    for (const std::string& part : {std::string("(LT)     nr 1"), "Data likwidacji:     " + year_ + ".03.31",
                                   std::string("Numer inwentarzowy:  4"), std::string("ZESTAW MEBLI BIUROWYCH"),
                                   std::string("8,400.00")})
        EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed << all;
}

}  // namespace
}  // namespace vk
