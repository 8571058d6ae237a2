/*
 * Tests the path, file and small-value helpers that register_path_helpers registers, each run
 * inside a fresh TempRoot whose directory the drive paths resolve to. The fixture tests build
 * their files under dir_ and check the helpers' results against the real files there. TearDown
 * releases every variable and the SETDRVRPATH override, so no test sees another's leftovers. The
 * last test draws ARCPROGRES on a scripted terminal backend and reads the screen back.
 */
#include "startup/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "startup/helpers.h"
#include "startup/fixtures.h"
#include "platform/term/term.h"
#include "platform/term/backend.h"
#include "platform/text/cp852.h"

namespace fs = std::filesystem;

namespace vk::startup {
namespace {

class PathHelpersTest : public ::testing::Test {
protected:
    // Static, so it runs once before the suite's first test; call_by_name and registry().call
    // reach the same helpers through this registration.
    static void SetUpTestSuite() { register_path_helpers(); }
    // Removes DIRSYS, declared in ModuleMemoryFileNames, and the SETDRVRPATH lambda, which would
    // otherwise outlive the test that captured nothing but still answers every later PATHMEM.
    void TearDown() override {
        vars().release_all();
        registry().remove("SETDRVRPATH");
    }
    // Members initialise in declaration order, so root_ must come first for dir_ to bind to an
    // existing path.
    test::TempRoot root_;
    const fs::path& dir_ = root_.path();
};

// Blanks are trimmed before the slash is added or removed; a bare drive "C:" is left as it is, and
// all blanks give an empty string.
TEST_F(PathHelpersTest, SlashesAndComponents) {
    struct Case {
        const char* in;
        const char* slash;
        const char* notslash;
    } cases[] = {
        {"C:", "C:", "C:"},
        {"   ", "", ""},
        {"D:\\DATA", "D:\\DATA\\", "D:\\DATA"},
        {" D:\\DATA\\ ", "D:\\DATA\\", "D:\\DATA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PATHSLASH(c.in), c.slash) << c.in;
        EXPECT_EQ(PATHNOTSLASH(c.in), c.notslash) << c.in;
    }
    // Components come out last first; a leading backslash stays on the first name ("\A"), and a
    // trailing one adds no empty element.
    EXPECT_EQ(PATHTODIR("C:\\A\\B.TXT"), (std::vector<std::string>{"B.TXT", "A", "C:"}));
    EXPECT_EQ(PATHTODIR("\\A\\B"), (std::vector<std::string>{"B", "\\A"}));
    EXPECT_EQ(PATHTODIR("C:\\A\\"), (std::vector<std::string>{"A", "C:"}));
    EXPECT_TRUE(PATHTODIR("").empty());
}

// Without a point, name and extension are both empty while EXTRACTFILE still gives README; a
// trailing backslash stays in both EXTRACTPATH forms.
TEST_F(PathHelpersTest, FileNameParts) {
    struct Case {
        const char* file;
        const char* path;
        const char* path_slash;
        const char* name;
        const char* ext;
        const char* filename;
    } cases[] = {
        {"C:\\A\\B.TXT", "C:\\A", "C:\\A\\", "B", "TXT", "B.TXT"},
        {"X.TAR.GZ", "", "", "X.TAR", "TAR.GZ", "X.TAR.GZ"},
        {"C:\\A\\README", "C:\\A", "C:\\A\\", "", "", "README"},
        {"C:\\A\\", "C:\\A\\", "C:\\A\\", "", "", ""},
        {"\\DANE.1\\X", "\\DANE.1", "\\DANE.1\\", "", "", "X"},  // a point in a directory is no extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EXTRACTPATH(c.file), c.path) << c.file;
        EXPECT_EQ(EXTRACTPATH(c.file, true), c.path_slash) << c.file;
        EXPECT_EQ(EXTRACTNAME(c.file), c.name) << c.file;
        EXPECT_EQ(EXTRACTEXT(c.file), c.ext) << c.file;
        EXPECT_EQ(EXTRACTFILE(c.file), c.filename) << c.file;
    }
}

// Names match in any case, so "\tq\INSTAL\" finds TQ\INSTAL.
TEST_F(PathHelpersTest, DirectoriesOnTheDriveMap) {
    EXPECT_TRUE(PATHEXIST("C:\\"));  // drive C's current directory
    EXPECT_TRUE(PATHEXIST("\\tq\\INSTAL\\"));
    EXPECT_FALSE(PATHEXIST("\\TQ\\BRAK"));
    EXPECT_FALSE(PATHEXIST("  "));
    // From here relative names and "c:instal" resolve against \TQ, the directory current_dir('C')
    // reports.
    ASSERT_TRUE(os::change_dir("\\TQ"));
    EXPECT_TRUE(PATHEXIST("instal"));
    EXPECT_TRUE(PATHEXIST("c:instal\\"));
    EXPECT_EQ(os::current_dir('C'), "\\TQ");

    EXPECT_TRUE(ISREADABLE("C:\\COKOLWIEK"));
    EXPECT_TRUE(ISREADABLE("1"));  // not a letter: the current drive
    EXPECT_FALSE(ISREADABLE("a:\\"));

    EXPECT_TRUE(DIREXIST("\\TQ"));
    EXPECT_FALSE(DIREXIST(""));
    EXPECT_FALSE(DIREXIST("\\TQ\\BRAK"));
    EXPECT_TRUE(DIREMPTY("\\TQ\\INSTAL"));
    EXPECT_FALSE(DIREMPTY("\\TQ"));
    EXPECT_FALSE(DIREMPTY(""));

    // The test expects the accessibility check to leave no file behind, which the next line
    // confirms by the directory still being empty.
    EXPECT_TRUE(PATHACCESIBLE("\\TQ\\INSTAL\\"));
    EXPECT_TRUE(fs::is_empty(dir_ / "TQ" / "INSTAL"));  // the probe file is gone
    EXPECT_FALSE(PATHACCESIBLE("\\TQ\\BRAK"));
}

TEST_F(PathHelpersTest, PreparesEveryLevelAndStopsAtTheFirstFailure) {
    EXPECT_TRUE(PATHPREPARE("C:\\TQ\\DANE\\ŚT\\2024"));
    EXPECT_TRUE(fs::is_directory(dir_ / "TQ" / "DANE" / reinterpret_cast<const char*>(u8"ŚT") / "2024"));
    EXPECT_TRUE(PATHPREPARE("\\tq\\instal\\"));  // existing levels in another case
    // Existing levels are found case-insensitively, so no second "tq" directory is made.
    EXPECT_FALSE(fs::exists(dir_ / "tq"));
    test::write_file(dir_ / "PLIK", "x");
    // A plain file standing where a directory level belongs makes the preparation fail.
    EXPECT_FALSE(PATHPREPARE("\\PLIK\\A\\B"));
    EXPECT_TRUE(PATHPREPARE("X:\\A"));  // an unmapped drive is the root
}

// The message is emptied on success and holds the reason for each refusal.
TEST_F(PathHelpersTest, CopiesOnlyOntoAFreeName) {
    test::write_file(dir_ / "A.TXT", "abc");
    std::string message;
    EXPECT_TRUE(FCOPY("\\a.txt", "\\TQ\\B.TXT", &message));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(FCOPY("\\A.TXT", "\\TQ\\B.TXT", &message));
    EXPECT_EQ(message, "Plik \\TQ\\B.TXT istnieje.");
    EXPECT_FALSE(FCOPY("\\BRAK.TXT", "\\C.TXT", &message));
    EXPECT_EQ(message, "Plik \\BRAK.TXT nie istnieje.");
    EXPECT_FALSE(FCOPY("\\A.TXT", "\\NIE\\MA\\C.TXT", &message));
    EXPECT_EQ(message, "Nie udało się skopiować pliku.");
}

TEST_F(PathHelpersTest, SizesOfFilesAndFreeSpace) {
    test::write_file(dir_ / "TQ" / "INSTAL" / "a.dbf", std::string(100, 'x'));
    test::write_file(dir_ / "TQ" / "INSTAL" / "B.DBF", std::string(20, 'x'));
    test::write_file(dir_ / "TQ" / "INSTAL" / "B.NTX", std::string(7, 'x'));
    test::write_file(dir_ / "TQ" / "INSTAL" / "README", std::string(3, 'x'));
    fs::create_directories(dir_ / "TQ" / "INSTAL" / "SUB.DBF");
    struct Case {
        const char* mask;
        double bytes;
    };
    // Only regular files count, in any case: "*.DBF" is 100+20=120, since the directory SUB.DBF is
    // never counted; "*.*" also takes README, 100+20+7+3=130; a mask ending in a backslash gives
    // 0.
    const Case cases[] = {{"\\TQ\\INSTAL\\*.DBF", 120}, {"\\tq\\instal\\B.*", 27}, {"\\TQ\\INSTAL\\*.*", 130},
                          {"\\TQ\\INSTAL\\?.dbf", 120},  {"\\TQ\\INSTAL\\README.*", 3},
                          {"\\TQ\\INSTAL\\*.MEM", 0},     {"\\BRAK\\*.*", 0},
                          {"\\TQ\\INSTAL\\", 0}};
    for (const Case& c : cases) EXPECT_EQ(FILESIZE(c.mask), c.bytes) << c.mask;
    ASSERT_TRUE(os::change_dir("\\TQ\\INSTAL"));
    // "C:B.DBF" and a bare name both resolve against the directory just changed to.
    EXPECT_EQ(FILESIZE("C:B.DBF"), 20);
    EXPECT_EQ(FILESIZE("b.ntx"), 7);

    EXPECT_GT(DISKFREE(""), 0);
    EXPECT_GT(call_by_name("DISKFREE", "x:\\").num(), 0);  // an unmapped drive is the root's
}

// The second rename fails because A.TXT is already gone.
TEST_F(PathHelpersTest, ErasesAndRenamesOnlyFilesNobodyHoldsOpen) {
    test::write_file(dir_ / "A.TXT", "a");
    test::write_file(dir_ / "TQ" / "B.TXT", "b");
    EXPECT_TRUE(VEKFRENAME("\\a.txt", "\\TQ\\C.TXT"));
    EXPECT_FALSE(VEKFRENAME("\\A.TXT", "\\TQ\\D.TXT"));
    EXPECT_TRUE(KILLFILE("\\TQ\\c.txt"));
    // Erasing a file that is not there still succeeds.
    EXPECT_TRUE(KILLFILE("\\TQ\\C.TXT"));  // not there: nothing left to erase
    EXPECT_FALSE(fs::exists(dir_ / "TQ" / "C.TXT"));

    ASSERT_TRUE(dbf::create("\\TQ\\T.DBF", {{"A", 'C', 5, 0}}));
    dbf::select(1);
    ASSERT_TRUE(dbf::use("\\TQ\\T.DBF"));
    // While work area 1 holds T.DBF open, both erasing it and clearing its directory fail, until
    // dbf::close.
    EXPECT_FALSE(KILLFILE("\\TQ\\T.DBF"));  // held open by a work area
    EXPECT_FALSE(CLEARDIR("\\TQ\\"));
    dbf::close();
    EXPECT_TRUE(CLEARDIR("\\TQ\\"));
    EXPECT_FALSE(fs::exists(dir_ / "TQ" / "T.DBF"));
    // CLEARDIR removes files only.
    EXPECT_TRUE(fs::is_directory(dir_ / "TQ" / "INSTAL"));  // directories stay
}

// Names are the holder followed by a fixed suffix; PATHDIR(7) puts the number into a three-digit
// extension.
TEST_F(PathHelpersTest, ModuleMemoryFileNames) {
    set_holder(Holder::Ns, "DeZIR");
    EXPECT_EQ(PATHDEF(), "DeZIRDEF.MEM");
    EXPECT_EQ(PATHDIR(), "DeZIRDIR.MEM");
    EXPECT_EQ(PATHDIR(7), "DeZIRDIR.007");
    EXPECT_EQ(PATHPASW(), "DeZIRPAS.MEM");
    vars().declare_public("DIRSYS", Value("F:\\SYS\\"));
    // Once DIRSYS exists, the password file name is prefixed with it.
    EXPECT_EQ(PATHPASW(), "F:\\SYS\\DeZIRPAS.MEM");
    registry().add("SETDRVRPATH", [](Args a) { return Value(arg(a, 0).text() == "ST_DAT" ? "F:\\DANE\\ST\\   " : ""); });
    // The driver path for ST_DAT has its trailing blanks dropped before the file name is appended.
    EXPECT_EQ(PATHMEM("ST_DAT"), "F:\\DANE\\ST\\DeZIRMEM.MEM");
    set_holder(Holder::Ns, "AB");
    // A short holder is padded: "AB" plus "DEF" is 5 characters, so 3 blanks precede ".MEM".
    EXPECT_EQ(PATHDEF(), "ABDEF   .MEM");
    set_holder(Holder::Ns, "");
}

TEST_F(PathHelpersTest, SmallValues) {
    const Value months = MSCARRAY();
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.at(1).at(1).text(), "styczeń");
    EXPECT_EQ(months.at(10).at(1).text(), "październik");
    EXPECT_EQ(months.at(12).at(2).text(), "12");
    EXPECT_TRUE(EVEN(-4));
    EXPECT_FALSE(EVEN(3));
    EXPECT_FALSE(EVEN(2.5));
    // Counts blank-separated words; trailing blanks add none, and all blanks give 0.
    EXPECT_EQ(ECTRACTPATH("COPY A B  "), 8u);
    EXPECT_EQ(ECTRACTPATH("JEDNO"), 1u);
    EXPECT_EQ(ECTRACTPATH("   "), 0u);
    EXPECT_EQ(call_by_name("PATHFILE", "C:\\A", "B.TXT", true).text(), "C:\\A\\B.TXT");
    // A number where a file name belongs gives nil.
    EXPECT_TRUE(call_by_name("PATHFILE", "C:\\A", 5).is_nil());

    // Both scopes last until the end of the test, with inner innermost.
    CallScope outer("WYDRUK", std::source_location::current());
    CallScope inner("RAPORT_NA_EKRAN", std::source_location::current());
    const std::string stack = CALLSTACK();
    EXPECT_EQ(stack.substr(0, 13), ";RAPORT_NA_EK");
    // Every entry takes 19 characters, a separator and the padded name, so two entries make 38.
    EXPECT_EQ(stack.size(), 2u * 19);
    EXPECT_EQ(stack.substr(19, 13), ";WYDRUK      ");
    // The second argument leaves out the innermost entry, so the text starts at WYDRUK with the
    // new separator.
    EXPECT_EQ(CALLSTACK("\r\n", 1).substr(0, 8), "\r\nWYDRUK");
}

}  // namespace
}  // namespace vk::startup

