/*
 * Checks the functions that look for, copy and register the files and records of data groups.
 * FINDFILES and CREATEFILES take a directory and a list of DataClassFile entries, and the creation
 * value of each entry decides whether that file is required, copied whole, copied empty or left
 * out. GETNOREG, GETPATHCLASS, SP_CLASS, RP_CLASS, CREATEREG and create_pending_departments work
 * on tables opened through dbf, so each test opens and positions work areas itself and checks the
 * area state the call leaves behind. The verification marks are global state, so their tests call
 * reset_verification_marks first.
 */
#include "tables/data_groups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/text/cp852.h"
#include "tables/catalogue.h"
#include "tables/fixtures.h"
#include "tables/install_fixture.h"
#include "tables/opener.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;
using test::AlertCapture;
using test::TablesRoot;

// The table is either a catalogued table number or a file name or wildcard pattern; the third
// member is always zero here.
DataClassFile entry(std::variant<int, std::string> table, int creation) {
    return DataClassFile{std::move(table), creation, 0};
}

// Binary mode and the default truncation make the file hold exactly `bytes`, replacing any earlier
// content.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file byte for byte, so binary contents such as the 5000-byte parameter file
// compare exactly.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Table n in a directory of the root with `records` records, each with its number in the first character field.
std::string make_table(int n, const std::string& directory, int records) {
    // The descriptor of table n comes from the catalogue; a number missing from it fails the
    // EXPECT, and the code then dereferences an empty optional.
    std::optional<TableDescriptor> d = KORAFILE(n);
    EXPECT_TRUE(d);
    // KORAPREPARE puts the table's files in `directory`; clearing the indexes afterwards makes
    // DBFOPEN open the bare table.
    KORAPREPARE(*d, {}, nullptr, directory);
    d->indexes.clear();
    EXPECT_TRUE(DBFOPEN(*d, "XANP"));
    // Picks the first character field. The loop stops as soon as one is found, and each record
    // gets its own number as text ("1", "2", ...).
    int text_field = 0;
    for (int i = 1; i <= dbf::field_count() && text_field == 0; ++i)
        if (dbf::field(i).type == 'C') text_field = i;
    for (int r = 1; r <= records; ++r) {
        EXPECT_TRUE(dbf::append());
        dbf::put(text_field, Value(std::to_string(r)));
    }
    // Commits and closes before returning, so the later opens by path see every appended record.
    dbf::commit();
    dbf::close();
    // Returns the table's file name, which the tests join to the source or target directory.
    return d->dbf;
}

// A table (program path): its record count and its structure.
std::pair<uint32_t, dbf::Structure> table_contents(const std::string& path) {
    // Opens the table by program path, takes its record count and field list, and closes it again,
    // so several tables can be compared one after another.
    EXPECT_TRUE(dbf::use(path, dbf::OpenOptions{false, true, "LOOK"}));
    std::pair<uint32_t, dbf::Structure> contents{dbf::lastrec(), dbf::structure()};
    dbf::close();
    return contents;
}

bool same_structure(const dbf::Structure& a, const dbf::Structure& b) {
    // The four-iterator std::equal also fails when the field counts differ. Only name, type,
    // length and decimals are compared.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const dbf::FieldDef& x, const dbf::FieldDef& y) {
        return x.name == y.name && x.type == y.type && x.len == y.len && x.dec == y.dec;
    });
}

