// A unit stopped while it moves keys across the pages of a shared table's indexes: killed, or failing with a
// write error, at each of its writes in turn, while another station keeps the table open. After the playback
// the table is as before or as after the unit, and every index holds every record exactly once, in the other
// station's view too.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "support/dialog_capture.h"
#include "support/killed_at.h"
#include "tables/catalogue.h"
#include "tables/fixtures.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;
using test::TablesRoot;

constexpr int kWatchingStation = 230;

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = bytes_of(e.path());
    return files;
}

void put_back(const fs::path& dir, const std::map<std::string, std::string>& files) {
    for (const auto& e : fs::directory_iterator(dir))
        if (!files.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, bytes] : files)
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// The records of a table file, without its header (whose date of the last change a unit moves).
std::string records_of(const std::string& table) {
    const size_t header = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    return table.substr(header);
}

uint32_t root_of(const std::string& index) {
    uint32_t root = 0;
    std::memcpy(&root, index.data() + 4, 4);
    return root;
}

std::string card_number(int n) {
    const std::string digits = std::to_string(n);
    return std::string(11 - 4, ' ') + std::string(4 - digits.size(), '0') + digits;
}

struct TornCase {
    const char* name;
    int table;
    const char* dbf;
    std::function<void()> fill;    // the rows, appended to the table held exclusively
    std::function<void()> change;  // the unit, in the table's area
    // What the unit's pages show when it runs whole: the split or merge the case is about happened.
    std::function<void(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after)>
        shows_the_update;
};

// Renumbering card 2 of a write-off table of 23 cards by 5 months: built anew, AMORTR.NTX (month, group,
// card) holds four full leaves of 28 keys, and the card's row of 2025/02 moves from the first leaf to the end
// of its month in the second, which splits.
TornCase renumbering() {
    return {"AMORT.DBF, AMORTR.NTX split",
            92,
            "AMORT.DBF",
            [] {
                for (int month = 1; month <= 5; ++month)
                    for (int card = 1; card <= 23; ++card) {
                        ASSERT_TRUE(dbf::append());
                        dbf::put("NRINW", Value(card_number(card)));
                        dbf::put("RRRRMM", Value("20250" + std::to_string(month)));
                        dbf::put("GRUPA", Value("491"));
                        dbf::put("WARTOSCK", Value::number(card * 100 + month, 2));
                    }
            },
            [] {
                for (uint32_t r = 2; r <= dbf::lastrec(); r += 23) {
                    dbf::go_to(r);
                    ASSERT_TRUE(dbf::rlock(true));
                    dbf::put("NRINW", Value(card_number(99)));
                }
            },
            [](const auto& before, const auto& after) {
                EXPECT_GT(after.at("AMORTR.NTX").size(), before.at("AMORTR.NTX").size())
                    << "no page was split";
            }};
}

// Removing a document (blanked and marked deleted) of a register of 55 documents of different days: built
// anew, DOKRUCH1.NTX (the date) holds two leaves of 27 keys; the document leaves the second one, which merges
// with the first into the root, and its blank key goes into that full page, which splits.
TornCase removal() {
    return {"DOKRUCH.DBF, DOKRUCH1.NTX merge",
            91,
            "DOKRUCH.DBF",
            [] {
                for (int i = 0; i < 55; ++i) {
                    ASSERT_TRUE(dbf::append());
                    dbf::put("TYPDOK", Value("PR01"));
                    dbf::put("NRDOK", Value(std::to_string(i + 1)));
                    dbf::put("KLASA", Value("PR"));
                    dbf::put("DATADOK", Value(Date::from_ymd(2025, 1, 1) + i));
                    dbf::put("NRINW", Value(card_number(i % 7 + 1)));
                    dbf::put("RRRRMM", Value("202501"));
                }
            },
            [] {
                dbf::go_to(40);
                ASSERT_TRUE(dbf::rlock(true));
                for (const char* field : {"TYPDOK", "NRDOK", "KLASA", "NRINW", "RRRRMM"})
                    dbf::put(field, Value(""));
                dbf::put("DATADOK", Value(Date()));
                dbf::delete_record();
            },
            [](const auto& before, const auto& after) {
                EXPECT_NE(root_of(after.at("DOKRUCH1.NTX")), root_of(before.at("DOKRUCH1.NTX")))
                    << "the leaves were not merged into the root";
            }};
}