namespace vk::startup {
namespace {

TEST(ArchiveProgress, DrawsCentredLinesInAFrameWithoutSavingTheScreen) {
    register_path_helpers();
    auto previous = term::set_backend(std::make_unique<term::ScriptedBackend>());
    // Clearing first keeps the row checks below about the box alone.
    term::clear();  // what an earlier test of the process left on the screen is not the box's
    std::vector<Value> args{Value::make_array({Value("Archiwizacja"), Value(" KST.DBF ")}), Value(10), Value(5),
                            Value(20)};
    registry().call("ARCPROGRES", Args(args));
    std::vector<std::string> rows;
    std::string all = term::screen_text(), line;
    for (char c : all) {
        if (c == '\n') rows.push_back(line), line.clear();
        else line += c;
    }
    // The scripted screen is 25 rows of 80 columns, each row ended by a newline.
    ASSERT_EQ(rows.size(), 25u);
    const std::string framed = text::cp852_to_utf8("│    Archiwizacja    │");
    // The framed line is 22 columns wide and followed by 48 blanks, so it starts at column
    // 80−48−22=10.
    EXPECT_EQ(rows[6].substr(rows[6].find(text::cp852_to_utf8("│"))), framed + std::string(80 - 32, ' '));
    // " KST.DBF " is trimmed, then centred in 20 columns: 6 blanks before it and 7 after.
    EXPECT_NE(rows[7].find(text::cp852_to_utf8("│      KST.DBF       │")), std::string::npos);
    EXPECT_EQ(term::cursor_shape(), term::Cursor::Hidden);
    // Restores the earlier backend so later tests in the process draw where they did before.
    term::set_backend(std::move(previous));
}

}  // namespace
}  // namespace vk::startup
