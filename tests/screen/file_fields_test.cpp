// File-name fields, the file chooser and the voivodeship pick list on scripted keys.
#include "screen/file_fields.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "form_fixture.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "screen/form_reader.h"
#include "scripted.h"
#include "support/dialog_capture.h"
#include "tables/file_utils.h"

namespace fs = std::filesystem;

namespace vk::screen {
namespace {

// Each test gets a fresh tree under the system temp directory holding W/A.TXT and W/SUB/B.TXT, and
// os::set_root points the program at it. The chooser tests below then reach this tree through
// paths such as "\W".
class FileFields : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // The process id in the directory name keeps two test processes running at once from
        // sharing one tree or deleting each other's.
        dir_ = fs::temp_directory_path() / ("vk_filefields_" + std::to_string(getpid()));
        // Clears a tree that a run which died before TearDown left behind, so the files the tests
        // count on are the only ones there.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "W" / "SUB");
        std::ofstream(dir_ / "W" / "A.TXT") << "a";
        std::ofstream(dir_ / "W" / "SUB" / "B.TXT") << "b";
        os::set_root(dir_);
    }
    void TearDown() override {
        // The tree goes before the base TearDown puts back the keyboard-only event mask and clears
        // the key bindings.
        fs::remove_all(dir_);
        FormTest::TearDown();
    }
    fs::path dir_;
};

TEST_F(FileFields, ValidFileAddsTheExtensionWithinTheFieldWidth) {
    // The field is twelve characters wide: "\REPORT" (7) plus ".TXT" (4) still fits, so one
    // trailing space is left in the expected value below.
    GetRef g = field(Value("\\REPORT     "), 3, 5);
    GETACTIVE(g);
    EXPECT_TRUE(VALIDFILE(Value("TXT"), Value(false), Value(1)));
    EXPECT_EQ(value(1).text(), "\\REPORT.TXT ");
    // Validating only rewrites the field's text and creates no file under the root.
    EXPECT_FALSE(fs::exists(dir_ / "REPORT.TXT"));

    g->var_put(Value("\\NIC        "));
    EXPECT_EQ(NEWVALIDFILE(Value("TXT"), Value(false), Value(2)), 4);  // no message: no key is taken
    // Two Esc keys: one answers the message for the wildcard name, the other the message for the
    // blank name refused with false.
    keys("Esc\nEsc");
    g->var_put(Value("\\A*         "));
    EXPECT_FALSE(VALIDFILE(Value("TXT"), Value(false)));
    g->var_put(Value("           "));
    // With true as the second argument a blank field passes; the same blank field with false is
    // refused.
    EXPECT_TRUE(VALIDFILE(Value("TXT"), Value(true)));
    EXPECT_FALSE(VALIDFILE(Value("TXT"), Value(false)));
}

TEST_F(FileFields, ChooserWalksDirectoriesAndRemembersTheLastOne) {
    keys("Down\nEnter");  // "..", "A.TXT", "SUB"
    // Down moves from ".." to "A.TXT" and Enter picks it; the answer joins the start directory and
    // the name.
    EXPECT_EQ(SZPERACZ(Value("*.TXT"), Value("\\W")), "\\W\\A.TXT");
    // The third argument true starts the walk where the last one ended, \W. Down twice reaches
    // SUB, Enter enters it, Down passes its ".." to B.TXT, and Enter picks that.
    keys("Down\nDown\nEnter\nDown\nEnter");
    EXPECT_EQ(SZPERACZ(Value("*.TXT"), Value(), Value(true)), "\\W\\SUB\\B.TXT");
    // Esc leaves the chooser, and the answer is empty rather than the file picked before.
    keys("Esc");
    EXPECT_EQ(SZPERACZ(Value("*.TXT"), Value("\\W")), "");
    // No such directory: refused with a message, nothing walked.
    test::AlertCapture alerts;
    // The refusal shows up as one captured alert, and the walk gives an empty answer.
    EXPECT_EQ(SZPERACZ(Value(), Value("\\BRAK")), "");
    EXPECT_EQ(alerts.texts, std::vector<std::string>{"Folder \\BRAK nie istnieje."});
}

