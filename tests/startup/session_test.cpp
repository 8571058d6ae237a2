// Whole sessions of the program on a demo installation, driven by key scripts: the login with its password
// box and the main menu, the set choice that stands for the day, and the end after five wrong passwords.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/paths.h"
#include "startup/fixtures.h"
#include "startup/users.h"
#include "support/scripted_run.h"
#include "tables/install_fixture.h"

namespace vk::startup {
namespace {

namespace fs = std::filesystem;

std::string u8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

const std::string kProgram = std::string(VK_TEST_BINARY_DIR) + "/src/vekst";
const std::string kDemo = std::string(VK_TEST_BINARY_DIR) + "/tools/demo/vk_demo";

// The screens recorded at each wait for input (UTF-8).
std::vector<std::string> pages_of(const std::string& all) {
    std::vector<std::string> pages;
    for (size_t start = 0, ff; (ff = all.find("\f\n", start)) != std::string::npos; start = ff + 2)
        pages.push_back(all.substr(start, ff - start));
    return pages;
}

// How many times the text came onto the screen (a page showing it after one that did not).
int appearances(const std::vector<std::string>& pages, const std::string& text) {
    int count = 0;
    bool shown = false;
    for (const std::string& page : pages) {
        const bool now = page.find(text) != std::string::npos;
        count += now && !shown;
        shown = now;
    }
    return count;
}

// The demo installation with a second user, JAN, whose password is TAJNE.
class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_EQ(std::system((kDemo + " " + inst.root().string() + " >/dev/null").c_str()), 0);
        inst.add(kUsersTable, {{"NR_UZYTK", Value(" 1")},
                               {"IDENT", Value("JAN")},
                               {"NAZWISKO", Value("Jan Nowak")},
                               {"HASLO", Value(H_CHKSUM(Value("TAJNE"), " 1"))},
                               {"UPR", Value(std::string(20, '0'))},
                               {"SETS", Value("\x01\xF6\x02")},
                               {"GROUPS", Value("\x01\xF6\x02")},
                               {"AKTYWNY", Value(true)}});
        dbf::close_all();
    }

    // Runs the program on the installation with the key script; the exit status.
    int run(const std::string& keys) {
        const fs::path keys_file = inst.root() / "keys.txt";
        std::ofstream(keys_file) << keys;
        const std::string command =
            "cd " + inst.root().string() + " && env ASAN_OPTIONS=detect_leaks=0 " + kProgram + " --root " +
            inst.root().string() + " --keys " + keys_file.string() + " --screens " +
            (inst.root() / "screens.txt").string() + " 2>" + (inst.root() / "err.txt").string();
        const int status = std::system(command.c_str());
        pages = pages_of(test::read_file(inst.root() / "screens.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return test::read_file(inst.root() / "err.txt"); }

    test::Installation inst{"vk_session"};
    std::vector<std::string> pages;
};

TEST_F(Session, PasswordBoxThenStraightToTheMainMenu) {
    // One branch with one set: no set choice; the missing module parameters are reported once, then Esc leaves
    // the first-use parameter dialog with the defaults.
    EXPECT_EQ(run("\"JAN\"\nEnter\n\"TAJNE\"\nEnter\nEnter\nEsc\n"), 3) << errors();
    ASSERT_GE(pages.size(), 4u);
    EXPECT_NE(pages[0].find(u8(u8"Podaj identyfikator użytkownika")), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("ADMIN"), std::string::npos) << "the last identifier is offered\n" << pages[0];
    EXPECT_NE(pages[0].find("Aktualna data: "), std::string::npos) << pages[0];
    EXPECT_EQ(appearances(pages, u8(u8"JAN podaj hasło")), 1);
    EXPECT_EQ(appearances(pages, "*****"), 1) << "the password is masked";
    EXPECT_EQ(appearances(pages, "TAJNE"), 0);
    EXPECT_EQ(appearances(pages, u8(u8"Wybierz oddział")), 0);
    EXPECT_NE(pages.back().find(u8(u8"0 Zakończenie pracy modułu")), std::string::npos) << pages.back();
    EXPECT_EQ(test::read_file(last_ident_file()), "JAN");
}

TEST_F(Session, FiveWrongPasswordsEndTheProgram) {
    std::string keys = "\"JAN\"\n";
    // Each attempt: the identifier (JAN is offered again), a wrong password, "Nie" to logging in as another
    // user.
    for (int attempt = 1; attempt <= 5; ++attempt) keys += "Enter\n\"zle\"\nEnter\nEnter\n";
    // The sixth attempt ends the program before anything is asked, right data or not.
    keys += "Enter\n\"TAJNE\"\nEnter\n";
    const int status = run(keys);
    EXPECT_NE(status, 0) << errors();
    EXPECT_NE(status, 3) << "the program waited for more input";
    EXPECT_EQ(appearances(pages, u8(u8"JAN podaj hasło")), 5);
    EXPECT_EQ(appearances(pages, u8(u8"Podałeś błędne dane !")), 5);
    EXPECT_EQ(appearances(pages, u8(u8"Zakończenie pracy modułu")), 0);
}

TEST_F(Session, TodaysSetChoiceIsNotAskedAgain) {
    // A second set of the branch on the same data group: the first start asks which set.
    inst.add(20, {{"SET", Value(2)},
                  {"NAME", Value("Zestaw drugi")},
                  {"SYSTEMS", Value("14")},
                  {"SYMBOL", Value("DEM2")},
                  {"SETGROUP", Value("DEMO")}});
    inst.add(21, {{"SET", Value(2)}, {"CLASS", Value(1)}, {"TYPE", Value("ST_DAT")}});
    dbf::close_all();
    EXPECT_EQ(
        run("\"JAN\"\nEnter\n\"TAJNE\"\nEnter\n# the first set\nEnter\n# no module parameters yet\nEnter\n"),
        3)
        << errors();
    EXPECT_EQ(appearances(pages, "Wybierz zestaw danych"), 1);
    ASSERT_TRUE(fs::exists(os::user_config_dir() / "LAST_014.CFG"));
    EXPECT_FALSE(fs::exists(inst.root() / "LAST_014.CFG")) << "nothing of a station's in the shared root";

    // The same day the choice stands: after the password the set is read without a question.
    EXPECT_EQ(run("Enter\n\"TAJNE\"\nEnter\n"), 3) << errors();
    EXPECT_EQ(appearances(pages, u8(u8"JAN podaj hasło")), 1);
    EXPECT_EQ(appearances(pages, "Wybierz zestaw danych"), 0);
    EXPECT_NE(pages.back().find(u8(u8"Brak zbioru parametrów modułu")), std::string::npos) << pages.back();
}

TEST_F(Session, AnInstallationTableThatCannotBeOpenedEndsWithFailure) {
    dbf::close_all();
    std::ofstream(inst.root() / "TQ" / "INSTAL" / "SETHEADS.DBF", std::ios::trunc);
    const int status = run("\"JAN\"\nEnter\n\"TAJNE\"\nEnter\n# the opener's message\nEnter\n");
    EXPECT_NE(status, 0) << errors();
    EXPECT_NE(status, 3) << "the program waited for more input";
    EXPECT_EQ(appearances(pages, "SETHEADS.DBF"), 1);
    EXPECT_EQ(appearances(pages, u8(u8"Zakończenie pracy modułu")), 0);
}

}  // namespace
}  // namespace vk::startup
