// The built program on the demo installation: the register's printouts from "6 Wydruki", each into a print file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/test_files.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class RegisterReportRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }
    // From the identifier and the first-use parameters to the main menu, "6 Wydruki", then the keys; the print
    // file's text.
    std::string printed(const std::string& keys, const char* file) {
        EXPECT_EQ(program_.run("Enter\nEnter\nPgDn\n\"6\"\n" + keys), 3) << program_.errors();
        return test::slurp(program_.root() / file);
    }

    test::ScriptedRun program_{"vk-register-reports"};
};

using test::kToPrintFile;

TEST_F(RegisterReportRun, RegisterAsAtToday) {
    // "1 Wydruki z kartoteki ST", "2 KST - stan na dzień", the print file "KST", the range accepted.
    const std::string file = printed("\"1\"\n\"2\"\n" + kToPrintFile + "\"KST\"\nEnter\nEnter\nPgDn\n", "KST.PRN");
    EXPECT_NE(file.find("Wydruk KST stan na dzień: "), std::string::npos) << file;
    EXPECT_NE(file.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos);
    for (const char* name : {"SERWER PLIKÓW", "SAMOCHÓD OSOBOWY WX 12345", "ZESTAW MEBLI BIUROWYCH"})
        EXPECT_NE(file.find(name), std::string::npos) << name;
    EXPECT_EQ(file.find("DRUKARKA LASEROWA"), std::string::npos);  // liquidated in an earlier year
    EXPECT_NE(file.find("OGÓŁEM"), std::string::npos);
}

TEST_F(RegisterReportRun, TurnoverSheetOfAMonth) {
    // "2 Zbiorcze zestawienia miesięczne", "1 Obrotówka za miesiąc", the print file "OBR", the range accepted.
    const std::string file = printed("\"2\"\n\"1\"\n" + kToPrintFile + "\"OBR\"\nEnter\nEnter\nPgDn\n", "OBR.PRN");
    EXPECT_NE(file.find("Obrotówka za miesiąc "), std::string::npos) << file;
    EXPECT_NE(file.find("TABELA WARTOŚCI   AMORTYZACJA KSIĘGOWA"), std::string::npos);
    EXPECT_NE(file.find("1 Budynki biurowe"), std::string::npos);
    EXPECT_NE(file.find("OGÓŁEM"), std::string::npos);
}

TEST_F(RegisterReportRun, DepreciationTableOfTheYear) {
    // "3 Zestawienia roczne", "1 Tabela umorzeń", the print file "UM", the range accepted.
    const std::string file = printed("\"3\"\n\"1\"\n" + kToPrintFile + "\"UM\"\nEnter\nEnter\nPgDn\n", "UM.PRN");
    EXPECT_NE(file.find("Tabela umorzeń za rok "), std::string::npos) << file;
    EXPECT_NE(file.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos);
    EXPECT_NE(file.find("OGÓŁEM PRZEDSIĘBIORSTWO"), std::string::npos);
}

}  // namespace
}  // namespace vk
