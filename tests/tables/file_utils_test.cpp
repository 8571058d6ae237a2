/*
 * Tests the table layer's file helpers inside a fresh temporary root. The helpers covered are a
 * BinaryFile object that creates, writes, seeks, reads, appends and erases, and READTEXTFILE,
 * which hands each split line and its number to a callback that may stop it. The name helpers for
 * extensions, generated names and creatability checks are also tested, along with handle,
 * empty-value and voivodeship lookups. Each test gets a new TablesRoot and an AlertCapture that
 * records alert texts instead of showing them. Names given as "\NAME" resolve under the root and
 * are found upper-cased on disk.
 */
#include "tables/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/calls/registry.h"
#include "tables/fixtures.h"

namespace fs = std::filesystem;

namespace vk::tables {
namespace {

// The temporary stream is flushed and closed at the end of the statement.
void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}
std::string content(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file into a string, which is empty when the file cannot be opened.
    return {std::istreambuf_iterator<char>(in), {}};
}

class FileUtilsTest : public ::testing::Test {
  protected:
    test::TablesRoot root_;
    test::AlertCapture alerts_;
    // Refers into root_, which is declared first and so is built before this reference is bound.
    const fs::path& dir_ = root_.path();
};

TEST_F(FileUtilsTest, BinaryFileWritesSeeksReadsAndErases) {
    BinaryFile f;
    EXPECT_EQ(f.HANDLE, -1);
    // The name is trimmed and upper-cased before the file is made, so " \out.bin " becomes
    // "\OUT.BIN".
    ASSERT_TRUE(f.CREATE(" \\out.bin "));
    EXPECT_EQ(f.FILENAME, "\\OUT.BIN");
    EXPECT_FALSE(f.OPEN("\\other.bin"));  // already open: the open file stays
    EXPECT_EQ(f.FILENAME, "\\OUT.BIN");
    EXPECT_TRUE(f.WRITE("abcdef"));
    // POSITION follows the write, and COUNT holds the number of bytes just written.
    EXPECT_EQ(f.POSITION, 6);
    EXPECT_EQ(f.COUNT, 6);
    // Origin 0 counts from the start, so offset 2 reads "cde" and leaves POSITION at 5.
    EXPECT_TRUE(f.SEEK(2, 0));
    EXPECT_TRUE(f.READ(3));
    EXPECT_EQ(f.BUFFER, "cde");
    EXPECT_EQ(f.POSITION, 5);
    EXPECT_FALSE(f.READ(5));  // only one byte left
    // A short read still fills BUFFER and COUNT with what was there.
    EXPECT_EQ(f.BUFFER, "f");
    EXPECT_EQ(f.COUNT, 1);
    EXPECT_TRUE(f.CLOSE());
    EXPECT_EQ(f.HANDLE, -1);
    // Closing a file that is not open fails.
    EXPECT_FALSE(f.CLOSE());

    ASSERT_TRUE(f.APPEND("\\out.bin"));
    // APPEND opens at the end, so POSITION starts at the file's size of 6.
    EXPECT_EQ(f.POSITION, 6);
    EXPECT_TRUE(f.WRITE("gh"));
    // ERASE is called with the file still open and removes it from the disk.
    EXPECT_TRUE(f.ERASE());
    EXPECT_FALSE(fs::exists(dir_ / "OUT.BIN"));
    EXPECT_TRUE(f.ERASE());  // a missing file counts as erased

    EXPECT_TRUE(f.APPEND("\\new.bin"));  // a missing file is created
    EXPECT_TRUE(f.CLOSE());
    EXPECT_TRUE(fs::exists(dir_ / "NEW.BIN"));

    BinaryFile missing;
    EXPECT_FALSE(missing.OPEN("\\none.bin"));
    // ERROR holds the code of the last failure, here 2 for a missing file.
    EXPECT_EQ(missing.ERROR, 2);
    // slot("error") reaches the ERROR member, so slot names match regardless of case.
    EXPECT_EQ(missing.slot("error").num(), 2);
    EXPECT_TRUE(missing.set_slot("BUFFER", Value("x")));
    EXPECT_EQ(missing.BUFFER, "x");
    // An unknown slot name is refused.
    EXPECT_FALSE(missing.set_slot("NOSUCH", Value(1)));
}

TEST_F(FileUtilsTest, ReadTextFileSplitsItsOwnWay) {
    // Lines end in CRLF or a lone LF. One line starts with ';', one is empty, and the last uses
    // ';' between its fields.
    write(dir_ / "A.TXT", "a,,b\r\n;uwaga, tu\r\n\r\na,b,\nx ; y\r\n");
    std::vector<std::pair<Value, int>> lines;
    ASSERT_TRUE(READTEXTFILE("\\A.TXT", [&](const Value& line, int n) {
        lines.emplace_back(line, n);
        // Returning false goes on to the next line.
        return false;
    }));
    ASSERT_EQ(lines.size(), 5u);
    auto fields = [&](size_t i) {
        std::vector<std::string> out;
        for (const Value& v : *lines[i].first.array()) out.push_back(v.text());
        return out;
    };
    EXPECT_EQ(fields(0), (std::vector<std::string>{"a", "", "b"}));
    // A line starting with ';' arrives as one unsplit text value numbered 0.
    EXPECT_EQ(lines[1].first.text(), ";uwaga, tu");
    EXPECT_EQ(lines[1].second, 0);
    // The empty line gives an empty field list.
    EXPECT_TRUE(fields(2).empty());
    EXPECT_EQ(lines[2].second, 2);  // the comment does not advance the numbering
    EXPECT_EQ(fields(3),
              (std::vector<std::string>{"a", "b"}));  // lone LF ends the line; a final comma adds none
    // Only non-comment lines are numbered, from 1, so the fifth line read is number 4.
    EXPECT_EQ(lines[4].second, 4);

    int calls = 0;
    READTEXTFILE("\\A.TXT", [&](const Value&, int) { return ++calls == 2; });
    EXPECT_EQ(calls, 2);  // true stops

    std::vector<std::string> semi;
    // The fourth argument is the field separator, and the third, false, keeps failures silent.
    READTEXTFILE(
        "\\A.TXT",
        [&](const Value& line, int n) {
            if (n == 4) semi = {line.array()->at(0).text(), line.array()->at(1).text()};
            return false;
        },
        false, ";");
    EXPECT_EQ(semi, (std::vector<std::string>{"x", "y"}));

    // A missing file returns false and raises an alert only when the third argument is true.
    EXPECT_FALSE(READTEXTFILE("\\BRAK.TXT", [](const Value&, int) { return false; }));
    EXPECT_TRUE(alerts_.texts.empty());
    EXPECT_FALSE(READTEXTFILE(
        "\\BRAK.TXT", [](const Value&, int) { return false; }, true));
    ASSERT_EQ(alerts_.texts.size(), 1u);
    // rfind at position 0 returns 0 only when the alert text starts with this prefix.
    EXPECT_EQ(alerts_.texts[0].rfind("Brak dostępu do zbioru \\BRAK.TXT;", 0), 0u);
}

TEST_F(FileUtilsTest, ExtensionsAndGeneratedNames) {
    struct Case {
        const char* name;
        const char* ext;
        const char* out;
    };
    // An extension is added only when the last component has none of at most three letters.
    // Trailing blanks move after it, a dot in a directory does not count, and ".TEXT" gets ".TXT"
    // added.
    for (const Case& c :
         {Case{"RAPORT  ", "TXT", "RAPORT.TXT  "}, Case{"A.B", "DBF", "A.B"},
          Case{"C:\\X.Y\\PLIK", "DBF", "C:\\X.Y\\PLIK.DBF"}, Case{"PLIK.TEXT", "TXT", "PLIK.TEXT.TXT"}})
        EXPECT_EQ(EXTENSION(c.name, c.ext), c.out) << c.name;
    // Characters not allowed in file names become '_', or the first character of the second
    // argument. A non-text value gives an empty string.
    EXPECT_EQ(CHKGENFNAME(Value("a/b:c")), "a_b_c");
    EXPECT_EQ(CHKGENFNAME(Value("*?\\\"<>|"), Value("-x")), "-------");
    EXPECT_EQ(CHKGENFNAME(Value(5)), "");

    write(dir_ / "T.DBF", "");
    // With no extension given, IS_FILE looks for the DBF file.
    EXPECT_TRUE(IS_FILE("\\T"));
    EXPECT_FALSE(IS_FILE("\\T", "TXT"));
}

TEST_F(FileUtilsTest, CanCreateNeverHarmsAnExistingFile) {
    write(dir_ / "KEEP.TXT", "dane");
    // An existing file counts as creatable, and its content is left as it was.
    EXPECT_TRUE(CAN_CREATE("\\KEEP.TXT"));
    EXPECT_EQ(content(dir_ / "KEEP.TXT"), "dane");
    EXPECT_TRUE(CAN_CREATE("\\NOWY.TXT"));
    // For a new name, no probe file is left behind.
    EXPECT_FALSE(fs::exists(dir_ / "NOWY.TXT"));

    // With the second argument true, each refusal raises one alert: blank name, wildcard and
    // missing directory.
    EXPECT_FALSE(CAN_CREATE("  ", true));
    EXPECT_FALSE(CAN_CREATE("\\A*.TXT", true));
    EXPECT_FALSE(CAN_CREATE("\\BRAK\\X.TXT", true));
    ASSERT_EQ(alerts_.texts.size(), 3u);
    EXPECT_EQ(alerts_.texts[0], "Nazwa zbioru nie może być pusta");
    EXPECT_EQ(alerts_.texts[1], "Nazwa zbioru;\\A*.TXT;nie może zawierać znaków;\"*\" i \"?\"");
    EXPECT_EQ(alerts_.texts[2], "Utworzenie zbioru;\\BRAK\\X.TXT;nie jest możliwe!!!");
}

TEST_F(FileUtilsTest, FileNameChecksByMode) {
    write(dir_ / "JEST.TXT", "x");
    struct Case {
        std::string name;
        bool allow_empty;
        int mode;
        int result;
    };
    // The codes are 0 for success, 1 for a blank name that is not allowed, 2 for wildcards, 3 when
    // the file cannot be created, and 4 when mode 2 needs an existing file.
    for (Case c : {Case{"   ", true, 1, 0}, Case{"   ", false, 1, 1}, Case{"\\A?.TXT", false, 0, 2},
                   Case{"\\BRAK\\X", false, 1, 3}, Case{"\\NIC", false, 2, 4}, Case{"\\JEST", false, 2, 0},
                   Case{"\\NOWY", false, 1, 0}, Case{"\\NOWY", false, 0, 0}})
        EXPECT_EQ(check_file_name(c.name, "TXT", c.allow_empty, c.mode), c.result) << c.name << " " << c.mode;
    EXPECT_FALSE(fs::exists(dir_ / "NOWY.TXT"));  // mode 1 removes its probe

    // The name field is padded, and mode 3 writes the extension into it in place.
    std::string name = "\\RAPORT     ";
    EXPECT_EQ(check_file_name(name, "TXT", false, 3), 0);
    EXPECT_EQ(name, "\\RAPORT.TXT ");              // keeps the field's width
    EXPECT_TRUE(fs::exists(dir_ / "RAPORT.TXT"));  // mode 3 keeps the file
}

TEST_F(FileUtilsTest, HandlesAndEmptyValues) {
    // CAN_OPEN reports true for a number, for nil and for a negative value.
    EXPECT_TRUE(CAN_OPEN(Value(5)));
    EXPECT_TRUE(CAN_OPEN(Value()));
    EXPECT_TRUE(CAN_OPEN(Value(-3)));
    EXPECT_GT(FILES(), 0);
    EXPECT_LE(FILES(), 255);

    // PUSTE gives the empty value of the same type: blanks of equal length, 0, an empty date or
    // false, and nil stays nil.
    EXPECT_EQ(PUSTE(Value("abc")).text(), "   ");
    EXPECT_EQ(PUSTE(Value(12.5)).num(), 0);
    EXPECT_TRUE(PUSTE(Value(Date())).is_date());
    EXPECT_FALSE(PUSTE(Value(true)).logical_or(true));
    EXPECT_TRUE(PUSTE(Value()).is_nil());
}

TEST_F(FileUtilsTest, Voivodeships) {
    // Both lists hold 16 entries, and GETWOJ names are padded with blanks.
    ASSERT_EQ(GETWOJ().size(), 16u);
    ASSERT_EQ(GETWOJR().size(), 16u);
    EXPECT_EQ(GETWOJ()[4], "ŁÓDZKIE             ");
    // A one-letter code maps to the padded name and a name maps to its code. The match is
    // case-sensitive, and anything unknown gives an empty string.
    EXPECT_EQ(JAKIEWOJ("W"), "MAZOWIECKIE         ");
    EXPECT_EQ(JAKIEWOJ("ŚLĄSKIE"), "S");
    EXPECT_EQ(JAKIEWOJ("Mazowieckie"), "");
    EXPECT_EQ(JAKIEWOJ("X"), "");
}

}  // namespace
}  // namespace vk::tables
