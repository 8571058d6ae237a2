// The write journal: a unit rolled back, a unit whose program was killed part way and recovered, a committed
// unit, and a unit still held by a running program left alone. The table is held exclusively, so the engine
// keeps its changes in memory until the commit.
#include "tables/write_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbf/dbf.h"
#include "tables/fixtures.h"

namespace vk::tables {
namespace {

using test::TablesRoot;

constexpr int kArea = 210;
constexpr int kAfterPack = 1000;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of the data directory but journals, with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() != kJournalExtension) files[e.path().filename().string()] = slurp(e.path());
    return files;
}

int journals(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == kJournalExtension;
    return n;
}

class WriteJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string table = std::string(TablesRoot::kDataDir) + "ROWS.DBF";
        ASSERT_TRUE(dbf::create(table, {{"KEY", 'C', 6}, {"AMOUNT", 'N', 12, 2}, {"NOTE", 'M', 10}}));
        open();
        dbf::IndexPlan plan;
        plan.key = dbf::compile("KEY");
        ASSERT_TRUE(dbf::create_index(std::string(TablesRoot::kDataDir) + "ROWS.NTX", plan));
        for (int i = 1; i <= 300; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value(std::to_string(100000 + i * 7 % 300)));
            dbf::put("AMOUNT", Value::number(i, 2));
            if (i % 50 == 0) dbf::put("NOTE", Value("note " + std::to_string(i)));
        }
        dbf::delete_record();
        dbf::close(kArea);
        parameter_file = root.data() / "PARAMS.MEM";
        std::ofstream(parameter_file) << "period 202403";
        before = snapshot(root.data());
    }
    void TearDown() override { dbf::close_all(); }

    void open() {
        dbf::select(kArea);
        ASSERT_TRUE(dbf::use(std::string(TablesRoot::kDataDir) + "ROWS.DBF", {true, false, "ROWS"}));
        if (std::filesystem::exists(root.data() / "ROWS.NTX")) {
            ASSERT_TRUE(dbf::add_index(std::string(TablesRoot::kDataDir) + "ROWS.NTX"));
        }
    }

    // The program killed; with write_out what the engine keeps in memory reaches the files first, as when a
    // long unit has written part of its changes out.
    static void die(bool write_out) {
        if (write_out) dbf::set_write_back(false);
        kill(getpid(), SIGKILL);
    }

    // Changes every record (keys, amounts, memos), appends rows, packs, and rewrites the parameter file; with
    // stop_after the program kills itself after that many changed records (or after the pack).
    void change(int stop_after = -1, bool write_out = false) {
        dbf::set_order(0);
        dbf::go_top();
        for (int n = 0; !dbf::eof(); ++n) {
            if (n == stop_after) die(write_out);
            dbf::put("KEY", Value(std::to_string(900000 - n)));
            dbf::put("AMOUNT", Value::number(dbf::get("AMOUNT").num_or(0) + 0.01, 2));
            if (n % 40 == 0) dbf::put("NOTE", Value(std::string(700, 'x')));
            if (n % 3 == 0) dbf::delete_record();
            dbf::skip();
        }
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value("NEW" + std::to_string(i)));
        }
        ASSERT_TRUE(dbf::pack());
        if (stop_after == kAfterPack) die(write_out);
        std::ofstream(parameter_file, std::ios::trunc) << "period 202404, longer than before";
    }

    std::unique_ptr<WriteJournal> begin() {
        std::string error;
        auto j = WriteJournal::begin(JournalFiles{{kArea}, {parameter_file.string()}}, &error);
        EXPECT_TRUE(j) << error;
        return j;
    }

    TablesRoot root;
    std::filesystem::path parameter_file;
    std::map<std::string, std::string> before;
};

TEST_F(WriteJournalTest, RollBackGivesBackEveryByte) {
    open();
    auto j = begin();
    ASSERT_EQ(journals(root.data()), 1);
    change();
    dbf::close(kArea);
    EXPECT_NE(snapshot(root.data()), before);
    ASSERT_TRUE(j->roll_back());
    EXPECT_EQ(snapshot(root.data()), before);
    EXPECT_EQ(journals(root.data()), 0);
    open();
    EXPECT_TRUE(dbf::seek(Value("100007")));
}

TEST_F(WriteJournalTest, KilledProgramIsPlayedBackByRecovery) {
    for (const auto& [stop, write_out] : std::vector<std::pair<int, bool>>{
             {0, false}, {1, false}, {150, false}, {150, true}, {298, false}, {kAfterPack, false}, {kAfterPack, true}}) {
        SCOPED_TRACE(std::to_string(stop) + (write_out ? " written out" : ""));
        const pid_t child = fork();
        if (child == 0) {
            open();
            auto j = begin();
            change(stop, write_out);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(journals(root.data()), 1);
        EXPECT_EQ(recover_journals(root.data()), 1);
        EXPECT_EQ(snapshot(root.data()), before);
        EXPECT_EQ(journals(root.data()), 0);
    }
}

TEST_F(WriteJournalTest, CommitKeepsTheChangesAndALiveUnitIsLeftAlone) {
    open();
    auto j = begin();
    change();
    // Recovery while the unit lives (here or in another program) leaves it alone.
    EXPECT_EQ(recover_journals(root.data()), 0);
    // The commit puts every change in the files, also those of a table still open.
    ASSERT_TRUE(j->commit());
    EXPECT_EQ(journals(root.data()), 0);
    const auto committed = snapshot(root.data());
    EXPECT_NE(committed, before);
    dbf::close(kArea);
    EXPECT_EQ(snapshot(root.data()), committed);
    EXPECT_EQ(slurp(parameter_file), "period 202404, longer than before");
}

}  // namespace
}  // namespace vk::tables