// The expectations show which entries are required: creation 3, 4 and 5 are required; 1 and 0 are
// not; and table 9999, which is not in the catalogue, never appears as missing.
TEST(DataGroupFiles, RequiredFilesAreLookedForByTableNameAndPattern) {
    TablesRoot root;
    fs::create_directories(root.path() / "GR");
    const std::string table = KORAFILE(93)->dbf;
    const std::vector<DataClassFile> files{entry(93, 3),           entry("PARAM.MEM", 4), entry("{ANFORM?.DBF", 5),
                                           entry("LOOSE.TXT", 1),  entry(9999, 3),        entry("NEVER.TXT", 0)};
    struct Case {
        std::vector<std::string> present;
        std::vector<std::string> missing;
    };
    // Three cases: nothing present; a lower-case "param.mem" plus a file that is not required; and
    // every required file, with "{ANFORM7.DBF" matching the "?" pattern.
    const std::vector<Case> cases{
        {{}, {"\\GR\\" + table, "\\GR\\PARAM.MEM", "\\GR\\{ANFORM?.DBF"}},
        {{"param.mem", "LOOSE.TXT"}, {"\\GR\\" + table, "\\GR\\{ANFORM?.DBF"}},
        {{table, "PARAM.MEM", "{ANFORM7.DBF"}, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(root.path() / "GR");
        fs::create_directories(root.path() / "GR");
        for (const std::string& name : c.present) write_file(root.path() / "GR" / name, "x");
        // The list is seeded with "left over" to check that FINDFILES replaces the list rather
        // than appending to it.
        std::vector<std::string> missing{"left over"};
        EXPECT_EQ(FINDFILES("  \\GR\\  ", files, &missing), c.missing.empty());
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(FINDFILES("\\GR\\", files), c.missing.empty());
    }
    // A directory that is not there misses everything it requires.
    std::vector<std::string> missing;
    EXPECT_FALSE(FINDFILES("\\NOWHERE", {entry("PARAM.MEM", 3)}, &missing));
    // A directory given without a trailing backslash gets one in the reported names.
    EXPECT_EQ(missing, std::vector<std::string>{"\\NOWHERE\\PARAM.MEM"});
}

// Creation values as the expectations show them: 5 copies the table with its records, 4 creates it
// with the same structure but no records, 2 copies the file byte for byte, a pattern with 5 copies
// each match not yet in the target, and 3 is only required, so nothing is made.
TEST(DataGroupFiles, CreationCopiesRecordsOfCopiedTablesAndLeavesPresentFilesAlone) {
    TablesRoot root;
    fs::create_directories(root.path() / "SRC");
    fs::create_directories(root.path() / "DST");
    const std::string copied = make_table(93, "\\SRC\\", 3);
    const std::string empty = make_table(94, "\\SRC\\", 2);
    // 5000 bytes of i*7 cut to a char include zero bytes and every other byte value, so any
    // text-mode or short copy would show up.
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    write_file(root.path() / "SRC" / "PARAM.MEM", big);
    write_file(root.path() / "SRC" / "{F1.TXT", "one");
    write_file(root.path() / "SRC" / "{F2.TXT", "two");
    // An existing "{F2.TXT" in the target must keep its "kept" content rather than take the
    // source's "two".
    write_file(root.path() / "DST" / "{F2.TXT", "kept");
    write_file(root.path() / "SRC" / "REQUIRED.TXT", "only required");

    AlertCapture alerts;
    // The source is given without a trailing backslash and the target with one; both forms must
    // work.
    ASSERT_TRUE(CREATEFILES("\\SRC", "\\DST\\", {entry(93, 5), entry(94, 4), entry("PARAM.MEM", 2),
                                                  entry("{F?.TXT", 5), entry("REQUIRED.TXT", 3)},
                            "Grupa"));
    EXPECT_TRUE(alerts.texts.empty());

    const auto source_copied = table_contents("\\SRC\\" + copied);
    const auto made_copied = table_contents("\\DST\\" + copied);
    EXPECT_EQ(made_copied.first, 3u);
    EXPECT_TRUE(same_structure(made_copied.second, source_copied.second));
    const auto made_empty = table_contents("\\DST\\" + empty);
    EXPECT_EQ(made_empty.first, 0u);
    EXPECT_TRUE(same_structure(made_empty.second, table_contents("\\SRC\\" + empty).second));
    EXPECT_EQ(read_file(root.path() / "DST" / "PARAM.MEM"), big);
    EXPECT_EQ(read_file(root.path() / "DST" / "{F1.TXT"), "one");
    EXPECT_EQ(read_file(root.path() / "DST" / "{F2.TXT"), "kept");
    EXPECT_FALSE(fs::exists(root.path() / "DST" / "REQUIRED.TXT"));
}

// The entries are processed in the order given. B.MEM, the last one, cannot be created because a
// directory with its name is in the way.
TEST(DataGroupFiles, FailedCreationErasesOnlyWhatItMade) {
    TablesRoot root;
    fs::create_directories(root.path() / "SRC");
    fs::create_directories(root.path() / "DST");
    const std::string table = make_table(93, "\\SRC\\", 1);
    write_file(root.path() / "SRC" / "A.MEM", "a");
    write_file(root.path() / "SRC" / "OLD.MEM", "new");
    write_file(root.path() / "DST" / "OLD.MEM", "old");
    write_file(root.path() / "SRC" / "B.MEM", "b");
    // Creating this directory is what makes the copy of B.MEM fail.
    fs::create_directories(root.path() / "DST" / "B.MEM");  // the copy cannot be created

    AlertCapture alerts;
    EXPECT_FALSE(CREATEFILES("\\SRC\\", "\\DST\\",
                             {entry(93, 5), entry("A.MEM", 4), entry("OLD.MEM", 4), entry("B.MEM", 4)}, "Grupa"));
    // Exactly one alert is shown, and it names the target path that could not be written.
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_TRUE(alerts.texts[0].starts_with("Brak dostępu;do zbioru docelowego: \\DST\\B.MEM;")) << alerts.texts[0];
    // The table and A.MEM, made earlier in this run, are removed again. OLD.MEM was there before,
    // so it keeps "old" and is not overwritten with "new".
    EXPECT_FALSE(fs::exists(root.path() / "DST" / table));
    EXPECT_FALSE(fs::exists(root.path() / "DST" / "A.MEM"));
    EXPECT_EQ(read_file(root.path() / "DST" / "OLD.MEM"), "old");
    EXPECT_TRUE(fs::is_directory(root.path() / "DST" / "B.MEM"));
}

// The next code is the first three letters of the prefix in upper case, followed by three digits
// one above the highest code with those letters. Codes are compared without regard to case, and
// other prefixes are ignored. Example: KRA007 and KRA003 give KRA008, and "kra012" gives KRA013.
// No match gives 001.
TEST(DataGroupDepartments, NextCodeFollowsTheHighestCodeOfThePrefix) {
    struct Case {
        std::vector<std::string> codes;
        std::string prefix;
        std::string next;
    };
    const std::vector<Case> cases{
        {{}, "KRAKÓW", "KRA001"},
        {{"WAR004"}, "Kra", "KRA001"},
        {{"KRA007", "KRA003", "WAR009"}, "KRAKÓW", "KRA008"},
        {{"kra012"}, "KRA", "KRA013"},
    };
    for (const Case& c : cases) {
        TablesRoot root;
        const std::string path = std::string(TablesRoot::kDataDir) + "DEPTS.DBF";
        // A fresh DEPTS table with DEPT (6 characters) and TYPE (1 character) is created under
        // each case's own root, and only DEPT is filled in.
        ASSERT_TRUE(dbf::create(path, {{"DEPT", 'C', 6}, {"TYPE", 'C', 1}}));
        ASSERT_TRUE(dbf::use(path, dbf::OpenOptions{true, false, "DEPTS"}));
        for (const std::string& code : c.codes) {
            ASSERT_TRUE(dbf::append());
            dbf::put("DEPT", Value(code));
        }
        dbf::select(1);
        EXPECT_EQ(GETNOREG(c.prefix), c.next) << c.prefix;
    }
}

// Creates tables 21 and 22. group() adds a row to 22 with a group number, type and directory;
// item() adds a row to 21 linking a set to a group number for a type.
class DataGroupRegister : public ::testing::Test {
  protected:
    void SetUp() override { inst.create({21, 22}); }
    void group(double n, const char* type, const char* path) {
        inst.add(22, {{"CLASS", Value(n)}, {"NAME", Value("Grupa")}, {"TYPE", Value(type)}, {"PATH", Value(path)}});
    }
    void item(double set, double group, const char* type) {
        inst.add(21, {{"SET", Value(set)}, {"CLASS", Value(group)}, {"TYPE", Value(type)}});
    }
    test::Installation inst{"vk_groups"};
};

// GETPATHCLASS finds the item of the set and type in 21 and returns the PATH of the group it names
// in 22. It gives nullopt when there is no such item, or when the item's group does not exist (set
// 1, ST_ARC, group 7).
TEST_F(DataGroupRegister, DirectoryOfTheGroupASetUsesForAType) {
    group(1, "ST_DAT", "\\DANE\\ST\\");
    group(2, "ST_ARC", "\\DANE\\AR\\");
    item(1, 1, "ST_DAT");
    item(1, 7, "ST_ARC");  // its group is missing
    item(2, 2, "ST_ARC");
    ASSERT_TRUE(test::open_by_number(21));
    ASSERT_TRUE(test::open_by_number(22));
    // Area 21 is put on order 2 at record 2 before the calls; each call must leave that order and
    // record as they were.
    dbf::select(21);
    dbf::set_order(2);
    dbf::go_to(2);
    struct Case {
        double set;
        const char* type;
        std::optional<std::string> directory;
    };
    const std::vector<Case> cases{{1, "ST_DAT", "\\DANE\\ST\\"},
                                  {2, "ST_ARC", "\\DANE\\AR\\"},
                                  {1, "ST_ARC", std::nullopt},
                                  {2, "ST_DAT", std::nullopt},
                                  {3, "ST_DAT", std::nullopt}};
    for (const Case& c : cases) {
        const std::optional<std::string> directory = GETPATHCLASS(c.set, c.type);
        // The directory is right-trimmed before comparing, since PATH comes back padded to its
        // field width.
        EXPECT_EQ(directory ? std::optional<std::string>(std::string(text::rtrim(*directory))) : std::nullopt, c.directory)
            << c.set << c.type;
        dbf::select(21);
        EXPECT_EQ(dbf::order(), 2);
        EXPECT_EQ(dbf::recno(), 2u);
    }
}

TEST_F(DataGroupRegister, NewGroupTakesTheNextNumberAndLosesItsMark) {
    ASSERT_TRUE(test::open_by_number(22));
    // The buffer is a four-element array; elements 2 to 4 are the name, type and path, and element
    // 1 receives the group number.
    Value buffer = Value::make_array({Value(), Value("KRAKÓW"), Value("03_BA1"), Value("\\DANE\\BA\\")});
    // On an empty table "D" gives number 1. Later, with groups 1, 5 and 3, it gives 6, the highest
    // number plus one rather than the count plus one, and leaves area 22 on order 2.
    ASSERT_TRUE(SP_CLASS("D", buffer));
    EXPECT_EQ(buffer.at(1).num(), 1);
    dbf::select(22);
    dbf::unlock();
    for (double n : {1, 5, 3}) group(n, "ST_DAT", "\\DANE\\");
    dbf::select(22);
    dbf::set_order(2);
    ASSERT_TRUE(SP_CLASS("D", buffer));
    EXPECT_EQ(buffer.at(1).num(), 6);
    EXPECT_EQ(dbf::order(), 2);
    EXPECT_TRUE(SP_CLASS("A", buffer));
    EXPECT_FALSE(SP_CLASS("U", buffer));

    // Group 6 is marked before the write, to check that RP_CLASS clears that mark while the mark
    // of group 0 stays.
    reset_verification_marks();
    add_verification_mark(3, 6);
    ASSERT_TRUE(dbf::append());
    // RP_CLASS writes the buffer into the record just appended: number 6 and the name and type of
    // the buffer.
    RP_CLASS(buffer);
    EXPECT_EQ(dbf::get("CLASS").num(), 6);
    EXPECT_EQ(std::string(text::rtrim(dbf::get("NAME").text())), "KRAKÓW");
    EXPECT_EQ(dbf::get("TYPE").text(), "03_BA1");
    EXPECT_FALSE(verification_marked(3, 6));
    EXPECT_TRUE(verification_marked(3, 0));
}

TEST_F(DataGroupRegister, NewInvoiceGroupsGetOneDepartmentCodeAndTheSetsAccounts) {
    inst.create({24});
    group(1, "00_SE0", "\\SE\\");
    item(1, 1, "00_SE0");
    std::filesystem::create_directories(inst.root() / "SE");
    write_file(inst.root() / "SE" / "sozmem.mem",
               mem::encode({{"MEMKONTOKO", Value("202-1")}, {"MEMKONTOKL", Value(5)}}));
    inst.add(24, {{"DEPT", Value("KRA007")}, {"TYPE", Value("S")}, {"CLASS", Value(14)}});
    for (int n : {21, 22, 24}) ASSERT_TRUE(test::open_by_number(n));

    reset_pending_departments();
    CREATEREG(1, 10, "03_BA1");
    CREATEREG(1, 11, "03_BA2");
    CREATEREG(1, 12, "03_BA5");
    CREATEREG(1, 13, "ST_DAT");
    CREATEREG(1, 14, "03_BA1");  // has its department already
    ASSERT_TRUE(create_pending_departments("Kraków Północ"));
    // The queue is emptied by the first call, so a second call adds nothing and still succeeds.
    EXPECT_TRUE(create_pending_departments("Kraków Północ"));  // nothing waits any more

    std::vector<std::string> rows;
    dbf::select(24);
    // Order 0 lists the rows in the order they were appended, and the expected list follows that
    // order.
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        rows.push_back(dbf::get("DEPT").text() + "|" + dbf::get("NAME").text() + "|" +
                       std::to_string(static_cast<int>(dbf::get("CLASS").num())) + "|" +
                       std::string(text::rtrim(dbf::get("BACCOUNT").text())) + "|" + dbf::get("TYPE").text() + "|" +
                       dbf::get("STATE").text());
    // The expected name is padded on the left to 20 bytes of its UTF-8 text. "Kraków Północ" is 13
    // characters but 16 bytes, so it gets four blanks.
    const std::string name = std::string(20 - std::string("Kraków Północ").size(), ' ') + "Kraków Północ";
    EXPECT_EQ(rows, (std::vector<std::string>{"KRA007|" + std::string(20, ' ') + "|14||S| ",
                                              "KRA008|" + name + "|10|201|S|O", "KRA008|" + name + "|11|202-1|Z|O"}));
}

// After a reset only group 0 under 3 is marked, and that mark does not count as a fault.
TEST(VerificationMarks, ResetKeepsGroupZeroMarkedAndWrittenGroupsLoseTheirMark) {
    reset_verification_marks();
    EXPECT_TRUE(verification_marked(3, 0));
    EXPECT_FALSE(verification_faults());

    add_verification_mark(3, 12);
    // The same mark added twice is cleared by a single unmark_group, so faults are gone after one
    // call.
    add_verification_mark(3, 12);
    EXPECT_TRUE(verification_faults());
    unmark_group(12);
    EXPECT_FALSE(verification_marked(3, 12));
    EXPECT_FALSE(verification_faults());

    // A mark belongs to its pair: (2, 5) marked does not mark (1, 5).
    add_verification_mark(2, 5);
    EXPECT_TRUE(verification_marked(2, 5));
    EXPECT_FALSE(verification_marked(1, 5));
    EXPECT_TRUE(verification_faults());
    reset_verification_marks();
    EXPECT_FALSE(verification_marked(2, 5));
    EXPECT_TRUE(verification_marked(3, 0));
}

}  // namespace
}  // namespace vk::tables
