// The built program on a fresh demo with drive A mapped to a directory: the whole set archived from the
// administration menu, a card renamed, the archive restored, and the card shows its old name again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/test_files.h"
#include "platform/text/cp852.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

TEST(ArchiveRun, ArchiveRenameRestoreBringsTheOldNameBack) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-archive-run");
    ASSERT_TRUE(program.install());
    const fs::path drive = program.dir() / "dysk";
    fs::create_directories(drive);
    std::ofstream(program.root() / "DRIVES.INI") << "A=" << drive.string() << "\n";

    const std::string login = "Enter\nEnter\nPgDn\n";
    // "A Administracja", "9 Operacje na zbiorach", "3 Archiwacja zbiorów", "Całość", OK, "Koniec".
    const std::string archive = "\"A\"\n\"9\"\n\"3\"\nEnter\nPgDn\nRight\nEnter\nEsc\nEsc\n";
    // The last card of the register renamed.
    const std::string rename = "\"1\"\nEnd\n\"A\"\nCtrl+Y\n\"ZMIENIONA NAZWA\"\nPgDn\nEsc\n";
    // "4 Odtwarzanie zbiorów", drive A, the archive, "Tak" to the current set, "Nie" to choosing groups, "Koniec".
    const std::string restore = "\"A\"\n\"9\"\n\"4\"\nEnter\nEnter\nEnter\nEnter\nRight\nEnter\nEsc\nEsc\n";
    const std::string look = "\"1\"\nEnd\n";
    program.run(text::cp852_to_utf8(login + archive + rename + restore + look));
    EXPECT_TRUE(program.shown("Archiwacja zakończona poprawnie!")) << test::slurp(program.dir() / "err");
    EXPECT_TRUE(fs::exists(drive / text::cp852_to_utf8("O1Z1.000")));
    const size_t renamed = program.first_showing("Nazwa ZMIENIONA NAZWA");
    ASSERT_LT(renamed, program.screens().size());
    const size_t asked = program.first_showing("Odtworzyć bieżący zestaw danych?", renamed);
    ASSERT_LT(asked, program.screens().size());
    const size_t restored = program.first_showing("Odtwarzanie poprawne!", asked);
    ASSERT_LT(restored, program.screens().size());
    EXPECT_NE(program.screens().back().find(test::utf8("Nazwa ZESTAW MEBLI BIUROWYCH")), std::string::npos)
        << program.screens().back();
}

}  // namespace
}  // namespace vk
