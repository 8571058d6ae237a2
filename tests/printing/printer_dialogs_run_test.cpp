// The built program on the demo installation: the printer list edited from the administration menu, a PDF
// emulator added, its test page printed into a file and the list saved.
#include <gtest/gtest.h>

#include <filesystem>

#include "print_fixture.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// The demo installation with a spool directory standing in for the print system; a run logs in, passes the
// first-use parameters and opens "A Administracja", "2 Parametry drukarki" before the keys given.
class PrinterDialogRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program.install());
        fs::create_directories(spool());
        program.set_environment("VEKST_PRINT_SPOOL", spool().string());
    }
    fs::path spool() const { return program.dir() / "spool"; }
    int run(const std::string& keys) { return program.run("Enter\nEnter\nPgDn\n\"A\"\n\"2\"\n" + keys); }

    test::ScriptedRun program{"vk-printer-dialog-run"};
};

TEST_F(PrinterDialogRun, APdfEmulatorIsAddedTestedAndSaved) {
    const std::string keys =
        // "Dopisz", the emulator chosen, its identifier.
        "Ctrl+End\nUp\nUp\nEnter\nEnter\n\"TEST\"\nEnter\n"
        // "Konfiguracja" and its OK.
        "Ctrl+Home\nDown\nDown\nDown\nDown\nDown\nEnter\nCtrl+End\nEnter\n"
        // "Test raportu" into the file TEST, then "Zapisz".
        "Down\nEnter\nCtrl+Y\n\"TEST\"\nEnter\nCtrl+End\nEnter\n"
        // The list again, left; the module left.
        "\"2\"\nEsc\nEsc\nEsc\nEnter\n";
    EXPECT_EQ(run(keys), 0) << program.errors();
    const size_t first = program.first_showing("Parametry wydruków");
    ASSERT_LT(first, program.screens().size());
    EXPECT_NE(program.screens()[first].find(test::utf8("Drukarka wirtualna")), std::string::npos);
    EXPECT_TRUE(program.shown("Emulator drukarki PDF: Emulator drukarki PDF-TEST"));
    const size_t asked = program.first_showing("Wybór pliku PDF");
    ASSERT_LT(asked, program.screens().size());
    // Saved: the list shown again holds the emulator.
    const size_t again = program.first_showing("Parametry wydruków", program.first_showing("ADMINISTRACJA", asked + 3));
    ASSERT_LT(again, program.screens().size());
    EXPECT_NE(program.screens()[again].find(test::utf8("Emulator drukarki PDF-TEST")), std::string::npos);
    ASSERT_TRUE(fs::exists(program.root() / "TEST.PDF"));
    const std::string text = test::command_output("pdftotext -layout '" + (program.root() / "TEST.PDF").string() + "' -");
    for (const char* expected : {"002) Początek testu", "|ąćęłńóśżź", "|ĄĆĘŁŃÓŚŻŹ", "Koniec testu"})
        EXPECT_NE(text.find(test::utf8(expected)), std::string::npos) << expected << "\n" << text;
}

// A print-system queue named with Polish letters: offered by "Dopisz" under its own name, installed, and its
// test page printed to it.
TEST_F(PrinterDialogRun, AQueueNamedWithPolishLettersIsAddedAndPrintedTo) {
    const fs::path queue = spool() / test::utf8("Żółta_Łódź");
    fs::create_directories(queue);
    const std::string keys =
        // "Dopisz", the queue (offered first) chosen.
        "Ctrl+End\nUp\nUp\nEnter\nEnter\n"
        // "Test raportu", then "Zapisz"; the module left.
        "Ctrl+Home\nDown\nDown\nDown\nDown\nDown\nDown\nEnter\nCtrl+End\nEnter\nEsc\nEsc\nEnter\n";
    EXPECT_EQ(run(keys), 0) << program.errors();
    const size_t offered = program.first_showing("Nowa drukarka");
    ASSERT_LT(offered, program.screens().size());
    EXPECT_NE(program.screens()[offered].find(test::utf8("Drukarka: [Żółta_Łódź")), std::string::npos)
        << program.screens()[offered];
    EXPECT_TRUE(program.shown("Drukarka: [Żółta_Łódź"));
    EXPECT_TRUE(program.shown("Zainstalowana w systemie: [X]"));
    EXPECT_TRUE(fs::exists(queue / "job-000001.pdf")) << program.screens_text();
}

}  // namespace
}  // namespace vk
