// The card register the hand benchmarks of the close and the plan build: N active cards of 2024 mixing linear,
// degressive, one-time and not depreciated methods, seasonal and fully written-off cards, every twentieth with a
// value change dated 2024-03-15; the module parameters in memory (period 2024/03); the timing of a step.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/module_params.h"
#include "depreciation/write_offs.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "tables/opener.h"

namespace vk::bench {

using depreciation::Method;

inline double elapsed(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
}

struct Cost {
    double wall = 0, cpu = 0;
};

// What fn costs: wall-clock and processor seconds (steadier on a loaded machine).
inline Cost cost(const std::function<void()>& fn) {
    timespec a{}, b{}, ca{}, cb{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ca);
    clock_gettime(CLOCK_MONOTONIC, &a);
    fn();
    clock_gettime(CLOCK_MONOTONIC, &b);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cb);
    return Cost{elapsed(a, b), elapsed(ca, cb)};
}

inline const char* const kSummer = "XXXX     XXX";
inline constexpr uint32_t kDocumentEvery = 20;  // every twentieth card has a value change

struct Card {
    std::string nrinw;
    Method method;
    bool seasonal;
    int64_t gross, brought_in;  // cents
    bool correction;            // an unapproved value change of 100.00 dated 2024-03-15
};

inline Card card(uint32_t i) {
    char nrinw[16];
    std::snprintf(nrinw, sizeof nrinw, "%011u", i);
    static const char methods[] = {'L', 'L', 'L', 'L', 'L', 'L', 'D', 'D', 'J', 'N'};
    const char m = methods[i % 10];
    const int64_t gross = 100000 + static_cast<int64_t>(i % 5000) * 1000;
    const bool full = i % 10 == 3;
    return Card{nrinw, Method{m, m == 'J' ? 10000 : 500 + static_cast<int64_t>(i % 6) * 500, m == 'D' ? 200 : 100},
                i % 13 == 0, gross, full ? gross : gross / 4, i % kDocumentEvery == 0};
}

inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

inline Value money(int64_t cents) { return Value::number(static_cast<double>(cents) / 100.0, 2); }

inline std::map<int, Value>& params() {
    static std::map<int, Value> p{{1, Value(true)}, {3, Value("202403")}, {6, Value("M")}, {7, Value("B")},
                                  {8, Value("D")},  {12, Value(false)},   {21, Value("01")}};
    return p;
}

// The parameters in memory; writing them writes the period into the parameter file.
inline bool write_period() {
    std::ofstream(os::to_host(assets::parameter_file()), std::ios::trunc) << params()[3].text_or();
    return true;
}

// The fields a register's row is given; the others stay blank.
using Row = std::vector<std::pair<const char*, Value>>;

inline Row card_row(uint32_t i) {
    const Card c = card(i);
    Row r{{"ARCHIWUM", Value(" ")},
          {"NRINW", Value(c.nrinw)},
          {"GRUPA", Value("491")},
          {"NAZWA", Value("Środek trwały " + std::to_string(i))},
          {"DATAP", Value(Date::from_ymd(2020, 1 + static_cast<int>(i % 12), 10))},
          {"STAN", Value(" ")},
          {"RODZAMK", Value(std::string(1, c.method.code))},
          {"RODZAMP", Value(std::string(1, c.method.code))},
          {"STAWKAK", money(c.method.rate)},
          {"STAWKAP", money(c.method.rate)},
          {"WSPOLCZK", money(c.method.factor)},
          {"WSPOLCZP", money(c.method.factor)}};
    if (c.seasonal) r.insert(r.end(), {{"SEZON", Value(kSummer)}, {"SEZONAM", Value("S")}});
    return r;
}

inline Row year_row(uint32_t i) {
    const Card c = card(i);
    Row r{{"NRINW", Value(c.nrinw)},        {"ROK", Value("2024")},
          {"GRUPA", Value("491")},          {"W_PRZESZK", money(c.gross)},
          {"W_PRZESZP", money(c.gross)},    {"UM_PRZESZK", money(c.brought_in)},
          {"UM_PRZESZP", money(c.brought_in)}};
    if (c.correction) r.insert(r.end(), {{"W_KBK", money(10000)}, {"W_KBP", money(10000)}});
    return r;
}

// The value change of every twentieth card.
inline Row document_row(uint32_t i) {
    return {{"NRINW", Value(card(i).nrinw)},    {"KLASA", Value("KB")},
            {"TYPDOK", Value("KB01")},          {"NRDOK", Value(std::to_string(i))},
            {"DATADOK", Value(Date::from_ymd(2024, 3, 15))}, {"WARTOSCK", money(10000)},
            {"WARTOSCP", money(10000)}};
}

// The structures of the engine's tables, by table name, as the build found them.
using Structures = std::map<std::string, dbf::Structure>;

// The register in the engine's tables: appended without indexes, then indexed by the opener.
// The year and document rows may carry more fields (a benchmark of what reads them).
inline Structures build_tables(uint32_t n, Row (*years)(uint32_t) = year_row, Row (*documents)(uint32_t) = document_row) {
    for (int t : {91, 92, 96, 99, 103}) {
        tables::KORAOPEN(t, {}, "AP");
        tables::KORACLOSE(t);
    }
    Structures structures;
    auto fill = [&structures](const char* name, uint32_t first, uint32_t step, uint32_t last, Row (*row)(uint32_t)) {
        dbf::select(1);
        dbf::use(std::string(name) + ".DBF", {true, false, "FILL"});
        structures[name] = dbf::structure();
        for (uint32_t i = first; i <= last; i += step) {
            dbf::append();
            for (const auto& [field, value] : row(i)) dbf::put(field, value);
        }
        dbf::close(1);
    };
    fill("KST", 1, 1, n, card_row);
    fill("ROCZ", 1, 1, n, years);
    fill("DOKRUCH", kDocumentEvery, kDocumentEvery, n, documents);
    fill("AMORT", 1, 1, 0, nullptr);
    for (int t : {91, 96, 103}) {
        tables::KORAOPEN(t, {}, "API");
        tables::KORACLOSE(t);
    }
    return structures;
}


// Flushes every file under dir: the SQLite builds end committed, so no close pays for writing out its build.
inline void on_disk(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}


// A text column of a SQLite row, and a date column stored as "yyyymmdd" (blank: the empty date).
inline std::string column_text(sqlite3_stmt* st, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(st, column));
}
inline Date column_date(sqlite3_stmt* st, int column) {
    const std::string t = column_text(st, column);
    return t.find_first_not_of(' ') == std::string::npos ? Date() : Date::from_dtos(t);
}

}  // namespace vk::bench
