// Files written here are read by an independent dBASE reader (Debian's python3-dbf), and its files open here.
#include <cstdio>
#include <fstream>

#include "fixture.h"

namespace vk::dbf::testing {
namespace {

// Writes the script into dir as script.py and runs it there with the system python3, returning its
// standard output and error together; if popen fails the result is empty, so the caller's
// comparison fails.
std::string run_python(const std::filesystem::path& dir, const std::string& script) {
    const auto file = dir / "script.py";
    std::ofstream(file) << script;
    // The directory is quoted with single quotes, so a path holding a quote would break the
    // command.
    const std::string command = "cd '" + dir.string() + "' && /usr/bin/python3 script.py 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST_F(DbfTest, AnIndependentReaderReadsOurTablesAndMemos) {
    ASSERT_TRUE(create("OURS", {{"NAME", 'C', 12, 0}, {"VALUE", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0},
                                {"NOTE", 'M', 10, 0}}));
    ASSERT_TRUE(use("OURS", OpenOptions{}));
    struct Row {
        const char* name;
        double value;
        Date day;
        bool ok;
        std::string note;
    };
    // Beta has an empty date and an empty memo, and Gamma's memo is 700 bytes, so each case is
    // checked against the other reader.
    const Row rows[] = {{"Alpha", 12.5, Date::from_ymd(2024, 3, 1), true, "first memo"},
                        {"Beta", -3.25, Date(), false, ""},
                        {"Gamma", 1e6, Date::from_ymd(1999, 12, 31), true, std::string(700, 'g')}};
    for (const auto& r : rows) {
        ASSERT_TRUE(append());
        put("NAME", Value(r.name));
        put("VALUE", Value::number(r.value, 2));
        put("DAY", Value(r.day));
        put("OK", Value(r.ok));
        put("NOTE", Value(r.note));
    }
    // Record 2 (Beta) is locked and then marked deleted, which the script reports as True.
    go_to(2);
    ASSERT_TRUE(rlock());
    delete_record();
    // The table is closed before the script runs, so its records and memos are in the files it
    // opens.
    close();
    const std::string out = run_python(dir_, R"(
import dbf
t = dbf.Table('OURS.DBF')
t.open()
for r in t:
    print('%s|%.2f|%s|%s|%d|%s|%s' % (r.name.strip(), r.value, r.day, r.ok, len(r.note), r.note[:10], dbf.is_deleted(r)))
t.close()
)");
    // An empty date reads there as None, and the note is cut to its first ten characters.
    EXPECT_EQ(out,
              "Alpha|12.50|2024-03-01|True|10|first memo|False\n"
              "Beta|-3.25|None|False|0||True\n"
              "Gamma|1000000.00|1999-12-31|True|700|gggggggggg|False\n");
}

TEST_F(DbfTest, TablesWrittenByTheIndependentWriterOpenHere) {
    const std::string out = run_python(dir_, R"(
import dbf, datetime
t = dbf.Table('THEIRS.DBF', 'NAME C(10); VALUE N(8,2); DAY D; OK L; NOTE M', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Alpha', 12.5, datetime.date(2024, 3, 1), True, 'first memo'))
t.append(('Beta', -3.25, None, False, ''))
t.append(('Gamma', 0, datetime.date(2000, 2, 29), False, 'x' * 1000))
t.close()
print('ok')
)");
    ASSERT_EQ(out, "ok\n");
    // The alias is given in lower case while the script named the file THEIRS.DBF.
    ASSERT_TRUE(use("theirs", OpenOptions{}));
    ASSERT_EQ(lastrec(), 3u);
    go_top();
    // A C field comes back padded with spaces to its width of 10.
    EXPECT_EQ(get("NAME").text(), "Alpha     ");
    EXPECT_EQ(get("VALUE").num(), 12.5);
    EXPECT_EQ(get("DAY").date(), Date::from_ymd(2024, 3, 1));
    EXPECT_TRUE(get("OK").logical());
    EXPECT_EQ(get("NOTE").text(), "first memo");
    skip();
    EXPECT_EQ(get("VALUE").num(), -3.25);
    EXPECT_TRUE(get("DAY").date().empty());
    EXPECT_EQ(get("NOTE").text(), "");
    skip();
    EXPECT_EQ(get("DAY").date(), Date::from_ymd(2000, 2, 29));
    EXPECT_EQ(get("NOTE").text(), std::string(1000, 'x'));
    // And we write to it in turn.
    ASSERT_TRUE(rlock());
    // After two skips this is record 3, which the script reads as t[2] because its records count
    // from zero.
    put("NOTE", Value("changed here"));
    close();
    const std::string back = run_python(dir_, R"(
import dbf
t = dbf.Table('THEIRS.DBF')
t.open()
print(t[2].note)
t.close()
)");
    EXPECT_EQ(back, "changed here\n");
}

}  // namespace
}  // namespace vk::dbf::testing
