// The built program on the demo installation, driven by a key script: the close refused before the opening
// balance is approved; with it approved a month is closed and cancelled, the status text following the period.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "assets/test_files.h"
#include "platform/mem/mem_file.h"
#include "platform/text/cp852.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class CloseRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kProgram) || !fs::exists(kDemo)) GTEST_SKIP() << "vekst or vk_demo not built";
        dir_ = fs::temp_directory_path() / ("vk_close_run_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(std::system((kDemo + " " + (dir_ / "root").string() + " >/dev/null").c_str()), 0);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void parameters(bool opening_balance) {
        std::ofstream(dir_ / "root" / "TQ" / "DANE" / "ST" / "DeZIRMem.mem", std::ios::binary | std::ios::trunc)
            << mem::encode({{"ST_RM", Value("202403")}, {"ST_BO", Value(opening_balance)}, {"ST_CZODPIS", Value("M")},
                            {"ST_MCFIN", Value("01")}});
    }
    std::string stored_period() {
        return test::mem_variables(dir_ / "root" / "TQ" / "DANE" / "ST" / "DeZIRMem.mem").at("ST_RM").text();
    }

    // Runs the program with the keys (one a line); the screens of every wait for input, in UTF-8.
    std::string run(const std::string& keys) {
        std::ofstream(dir_ / "keys.txt") << keys;
        fs::remove(dir_ / "screens.txt");
        const std::string command = "cd " + dir_.string() + " && ASAN_OPTIONS=detect_leaks=0 " + kProgram +
                                    " --root " + (dir_ / "root").string() + " --keys " +
                                    (dir_ / "keys.txt").string() + " --screens " +
                                    (dir_ / "screens.txt").string() + " 2>" + (dir_ / "err").string();
        status_ = std::system(command.c_str());
        return test::slurp(dir_ / "screens.txt");
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    const std::string kProgram = std::string(VK_TEST_BINARY_DIR) + "/src/vekst";
    const std::string kDemo = std::string(VK_TEST_BINARY_DIR) + "/tools/demo/vk_demo";
    fs::path dir_;
    int status_ = 0;
};

TEST_F(CloseRun, RefusedThenClosedAndCancelled) {
    parameters(false);
    std::string screens = run("Enter\n\"7\"\n\"2\"\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("Pierwsze BO nie zatwierdzone")), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Funkcja Zamknięcie okresu niemożliwa")), std::string::npos);
    EXPECT_EQ(stored_period(), "202403");

    parameters(true);
    // Periodic operations > close (Kontynuuj), then the cancellation (Kontynuuj).
    screens = run("Enter\n\"7\"\n\"1\"\nRight\nEnter\n\"2\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("Naliczenie odpisów amortyzacyjnych")), std::string::npos) << screens;
    EXPECT_NE(screens.find("[2024/04]"), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Usunięcie odpisów amortyzacyjnych")), std::string::npos) << screens;
    EXPECT_NE(screens.rfind("[2024/03]"), std::string::npos);
    EXPECT_GT(screens.rfind("[2024/03]"), screens.find("[2024/04]"));
    EXPECT_EQ(stored_period(), "202403");
}

}  // namespace
}  // namespace vk
