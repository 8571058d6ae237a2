/*
 * Tests reading and writing of line-based text files through file handles. BFREADLINE reads one
 * line up to a given end-of-line string. BREADTEXTFILE and AREADTEXTFILE split lines into fields,
 * and AWRITETEXTFILE joins fields into lines. F2FNOTEMPTY writes a cleaned ".sto" copy of a
 * delimited file through a ".tmp" work file, and CLEARTOASC converts Windows-1250 Polish letters.
 * Each case runs in its own temporary root, and the fixture's AlertCapture collects the alert
 * texts the code shows.
 */
#include "startup/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "screen/dialog.h"
#include "startup/fixtures.h"

namespace fs = std::filesystem;

namespace vk::startup {
namespace {

class TextFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { screen::register_dialog_functions(); }
    test::TempRoot root_;
    test::AlertCapture alerts_{{}, 1};
    const fs::path& dir_ = root_.path();
};

TEST_F(TextFilesTest, ReadsLinesUpToTheEndOfLine) {
    test::write_file(dir_ / "A.TXT", "ab\r\ncdefgh\r\nlast\x1A");
    const int h = os::file_open("\\A.TXT");
    ASSERT_GE(h, 0);
    EXPECT_EQ(BFREADLINE(h).line, "ab");
    // A seek of 0 from the current position returns that position: 4, which is "ab" plus the two
    // end-of-line bytes.
    EXPECT_EQ(os::file_seek(h, 0, 1), 4);  // just after the end of line
    // With a maximum of 3, the read takes max + 1 = 4 bytes. When they hold no end of line, all 4
    // form the line and the next read continues at "gh".
    EXPECT_EQ(BFREADLINE(h, 3).line, "cdef");  // no end of line within max + 1 bytes: the whole read
    EXPECT_EQ(BFREADLINE(h).line, "gh");
    EXPECT_EQ(BFREADLINE(h).line, "last");  // the closing character 26 is not part of the line
    // At the end of the file the line is empty and not an empty string.
    EXPECT_FALSE(BFREADLINE(h).line);
    os::file_close(h);

    test::write_file(dir_ / "B.TXT", "x\n\x1Ay\n");
    const int b = os::file_open("\\B.TXT");
    EXPECT_EQ(BFREADLINE(b, 1024, "\n").line, "x");
    // Character 26 at the start of a read ends the file, so the "y" after it is never returned.
    EXPECT_FALSE(BFREADLINE(b, 1024, "\n").line);  // a read that starts with character 26
    os::file_close(b);
    EXPECT_EQ(BFREADLINE(12345).error, 6);  // no such handle
}

TEST_F(TextFilesTest, ReadsDelimitedFilesLineByLine) {
    test::write_file(dir_ / "W.CSV", "; komentarz\r\n a , b ,c\r\n\r\n1;2\r\nx,y\r\nstop,here\r\nnever\r\n");
    std::vector<std::string> seen;
    Value cargo(0);
    // The callback gets the fields, the line number counted from 1, and the cargo value. Returning
    // false stops the reading.
    EXPECT_TRUE(BREADTEXTFILE("\\w.csv", [&](const Fields& f, int n, Value& c) {
        std::string joined = std::to_string(n) + ":";
        for (const auto& x : f) joined += "[" + x + "]";
        seen.push_back(joined);
        c = Value(c.num() + 1);
        return f[0] != "stop";
    }, ",", "\r\n", &cargo));
    EXPECT_EQ(seen, (std::vector<std::string>{"2:[a][b][c]", "3:[]", "4:[1;2]", "5:[x][y]", "6:[stop][here]"}));
    EXPECT_EQ(cargo.num(), 5);
    EXPECT_FALSE(BREADTEXTFILE("\\BRAK.CSV", [](const Fields&, int, Value&) { return true; }));

    const int h = os::file_create("\\OUT.TXT");
    // Fields are joined with the separator, and each line is ended with "\r\n".
    EXPECT_EQ(AWRITETEXTFILE(h, {"a", "b c"}, ";"), 0);
    EXPECT_EQ(AWRITETEXTFILE(h, {}), 0);  // writes nothing
    EXPECT_EQ(AWRITETEXTFILE(h, {"z"}), 0);
    os::file_seek(h, 0);
    std::optional<Fields> f;
    EXPECT_EQ(AREADTEXTFILE(h, f, ";"), 0);
    EXPECT_EQ(f, (Fields{"a", "b c"}));
    AREADTEXTFILE(h, f, ";");
    EXPECT_EQ(f, (Fields{"z"}));
    AREADTEXTFILE(h, f, ";");
    EXPECT_FALSE(f);
    os::file_close(h);
    // The empty call added no bytes, and the one-field line shows no separator.
    EXPECT_EQ(test::read_file(dir_ / "OUT.TXT"), "a;b c\r\nz\r\n");
}

TEST_F(TextFilesTest, CleansAStatementIntoACopy) {
    // DELEMPTY drops fields that are empty, blank, or quoted with only blanks inside.
    EXPECT_EQ(DELEMPTY({"a", "\"\"", " ", "\" \"", "b"}), (Fields{"a", "b"}));
    test::write_file(dir_ / "WYCIAG.CSV",
          "\"SALDO POCZ.\",,\"100,00\"\r\n"
          "\"Rachunek\",,\"PL01\"\r\n"
          "\"Data księgowania\",\"Kwota\"\r\n"
          "\"2024-01-02\",,\"10\"\r\n"
          ",,\r\n");
    // In this file the two lines above the column header are dropped, data lines lose their empty
    // fields, and the line of empty fields is left out.
    const std::string copy = F2FNOTEMPTY("\\WYCIAG.CSV", ",");
    EXPECT_EQ(copy, "\\WYCIAG.sto");
    EXPECT_EQ(test::read_file(dir_ / "WYCIAG.sto"), "\"Data księgowania\",\"Kwota\"\r\n\"2024-01-02\",\"10\"\r\n");
    // The ".tmp" work file is removed once the copy is made.
    EXPECT_FALSE(fs::exists(dir_ / "WYCIAG.tmp"));

    test::write_file(dir_ / "ZWYKLY.CSV", "2024-01-02,,5\r\n");  // no statement header: every line stays
    EXPECT_EQ(F2FNOTEMPTY("\\ZWYKLY.CSV"), "\\ZWYKLY.sto");
    EXPECT_EQ(test::read_file(dir_ / "ZWYKLY.sto"), "2024-01-02,5\r\n");

    EXPECT_EQ(F2FNOTEMPTY(""), "");
    // A directory with content stands where the ".tmp" work file goes, so it cannot be erased, and
    // F2FNOTEMPTY gives up with the second alert.
    fs::create_directories(dir_ / "ZLY.tmp" / "zajety");  // a work file that cannot be erased
    EXPECT_EQ(F2FNOTEMPTY("\\ZLY.CSV"), "");
    ASSERT_EQ(alerts_.texts.size(), 2u);
    EXPECT_EQ(alerts_.texts[0], "Brak określenia pliku wejściowego.");
    EXPECT_EQ(alerts_.texts[1], "Nie powiodła się próba usunięcia pliku roboczego:;\\ZLY.tmp;"
                         "Przed kolejną próbą importu należy usunąć go ręcznie.");
}

TEST_F(TextFilesTest, ConvertsWindowsPolishLetters) {
    const std::string windows = text::from_cp852("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ", text::CodePage::Windows1250);
    // The phrase is made into Windows-1250 bytes, and CLEARTOASC must turn them back into the
    // letters of the literal. It also drops the zero byte while keeping the "!" after it.
    EXPECT_EQ(CLEARTOASC(windows + std::string("\0!", 2)), "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ!");
}

}  // namespace
}  // namespace vk::startup
