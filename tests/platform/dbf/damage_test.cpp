// Damaged tables and memo files: nothing that is in the file is lost, the damage is reported, and nothing is
// written into a damaged memo file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fixture.h"
#include "platform/os/io_faults.h"
#include "platform/dbf/internal/area.h"
#include "platform/text/format.h"

namespace vk::dbf::testing {
namespace {

constexpr size_t kPeopleHeader = 32 + 4 * 32 + 1;  // NAME C20, VALUE N10.2, DAY D, OK L
constexpr size_t kPeopleRecord = 1 + 20 + 10 + 8 + 1;

void set_header_count(const std::filesystem::path& p, uint32_t n) {
    std::string bytes = file_bytes(p);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(n >> (8 * i));
    write_bytes(p, bytes);
}

bool has_fault(const std::vector<std::string>& faults, const std::string& part) {
    for (const auto& f : faults)
        if (f.find(part) != std::string::npos) return true;
    return false;
}

std::string name_at(uint32_t r) {
    go_to(r);
    return std::string(text::rtrim(get("NAME").text()));
}

TEST_F(DbfTest, RecordsBeyondTheHeaderCountAreKeptThroughAppendAndPack) {
    make_people("DZ", 20, true);
    ASSERT_TRUE(use("DZ", private_open(true, false, "")));
    for (uint32_t r = 1; r <= 20; ++r) {
        go_to(r);
        put("NOTE", Value("note " + std::to_string(r)));
    }
    close();
    set_header_count(host("DZ.DBF"), 10);

    EXPECT_TRUE(has_fault(check("DZ", {}), "header counts 10 records, the file holds 20"));
    ASSERT_TRUE(use("DZ", OpenOptions{}));
    const TableDamage d = damage();
    EXPECT_EQ(d.header_count, 10u);
    EXPECT_EQ(d.records, 20u);
    EXPECT_EQ(lastrec(), 20u);
    EXPECT_EQ(name_at(15), "R15");
    EXPECT_EQ(get("NOTE").text(), "note 15");
    // An append goes after the records present, never over record 11.
    ASSERT_TRUE(append());
    EXPECT_EQ(recno(), 21u);
    put("NAME", Value("NEW"));
    commit();
    close();

    ASSERT_TRUE(use("DZ", private_open(true, false, "")));
    EXPECT_FALSE(damage());
    EXPECT_EQ(name_at(11), "R11");
    go_to(12);
    delete_record();
    ASSERT_TRUE(pack());
    EXPECT_EQ(lastrec(), 20u);
    EXPECT_EQ(name_at(12), "R13");
    EXPECT_EQ(get("NOTE").text(), "note 13");
    go_bottom();
    EXPECT_EQ(std::string(text::rtrim(get("NAME").text())), "NEW");
    close();
    EXPECT_TRUE(check("DZ", {}).empty());
    EXPECT_FALSE(std::filesystem::exists(host("DZ.$PK")));
}

TEST_F(DbfTest, ARecordCutShortAtTheEndIsReportedAndKept) {
    struct Case {
        const char* what;
        uint32_t header_count;
        std::vector<const char*> faults;
    };
    const Case cases[] = {
        {"counted by the header", 6, {"record 6 is cut short (25 of 40 bytes)"}},
        {"not counted", 5, {"header counts 5 records, the file holds 6", "record 6 is cut short"}},
    };
    for (const auto& c : cases) {
        make_people("CUT", 6);
        std::string bytes = file_bytes(host("CUT.DBF"));
        bytes.resize(kPeopleHeader + 5 * kPeopleRecord + 25);
        write_bytes(host("CUT.DBF"), bytes);
        set_header_count(host("CUT.DBF"), c.header_count);

        const auto faults = check("CUT", {});
        EXPECT_EQ(faults.size(), c.faults.size()) << c.what;
        for (const char* f : c.faults) EXPECT_TRUE(has_fault(faults, f)) << c.what << ": " << f;
        ASSERT_TRUE(use("CUT", private_open(true, false, ""))) << c.what;
        EXPECT_EQ(damage().cut_bytes, 25u) << c.what;
        EXPECT_EQ(lastrec(), 6u) << c.what;
        EXPECT_EQ(name_at(6), "R6") << c.what;
        EXPECT_EQ(get("VALUE").num(), 0) << c.what;  // cut away: read as blanks
        ASSERT_TRUE(pack()) << c.what;
        EXPECT_EQ(lastrec(), 6u) << c.what;
        close();
        EXPECT_EQ(std::filesystem::file_size(host("CUT.DBF")), kPeopleHeader + 6 * kPeopleRecord + 1) << c.what;
        EXPECT_TRUE(check("CUT", {}).empty()) << c.what;
        std::filesystem::remove(host("CUT.DBF"));
    }
}

TEST_F(DbfTest, AMemoWithoutItsEndMarkerStopsWhereTheNextMemoBegins) {
    make_people("M", 2, true);
    ASSERT_TRUE(use("M", private_open(true, false, "")));
    go_to(1);
    put("NOTE", Value("first"));
    go_to(2);
    put("NOTE", Value("second"));
    close();
    std::string memo = file_bytes(host("M.DBT"));
    ASSERT_EQ(memo.substr(512, 7), "first\x1A\x1A");
    memo[512 + 5] = memo[512 + 6] = ' ';
    write_bytes(host("M.DBT"), memo);

    ASSERT_TRUE(use("M", OpenOptions{}));
    go_to(1);
    const std::string text = get("NOTE").text();
    EXPECT_EQ(text.substr(0, 5), "first");
    EXPECT_EQ(text.find("second"), std::string::npos);
    EXPECT_LE(text.size(), 512u);
    close();
    const auto faults = check("M", {});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(has_fault(faults, "record 1 field NOTE: memo at block 1 has no end marker"));
}

// A memo longer than a mebibyte is read to its end marker, saved again whole (longer, moved to the end; shorter,
// in place), and passes the check, whether the table is held exclusively or shared.
TEST_F(DbfTest, AMemoOfOneAndAHalfMebibytesIsReadAndSavedWhole) {
    std::string long_text;
    for (int line = 0; long_text.size() < 3u << 19; ++line) long_text += "Wiersz opisu " + std::to_string(line) + "\r\n";
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        make_people("M", 2, true);
        ASSERT_TRUE(use("M", private_open(exclusive, false, "")));
        go_to(1);
        ASSERT_TRUE(rlock());
        put("NOTE", Value(long_text));
        go_to(2);
        ASSERT_TRUE(rlock());
        put("NOTE", Value("drugi"));
        close();

        ASSERT_TRUE(use("M", private_open(exclusive, false, "")));
        go_to(1);
        const std::string read = get("NOTE").text();
        EXPECT_EQ(read.size(), long_text.size());
        EXPECT_TRUE(read == long_text);
        ASSERT_TRUE(rlock());
        put("NOTE", Value(read + "dopisane"));
        commit();
        close();
        ASSERT_TRUE(use("M", private_open(exclusive, false, "")));
        go_to(1);
        EXPECT_TRUE(get("NOTE").text() == long_text + "dopisane");
        ASSERT_TRUE(rlock());
        put("NOTE", Value(long_text));
        commit();
        go_to(2);
        EXPECT_EQ(get("NOTE").text(), "drugi");
        close();
        ASSERT_TRUE(use("M", private_open(exclusive, false, "")));
        go_to(1);
        EXPECT_TRUE(get("NOTE").text() == long_text);
        close();
        EXPECT_EQ(check("M", {}), std::vector<std::string>{});
        std::filesystem::remove(host("M.DBF"));
        std::filesystem::remove(host("M.DBT"));
    }
}

TEST_F(DbfTest, AMemoFileCutShortIsReportedAndNotWrittenTo) {
    make_people("M", 2, true);
    ASSERT_TRUE(use("M", private_open(true, false, "")));
    for (uint32_t r = 1; r <= 2; ++r) {
        go_to(r);
        put("NOTE", Value(std::string(1000, static_cast<char>('a' + r))));
    }
    close();
    ASSERT_EQ(std::filesystem::file_size(host("M.DBT")), 5u * 512);
    std::filesystem::resize_file(host("M.DBT"), 1600);  // the second memo, from block 3 on, is cut short

    EXPECT_TRUE(has_fault(check("M", {}), "ma 1600 bajtów, mniej niż wymaga jego następny wolny blok 5"));
    ASSERT_TRUE(use("M", OpenOptions{}));
    go_to(1);
    ASSERT_TRUE(rlock());
    const auto refused = errors_of([] { put("NOTE", Value("short")); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].gen_code, gen::kCorruption);
    EXPECT_EQ(refused[0].operation, "NOTE");
    EXPECT_NE(refused[0].filename.find("M.DBT"), std::string::npos) << refused[0].filename;
    // The user reads it: in Polish, naming the file and what is wrong with it.
    EXPECT_EQ(refused[0].description, "Uszkodzony zbiór memo M.DBT: ma 1600 bajtów, mniej niż wymaga jego następny "
                                      "wolny blok 5; nic do niego nie zapisano");
    commit();
    EXPECT_EQ(get("NOTE").text(), std::string(1000, 'b'));
    close();
    EXPECT_EQ(std::filesystem::file_size(host("M.DBT")), 1600u);
}

// A record whose memo cannot be written is taken back: cut away in exclusive use, blanked and deleted in shared use.
TEST_F(DbfTest, AnAppendWhoseMemoFailsIsTakenBack) {
    for (const bool exclusive : {true, false}) {
        make_people("T", 2, true);
        ASSERT_TRUE(use("T", private_open(exclusive, false, "")));
        ASSERT_TRUE(append());
        put("NAME", Value("HALF"));
        ASSERT_TRUE(cancel_append());
        EXPECT_FALSE(cancel_append());
        commit();
        EXPECT_EQ(lastrec(), exclusive ? 2u : 3u);
        if (!exclusive) {
            go_to(3);
            EXPECT_TRUE(deleted());
            EXPECT_EQ(name_at(3), "");
        }
        close();
        EXPECT_TRUE(check("T", {}).empty());
        std::filesystem::remove(host("T.DBF"));
        std::filesystem::remove(host("T.DBT"));
    }
}

// A new record that cannot be written leaves the table as it was, its end-of-file mark included, however much of
// the record reached the file: the first write of the record fails, or it stops part way.
TEST_F(DbfTest, AnAppendThatCannotBeWrittenLeavesTheTableAsItWas) {
    for (const bool part_way : {false, true}) {
        SCOPED_TRACE(part_way ? "stopped part way" : "nothing written");
        make_people("T", 3);
        ASSERT_TRUE(use("T", shared_as("")));
        go_to(1);
        ASSERT_TRUE(rlock());
        put("NAME", Value("CHANGED"));  // the table's date is written before the append
        commit();
        unlock();
        const std::string before = file_bytes(host("T.DBF"));
        ASSERT_EQ(before.back(), '\x1A');
        int writes = 0;
        os::set_io_fault([&](os::IoStep step) {
            if (step != os::IoStep::FileWrite || ++writes > 1) return 0;
            if (!part_way) return ENOSPC;
            // A part of the record reached the file, over the end mark, before the disk filled.
            const int fd = ::open(host("T.DBF").c_str(), O_WRONLY);
            EXPECT_EQ(::pwrite(fd, "  ", 2, static_cast<off_t>(before.size() - 1)), 2);
            ::close(fd);
            return ENOSPC;
        });
        const auto errors = errors_of([] { EXPECT_FALSE(append()); });
        os::set_io_fault(nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].gen_code, gen::kWrite);
        EXPECT_EQ(lastrec(), 3u);
        close();
        EXPECT_EQ(file_bytes(host("T.DBF")), before);
        EXPECT_TRUE(check("T", {}).empty());
        std::filesystem::remove(host("T.DBF"));
    }
}

}  // namespace
}  // namespace vk::dbf::testing