class TornIndex : public ::testing::Test {
  protected:
    TablesRoot root;
    test::RecordingScreen screen;

    std::vector<std::string> index_paths(int table) {
        std::vector<std::string> out;
        const auto d = KO_ST(table);
        for (const auto& i : d->indexes) out.push_back(std::string(TablesRoot::kDataDir) + i.file);
        return out;
    }

    // The unit as the program runs it, on the table open shared.
    static bool run_unit(const TornCase& c) {
        EXPECT_TRUE(KORAOPEN(c.table, {}, "P"));
        return write_as_unit({c.table}, [&c] {
            dbf::AreaScope in(c.table);
            c.change();
            dbf::commit();
            return true;
        });
    }

    // The table and its indexes whole: the check finds nothing, and the other station, which kept them open
    // throughout, finds every record once in each order.
    void expect_whole(const TornCase& c) {
        const std::vector<std::string> indexes = index_paths(c.table);
        EXPECT_EQ(dbf::check(std::string(TablesRoot::kDataDir) + c.dbf, indexes), std::vector<std::string>{});
        dbf::AreaScope other(kWatchingStation);
        dbf::set_deleted_hidden(false);
        for (int order = 1; order <= dbf::order_count(); ++order) {
            dbf::set_order(order);
            std::map<uint32_t, int> seen;
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) ++seen[dbf::recno()];
            EXPECT_EQ(seen.size(), dbf::lastrec()) << dbf::order_file(order);
            for (const auto& [rec, times] : seen) EXPECT_EQ(times, 1) << dbf::order_file(order) << " " << rec;
        }
        dbf::set_deleted_hidden(true);
    }
};

TEST_F(TornIndex, AUnitStoppedAtAnyWriteOfAPageSplitOrMergeLeavesEveryIndexWhole) {
    for (const TornCase& c : {renumbering(), removal()}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KORAOPEN(c.table, {}, "AP"));
        c.fill();
        dbf::close(c.table);
        ASSERT_TRUE(KORAOPEN(c.table, {}, "PI"));  // every index built anew: full pages
        dbf::close_all();
        const auto saved = files_of(root.data());

        int steps = 0;
        os::set_io_fault([&steps](os::IoStep) {
            ++steps;
            return 0;
        });
        ASSERT_TRUE(run_unit(c));
        os::set_io_fault({});
        dbf::close_all();
        const auto done = files_of(root.data());
        c.shows_the_update(saved, done);
        const std::string before = records_of(saved.at(c.dbf)), after = records_of(done.at(c.dbf));

        for (int point = 1; point <= steps; ++point) {
            for (const bool killed : {true, false}) {
                SCOPED_TRACE((killed ? "killed at " : "write error at ") + std::to_string(point));
                put_back(root.data(), saved);
                dbf::select(kWatchingStation);
                ASSERT_TRUE(dbf::use(std::string(TablesRoot::kDataDir) + c.dbf, {false, false, "INNE"}));
                for (const std::string& index : index_paths(c.table)) ASSERT_TRUE(dbf::add_index(index));
                if (killed) {
                    ASSERT_TRUE(test::killed_at_step(point, [&c] { run_unit(c); }));
                    recover_journals(root.data());
                } else {
                    test::AlertCapture alerts;
                    int seen = 0;
                    os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
                    EXPECT_FALSE(run_unit(c));
                    os::set_io_fault({});
                    dbf::close(c.table);
                }
                const std::string now = records_of(bytes_of(root.data() / c.dbf));
                EXPECT_TRUE(now == before || (killed && now == after));
                expect_whole(c);
                dbf::close_all();
                for (const auto& e : fs::directory_iterator(root.data()))
                    EXPECT_NE(e.path().extension(), kJournalExtension) << e.path();
            }
        }
    }
}

}  // namespace
}  // namespace vk::tables
