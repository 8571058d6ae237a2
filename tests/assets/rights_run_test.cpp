// The built program on a fresh demo installation, used by a user who may only read (rights level 5): the
// period close and its cancellation, the archive and the restore are refused him, and no table nor archive
// changes.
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

TEST(RightsRun, AReadOnlyUserNeitherClosesNorCancelsNorArchivesNorRestores) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-rights-run");
    ASSERT_TRUE(program.install());
    const fs::path drive = program.dir() / "dysk";
    fs::create_directories(drive);
    std::ofstream(program.root() / "DRIVES.INI") << "A=" << drive.string() << "\n";
    // The administrator's first start writes the parameters, the opening balance approved; his archive is the
    // installation's only one.
    program.run("Enter\nEnter\nPgDn\n\"A\"\n\"9\"\n\"3\"\nEnter\nPgDn\nRight\nEnter\nEsc\nEsc\n");
    ASSERT_TRUE(fs::exists(drive / "O1Z1.000")) << program.screens_text();
    mem::Decoded params = mem::decode(test::slurp(program.parameter_file()));
    for (mem::Entry& e : params.entries)
        if (e.name == "ST_BO") e.value = Value(true);
    program.set_parameters(params.entries);
    ASSERT_TRUE(program.add_user(" 7", "KSIEGOWA", std::string(20, '5')));
    const auto data = files_under(program.root() / "TQ" / "DANE");
    const auto archive = files_under(drive);

    ASSERT_FALSE(program.screens().empty());
    const std::string period = program.screens().back().substr(0, program.screens().back().find(']') + 1);
    ASSERT_EQ(period.rfind("VeK ST [", 0), 0u) << period;

    // "7": "1 Zamknięcie okresu", "2 Anulowanie zamknięcia okresu"; "A" > "9": "3 Archiwacja zbiorów" (which
    // would write over the archive), "4 Odtwarzanie zbiorów". Each refusal is taken with Enter.
    program.run(
        "Ctrl+Y\n\"KSIEGOWA\"\nEnter\n\"7\"\n\"1\"\nEnter\n\"2\"\nEnter\nEsc\n"
        "\"A\"\n\"9\"\n\"3\"\nEnter\n\"4\"\nEnter\nEsc\nEsc\n");
    const std::string all = program.screens_text();
    const std::string refusal = "Brak uprawnień do wykonania funkcji";
    for (const char* item :
         {"1 Zamknięcie okresu", "2 Anulowanie zamknięcia okresu", "3 Archiwacja zbiorów"}) {
        SCOPED_TRACE(item);
        const size_t chosen = program.first_showing(item);
        ASSERT_LT(chosen, program.screens().size()) << all;
        EXPECT_LT(program.first_showing(refusal, chosen), program.screens().size()) << all;
    }
    EXPECT_TRUE(program.shown("Brak praw do odtwarzania!.")) << all;
    EXPECT_FALSE(program.shown("Odtworzyć bieżący zestaw danych?")) << all;
    EXPECT_EQ(program.screens().back().rfind(period, 0), 0u) << program.screens().back();
    EXPECT_TRUE(files_under(program.root() / "TQ" / "DANE") == data);
    EXPECT_TRUE(files_under(drive) == archive);
}

}  // namespace
}  // namespace vk
