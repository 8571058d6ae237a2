// The built program on the demo installation: the demo's receipt printed from the document register on the
// receipt form of the set's forms group, in full and as the empty form; a liquidation entered and printed on the
// liquidation form.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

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
