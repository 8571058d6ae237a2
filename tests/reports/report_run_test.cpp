// The built program on the demo installation, driven by key scripts: the opening-balance printout from the
// print menu and the card printout from the card register, each into a print file, and the renumbering of a
// card shown in the register.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "assets/test_files.h"
#include "platform/text/cp852.h"
#include "support/temp_root.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class ReportRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kProgram) || !fs::exists(kDemo)) GTEST_SKIP() << "vekst or vk_demo not built";
        temp_.emplace("vk-reports-run");
        dir_ = temp_->path();
        ASSERT_EQ(std::system((kDemo + " " + (dir_ / "root").string() + " >/dev/null").c_str()), 0);
    }
    // Runs the program from the identifier and the first-use parameters to the main menu, then the keys.
    int run(const std::string& keys, std::vector<std::string>& screens) {
        std::ofstream(dir_ / "keys.txt") << "Enter\nEnter\nPgDn\n" << keys;
        const std::string command = "cd " + (dir_ / "root").string() + " && XDG_CONFIG_HOME=" + dir_.string() +
                                    " ASAN_OPTIONS=detect_leaks=0 " + kProgram + " --root " + (dir_ / "root").string() +
                                    " --keys " + (dir_ / "keys.txt").string() + " --screens " +
                                    (dir_ / "screens.txt").string() + " 2>" + (dir_ / "err").string();
        const int status = std::system(command.c_str());
        screens = test::recorded_screens(dir_ / "screens.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string print_file(const char* name) const { return test::slurp(dir_ / "root" / name); }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    const std::string kProgram = std::string(VK_TEST_BINARY_DIR) + "/src/vekst";
    const std::string kDemo = std::string(VK_TEST_BINARY_DIR) + "/tools/demo/vk_demo";
    std::optional<test::TempRoot> temp_;
    fs::path dir_;
};

// The destination dialog's third choice, a print file named by the keys.
const std::string kToPrintFile = "Right\nRight\nEnter\nCtrl+Y\n";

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
