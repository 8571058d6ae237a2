/*
 * Checks the ini file classes: parsing of sections and keys from text with any line ends, typed
 * reads and writes, edits that keep the layout, and writing back to disk through UpdateFile and
 * edit_ini_file. Names match without regard to case, and paths are given in backslash form under
 * \TQ\INSTAL, which resolves into the TempRoot install directory even when the file name differs
 * in case. The later tests fork processes: one checks that a killed writer's copy is removed while
 * a running writer's copy stays, and one checks that concurrent edits of one file keep every
 * entry.
 */
#include "startup/ini_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "screen/dialog.h"
#include "startup/fixtures.h"

namespace vk::startup {
namespace {

using test::read_file;
using test::write_file;

// Every variant must give the same two values. CR LF, bare LF, a last line without an end, tabs,
// indentation, blank lines and blanks around '=' are all read the same way.
TEST(IniFile, ReadsLinesWhateverTheirEnds) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"CR LF", "[A]\r\nx=1\r\ny=2\r\n"},
        {"LF only", "[A]\nx=1\ny=2\n"},
        {"last line without end", "[A]\r\nx=1\r\ny=2"},
        {"tabs and indentation", "\t[A]\r\n   x\t=1\r\n\r\n  y = 2\r\n"},
    };
    for (const auto& c : cases) {
        const TIniFile ini = TIniFile::from_text(c.text);
        EXPECT_EQ(ini.ReadString("A", "x", "-"), "1") << c.name;
        EXPECT_EQ(ini.ReadString("A", "y", "-"), "2") << c.name;
    }
}

