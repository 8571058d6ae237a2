// The close of one period on N active cards, against the same reads and writes through SQLite's C API in one
// transaction (by hand, never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_close
//   build/release/tools/bench_close/bench_close [cards] [directory]
// The engine runs the menu action itself: exclusive opens, the write journal, every card's write-off row, yearly
// row and documents, the parameter file, and the flush of every file at the end. SQLite runs with its default
// rollback journal and synchronous=FULL, so both sides finish with their changes on the disk and all-or-nothing.
// Cards mix linear, degressive, one-time and not depreciated methods, seasonal cards and fully written-off ones;
// every twentieth card has a value change dated in the month closed. A ratio above 1 means the engine was faster.
#include <sqlite3.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app_init.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "depreciation/write_offs.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "tables/opener.h"

namespace {

using namespace vk;
using depreciation::Method;

double elapsed(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
}

// Wall-clock seconds; `cpu` receives the process's processor seconds, steadier on a loaded machine.
double seconds(const std::function<void()>& fn, double* cpu = nullptr) {
    timespec a{}, b{}, ca{}, cb{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ca);
    clock_gettime(CLOCK_MONOTONIC, &a);
    fn();
    clock_gettime(CLOCK_MONOTONIC, &b);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cb);
    if (cpu) *cpu = elapsed(ca, cb);
    return elapsed(a, b);
}

const char* const kSummer = "XXXX     XXX";

struct Card {
    std::string nrinw;
    Method method;
    bool seasonal;
    int64_t gross, brought_in;  // cents
    bool correction;            // an unapproved value change of 100.00 dated 2024-03-15
};

