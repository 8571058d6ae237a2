// Table engine against SQLite, the same work on the same machine in one run (by hand, never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_dbf
//   build/release/tools/bench_dbf/bench_dbf [records] [directory]
// The engine works in shared mode with its locks on. SQLite runs with WAL and synchronous=OFF (neither side forces
// data to the disk); each append and update is its own transaction on both sides, as a workstation's would be.
// A ratio above 1 means the engine was faster.
#include <sqlite3.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "platform/dbf/dbf.h"
#include "platform/functions.h"
#include "platform/os/paths.h"
#include "platform/text/format.h"

namespace {

using namespace vk;
using bench::seconds;

// The fields of one generated record, shared by both sides so that the engine and SQLite hold the
// same data.
struct Row {
    std::string name, city, note;
    double value;
    Date day;
};

// Each field follows from i alone. For i = 12345 the city is "CITY 621" (12345 % 977), the note is
// "NOTE 12345", the value is 2345 / 4 = 586.25 and the day is 3345 days after 2000-01-01.
Row row_of(uint32_t i, uint32_t n) {
    // Names are a permutation of the record numbers, so the index build sees them out of order.
    const uint64_t k = (static_cast<uint64_t>(i) * 2654435761u) % n;
    char name[32];
    // "NAME" plus twelve digits makes 16 characters, which fits the C20 NAME field without being
    // cut.
    std::snprintf(name, sizeof name, "NAME%012llu", static_cast<unsigned long long>(k));
    return Row{name, "CITY " + std::to_string(i % 977), "NOTE " + std::to_string(i), static_cast<double>(i % 10000) / 4,
               Date::from_ymd(2000, 1, 1) + static_cast<int32_t>(i % 9000)};
}

// Any result code other than OK, DONE or ROW ends the run with SQLite's message, so a failed step
// never shows up as a timing.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_dbf", "[RECORDS] [DIRECTORY]",
                            "Times the table engine against SQLite on RECORDS records (1000000), in DIRECTORY\n"
                            "(emptied first) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 2);
    // The record count defaults to 1,000,000.
    const auto n = static_cast<uint32_t>(args.number(1, "records", 1'000'000));
    const std::filesystem::path dir = bench::work_directory("vk_bench_dbf", args.text(2));
    register_platform_functions();
    // There are n seeks and n / 10 updates, so fewer than 10 records leaves the update step with
    // nothing to do.
    const uint32_t seeks = n, updates = n / 10;
    // The fixed seed gives the same record numbers on every run. 1 + rng() % n falls in 1..n, the
    // range of both the engine's record numbers and SQLite's rowids, and numbers may repeat.
    std::mt19937 rng(42);
    std::vector<uint32_t> seek_recs(seeks), update_recs(updates);
    for (auto& r : seek_recs) r = 1 + rng() % n;
    for (auto& r : update_recs) r = 1 + rng() % n;
    // Values are (i % 10000) / 4, from 0 to 2499.75. "> 1250" passes 4999 of each 10000 residues,
    // because 5000 gives exactly 1250 and is excluded.
    const double threshold = 1250.0;  // the filter lets half the records through

