// A unit over a shared table that has, beside its own index, a conditional index of the process's private
// temporary directory open (a register limited to part of the table): the unit begins, its writes reach that
// index as they reach the table's own, and a unit played back leaves that index agreeing with the table. A
// file of another directory is still refused, named as the program names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "tables/fixtures.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

using test::TablesRoot;

constexpr int kLimitedArea = 240;

class PrivateIndexUnitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string table = std::string(TablesRoot::kDataDir) + "CARDS.DBF";
        const std::string own = std::string(TablesRoot::kDataDir) + "CARDS.NTX";
        ASSERT_TRUE(dbf::create(table, {{"KEY", 'C', 4}, {"DEPT", 'C', 3}}));
        dbf::select(kLimitedArea);
        ASSERT_TRUE(dbf::use(table, {false, false, "CARDS"}));
        dbf::IndexPlan plan;
        plan.key = dbf::compile("KEY");
        ASSERT_TRUE(dbf::create_index(own, plan));
        for (int i = 1; i <= 12; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value("K" + std::to_string(100 + i)));
            dbf::put("DEPT", Value(i % 3 == 0 ? "HAN" : "ADM"));
        }
        dbf::commit();
        dbf::unlock();
        // The limit: the cards of HAN, in key order, as the register's private order.
        limit_ = os::from_host(os::private_temp_dir() / "LIMIT.NTX");
        plan.for_cond =
            dbf::Expression{"DEPT = 'HAN'", [] { return Value(dbf::get("DEPT").text_or() == "HAN"); }};
        ASSERT_TRUE(dbf::create_index(limit_, plan));
        dbf::clear_indexes();
        ASSERT_TRUE(dbf::add_index(own));
        ASSERT_TRUE(dbf::add_index(limit_, plan.key, plan.for_cond));
        dbf::set_order(2);
        before_ = limited_keys();
        ASSERT_EQ(before_, (std::set<std::string>{"K103", "K106", "K109", "K112"}));
    }
    void TearDown() override {
        dbf::close_all();
        dbf::erase_file(limit_);
    }

    // The keys the private order holds, and those of the records it should hold.
    static std::set<std::string> limited_keys() {
        std::set<std::string> keys;
        dbf::set_order(2);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) keys.insert(dbf::get("KEY").text_or());
        return keys;
    }
    static std::set<std::string> keys_of_han() {
        std::set<std::string> keys;
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            if (dbf::get("DEPT").text_or() == "HAN") keys.insert(dbf::get("KEY").text_or());
        dbf::set_order(2);
        return keys;
    }

    // The unit's work: a card moved into HAN, one out of it, one renamed in it, and a new one of HAN.
    static void change() {
        for (const auto& [recno, field, value] :
             {std::tuple{1u, "DEPT", "HAN"}, std::tuple{3u, "DEPT", "ADM"}, std::tuple{6u, "KEY", "K999"}}) {
            dbf::go_to(recno);
            ASSERT_TRUE(dbf::rlock(true));
            dbf::put(field, Value(value));
        }
        ASSERT_TRUE(dbf::append(true));
        dbf::put("KEY", Value("K200"));
        dbf::put("DEPT", Value("HAN"));
        dbf::commit();
    }

    TablesRoot root_;
    std::string limit_;
    std::set<std::string> before_;
};

TEST_F(PrivateIndexUnitTest, AUnitTakesTheTableWhileItsPrivateOrderFollowsCommittedOrPlayedBack) {
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "played back");
        std::string error;
        const auto unit = WriteJournal::begin({{kLimitedArea}, {}}, &error);
        ASSERT_TRUE(unit) << error;
        change();
        if (committed) {
            ASSERT_TRUE(unit->commit());
            EXPECT_EQ(limited_keys(), (std::set<std::string>{"K101", "K109", "K112", "K200", "K999"}));
        } else {
            ASSERT_TRUE(unit->roll_back());
            dbf::reread_after_playback();
            dbf::unlock();
            EXPECT_EQ(limited_keys(), before_);
        }
        EXPECT_EQ(limited_keys(), keys_of_han());
        dbf::unlock();
        before_ = limited_keys();
    }
}

TEST_F(PrivateIndexUnitTest, AnIndexOfAnotherDirectoryIsRefusedByItsProgramName) {
    std::filesystem::create_directories(root_.path() / "INNE");
    const std::string other = "\\INNE\\CARDS2.NTX";
    dbf::IndexPlan plan;
    plan.key = dbf::compile("DEPT");
    ASSERT_TRUE(dbf::create_index(other, plan));
    dbf::clear_indexes();
    ASSERT_TRUE(dbf::add_index(std::string(TablesRoot::kDataDir) + "CARDS.NTX"));
    ASSERT_TRUE(dbf::add_index(other));
    std::string error;
    EXPECT_FALSE(WriteJournal::begin({{kLimitedArea}, {}}, &error));
    EXPECT_EQ(error, "Plik spoza katalogu dziennika: " + os::from_host(os::to_host(other)));
    EXPECT_EQ(error.find(root_.path().string()), std::string::npos) << error;
}

}  // namespace
}  // namespace vk::tables