// Text before any section belongs to the section named "". A value runs from the first '=' with
// its leading blanks dropped and its trailing blanks kept, and a key without '=' reads as "".
// Lines starting with ';' are not entries. ReadSections lists stored names in file order, keeping
// "First" and "first" apart, while lookups take the first case-insensitive match.
TEST(IniFile, ParsesEntriesCommentsAndSections) {
    const TIniFile ini = TIniFile::from_text(
        "top=1\r\n; top note\r\n[First]\r\nKey = a = b  \r\n; "
        "kept\r\nbare\r\n[Open\r\nk=v\r\n[first]\r\nKey=second\r\n");
    EXPECT_EQ(ini.ReadString("", "TOP", "-"), "1");
    EXPECT_EQ(ini.ReadString("FIRST", "key", "-"), "a = b  ");  // first match wins, trailing blanks kept
    EXPECT_EQ(ini.ReadString("First", "bare", "-"), "");
    EXPECT_EQ(ini.ReadString("open", "k", "-"), "v");  // no "]": the whole rest is the name
    EXPECT_EQ(ini.ReadString("First", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nowhere", "Key", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"First", "Open", "first"}));
    EXPECT_EQ(ini.ReadSection("first"), (std::vector<std::string>{"Key", "bare"}));
    EXPECT_EQ(ini.ReadSection(""), (std::vector<std::string>{"top"}));
}

// WriteNumber without decimals gives the shortest form, as in "12.5", and with decimals a fixed
// form, as in "-3.00". Dates are stored as eight digits, year first. Booleans are stored as ".t."
// or ".f.", and an absent key gives the default.
TEST(IniFile, TypedReadsAndWrites) {
    TIniFile ini = TIniFile::from_text("[S]\r\nyes=.t.\r\nYES2=.T.\r\n");
    EXPECT_TRUE(ini.ReadBool("S", "yes", false));
    EXPECT_FALSE(ini.ReadBool("S", "yes2", true));  // only lower-case ".t." is true
    EXPECT_TRUE(ini.ReadBool("S", "none", true));
    ini.WriteNumber("S", "n", 12.5);
    ini.WriteNumber("S", "m", -3, 2);
    ini.WriteDate("S", "d", Date::from_ymd(2024, 1, 15));
    ini.WriteBool("S", "b", false);
    EXPECT_EQ(ini.ReadString("S", "n", ""), "12.5");
    EXPECT_EQ(ini.ReadString("S", "m", ""), "-3.00");
    EXPECT_EQ(ini.ReadNumber("S", "n", 0), 12.5);
    EXPECT_EQ(ini.ReadNumber("S", "absent", 7.25), 7.25);
    EXPECT_EQ(ini.ReadString("S", "d", ""), "20240115");
    EXPECT_EQ(ini.ReadDate("S", "d", Date()), Date::from_ymd(2024, 1, 15));
    EXPECT_EQ(ini.ReadDate("S", "absent", Date::from_ymd(2000, 2, 29)), Date::from_ymd(2000, 2, 29));
    EXPECT_EQ(ini.ReadString("S", "b", ""), ".f.");
}

// A replaced key keeps its stored spelling. A new key goes after the last line of its section,
// comments included. A new section goes at the end, and a new top-level key goes first. An empty
// key name and deletes of missing keys or sections change nothing. The output uses CR LF and a
// blank line after each section.
TEST(IniFile, WritesKeepTheLayout) {
    TIniFile ini = TIniFile::from_text("; head\r\n[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2\r\n");
    ini.WriteString("A", "X", "one");  // replaces, keeping the stored key
    ini.WriteString("a", "z", "3");    // appended to the section
    ini.WriteString("C", "w", "4");    // a new section at the end
    ini.WriteString("", "top", "t");   // top-level keys go first
    ini.WriteString("B", "", "ignored");
    ini.DeleteKey("B", "missing");
    ini.DeleteKey("missing", "y");
    EXPECT_EQ(ini.text(),
              "top=t\r\n; head\r\n[A]\r\nx=one\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n\r\n");
    // Deleting B's only key leaves the empty header. Erasing "" removes the top-level entries but
    // keeps the comments.
    ini.DeleteKey("b", "Y");
    ini.EraseSection("c");
    ini.EraseSection("");  // every top-level key, comments stay
    EXPECT_EQ(ini.text(), "; head\r\n[A]\r\nx=one\r\n; note\r\nz=3\r\n\r\n[B]\r\n\r\n");
}

// A file with bare LF ends and no final line end must be rewritten with CR LF, keeping both old
// entries before the appended one.
TEST(IniFile, RewritingAFileWithoutCrLfKeepsEveryEntry) {
    test::TempRoot root;
    write_file(root.install() / "T.INI", "[A]\nx=1\ny=2");
    TIniFile ini("\\TQ\\INSTAL\\t.ini");
    ini.WriteString("A", "z", "3");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(read_file(root.install() / "T.INI"), "[A]\r\nx=1\r\ny=2\r\nz=3\r\n\r\n");
}

// Opening a missing file in an existing directory creates it at once. When the directory does not
// exist, UpdateFile returns false and shows one message that names the file; the dialog functions
// are registered so the capture receives it.
TEST(IniFile, MissingFileIsCreatedAndAFailedWriteIsShown) {
    test::TempRoot root;
    TIniFile created("\\TQ\\INSTAL\\NEW.INI");
    EXPECT_TRUE(std::filesystem::exists(root.install() / "NEW.INI"));

    screen::register_dialog_functions();
    test::AlertCapture alerts;
    TIniFile lost("\\NO\\SUCH\\DIR\\X.INI");
    lost.WriteString("A", "b", "c");
    EXPECT_FALSE(lost.UpdateFile());
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("X.INI"), std::string::npos);
}

// edit_ini_file leaves a read-only file alone: it returns false, shows one message naming the
// file, and keeps both the content and the mode. Once the file is writable the edit lands, and the
// rewritten file keeps the file's own group and other write bits.
TEST(IniFile, AReadOnlyFileIsNotReplacedAndAWritableOneKeepsItsMode) {
    namespace fs = std::filesystem;
    test::TempRoot root;
    const fs::path file = root.install() / "RejStart.ini";
    write_file(file, "[A]\r\nx=1\r\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    screen::register_dialog_functions();
    test::AlertCapture alerts;
    EXPECT_FALSE(edit_ini_file("\\TQ\\INSTAL\\RejStart.ini",
                               [](TExtIniFile& ini) { ini.WriteString("A", "y", "2"); }));
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("RejStart.ini"), std::string::npos);
    EXPECT_EQ(read_file(file), "[A]\r\nx=1\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);

    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(file, shared);
    EXPECT_TRUE(edit_ini_file("\\TQ\\INSTAL\\RejStart.ini",
                              [](TExtIniFile& ini) { ini.WriteString("A", "y", "2"); }));
    EXPECT_EQ(read_file(file), "[A]\r\nx=1\r\ny=2\r\n\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, shared) << "the mode stays, not the umask's";
}

// A start killed while writing its start register left its copy beside it: the program's first change of the
// file takes it away, unless its writer still runs.
TEST(IniFile, TheCopiesOfWritersKilledPartWayGoAtTheFirstChange) {
    namespace fs = std::filesystem;
    // The child exits at once and is reaped, so its pid names no running process and the copy
    // named after it is stale. The parent of the test process is running, so its copy must
    // survive. Copies are named after the file with ".~" and the pid added.
    test::TempRoot root;
    const fs::path file = root.install() / "RejStart.ini";
    write_file(file, "[A]\r\nx=1\r\n");
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path left = root.install() / ("RejStart.ini.~" + std::to_string(gone));
    const fs::path running = root.install() / ("RejStart.ini.~" + std::to_string(::getppid()));
    write_file(left, "[A]\r\n");
    write_file(running, "[A]\r\n");
    test::AlertCapture alerts;
    EXPECT_TRUE(edit_ini_file("\\TQ\\INSTAL\\RejStart.ini", [](TExtIniFile& ini) { ini.WriteString("A", "y", "2"); }));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_EQ(read_file(file), "[A]\r\nx=1\r\ny=2\r\n\r\n");
}

// Three children each make twenty edits, each in its own section, against one file. An edit that
// did not see the others' earlier writes would leave some section short of twenty keys. A child
// that gets a failed edit exits with 1, which fails the status check.
TEST(IniFile, ConcurrentEditsOfASharedFileLoseNothing) {
    test::TempRoot root;
    const std::string file = "\\TQ\\INSTAL\\SHARED.INI";
    constexpr int kWriters = 3;
    constexpr int kEach = 20;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                const bool ok = edit_ini_file(file, [&](TExtIniFile& ini) {
                    ini.WriteString("W" + std::to_string(w), "K" + std::to_string(i), std::to_string(i));
                });
                if (!ok) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const TIniFile ini(file);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(ini.ReadSection("W" + std::to_string(w)).size(), size_t{kEach});
}

// WriteArray stores each element with its type, so a text with a blank, a number and a logical
// read back as such. A missing key gives the default array.
TEST(IniFile, ArraysAsTypedText) {
    TExtIniFile ini = TExtIniFile(TIniFile::from_text(""));
    const Value list = Value::make_array({Value("a b"), Value(2), Value(true)});
    ini.WriteArray("S", "list", list);
    const Value back = ini.ReadArray("S", "list", Value());
    ASSERT_TRUE(back.is_array());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.at(1).text(), "a b");
    EXPECT_EQ(back.at(2).num(), 2);
    EXPECT_TRUE(back.at(3).logical());
    EXPECT_EQ(ini.ReadArray("S", "none", Value::make_array()).size(), 0u);
}

}  // namespace
}  // namespace vk::startup