    // ---- the engine
    double e_append, e_index, e_seek, e_scan, e_update;
    uint64_t e_found = 0, e_passed = 0;
    // The put calls below address fields by position, so they depend on this order: NAME, CITY,
    // VALUE, DAY, NOTE.
    dbf::create("BENCH", {{"NAME", 'C', 20, 0}, {"CITY", 'C', 30, 0}, {"VALUE", 'N', 13, 2}, {"DAY", 'D', 8, 0},
                          {"NOTE", 'C', 50, 0}});
    dbf::use("BENCH");
    e_append = seconds([&] {
        for (uint32_t i = 1; i <= n; ++i) {
            const Row r = row_of(i, n);
            if (!dbf::append()) std::exit(1);
            dbf::put(1, Value(r.name));
            dbf::put(2, Value(r.city));
            dbf::put(3, Value::number(r.value, 2));
            dbf::put(4, Value(r.day));
            dbf::put(5, Value(r.note));
        }
        // The unlock and the commit run once, after the last append, and still inside the timed
        // span.
        dbf::unlock();
        dbf::commit();
    });
    e_index = seconds([&] {
        dbf::IndexPlan layout;
        layout.key = dbf::compile("NAME");
        dbf::create_index("BENCH", layout);
    });
    e_seek = seconds([&] {
        // Each seek's result is added to e_found, which must later equal SQLite's count of found
        // names.
        for (uint32_t r : seek_recs) e_found += dbf::seek(Value(row_of(r, n).name));
    });
    // The order is set before the scan's timed span, so only the filtered pass is measured.
    dbf::set_order(0);
    e_scan = seconds([&] {
        // Compiling the filter is counted in the scan time. std::to_string writes the threshold as
        // "1250.000000".
        dbf::set_filter(dbf::compile("VALUE > " + std::to_string(threshold)));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) ++e_passed;
        dbf::clear_filter();
    });
    e_update = seconds([&] {
        for (uint32_t r : update_recs) {
            dbf::go_to(r);
            // A lock that cannot be taken ends the run. Each update reads VALUE, adds 1 and writes
            // it back between rlock and unlock.
            if (!dbf::rlock()) std::exit(1);
            dbf::put(3, Value::number(dbf::get(3).num() + 1, 2));
            dbf::unlock();
        }
        dbf::commit();
    });
    dbf::close_all();

    // ---- SQLite
    double s_append, s_index, s_seek, s_scan, s_update;
    uint64_t s_found = 0, s_passed = 0;
    sqlite3* db = nullptr;
    // The database file goes in the same work directory, which is removed at the end.
    check(sqlite3_open((dir / "bench.sqlite").c_str(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr), db);
    // day is stored as the dtos text of the date.
    check(sqlite3_exec(db, "CREATE TABLE t(name TEXT, city TEXT, value REAL, day TEXT, note TEXT)", nullptr, nullptr,
                       nullptr),
          db);
    sqlite3_stmt* st = nullptr;
    s_append = seconds([&] {
        // Preparing is inside the timed span. With no BEGIN, each INSERT commits on its own.
        // SQLITE_TRANSIENT makes SQLite copy each bound buffer, because r and day go away every
        // iteration.
        check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &st, nullptr), db);
        for (uint32_t i = 1; i <= n; ++i) {
            const Row r = row_of(i, n);
            const std::string day = r.day.dtos();
            sqlite3_bind_text(st, 1, r.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, r.city.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, r.value);
            sqlite3_bind_text(st, 4, day.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, r.note.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
    s_index = seconds([&] { check(sqlite3_exec(db, "CREATE INDEX byname ON t(name)", nullptr, nullptr, nullptr), db); });
    s_seek = seconds([&] {
        // All columns are selected, to match the engine positioning on a whole record. Only the
        // first step is taken, so a name counts once whatever number of rows match.
        check(sqlite3_prepare_v2(db, "SELECT rowid, name, city, value, day, note FROM t WHERE name = ?", -1, &st,
                                 nullptr),
              db);
        for (uint32_t r : seek_recs) {
            const std::string name = row_of(r, n).name;
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) ++s_found;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
    s_scan = seconds([&] {
        check(sqlite3_prepare_v2(db, "SELECT name, city, value, day, note FROM t WHERE value > ?", -1, &st, nullptr),
              db);
        sqlite3_bind_double(st, 1, threshold);
        while (sqlite3_step(st) == SQLITE_ROW) ++s_passed;
        sqlite3_finalize(st);
    });
    s_update = seconds([&] {
        check(sqlite3_prepare_v2(db, "UPDATE t SET value = value + 1 WHERE rowid = ?", -1, &st, nullptr), db);
        for (uint32_t r : update_recs) {
            // In a fresh table the rowids of the inserts run from 1 to n, so rowid r is the
            // engine's record r.
            sqlite3_bind_int64(st, 1, r);
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
    sqlite3_close(db);

    // Different counts mean the two sides did different work, so no timings are printed.
    if (e_found != s_found || e_passed != s_passed) {
        std::fprintf(stderr, "results differ: found %llu/%llu, passed %llu/%llu\n", (unsigned long long)e_found,
                     (unsigned long long)s_found, (unsigned long long)e_passed, (unsigned long long)s_passed);
        return 1;
    }
    std::printf("%-44s %10s %10s %8s\n", "work", "engine s", "sqlite s", "ratio");
    auto line = [](const std::string& what, double e, double s) {
        // The ratio is SQLite time over engine time.
        std::printf("%-44s %10.3f %10.3f %8.2f\n", what.c_str(), e, s, s / e);
    };
    line("append " + std::to_string(n) + " records", e_append, s_append);
    line("index on a C20 key", e_index, s_index);
    line(std::to_string(seeks) + " random exact seeks", e_seek, s_seek);
    line("full scan with a filter", e_scan, s_scan);
    line(std::to_string(updates) + " updates under record locks", e_update, s_update);
    std::filesystem::remove_all(dir);
    return 0;
}