TEST_F(FileFields, VoivodeshipPickListWritesTheName) {
    GetRef g = field(Value("MAZOWIECKIE         "), 3, 5);
    keys("Down\nEnter");
    // The field's text makes MAZOWIECKIE the preselected seventh entry, so one Down reaches the
    // eighth. Its number is returned, and its name is written padded to the field's twenty
    // characters.
    EXPECT_EQ(PODAJWOJEW(g->self()), 8);  // from the preselected seventh
    EXPECT_EQ(value(1).text(), "OPOLSKIE            ");
    keys("Esc");
    // Esc returns 0 and leaves the name chosen before in the field.
    EXPECT_EQ(PODAJWOJEW(g->self()), 0);
    EXPECT_EQ(value(1).text(), "OPOLSKIE            ");
}

// A look-up opened from a field of a small dialog shows its whole list over the dialog, then gives the dialog back.
TEST_F(FileFields, LookUpsOpenWholeOverASmallDialog) {
    // open runs one look-up, and entries lists the lines its list must show.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"chooser", [] { SZPERACZ(Value("*.TXT"), Value("\\W")); }, {"..", "A.TXT", "SUB"}},
        {"voivodeship", [] { PODAJWOJEW(Value()); }, tables::GETWOJ()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string after;
        // Esc closes each look-up at once. run.screens keeps the screens taken while keys were
        // read, and after is taken before the small window is popped.
        const test::KeyRun run = test::with_keys("Esc\n", [&] {
            // A four-row window, too small for either list, with a label that must be there again
            // once the look-up closes.
            term::push_window(18, 10, 21, 60);
            term::write_at(1, 1, "Nazwa pliku:");
            c.open();
            after = term::screen_text();
            term::pop_window();
        });
        ASSERT_FALSE(run.screens.empty());
        // Each entry, trimmed and passed through test::u8, must appear on the first screen taken
        // during the run.
        for (const std::string& entry : c.entries)
            EXPECT_NE(run.screens[0].find(test::u8(std::string(text::rtrim(entry)))), std::string::npos)
                << entry << "\n" << run.screens[0];
        EXPECT_NE(after.find("Nazwa pliku:"), std::string::npos) << after;
        // Once the look-up closes, its last entry is gone and the dialog's label is back.
        EXPECT_EQ(after.find(std::string(text::rtrim(c.entries.back()))), std::string::npos) << after;
    }
}

// The chooser over a directory longer than the screen scrolls to the file the keys reach, and gives it.
TEST_F(FileFields, ChooserOverALongDirectoryShowsTheFileReached) {
    fs::create_directories(dir_ / "W" / "DUZY");
    // Zero-padding P01...P09 keeps the alphabetical order of the names the same as their numeric
    // order, so the count of Down keys maps straight to a file.
    for (int i = 1; i <= 40; ++i)
        std::ofstream(dir_ / "W" / "DUZY" / ((i < 10 ? "P0" : "P") + std::to_string(i) + ".TXT")) << i;
    std::string keys;  // "..", P01.TXT ... P40.TXT: thirty times down reaches P30.TXT
    for (int i = 0; i < 30; ++i) keys += "Down\n";
    std::string chosen, after;
    const test::KeyRun run = test::with_keys(keys + "Enter\n", [&] {
        term::push_window(18, 10, 21, 60);
        term::write_at(1, 1, "Nazwa pliku:");
        chosen = SZPERACZ(Value("*.TXT"), Value("\\W\\DUZY"));
        after = term::screen_text();
        term::pop_window();
    });
    EXPECT_EQ(chosen, "\\W\\DUZY\\P30.TXT");
    ASSERT_FALSE(run.screens.empty());
    // The last screen shows P30.TXT even though it lies past the small window, so the list
    // scrolled to it.
    EXPECT_NE(run.screens.back().find("P30.TXT"), std::string::npos) << run.screens.back();
    EXPECT_NE(after.find("Nazwa pliku:"), std::string::npos) << after;
    EXPECT_EQ(after.find("P30.TXT"), std::string::npos) << after;
}

}  // namespace
}  // namespace vk::screen