Card card(uint32_t i) {
    char nrinw[16];
    std::snprintf(nrinw, sizeof nrinw, "%011u", i);
    static const char methods[] = {'L', 'L', 'L', 'L', 'L', 'L', 'D', 'D', 'J', 'N'};
    const char m = methods[i % 10];
    const int64_t gross = 100000 + static_cast<int64_t>(i % 5000) * 1000;
    const bool full = i % 10 == 3;
    return Card{nrinw, Method{m, m == 'J' ? 10000 : 500 + static_cast<int64_t>(i % 6) * 500, m == 'D' ? 200 : 100},
                i % 13 == 0, gross, full ? gross : gross / 4, i % 20 == 0};
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

Value money(int64_t cents) { return Value::number(static_cast<double>(cents) / 100.0, 2); }

std::map<int, Value>& params() {
    static std::map<int, Value> p{{1, Value(true)}, {3, Value("202403")}, {6, Value("M")}, {7, Value("B")},
                                  {8, Value("D")},  {12, Value(false)},   {21, Value("01")}};
    return p;
}

// The parameters in memory; writing them writes the period into the parameter file.
bool write_period() {
    std::ofstream(os::to_host(assets::parameter_file()), std::ios::trunc) << params()[3].text_or();
    return true;
}

void stand_ins() {
    registry().add("MYALERT", [](Args a) {
        std::fprintf(stderr, "%s\n", arg(a, 0).text_or().c_str());
        return Value(2);
    });
    for (const char* name : {"ODOMETER1", "GETTEXT"}) registry().add(name, [](Args) { return Value(); });
}

// The register in the engine's tables: appended without indexes, then indexed by the opener.
void build_tables(uint32_t n) {
    for (int t : {91, 92, 96, 99, 103}) {
        tables::KORAOPEN(t, {}, "AP");
        tables::KORACLOSE(t);
    }
    auto fill = [](const char* file, const std::function<void()>& rows) {
        dbf::select(1);
        dbf::use(file, {true, false, "FILL"});
        rows();
        dbf::close(1);
    };
    fill("KST.DBF", [n] {
        for (uint32_t i = 1; i <= n; ++i) {
            const Card c = card(i);
            dbf::append();
            dbf::put("ARCHIWUM", Value(" "));
            dbf::put("NRINW", Value(c.nrinw));
            dbf::put("GRUPA", Value("491"));
            dbf::put("NAZWA", Value("Środek trwały " + std::to_string(i)));
            dbf::put("DATAP", Value(Date::from_ymd(2020, 1 + static_cast<int>(i % 12), 10)));
            dbf::put("STAN", Value(" "));
            dbf::put("RODZAMK", Value(std::string(1, c.method.code)));
            dbf::put("RODZAMP", Value(std::string(1, c.method.code)));
            dbf::put("STAWKAK", money(c.method.rate));
            dbf::put("STAWKAP", money(c.method.rate));
            dbf::put("WSPOLCZK", money(c.method.factor));
            dbf::put("WSPOLCZP", money(c.method.factor));
            if (c.seasonal) {
                dbf::put("SEZON", Value(kSummer));
                dbf::put("SEZONAM", Value("S"));
            }
        }
    });
    fill("ROCZ.DBF", [n] {
        for (uint32_t i = 1; i <= n; ++i) {
            const Card c = card(i);
            dbf::append();
            dbf::put("NRINW", Value(c.nrinw));
            dbf::put("ROK", Value("2024"));
            dbf::put("GRUPA", Value("491"));
            for (const char* f : {"W_PRZESZK", "W_PRZESZP"}) dbf::put(f, money(c.gross));
            for (const char* f : {"UM_PRZESZK", "UM_PRZESZP"}) dbf::put(f, money(c.brought_in));
            if (c.correction)
                for (const char* f : {"W_KBK", "W_KBP"}) dbf::put(f, money(10000));
        }
    });
    fill("DOKRUCH.DBF", [n] {
        for (uint32_t i = 20; i <= n; i += 20) {
            dbf::append();
            dbf::put("NRINW", Value(card(i).nrinw));
            dbf::put("KLASA", Value("KB"));
            dbf::put("TYPDOK", Value("KB01"));
            dbf::put("NRDOK", Value(std::to_string(i)));
            dbf::put("DATADOK", Value(Date::from_ymd(2024, 3, 15)));
            for (const char* f : {"WARTOSCK", "WARTOSCP"}) dbf::put(f, money(10000));
        }
    });
    for (int t : {91, 96, 103}) {
        tables::KORAOPEN(t, {}, "API");
        tables::KORACLOSE(t);
    }
}

// The same register in SQLite.
void build_sqlite(sqlite3* db, uint32_t n) {
    check(sqlite3_exec(db,
                       "CREATE TABLE kst(nrinw TEXT PRIMARY KEY, archiwum TEXT, grupa TEXT, datap TEXT, method TEXT,"
                       " rate INTEGER, factor INTEGER, sezon TEXT, sezonam TEXT, stan TEXT);"
                       "CREATE TABLE rocz(nrinw TEXT, rok TEXT, gross INTEGER, kb INTEGER, brought INTEGER,"
                       " year_book INTEGER, year_tax INTEGER, PRIMARY KEY(nrinw, rok));"
                       "CREATE TABLE amort(nrinw TEXT, rrrrmm TEXT, grupa TEXT, method TEXT, rate INTEGER,"
                       " factor INTEGER, book INTEGER, tax INTEGER, userid TEXT);"
                       "CREATE INDEX amort1 ON amort(nrinw, rrrrmm); CREATE INDEX amort2 ON amort(rrrrmm, grupa, nrinw);"
                       "CREATE TABLE dok(nrinw TEXT, klasa TEXT, datadok TEXT, wartosc INTEGER, rrrrmm TEXT);"
                       "CREATE INDEX dok2 ON dok(nrinw, datadok); CREATE INDEX dok5 ON dok(nrinw, rrrrmm);",
                       nullptr, nullptr, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *k = nullptr, *r = nullptr, *d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kst VALUES(?,' ','491',?,?,?,?,?,?,' ')", -1, &k, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO rocz VALUES(?,'2024',?,?,?,0,0)", -1, &r, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO dok VALUES(?,'KB','20240315',10000,'      ')", -1, &d, nullptr);
    for (uint32_t i = 1; i <= n; ++i) {
        const Card c = card(i);
        char datap[16];
        std::snprintf(datap, sizeof datap, "2020%02u10", 1 + i % 12);
        sqlite3_bind_text(k, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(k, 2, datap, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(k, 3, std::string(1, c.method.code).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(k, 4, c.method.rate);
        sqlite3_bind_int64(k, 5, c.method.factor);
        sqlite3_bind_text(k, 6, c.seasonal ? kSummer : "            ", -1, SQLITE_STATIC);
        sqlite3_bind_text(k, 7, c.seasonal ? "S" : " ", -1, SQLITE_STATIC);
        check(sqlite3_step(k), db);
        sqlite3_reset(k);
        sqlite3_bind_text(r, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(r, 2, c.gross);
        sqlite3_bind_int64(r, 3, c.correction ? 10000 : 0);
        sqlite3_bind_int64(r, 4, c.brought_in);
        check(sqlite3_step(r), db);
        sqlite3_reset(r);
        if (c.correction) {
            sqlite3_bind_text(d, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(d), db);
            sqlite3_reset(d);
        }
    }
    for (sqlite3_stmt* s : {k, r, d}) sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

Date date_of(const char* yyyymmdd) {
    const std::string s(yyyymmdd);
    return Date::from_ymd(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)));
}

// The close of March 2024 through SQLite: the same reads, rules and writes, in one transaction.
int64_t close_sqlite(sqlite3* db) {
    const std::string rm = "202403";
    const depreciation::WriteOffSettings s{'M', 'B', 'D', "01"};
    sqlite3_stmt *cards = nullptr, *year = nullptr, *docs = nullptr, *add = nullptr, *upd = nullptr,
                 *approve = nullptr;
    sqlite3_prepare_v2(db, "SELECT nrinw, grupa, datap, method, rate, factor, sezon, sezonam, stan FROM kst"
                           " WHERE archiwum=' ' ORDER BY nrinw", -1, &cards, nullptr);
    sqlite3_prepare_v2(db, "SELECT gross + kb, brought + year_book, brought FROM rocz WHERE nrinw=? AND rok='2024'",
                       -1, &year, nullptr);
    sqlite3_prepare_v2(db, "SELECT klasa, datadok, wartosc FROM dok WHERE nrinw=? AND rrrrmm='      '", -1, &docs,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO amort VALUES(?,?,?,?,?,?,?,?,' 0')", -1, &add, nullptr);
    sqlite3_prepare_v2(db, "UPDATE rocz SET year_book=year_book+?, year_tax=year_tax+? WHERE nrinw=? AND rok='2024'",
                       -1, &upd, nullptr);
    sqlite3_prepare_v2(db, "UPDATE dok SET rrrrmm=? WHERE nrinw=? AND rrrrmm='      ' AND datadok<='20240331'", -1,
                       &approve, nullptr);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    int64_t total = 0;
    while (sqlite3_step(cards) == SQLITE_ROW) {
        const std::string nrinw = reinterpret_cast<const char*>(sqlite3_column_text(cards, 0));
        const std::string grupa = reinterpret_cast<const char*>(sqlite3_column_text(cards, 1));
        const Date received = date_of(reinterpret_cast<const char*>(sqlite3_column_text(cards, 2)));
        const Method m{reinterpret_cast<const char*>(sqlite3_column_text(cards, 3))[0], sqlite3_column_int64(cards, 4),
                       sqlite3_column_int64(cards, 5)};
        const depreciation::Season season{reinterpret_cast<const char*>(sqlite3_column_text(cards, 6)),
                                          reinterpret_cast<const char*>(sqlite3_column_text(cards, 7))[0]};
        const std::string state = reinterpret_cast<const char*>(sqlite3_column_text(cards, 8));
        sqlite3_bind_text(year, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(year) != SQLITE_ROW) std::exit(1);
        int64_t gross = sqlite3_column_int64(year, 0), accumulated = sqlite3_column_int64(year, 1);
        const int64_t brought = sqlite3_column_int64(year, 2);
        sqlite3_reset(year);
        Date correction;
        sqlite3_bind_text(docs, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(docs) == SQLITE_ROW) {
            const std::string dated = reinterpret_cast<const char*>(sqlite3_column_text(docs, 1));
            if (dated.substr(0, 6) >= rm) gross -= sqlite3_column_int64(docs, 2);
            if (dated.substr(0, 6) <= rm) correction = date_of(dated.c_str());
        }
        sqlite3_reset(docs);
        const depreciation::DueInput due{rm, received, {}, m, season, state, correction, gross - accumulated};
        int64_t amount = 0;
        if (depreciation::write_off_due(due, s))
            amount = depreciation::write_off_amount({rm, received, {}, m, season, gross, accumulated, brought, 0}, s);
        if (amount != 0) {
            sqlite3_bind_text(add, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 2, rm.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 3, grupa.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 4, std::string(1, m.code).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(add, 5, m.rate);
            sqlite3_bind_int64(add, 6, m.factor);
            sqlite3_bind_int64(add, 7, amount);
            sqlite3_bind_int64(add, 8, amount);
            check(sqlite3_step(add), db);
            sqlite3_reset(add);
            sqlite3_bind_int64(upd, 1, amount);
            sqlite3_bind_int64(upd, 2, amount);
            sqlite3_bind_text(upd, 3, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(upd), db);
            sqlite3_reset(upd);
            total += amount;
        }
        sqlite3_bind_text(approve, 1, rm.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(approve, 2, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(approve), db);
        sqlite3_reset(approve);
    }
    check(sqlite3_exec(db, "UPDATE kst SET stan=stan WHERE 0; COMMIT", nullptr, nullptr, nullptr), db);
    for (sqlite3_stmt* st : {cards, year, docs, add, upd, approve}) sqlite3_finalize(st);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 100'000;
    const std::filesystem::path dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "vk_bench_close";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    register_all_functions();
    stand_ins();
    const assets::ParametersInMemory in_memory(params(), write_period);
    os::set_root(dir);
    dbf::set_deleted_hidden(true);

    const double e_build = seconds([n] { build_tables(n); });
    double e_cpu = 0, s_cpu = 0;
    const double e_close = seconds([] { depreciation::AKTUALIZUJ(); }, &e_cpu);
    int64_t e_total = 0;
    uint32_t e_rows = 0;
    tables::KORAOPEN(92, {}, "AP");
    for (dbf::go_top(); !dbf::eof(); dbf::skip(), ++e_rows) e_total += std::llround(dbf::get("WARTOSCK").num_or(0) * 100);
    tables::KORACLOSE(92);

    sqlite3* db = nullptr;
    check(sqlite3_open((dir / "bench.sqlite").c_str(), &db), db);
    const double s_build = seconds([&] { build_sqlite(db, n); });
    int64_t s_total = 0;
    const double s_close = seconds([&] { s_total = close_sqlite(db); }, &s_cpu);
    sqlite3_close(db);

    std::printf("cards %u: engine period %s, %u write-off rows, book total %.2f; SQLite total %.2f\n", n,
                params()[3].text_or().c_str(), e_rows, static_cast<double>(e_total) / 100,
                static_cast<double>(s_total) / 100);
    std::printf("%-28s %10s %10s %8s\n", "", "engine s", "SQLite s", "ratio");
    std::printf("%-28s %10.3f %10.3f %8.2f\n", "build the register", e_build, s_build, s_build / e_build);
    std::printf("%-28s %10.3f %10.3f %8.2f\n", "close one period", e_close, s_close, s_close / e_close);
    std::printf("%-28s %10.3f %10.3f %8.2f\n", "  of it processor time", e_cpu, s_cpu, s_cpu / e_cpu);
    std::filesystem::remove_all(dir);
    return e_total == s_total ? 0 : 1;
}
