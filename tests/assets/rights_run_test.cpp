// The built program on a fresh demo installation, used by users of rights levels 0, 4 and 5: the closes, their
// cancellations, the first opening balance's approval, the verification, the archive and the restore, each run
// on its own. A function the user may run reaches its own question, and nothing is written when he declines it;
// one he may not is refused with the level it needs, and nothing is written though he would answer its question
// yes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "assets/test_files.h"
#include "platform/mem/mem_file.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// The files of a directory tree with their bytes; index files left out (an open may build them again).
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() != ".NTX" && e.path().extension() != ".ntx")
            files[e.path().lexically_relative(dir).string()] = test::slurp(e.path());
    return files;
}

// The names of the files that differ between two listings.
std::string changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, bytes] : after)
        if (!before.count(name) || before.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) names += name + " (gone) ";
    return names;
}

enum Allowed { kFromLevel4, kLevel0Only };

struct Function {
    const char* name;
    const char* period;     // the processing period: "+1" the next year's first month, "BZ" this year's balance
    bool opening_approved;  // ST_BO
    const char* frequency;  // ST_CZODPIS
    const char* keys;       // from the main menu to the function
    const char* own;        // what the function shows first when it runs; {Y} stands for the year
    const char* yes;        // what answers it yes, so that a run missing the check writes
    const char* no;         // what declines it
    Allowed allowed;
};

// A year's figures in "M" months: the first month closed is the year's own; BZ is the year's closing balance.
const Function kFunctions[] = {
    {"Zatwierdzenie pierwszego BO", "01", false, "M", "\"7\"\n\"1\"\n", "ZATWIERDZENIE PIERWSZEGO BILANSU OTWARCIA",
     "Right\nEnter\n", "Enter\n", kFromLevel4},
    {"Zamknięcie okresu", "01", true, "M", "\"7\"\n\"1\"\n", "Naliczenie odpisów amortyzacyjnych", "Right\nEnter\n",
     "Enter\n", kFromLevel4},
    {"Anulowanie zamknięcia okresu", "03", true, "M", "\"7\"\n\"2\"\n", "Usunięcie odpisów amortyzacyjnych",
     "Right\nEnter\n", "Enter\n", kFromLevel4},
    {"Zamknięcie okresu dla środków zlikwidowanych", "01", true, "R", "\"7\"\n\"3\"\n",
     "Naliczenie odpisów amortyzacyjnych", "Right\nEnter\n", "Enter\n", kFromLevel4},
    {"Anulowanie zamknięcia okresu dla środków zlikw.", "01", true, "R", "\"7\"\n\"4\"\n",
     "Usunięcie odpisów amortyzacyjnych", "Right\nEnter\n", "Enter\n", kFromLevel4},
    {"Zamknięcie roku", "BZ", true, "M", "\"7\"\n\"3\"\n", "Zamknięcie roku {Y}", "Right\nEnter\nEnter\n", "Enter\n",
     kFromLevel4},
    {"Anulowanie zamknięcia roku", "+1", true, "M", "\"7\"\n\"4\"\n", "Anulowanie zamknięcia roku {Y}",
     "Right\nEnter\n", "Enter\n", kFromLevel4},
    {"Funkcja weryfikacji", "01", true, "M", "\"A\"\n\"8\"\n\"1\"\n", "Funkcja weryfikacji danych", "Right\nEnter\n",
     "Enter\n", kFromLevel4},
    // The whole set archived, over the administrator's archive.
    {"Archiwacja zbiorów", "01", true, "M", "\"A\"\n\"9\"\n\"3\"\n", "Archiwacja zestawu danych",
     "Enter\nPgDn\nRight\nEnter\n", "Esc\n", kFromLevel4},
    // The drive, the archive, "Tak" to the current set, "Nie" to a choice of groups.
    {"Odtwarzanie zbiorów", "01", true, "M", "\"A\"\n\"9\"\n\"4\"\n", "Wybierz napęd",
     "Enter\nEnter\nEnter\nEnter\n", "Esc\n", kLevel0Only},
};

class RightsRun : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
        fs::create_directories(drive());
        std::ofstream(program_.root() / "DRIVES.INI") << "A=" << drive().string() << "\n";
        // The administrator's archive is the installation's only one.
        parameters(kFunctions[0]);
        program_.run("Enter\n\"A\"\n\"9\"\n\"3\"\nEnter\nPgDn\nRight\nEnter\nEsc\nEsc\n");
        ASSERT_TRUE(fs::exists(drive() / "O1Z1.000")) << program_.screens_text();
        ASSERT_TRUE(program_.add_user(" 7", "KSIEGOWA", std::string(20, static_cast<char>('0' + GetParam()))));
    }

    fs::path drive() const { return program_.dir() / "dysk"; }

    void parameters(const Function& f) {
        const std::string period = std::string(f.period) == "+1" ? std::to_string(std::stoi(year_) + 1) + "01"
                                                                 : year_ + f.period;
        program_.set_parameters({{"ST_RM", Value(period)},
                                 {"ST_ROK", Value(std::stoi(year_))},
                                 {"ST_BO", Value(f.opening_approved)},
                                 {"ST_CZODPIS", Value(f.frequency)},
                                 {"ST_MCFIN", Value("01")}});
    }

    std::string own(const Function& f) const {
        std::string text = f.own;
        if (const size_t at = text.find("{Y}"); at != std::string::npos) text.replace(at, 3, year_);
        return text;
    }

    test::ScriptedRun program_{"vk-rights-run"};
    std::string year_;
};

TEST_P(RightsRun, EachFunctionRunsForTheLevelItAsksAndIsRefusedWithTheLevelNamedBelowIt) {
    const int level = GetParam();
    const std::string refusal = "Brak uprawnień do wykonania funkcji";
    for (const Function& f : kFunctions) {
        SCOPED_TRACE(f.name);
        const bool may = level <= (f.allowed == kFromLevel4 ? 4 : 0);
        parameters(f);
        const auto data = files_under(program_.root() / "TQ" / "DANE");
        const auto archive = files_under(drive());
        program_.run(std::string("Ctrl+Y\n\"KSIEGOWA\"\nEnter\n") + f.keys + (may ? f.no : f.yes));
        const std::string all = program_.screens_text();
        const size_t chosen = program_.first_showing(f.name);
        ASSERT_LT(chosen, program_.screens().size()) << all;
        if (may) {
            EXPECT_FALSE(program_.shown(refusal)) << all;
            EXPECT_LT(program_.first_showing(own(f), chosen), program_.screens().size()) << all;
        } else {
            const size_t refused = program_.first_showing(refusal, chosen);
            EXPECT_LT(refused, program_.screens().size()) << all;
            if (refused < program_.screens().size()) {
                const std::string& screen = program_.screens()[refused];
                const std::string needed = f.allowed == kFromLevel4 ? "Wymagany poziom uprawnień: 0-4"
                                                                    : "Wymagany poziom uprawnień: 0 ";
                EXPECT_NE(screen.find(test::utf8(needed)), std::string::npos) << screen;
                EXPECT_NE(screen.find(test::utf8("(poziom użytkownika: " + std::to_string(level) + ")")),
                          std::string::npos)
                    << screen;
                EXPECT_NE(screen.find(test::utf8("Może ją wykonać administrator")), std::string::npos) << screen;
            }
            EXPECT_FALSE(program_.shown(own(f))) << all;
        }
        EXPECT_EQ(changed(data, files_under(program_.root() / "TQ" / "DANE")), "");
        EXPECT_EQ(changed(archive, files_under(drive())), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RightsRun, ::testing::Values(0, 4, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vk
