#include "tables/table_repair.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "support/child_process.h"
#include "tables/fixtures.h"
#include "tables/write_journal.h"

namespace fs = std::filesystem;

namespace vk::tables {
namespace {

constexpr const char* kTable = "\\DANE\\ST\\DUP.DBF";

class TableRepairTest : public ::testing::Test {
  protected:
    test::TablesRoot root_;

    // A table whose column NAZWA is repeated, with a memo, two records (the second deleted), left open.
    void make_damaged(bool exclusive = true) {
        ASSERT_TRUE(dbf::create(
            kTable, {{"NAZWA", 'C', 5, 0}, {"ILE", 'N', 5, 0}, {"NAZWA", 'C', 5, 0}, {"OPIS", 'M', 10, 0}}));
        ASSERT_TRUE(dbf::use(kTable, {.exclusive = true, .alias = ""}));
        for (int r = 1; r <= 2; ++r) {
            ASSERT_TRUE(dbf::append());
            dbf::put(1, Value("pier" + std::to_string(r)));
            dbf::put(2, Value(r));
            dbf::put(3, Value("drug" + std::to_string(r)));
            dbf::put(4, Value("memo " + std::to_string(r)));
        }
        dbf::delete_record();
        dbf::commit();
        if (!exclusive) {
            ASSERT_TRUE(dbf::use(kTable));
        }
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& f : dbf::structure()) out.push_back(f.name);
        return out;
    }
};

TEST_F(TableRepairTest, DropsTheChosenColumnAndKeepsTheData) {
    for (int drop : {1, 2}) {
        dbf::close_all();
        fs::remove_all(root_.data());
        fs::create_directories(root_.data());
        make_damaged();
        test::AlertCapture alerts({drop, 1});
        EXPECT_EQ(CHKDUPLSTR(), 0);
        ASSERT_EQ(alerts.texts.size(), 2u);
        EXPECT_EQ(alerts.texts[0], "W tabeli występuje duplikat kolumny: NAZWA;Wskaż, którą usunąć.");
        EXPECT_EQ(names(), (std::vector<std::string>{drop == 1 ? "ILE" : "NAZWA", drop == 1 ? "NAZWA" : "ILE",
                                                     "OPIS"}));
        EXPECT_EQ(dbf::alias(), "DUP");
        EXPECT_TRUE(dbf::exclusive());
        dbf::set_deleted_hidden(false);
        dbf::go_top();
        EXPECT_EQ(text::rtrim(dbf::get("NAZWA").text()), drop == 1 ? "drug1" : "pier1");
        EXPECT_EQ(dbf::get("OPIS").text(), "memo 1");
        dbf::skip();
        EXPECT_TRUE(dbf::deleted());
        EXPECT_EQ(dbf::get("ILE").num(), 2);
        EXPECT_FALSE(fs::exists(root_.data() / "DUP.DBF.BAK"));  // "Tak": the backup goes
        EXPECT_EQ(std::distance(fs::directory_iterator(root_.data()), fs::directory_iterator()),
                  2);  // no work files
    }
}

TEST_F(TableRepairTest, AnExistingBackupIsReplacedOnlyWhenAllowed) {
    make_damaged();
    std::ofstream(root_.data() / "DUP.DBF.BAK") << "old";
    {
        test::AlertCapture alerts({2, 2});  // keep the old backup: no repair
        EXPECT_EQ(CHKDUPLSTR(), -1);
        EXPECT_EQ(alerts.texts.back(), "Nie można utworzyć kopii tabeli przed naprawą.");
        EXPECT_EQ(names().size(), 4u);  // opened again as it was
    }
    test::AlertCapture alerts({2, 1, 2});  // erase it, and keep the new one at the end
    EXPECT_EQ(CHKDUPLSTR(), 0);
    EXPECT_EQ(alerts.texts[1], "Kopia robocza tabeli C:\\DANE\\ST\\DUP.DBF.BAK istnieje. Usunąć ją ?");
    EXPECT_EQ(names().size(), 3u);
    dbf::close_all();
    ASSERT_TRUE(dbf::use("\\DANE\\ST\\DUP.DBF.BAK"));
    EXPECT_EQ(names().size(), 4u);  // the damaged table, with its memo
    dbf::go_top();
    EXPECT_EQ(dbf::get(4).text(), "memo 1");
}

TEST_F(TableRepairTest, GivingUpOrSharedUseLeavesTheTable) {
    make_damaged();
    {
        test::AlertCapture alerts({3});
        EXPECT_EQ(CHKDUPLSTR(), 1);
    }
    dbf::close_all();
    fs::remove(root_.data() / "DUP.DBF");
    make_damaged(false);
    test::AlertCapture alerts({1});
    EXPECT_EQ(CHKDUPLSTR(), -1);
    EXPECT_EQ(names().size(), 4u);
    EXPECT_FALSE(fs::exists(root_.data() / "DUP.DBF.BAK"));

    dbf::close_all();
    test::AlertCapture none;
    EXPECT_EQ(CHKDUPLSTR("\\DANE\\ST\\DUP", true), 1);  // opened as SOURCE, then Esc
    EXPECT_EQ(dbf::alias(), "SOURCE");
}

// A unit over the table and another one, stopped (killed) after changing a record of each, while another station
// keeps the other table's record locked: its playback, still to come, writes the record back in the present
// layout, so the repair, which rewrites every record in another one, refuses and changes nothing.
TEST_F(TableRepairTest, ATableAPendingUnitNamesIsNotRebuilt) {
    const auto files = [this] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(root_.data())) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    };
    make_damaged();
    dbf::close_all();
    constexpr const char* kOther = "\\DANE\\ST\\OTHER.DBF";
    ASSERT_TRUE(dbf::create(kOther, {{"KOD", 'C', 5, 0}}));
    ASSERT_TRUE(dbf::use(kOther, {.exclusive = true, .alias = ""}));
    ASSERT_TRUE(dbf::append());
    dbf::put(1, Value("A"));
    dbf::close_all();
    const pid_t child = test::fork_child();
    if (child == 0) {
        dbf::select(1);
        if (!dbf::use(kTable)) test::end_child(1);
        dbf::select(2);
        if (!dbf::use(kOther)) test::end_child(1);
        auto unit = WriteJournal::begin(JournalFiles{{1, 2}, {}});
        if (!unit) test::end_child(2);
        for (int area : {1, 2}) {
            dbf::select(area);
            dbf::go_to(1);
            if (!dbf::rlock()) test::end_child(3);
            dbf::put(1, Value("X"));
            dbf::commit();
        }
        test::kill_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    constexpr int kOtherStation = 300;
    dbf::select(kOtherStation);
    ASSERT_TRUE(dbf::use(kOther));
    ASSERT_TRUE(dbf::rlock(1));
    const auto stopped = files();

    dbf::select(1);
    ASSERT_TRUE(dbf::use(kTable, {.exclusive = true, .alias = ""}));
    const std::string table = os::from_host(dbf::table_files(1).front());
    test::AlertCapture alerts({1, 1});
    EXPECT_EQ(CHKDUPLSTR(), -1);
    ASSERT_EQ(alerts.texts.size(), 2u);  // the column to drop, then why nothing is done
    EXPECT_EQ(alerts.texts[1],
              "Rekordy zbioru " + table + " nie mogą być teraz przeniesione.;" + pending_unit_reason());
    dbf::close_all();
    EXPECT_TRUE(files() == stopped) << "the files changed";
}

}  // namespace
}  // namespace vk::tables
