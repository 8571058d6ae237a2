// The plan of a year generated from N active cards, without and with the year's documents, against the same
// reads and writes through SQLite's C API in one transaction (by hand, never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_plan
//   build/release/tools/bench_plan/bench_plan [cards] [directory]
// The cards are the close benchmark's (2024, every twentieth with a value change in March); their yearly rows and
// documents carry the methods the plan reads from them. The engine runs the generation itself: the plan files
// emptied exclusively, a header per card and its entries with twelve amounts per side, committed. SQLite holds the
// columns the generation reads and writes, the plan's orders as indexes, and computes the amounts by the same
// rules. A ratio above 1 means the engine was faster.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_init.h"
#include "depreciation/plan.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "register_rows.h"
#include "../tool_args.h"
#include "startup/users.h"
#include "tables/opener.h"

namespace {

using namespace vk;
using namespace vk::bench;
using depreciation::PlanAsset;
using depreciation::PlanEntry;

// The year handed to OPENPLAP and plan_months. The SQLite side writes 2024 into its SQL, its
// literals and the start date, so changing only this constant makes the two sides plan different
// years.
const char* const kYear = "2024";

// The card's method on both sides, as the plan reads it from the yearly row and a value change.
void add_methods(Row& r, uint32_t i) {
    // The method code becomes a one-character text, and the K and P fields get the same code, rate
    // and factor. The two sides therefore differ only in what the yearly row and documents carry.
    // build_sqlite binds the same rate and factor as plain integers.
    const Card c = card(i);
    r.insert(r.end(), {{"RODZAMK", Value(std::string(1, c.method.code))}, {"RODZAMP", Value(std::string(1, c.method.code))},
                       {"STAWKAK", money(c.method.rate)}, {"STAWKAP", money(c.method.rate)},
                       {"WSPOLCZK", money(c.method.factor)}, {"WSPOLCZP", money(c.method.factor)}});
}
// The row factory that main passes to build_tables for yearly rows. It is the shared yearly row
// with the method fields appended.
Row plan_year_row(uint32_t i) {
    Row r = year_row(i);
    add_methods(r, i);
    return r;
}
// The document counterpart of plan_year_row. It has the same method fields, so a document can
// change the method the plan continues with.
Row plan_document_row(uint32_t i) {
    Row r = document_row(i);
    add_methods(r, i);
    return r;
}

// MYALERT is replaced by one that prints its first argument to stderr and returns 2 without
// reading the terminal. An alert raised during generation then leaves a trace but never stops the
// run.
void stand_ins() {
    registry().add("MYALERT", [](Args a) {
        std::fprintf(stderr, "%s\n", arg(a, 0).text_or().c_str());
        return Value(2);
    });
    // The generation looks for Esc between cards: a terminal on which no key is ever pressed.
    auto keyboard = std::make_unique<term::ScriptedBackend>();
    // No keys are added and running out of them does nothing, so each poll for Esc meets an
    // exhausted script instead of stopping the generation.
    keyboard->on_exhausted([] {});
    term::set_backend(std::move(keyboard));
}

// The engine's plan: entries and the sum of their book amounts.
std::pair<uint32_t, int64_t> engine_plan() {
    // rows counts plan entry records, not headers. A card with an opening entry and one document
    // adds 2.
    uint32_t rows = 0;
    int64_t total = 0;
    // OPENPLAP reopens the plan of kYear after generate_plan, so the count reads what the
    // generation committed.
    depreciation::OPENPLAP(kYear, "P");
    // The ++rows in the increment runs once per record, after its twelve months are added.
    for (dbf::go_top(); !dbf::eof(); dbf::skip(), ++rows)
        for (int m = 1; m <= 12; ++m)
            total += std::llround(dbf::get((m < 10 ? "WARTK0" : "WARTK") + std::to_string(m)).num_or(0) * 100);
    // Closes the plan entries table before the next generation, which empties the plan files
    // exclusively.
    tables::KORACLOSE(depreciation::kPlanEntries);
    return {rows, total};
}

// ---- SQLite

void build_sqlite(sqlite3* db, uint32_t n) {
    // Builds the 24 month columns of plap, K side first: side "k" and m=3 give ", wartk03
    // INTEGER".
    std::string months;
    for (const char* side : {"k", "p"})
        for (int m = 1; m <= 12; ++m) months += std::string(", wart") + side + (m < 10 ? "0" : "") + std::to_string(m) + " INTEGER";
    // kst holds the cards and rocz one row per card and year. dok holds the documents, and dok2
    // serves the per-card ORDER BY datadok. The plm, pln, pldp and plnd indexes stand for the
    // plan's orders. Every header and entry insert updates them, so their upkeep is part of the
    // timed cost.
    const std::string schema =
        "CREATE TABLE kst(nrinw TEXT PRIMARY KEY, archiwum TEXT, nazwa TEXT, grupa TEXT, dzial TEXT, osoba TEXT,"
        " stan TEXT, sezon TEXT, sezonam TEXT, datap TEXT, datal TEXT);"
        "CREATE TABLE rocz(nrinw TEXT, rok TEXT, w_przeszk INTEGER, w_przeszp INTEGER, um_przeszk INTEGER,"
        " um_przeszp INTEGER, um_jednk INTEGER, um_jednp INTEGER, rodzamk TEXT, stawkak INTEGER, wspolczk INTEGER,"
        " rodzamp TEXT, stawkap INTEGER, wspolczp INTEGER, PRIMARY KEY(nrinw, rok));"
        "CREATE TABLE dok(nrinw TEXT, klasa TEXT, typdok TEXT, nrdok TEXT, datadok TEXT, wartosck INTEGER,"
        " wartoscp INTEGER, umorzk INTEGER, umorzp INTEGER, rodzamk TEXT, stawkak INTEGER, wspolczk INTEGER,"
        " rodzamp TEXT, stawkap INTEGER, wspolczp INTEGER);"
        "CREATE INDEX dok2 ON dok(nrinw, datadok);"
        "CREATE TABLE plam(stid INTEGER, nrinw TEXT, nazwa TEXT, datap TEXT, datal TEXT, w_bk INTEGER, w_bp INTEGER,"
        " w_umk INTEGER, w_ump INTEGER, um_jednk INTEGER, um_jednp INTEGER, grupa TEXT, dzial TEXT, osoba TEXT,"
        " stan TEXT, sezon TEXT, sezonam TEXT, rodzamk TEXT, rodzamp TEXT, stawkak INTEGER, stawkap INTEGER,"
        " wspolczk INTEGER, wspolczp INTEGER);"
        "CREATE INDEX plm ON plam(stid, nrinw); CREATE INDEX pln ON plam(nrinw, stid);"
        "CREATE TABLE plap(stid INTEGER, dataplan TEXT, datakor TEXT, mczmiak TEXT, mczmiap TEXT, grupa TEXT,"
        " dzial TEXT, osoba TEXT, stan TEXT, rodzamk TEXT, rodzamp TEXT, sezon TEXT, sezonam TEXT, w_bk INTEGER,"
        " w_bp INTEGER, w_umk INTEGER, w_ump INTEGER, stawkak INTEGER, stawkap INTEGER, wspolczk INTEGER,"
        " wspolczp INTEGER" + months + ", userid TEXT, typdok TEXT, nrdok TEXT, opis TEXT);"
        "CREATE INDEX pldp ON plap(stid, dataplan); CREATE INDEX plnd ON plap(typdok, nrdok);";
    // The schema is created outside the transaction with plain CREATE TABLE. main empties the
    // directory first, so the file is new and no table exists yet.
    check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db);
    // All inserts of the build share one transaction, committed after the statements are
    // finalized.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *k = nullptr, *r = nullptr, *d = nullptr;
    // archiwum is a single space, which is what generate_sqlite's filter archiwum=' ' selects.
    // datal is eight spaces.
    sqlite3_prepare_v2(db, "INSERT INTO kst VALUES(?,' ',?,'491','   ','     1',' ',?,?,?,'        ')", -1, &k, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO rocz VALUES(?,'2024',?,?,?,?,0,0,?,?,?,?,?,?)", -1, &r, nullptr);
    // Every document is a KB01 of class KB dated 20240315, adding 10000 to the value on both sides
    // and nothing to the write-offs.
    sqlite3_prepare_v2(db, "INSERT INTO dok VALUES(?,'KB','KB01',?,'20240315',10000,10000,0,0,?,?,?,?,?,?)", -1, &d,
                       nullptr);
    for (uint32_t i = 1; i <= n; ++i) {
        const Card c = card(i);
        char datap[16];
        // The receipt date is the tenth of a month in 2020: i=1 gives 20200210, i=11 gives
        // 20201210, i=12 gives 20200110. Every card is therefore received before 2024 and gets an
        // opening entry in generate_sqlite.
        std::snprintf(datap, sizeof datap, "2020%02u10", 1 + i % 12);
        const std::string method(1, c.method.code), name = "Środek trwały " + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, which the local strings and the datap
        // buffer need. The string literals below are bound SQLITE_STATIC because they outlive the
        // statement.
        sqlite3_bind_text(k, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(k, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(k, 3, c.seasonal ? kSummer : "            ", -1, SQLITE_STATIC);
        sqlite3_bind_text(k, 4, c.seasonal ? "S" : " ", -1, SQLITE_STATIC);
        sqlite3_bind_text(k, 5, datap, -1, SQLITE_TRANSIENT);
        check(sqlite3_step(k), db);
        sqlite3_reset(k);
        // from is the first parameter of the K side, and the P side follows three parameters
        // later. For rocz, from=6 binds ?6–?8 to rodzamk, stawkak, wspolczk and ?9–?11 to the P
        // fields. For dok, from=3 binds ?3–?8.
        auto bind_methods = [&](sqlite3_stmt* st, int from) {
            for (int side = 0; side < 2; ++side) {
                sqlite3_bind_text(st, from + 3 * side, method.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, from + 3 * side + 1, c.method.rate);
                sqlite3_bind_int64(st, from + 3 * side + 2, c.method.factor);
            }
        };
        sqlite3_bind_text(r, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
        // Gross value and brought-in write-off are the same on both sides, as in the engine's
        // yearly rows.
        sqlite3_bind_int64(r, 2, c.gross);
        sqlite3_bind_int64(r, 3, c.gross);
        sqlite3_bind_int64(r, 4, c.brought_in);
        sqlite3_bind_int64(r, 5, c.brought_in);
        bind_methods(r, 6);
        check(sqlite3_step(r), db);
        sqlite3_reset(r);
        // Only cards with a correction get a document, numbered with the card's index as text.
        if (c.correction) {
            const std::string number = std::to_string(i);
            sqlite3_bind_text(d, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(d, 2, number.c_str(), -1, SQLITE_TRANSIENT);
            bind_methods(d, 3);
            check(sqlite3_step(d), db);
            sqlite3_reset(d);
        }
    }
    // The statements are finalized before COMMIT so no statement is still active when the
    // transaction ends.
    for (sqlite3_stmt* s : {k, r, d}) sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// The generation in SQLite: the plan emptied, then a header and its entries per card received by the year's end,
// in one transaction. The total of the book amounts.
int64_t generate_sqlite(sqlite3* db, bool with_documents) {
    // Cards received on or before this date get an opening entry dated on it.
    const Date start = Date::from_ymd(2024, 1, 1);
    sqlite3_stmt *cards = nullptr, *year = nullptr, *docs = nullptr, *header = nullptr, *entry = nullptr;
    // YYYYMMDD text compares like dates. Taking cards in nrinw order numbers the headers' stid in
    // inventory order.
    check(sqlite3_prepare_v2(db,
                             "SELECT nrinw, nazwa, grupa, dzial, osoba, stan, sezon, sezonam, datap, datal FROM kst"
                             " WHERE archiwum=' ' AND datap<='20241231' ORDER BY nrinw",
                             -1, &cards, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "SELECT w_przeszk, w_przeszp, um_przeszk, um_przeszp, um_jednk, um_jednp, rodzamk, stawkak,"
                             " wspolczk, rodzamp, stawkap, wspolczp FROM rocz WHERE nrinw=? AND rok='2024'",
                             -1, &year, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "SELECT klasa, typdok, nrdok, datadok, wartosck, wartoscp, umorzk, umorzp, rodzamk,"
                             " stawkak, wspolczk, rodzamp, stawkap, wspolczp FROM dok"
                             " WHERE nrinw=? AND datadok BETWEEN '20240101' AND '20241231' ORDER BY datadok",
                             -1, &docs, nullptr),
          db);
    // The first "?" plus 22 more cover plam's 23 columns. Further down, 1 plus 48 cover plap's 49:
    // 21 fixed columns, 24 months and 4 trailing ones.
    std::string marks;
    for (int i = 0; i < 22; ++i) marks += ",?";
    check(sqlite3_prepare_v2(db, ("INSERT INTO plam VALUES(?" + marks + ")").c_str(), -1, &header, nullptr), db);
    marks.clear();
    for (int i = 0; i < 48; ++i) marks += ",?";
    check(sqlite3_prepare_v2(db, ("INSERT INTO plap VALUES(?" + marks + ")").c_str(), -1, &entry, nullptr), db);
    // Both plan tables are emptied in the same transaction that refills them, so the call with
    // documents replaces the plan of the call without.
    check(sqlite3_exec(db, "BEGIN; DELETE FROM plam; DELETE FROM plap;", nullptr, nullptr, nullptr), db);
    // stid advances only for cards that end up with at least one entry.
    int64_t total = 0, stid = 0;
    const std::string today = Date::today().dtos();
    while (sqlite3_step(cards) == SQLITE_ROW) {
        const std::string nrinw = column_text(cards, 0);
        const Date datap = column_date(cards, 8), datal = column_date(cards, 9);
        // running carries the card's grouping fields and its yearly values. It is the base of the
        // opening entry, and of the first document when there is no opening entry.
        PlanEntry running;
        running.grupa = column_text(cards, 2);
        running.dzial = column_text(cards, 3);
        running.osoba = column_text(cards, 4);
        running.stan = column_text(cards, 5);
        running.sezon = column_text(cards, 6);
        running.sezonam = column_text(cards, 7);
        PlanAsset asset;
        asset.received = datap;
        sqlite3_bind_text(year, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        // A card without a yearly row keeps running's sides as constructed.
        if (sqlite3_step(year) == SQLITE_ROW)
            for (int side = 0; side < 2; ++side) {
                depreciation::PlanSide& s = running.side[side];
                s.gross = sqlite3_column_int64(year, side);
                // The brought-in write-off starts the entry's accumulated amount and is also given
                // to plan_months through asset.
                s.accumulated = asset.brought_in[side] = sqlite3_column_int64(year, 2 + side);
                asset.one_time[side] = sqlite3_column_int64(year, 4 + side);
                s.method = column_text(year, 6 + 3 * side)[0];
                s.rate = sqlite3_column_int64(year, 7 + 3 * side);
                s.factor = sqlite3_column_int64(year, 8 + 3 * side);
            }
        sqlite3_reset(year);
        std::vector<PlanEntry> chain;
        if (datap <= start) {
            chain.push_back(running);
            chain.back().dataplan = start;
            chain.back().opis = "BO - Pozycja wygenerowana";
            for (int side = 0; side < 2; ++side) {
                // plan_months runs after push_back so that index 0 names the entry just added,
                // with its change month 202401 already set.
                chain.back().side[side].change = "202401";
                chain.back().side[side].months = depreciation::plan_months(chain, 0, side, asset, kYear);
            }
        }
        if (with_documents) {
            sqlite3_bind_text(docs, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(docs) == SQLITE_ROW) {
                // Each document copies the latest entry, so its amounts add to what came before. A
                // gross of G becomes G + 10000 after one of build_sqlite's documents.
                PlanEntry e = chain.empty() ? running : chain.back();
                e.klasa = column_text(docs, 0);
                e.typdok = column_text(docs, 1);
                e.nrdok = column_text(docs, 2);
                e.dataplan = e.datakor = column_date(docs, 3);
                for (int side = 0; side < 2; ++side) {
                    depreciation::PlanSide& s = e.side[side];
                    s.gross += sqlite3_column_int64(docs, 4 + side);
                    s.accumulated += sqlite3_column_int64(docs, 6 + side);
                    s.method = column_text(docs, 8 + 3 * side)[0];
                    s.rate = sqlite3_column_int64(docs, 9 + 3 * side);
                    s.factor = sqlite3_column_int64(docs, 10 + 3 * side);
                    // The change month is the first six characters of YYYYMMDD: 20240315 gives
                    // "202403".
                    s.change = e.dataplan.dtos().substr(0, 6);
                }
                e.opis = e.typdok + " " + e.nrdok;
                chain.push_back(e);
                // Only the new last entry's months are computed. Earlier entries keep the months
                // they got when they were added.
                for (int side = 0; side < 2; ++side)
                    chain.back().side[side].months = depreciation::plan_months(chain, chain.size() - 1, side, asset, kYear);
            }
            sqlite3_reset(docs);
        }
        // A card with no entries gets no header and uses no stid.
        if (chain.empty()) continue;
        ++stid;
        // The header takes grouping, methods, rates and factors from the first entry. Its gross,
        // accumulated and one-time amounts come from running, i.e. the yearly row before any
        // document.
        const PlanEntry& first = chain.front();
        int c = 1;
        sqlite3_bind_int64(header, c++, stid);
        sqlite3_bind_text(header, c++, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        // The card statement still points at this card's row, so its name can be read here.
        sqlite3_bind_text(header, c++, column_text(cards, 1).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, c++, datap.dtos().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, c++, datal.dtos().c_str(), -1, SQLITE_TRANSIENT);
        for (int side = 0; side < 2; ++side) sqlite3_bind_int64(header, c++, running.side[side].gross);
        for (int side = 0; side < 2; ++side) sqlite3_bind_int64(header, c++, running.side[side].accumulated);
        for (int side = 0; side < 2; ++side) sqlite3_bind_int64(header, c++, asset.one_time[side]);
        for (const std::string* t : {&first.grupa, &first.dzial, &first.osoba, &first.stan, &first.sezon, &first.sezonam})
            sqlite3_bind_text(header, c++, t->c_str(), -1, SQLITE_TRANSIENT);
        for (int side = 0; side < 2; ++side)
            sqlite3_bind_text(header, c++, std::string(1, first.side[side].method).c_str(), -1, SQLITE_TRANSIENT);
        for (int side = 0; side < 2; ++side) sqlite3_bind_int64(header, c++, first.side[side].rate);
        for (int side = 0; side < 2; ++side) sqlite3_bind_int64(header, c++, first.side[side].factor);
        check(sqlite3_step(header), db);
        sqlite3_reset(header);
        for (const PlanEntry& e : chain) {
            c = 1;
            sqlite3_bind_int64(entry, c++, stid);
            sqlite3_bind_text(entry, c++, e.dataplan.dtos().c_str(), -1, SQLITE_TRANSIENT);
            // The datakor column of every entry gets the date of the run, taken once before the
            // loop.
            sqlite3_bind_text(entry, c++, today.c_str(), -1, SQLITE_TRANSIENT);
            for (int side = 0; side < 2; ++side)
                sqlite3_bind_text(entry, c++, e.side[side].change.c_str(), -1, SQLITE_TRANSIENT);
            for (const std::string* t : {&e.grupa, &e.dzial, &e.osoba, &e.stan})
                sqlite3_bind_text(entry, c++, t->c_str(), -1, SQLITE_TRANSIENT);
            for (int side = 0; side < 2; ++side)
                sqlite3_bind_text(entry, c++, std::string(1, e.side[side].method).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, c++, e.sezon.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, c++, e.sezonam.c_str(), -1, SQLITE_TRANSIENT);
            for (int side = 0; side < 2; ++side) sqlite3_bind_int64(entry, c++, e.side[side].gross);
            for (int side = 0; side < 2; ++side) sqlite3_bind_int64(entry, c++, e.side[side].accumulated);
            for (int side = 0; side < 2; ++side) sqlite3_bind_int64(entry, c++, e.side[side].rate);
            for (int side = 0; side < 2; ++side) sqlite3_bind_int64(entry, c++, e.side[side].factor);
            for (int side = 0; side < 2; ++side)
                for (int m = 0; m < 12; ++m) sqlite3_bind_int64(entry, c++, e.side[side].months[m]);
            // Only the K side's months enter the total, matching engine_plan's sum of the WARTK
            // fields.
            for (int m = 0; m < 12; ++m) total += e.side[0].months[m];
            sqlite3_bind_text(entry, c++, " 0", -1, SQLITE_STATIC);
            for (const std::string* t : {&e.typdok, &e.nrdok, &e.opis})
                sqlite3_bind_text(entry, c++, t->c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(entry), db);
            sqlite3_reset(entry);
        }
    }
    // The whole plan becomes visible at once, and the statements are finalized after the commit.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    for (sqlite3_stmt* st : {cards, year, docs, header, entry}) sqlite3_finalize(st);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_plan", "[CARDS] [DIRECTORY]",
                            "Times the plan's generation from CARDS cards (100000) against SQLite, in DIRECTORY\n"
                            "(kept afterwards for checking) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 2);
    const auto n = static_cast<uint32_t>(args.number(1, "cards", 100'000));
    // Without a directory argument, a fixed name under the system's temporary directory is used.
    const std::filesystem::path dir =
        args.text(2) ? args.text(2) : std::filesystem::temp_directory_path() / "vk_bench_plan";
    // Any previous contents are deleted, including those of a directory given on the command line.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    register_all_functions();
    stand_ins();
    startup::USER_SYSTEM(14);
    const assets::ParametersInMemory in_memory(params(), write_period);
    os::set_root(dir);
    dbf::set_deleted_hidden(true);

    // The engine's build cost covers on_disk(dir) as well as build_tables.
    const Cost e_build = cost([&] {
        build_tables(n, plan_year_row, plan_document_row);
        on_disk(dir);
    });
    bool ok = true;
    std::pair<uint32_t, int64_t> e_plain, e_docs;
    // generate_plan is called before ok is tested, so the generation with documents still runs
    // after the first one fails.
    const Cost e_gen = cost([&] { ok = depreciation::generate_plan(false) && ok; });
    // Reading the plan back is outside the timed part.
    e_plain = engine_plan();
    const Cost e_gen_docs = cost([&] { ok = depreciation::generate_plan(true) && ok; });
    e_docs = engine_plan();

    sqlite3* db = nullptr;
    // The SQLite file lies in the same directory, so it is removed with it or kept with it.
    check(sqlite3_open((dir / "plan.sqlite").c_str(), &db), db);
    const Cost s_build = cost([&] { build_sqlite(db, n); });
    int64_t s_plain = 0, s_docs = 0;
    // The second call empties and regenerates the plan inside its own transaction.
    const Cost s_gen = cost([&] { s_plain = generate_sqlite(db, false); });
    const Cost s_gen_docs = cost([&] { s_docs = generate_sqlite(db, true); });
    sqlite3_close(db);

    // Totals are kept in hundredths and printed in whole units: 123456 prints as 1234.56.
    std::printf("cards %u: engine entries %u / %u (with documents), book totals %.2f / %.2f; SQLite %.2f / %.2f\n", n,
                e_plain.first, e_docs.first, static_cast<double>(e_plain.second) / 100,
                static_cast<double>(e_docs.second) / 100, static_cast<double>(s_plain) / 100,
                static_cast<double>(s_docs) / 100);
    std::printf("%-34s %9s %9s %7s\n", "", "engine", "SQLite", "ratio");
    auto line = [](const char* what, double e, double s) { std::printf("%-34s %9.3f %9.3f %7.2f\n", what, e, s, s / e); };
    line("build the register, s", e_build.wall, s_build.wall);
    line("generate the plan, s", e_gen.wall, s_gen.wall);
    line("  of it processor s", e_gen.cpu, s_gen.cpu);
    line("generate with documents, s", e_gen_docs.wall, s_gen_docs.wall);
    line("  of it processor s", e_gen_docs.cpu, s_gen_docs.cpu);
    if (!args.text(2)) std::filesystem::remove_all(dir);  // a directory given is kept for checking the tables
    // The exit code is 0 only if both engine generations succeeded and both K totals equal
    // SQLite's to the hundredth.
    return ok && e_plain.second == s_plain && e_docs.second == s_docs ? 0 : 1;
}
