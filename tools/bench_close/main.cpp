// The close of one period on N active cards, against the same reads and writes through SQLite's C API in one
// transaction, then the year close over the same cards (by hand, never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_close
//   build/release/tools/bench_close/bench_close [cards] [directory]
// A directory given is kept afterwards, so the tables can be checked (tools/dbf check).
// The engine runs the menu action itself: exclusive opens, the write journal, every card's write-off row, yearly
// row and documents, the parameter file, and the flush of every file at the end. SQLite runs with its default
// rollback journal and synchronous=FULL, so both sides finish with their changes on the disk and all-or-nothing.
// Cards mix linear, degressive, one-time and not depreciated methods, seasonal cards and fully written-off ones;
// every twentieth card has a value change dated in the month closed. The engine's build ends with its files on the
// disk, as the SQLite builds end committed. SQLite runs twice: on narrow tables holding
// only the columns the close reads, and on tables holding every field of the engine's four tables with the same
// values and the engine's orders as indexes, the close there computing both sides as the engine does. A ratio
// above 1 means the engine was faster.
#include <sqlite3.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app_init.h"
#include "register_rows.h"
#include "../tool_args.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "depreciation/write_offs.h"
#include "depreciation/year_close.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "startup/users.h"
#include "tables/opener.h"

namespace {

using namespace vk;
using depreciation::Method;
using namespace vk::bench;

// Replaces the MYALERT call with one that prints its first argument to standard error and answers
// every call with 2, so a message raised during the closes is shown on the console instead of on
// the terminal.
void stand_ins() {
    registry().add("MYALERT", [](Args a) {
        std::fprintf(stderr, "%s\n", arg(a, 0).text_or().c_str());
        return Value(2);
    });
    // The work is timed, not the drawing of its progress window (the SQLite side shows none).
    depreciation::set_close_progress([](const std::string&, const std::string&, long, long) {});
}

// The same register in SQLite, narrow: only the columns the close reads.
void build_sqlite(sqlite3* db, uint32_t n) {
    // Amounts are INTEGER columns, and every date or period is fixed-width text. Because the text
    // is fixed width, comparing strings gives the same order as comparing dates. The dok5 index on
    // (nrinw, rrrrmm) serves the close's look-up of a card's unapproved documents. The amort
    // indexes are kept up to date on each write-off row inserted.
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
    // One transaction around every insert, so the build commits once at the end rather than once
    // per row.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *k = nullptr, *r = nullptr, *d = nullptr;
    // Archiwum is always blank here, so every card counts as active, and stan is always blank.
    // Seven values are bound per card.
    sqlite3_prepare_v2(db, "INSERT INTO kst VALUES(?,' ','491',?,?,?,?,?,?,' ')", -1, &k, nullptr);
    // The year's write-offs start at zero, so the close adds to them from nothing.
    sqlite3_prepare_v2(db, "INSERT INTO rocz VALUES(?,'2024',?,?,?,0,0)", -1, &r, nullptr);
    // The same unapproved document for every card with a correction: class KB, dated 2024-03-15,
    // worth 10000, with blank rrrrmm.
    sqlite3_prepare_v2(db, "INSERT INTO dok VALUES(?,'KB','20240315',10000,'      ')", -1, &d, nullptr);
    for (uint32_t i = 1; i <= n; ++i) {
        const Card c = card(i);
        char datap[16];
        // The received date is the 10th of month 1 + i % 12 of 2020; for example, i = 5 gives
        // "20200610".
        std::snprintf(datap, sizeof datap, "2020%02u10", 1 + i % 12);
        sqlite3_bind_text(k, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(k, 2, datap, -1, SQLITE_TRANSIENT);
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the temporary
        // string is destroyed at the end of this statement.
        sqlite3_bind_text(k, 3, std::string(1, c.method.code).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(k, 4, c.method.rate);
        sqlite3_bind_int64(k, 5, c.method.factor);
        // The literals outlive the statement, so SQLITE_STATIC binds them without a copy.
        sqlite3_bind_text(k, 6, c.seasonal ? kSummer : "            ", -1, SQLITE_STATIC);
        sqlite3_bind_text(k, 7, c.seasonal ? "S" : " ", -1, SQLITE_STATIC);
        check(sqlite3_step(k), db);
        // Resetting after each step lets the same prepared statement be bound again for the next
        // card.
        sqlite3_reset(k);
        sqlite3_bind_text(r, 1, c.nrinw.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(r, 2, c.gross);
        // A card with a correction has its year gross raised by the same 10000 as its document.
        // The close takes the document back off, so it computes from the gross before the change.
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
    // All three statements are finalized before COMMIT, and none of them is still stepping at that
    // point.
    for (sqlite3_stmt* s : {k, r, d}) sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// Splits fixed-width YYYYMMDD text into year, month and day; for example, "20240315" gives 2024,
// 3, 15. std::stoi throws if a part holds no digits.
Date date_of(const char* yyyymmdd) {
    const std::string s(yyyymmdd);
    return Date::from_ymd(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)));
}

// The close of March 2024 through SQLite: the same reads, rules and writes, in one transaction.
int64_t close_sqlite(sqlite3* db) {
    // The period closed, March 2024. Because it is fixed-width YYYYMM, document dates can be
    // compared by their first six characters.
    const std::string rm = "202403";
    const depreciation::WriteOffSettings s{'M', 'B', 'D', "01"};
    sqlite3_stmt *cards = nullptr, *year = nullptr, *docs = nullptr, *add = nullptr, *upd = nullptr,
                 *approve = nullptr;
    // Only active cards are read, in card-number order, which is the order of the primary key.
    sqlite3_prepare_v2(db, "SELECT nrinw, grupa, datap, method, rate, factor, sezon, sezonam, stan FROM kst"
                           " WHERE archiwum=' ' ORDER BY nrinw", -1, &cards, nullptr);
    // Column 0 is the gross including corrections, column 1 is what was written off before this
    // year plus this year so far, and column 2 is the part written off before this year.
    sqlite3_prepare_v2(db, "SELECT gross + kb, brought + year_book, brought FROM rocz WHERE nrinw=? AND rok='2024'",
                       -1, &year, nullptr);
    // The documents not yet approved in any period have six blanks in rrrrmm.
    sqlite3_prepare_v2(db, "SELECT klasa, datadok, wartosc FROM dok WHERE nrinw=? AND rrrrmm='      '", -1, &docs,
                       nullptr);
    // The ninth column, userid, is the same literal on every row.
    sqlite3_prepare_v2(db, "INSERT INTO amort VALUES(?,?,?,?,?,?,?,?,' 0')", -1, &add, nullptr);
    sqlite3_prepare_v2(db, "UPDATE rocz SET year_book=year_book+?, year_tax=year_tax+? WHERE nrinw=? AND rok='2024'",
                       -1, &upd, nullptr);
    // Stamps the period on the card's unapproved documents dated up to the last day of March.
    sqlite3_prepare_v2(db, "UPDATE dok SET rrrrmm=? WHERE nrinw=? AND rrrrmm='      ' AND datadok<='20240331'", -1,
                       &approve, nullptr);
    // BEGIN comes after the prepares, so the reads, the inserts and the updates of every card
    // commit together.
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
        // Each card built has a year row, so a card without one ends the run with exit status 1.
        if (sqlite3_step(year) != SQLITE_ROW) std::exit(1);
        int64_t gross = sqlite3_column_int64(year, 0), accumulated = sqlite3_column_int64(year, 1);
        const int64_t brought = sqlite3_column_int64(year, 2);
        // The year statement is reset before the documents are read and before the next card binds
        // it again.
        sqlite3_reset(year);
        // The correction date stays default-constructed unless a document is dated in or before
        // the period.
        Date correction;
        sqlite3_bind_text(docs, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(docs) == SQLITE_ROW) {
            const std::string dated = reinterpret_cast<const char*>(sqlite3_column_text(docs, 1));
            // A document dated in the period or later is taken back off the gross. For example,
            // gross+kb of G+10000 with the document of 20240315 gives G, the gross before the
            // change.
            if (dated.substr(0, 6) >= rm) gross -= sqlite3_column_int64(docs, 2);
            // Of the documents dated up to the period, the last one read sets the correction date;
            // 20240315 gives 2024-03-15.
            if (dated.substr(0, 6) <= rm) correction = date_of(dated.c_str());
        }
        sqlite3_reset(docs);
        // The liquidation date is left empty. The last field is what remains to write off, gross
        // minus accumulated.
        const depreciation::DueInput due{rm, received, {}, m, season, state, correction, gross - accumulated};
        int64_t amount = 0;
        // The amount is computed only for a card the rules find due. A card that is not due, or
        // that has an amount of 0, gets no write-off row and no year update.
        if (depreciation::write_off_due(due, s))
            amount = depreciation::write_off_amount({rm, received, {}, m, season, gross, accumulated, brought, 0}, s);
        if (amount != 0) {
            sqlite3_bind_text(add, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 2, rm.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 3, grupa.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 4, std::string(1, m.code).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(add, 5, m.rate);
            sqlite3_bind_int64(add, 6, m.factor);
            // The narrow side writes the same amount as both its book and its tax value.
            sqlite3_bind_int64(add, 7, amount);
            sqlite3_bind_int64(add, 8, amount);
            check(sqlite3_step(add), db);
            sqlite3_reset(add);
            sqlite3_bind_int64(upd, 1, amount);
            sqlite3_bind_int64(upd, 2, amount);
            sqlite3_bind_text(upd, 3, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(upd), db);
            sqlite3_reset(upd);
            // The total is compared with the engine's book total at the end of main.
            total += amount;
        }
        // Runs for every card, including one without documents, where it updates no row.
        sqlite3_bind_text(approve, 1, rm.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(approve, 2, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(approve), db);
        sqlite3_reset(approve);
    }
    // The UPDATE matches no row because of WHERE 0, so COMMIT is what ends the transaction begun
    // before the loop.
    check(sqlite3_exec(db, "UPDATE kst SET stan=stan WHERE 0; COMMIT", nullptr, nullptr, nullptr), db);
    for (sqlite3_stmt* st : {cards, year, docs, add, upd, approve}) sqlite3_finalize(st);
    return total;
}

// ---- the same register in SQLite with every field of the engine's tables and the same orders

// A column's value as the engine's field holds it: texts padded to the width, numbers in units of the last
// decimal, dates as YYYYMMDD (blanks when empty), logicals 0 or 1.
void bind_field(sqlite3_stmt* st, int column, const dbf::FieldDef& f, const Value* v) {
    // Each field type is mapped to the form of its column, so the full tables hold what the
    // engine's files hold.
    switch (f.type) {
        case 'N':
            // A number is stored in units of its last decimal; for example, 1000 with two decimals
            // is bound as 100000. A missing value is bound as 0.
            sqlite3_bind_int64(st, column, v ? std::llround(v->num_or(0) * std::pow(10.0, f.dec)) : 0);
            return;
        case 'L': sqlite3_bind_int(st, column, v && v->logical_or(false) ? 1 : 0); return;
        // Memo fields get empty text whatever the value.
        case 'M': sqlite3_bind_text(st, column, "", 0, SQLITE_STATIC); return;
        case 'D': {
            const std::string t = v ? v->date_or().dtos() : std::string();
            // An empty date is bound as eight blanks, so it stays the same width as a filled one.
            sqlite3_bind_text(st, column, t.empty() ? "        " : t.c_str(), 8, SQLITE_TRANSIENT);
            return;
        }
        default: {
            std::string t = v ? v->text_or() : std::string();
            // Pads with spaces, or cuts, to the field's width; for example, "PROD" in a six-wide
            // field becomes "PROD  ".
            t.resize(static_cast<size_t>(f.len), ' ');
            sqlite3_bind_text(st, column, t.c_str(), f.len, SQLITE_TRANSIENT);
        }
    }
}

// The engine's orders of the four tables, as column lists.
const std::map<std::string, std::vector<const char*>>& full_orders() {
    // The orders are built once. build_sqlite_full turns each list into an index named after the
    // table and its position, such as KST1 for "ARCHIWUM,NRINW".
    static const std::map<std::string, std::vector<const char*>> orders{
        {"KST",
         {"ARCHIWUM,NRINW", "ARCHIWUM,GRUPA,NRINW", "ARCHIWUM,NAZWA", "ARCHIWUM,DZIAL,OSOBA,GRUPA,NAZWA,NRINW",
          "ARCHIWUM,DATAP,NRINW", "NRINW", "DATAL,GRUPA,NRINW"}},
        {"ROCZ", {"NRINW,ROK", "ROK,GRUPA,NRINW"}},
        {"DOKRUCH", {"DATADOK", "NRINW,DATADOK", "TYPDOK,NRDOK", "KLASA,DATADOK", "NRINW,RRRRMM"}},
        {"AMORT", {"NRINW,RRRRMM", "RRRRMM,GRUPA,NRINW"}}};
    return orders;
}

// Each field becomes a column in the structure's order: N and L fields are INTEGER and the rest
// are TEXT.
void build_sqlite_full(sqlite3* db, uint32_t n, const Structures& structures) {
    std::string schema;
    for (const auto& [table, fields] : structures) {
        schema += "CREATE TABLE " + table + "(";
        for (size_t i = 0; i < fields.size(); ++i)
            schema += (i ? ", " : "") + fields[i].name + (fields[i].type == 'N' || fields[i].type == 'L' ? " INTEGER" : " TEXT");
        schema += ");";
        int k = 0;
        // at() throws std::out_of_range for a table that has no entry in full_orders.
        for (const char* columns : full_orders().at(table))
            schema += "CREATE INDEX " + table + std::to_string(++k) + " ON " + table + "(" + columns + ");";
    }
    check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    // Inserts row(i) for i = first, first+step, … up to n. Every column of the table is bound,
    // whether or not the row names it.
    auto fill = [&](const std::string& table, uint32_t first, uint32_t step, Row (*row)(uint32_t)) {
        const dbf::Structure& fields = structures.at(table);
        std::string sql = "INSERT INTO " + table + " VALUES(";
        for (size_t i = 0; i < fields.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
        for (uint32_t i = first; i <= n; i += step) {
            const Row r = row(i);
            for (size_t f = 0; f < fields.size(); ++f) {
                const Value* v = nullptr;
                // The row's values are searched for the field's name. If a name appears twice, the
                // last one wins. A field the row lacks gets a null pointer, which bind_field turns
                // into blanks, zero or false.
                for (const auto& [name, value] : r)
                    if (fields[f].name == name) v = &value;
                bind_field(st, static_cast<int>(f) + 1, fields[f], v);
            }
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    };
    fill("KST", 1, 1, card_row);
    fill("ROCZ", 1, 1, year_row);
    // Documents go only to every kDocumentEvery-th card, starting with that card.
    fill("DOKRUCH", kDocumentEvery, kDocumentEvery, document_row);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// The close of March 2024 over the full tables, both sides as the engine computes them, in one transaction.
int64_t close_sqlite_full(sqlite3* db) {
    // The last day is bound as the upper limit of DATADOK when the documents are approved.
    const std::string rm = "202403", last_day = "20240331";
    const depreciation::WriteOffSettings s{'M', 'B', 'D', "01"};
    sqlite3_stmt *cards = nullptr, *year = nullptr, *docs = nullptr, *add = nullptr, *upd = nullptr,
                 *approve = nullptr;
    // Ordering by ARCHIWUM, NRINW matches the KST1 index, so the active cards are read in
    // card-number order.
    check(sqlite3_prepare_v2(db,
                             "SELECT NRINW, GRUPA, DATAP, DATAL, RODZAMK, STAWKAK, WSPOLCZK, RODZAMP, STAWKAP, WSPOLCZP,"
                             " SEZON, SEZONAM, STAN FROM KST WHERE ARCHIWUM=' ' ORDER BY ARCHIWUM, NRINW",
                             -1, &cards, nullptr),
          db);
    // The rowid is kept so the year row can be updated without a second look-up. The next four
    // columns are one side, and the four after them are the other side, in the same layout.
    check(sqlite3_prepare_v2(db,
                             "SELECT rowid, W_PRZESZK+W_ZWK-W_ZMK+W_KBK, UM_PRZESZK+UM_KORK+UM_ROKUK, UM_PRZESZK, UM_JEDNK,"
                             " W_PRZESZP+W_ZWP-W_ZMP+W_KBP, UM_PRZESZP+UM_KORP+UM_ROKUP, UM_PRZESZP, UM_JEDNP"
                             " FROM ROCZ WHERE NRINW=? AND ROK='2024'",
                             -1, &year, nullptr),
          db);
    // Ordering by rowid reads the documents in the order they were inserted, so the last
    // correction read is the last one appended.
    check(sqlite3_prepare_v2(db,
                             "SELECT KLASA, DATADOK, WARTOSCK, UMORZK, WARTOSCP, UMORZP FROM DOKRUCH"
                             " WHERE NRINW=? AND RRRRMM='      ' ORDER BY rowid",
                             -1, &docs, nullptr),
          db);
    // Eleven values are bound. The last five columns are the same blanks or literals on every row.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO AMORT VALUES(?,?,?,?,?,?,?,?,?,?,?,' 0','      ','        ','      ','  ')",
                             -1, &add, nullptr),
          db);
    // Updates the year row found by the year query, by its rowid.
    check(sqlite3_prepare_v2(db, "UPDATE ROCZ SET UM_ROKUK=UM_ROKUK+?, UM_ROKUP=UM_ROKUP+? WHERE rowid=?", -1, &upd,
                             nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "UPDATE DOKRUCH SET RRRRMM=? WHERE NRINW=? AND RRRRMM='      ' AND DATADOK<=?", -1,
                             &approve, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    int64_t total = 0;
    // One Side holds one set of method and balances. Index 0 is read from the K columns and index
    // 1 from the P columns.
    struct Side {
        Method method;
        int64_t gross, accumulated, brought_in, one_time;
    };
    while (sqlite3_step(cards) == SQLITE_ROW) {
        const std::string nrinw = column_text(cards, 0), grupa = column_text(cards, 1);
        const Date received = column_date(cards, 2), liquidated = column_date(cards, 3);
        Side sides[2];
        // The method codes, rates and factors are three columns apart: columns 4 to 6 for side 0
        // and 7 to 9 for side 1.
        for (int k = 0; k < 2; ++k)
            sides[k].method = Method{column_text(cards, 4 + 3 * k)[0], sqlite3_column_int64(cards, 5 + 3 * k),
                                     sqlite3_column_int64(cards, 6 + 3 * k)};
        const depreciation::Season season{column_text(cards, 10), column_text(cards, 11)[0]};
        const std::string state = column_text(cards, 12);
        sqlite3_bind_text(year, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(year) != SQLITE_ROW) std::exit(1);
        const int64_t year_row = sqlite3_column_int64(year, 0);
        for (int k = 0; k < 2; ++k) {
            // Side 0 takes year columns 1 to 4, and side 1 takes columns 5 to 8.
            sides[k].gross = sqlite3_column_int64(year, 1 + 4 * k);
            sides[k].accumulated = sqlite3_column_int64(year, 2 + 4 * k);
            sides[k].brought_in = sqlite3_column_int64(year, 3 + 4 * k);
            sides[k].one_time = sqlite3_column_int64(year, 4 + 4 * k);
        }
        sqlite3_reset(year);
        Date correction;
        bool unapproved = false;
        sqlite3_bind_text(docs, 1, nrinw.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(docs) == SQLITE_ROW) {
            // Any unapproved document, whatever its class, makes the card one whose documents are
            // approved below.
            unapproved = true;
            const std::string klasa = column_text(docs, 0), dated = column_text(docs, 1);
            // Only these three classes change the value. Documents of other classes are read and
            // approved but do not change the sums.
            const bool value_change = klasa == "KB" || klasa == "KU" || klasa == "ZW";
            if (value_change && dated.substr(0, 6) >= rm)
                for (int k = 0; k < 2; ++k) {
                    // A value change dated in the period or later is taken off both the gross and
                    // the accumulated write-off, on both sides: columns 2 and 3 for side 0, and 4
                    // and 5 for side 1.
                    sides[k].gross -= sqlite3_column_int64(docs, 2 + 2 * k);
                    sides[k].accumulated -= sqlite3_column_int64(docs, 3 + 2 * k);
                }
            if (value_change && dated.substr(0, 6) <= rm) correction = date_of(dated.c_str());
        }
        sqlite3_reset(docs);
        int64_t amounts[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const Side& side = sides[k];
            // Unlike the narrow close, this one passes the card's liquidation date.
            const depreciation::DueInput due{rm,    received, liquidated, side.method, season, state, correction,
                                             side.gross - side.accumulated};
            if (depreciation::write_off_due(due, s))
                amounts[k] = depreciation::write_off_amount({rm, received, liquidated, side.method, season, side.gross,
                                                             side.accumulated, side.brought_in, side.one_time},
                                                            s);
        }
        // A single row is written when either side has an amount, so one side may be recorded as
        // 0.
        if (amounts[0] != 0 || amounts[1] != 0) {
            const std::string codes[2] = {std::string(1, sides[0].method.code), std::string(1, sides[1].method.code)};
            // The values are bound in the AMORT table's column order: group, card, period, then
            // the two sides for each of method, rate, factor and amount.
            sqlite3_bind_text(add, 1, grupa.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 2, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 3, rm.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 4, codes[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add, 5, codes[1].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(add, 6, sides[0].method.rate);
            sqlite3_bind_int64(add, 7, sides[1].method.rate);
            sqlite3_bind_int64(add, 8, sides[0].method.factor);
            sqlite3_bind_int64(add, 9, sides[1].method.factor);
            sqlite3_bind_int64(add, 10, amounts[0]);
            sqlite3_bind_int64(add, 11, amounts[1]);
            check(sqlite3_step(add), db);
            sqlite3_reset(add);
            sqlite3_bind_int64(upd, 1, amounts[0]);
            sqlite3_bind_int64(upd, 2, amounts[1]);
            sqlite3_bind_int64(upd, 3, year_row);
            check(sqlite3_step(upd), db);
            sqlite3_reset(upd);
            // Only side 0 goes into the total compared with the engine's WARTOSCK sum.
            total += amounts[0];
        }
        // Unlike the narrow close, the approving update runs only for cards that have unapproved
        // documents.
        if (unapproved) {
            sqlite3_bind_text(approve, 1, rm.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(approve, 2, nrinw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(approve, 3, last_day.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(approve), db);
            sqlite3_reset(approve);
        }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    for (sqlite3_stmt* st : {cards, year, docs, add, upd, approve}) sqlite3_finalize(st);
    return total;
}

// Builds the register in a fresh SQLite file and closes the period there; the close's total in `total`.
std::pair<Cost, Cost> run_sqlite(const std::filesystem::path& file, const std::function<void(sqlite3*)>& build,
                                 const std::function<int64_t(sqlite3*)>& close, int64_t* total) {
    sqlite3* db = nullptr;
    // sqlite3_open creates the file. main removed the directory first, so the file starts empty.
    check(sqlite3_open(file.c_str(), &db), db);
    // The build and the close are measured separately, so each can be set against the engine's
    // matching step.
    const Cost built = cost([&] { build(db); });
    const Cost closed = cost([&] { *total = close(db); });
    sqlite3_close(db);
    return {built, closed};
}

// Sums the sizes of the files in decimal megabytes; for example, 2,500,000 bytes gives "2.5 MB".
std::string file_size(const std::vector<std::filesystem::path>& files) {
    uintmax_t bytes = 0;
    for (const auto& f : files) bytes += std::filesystem::file_size(f);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_close", "[CARDS] [DIRECTORY]",
                            "Times the period and year close of CARDS cards (100000) against SQLite, in DIRECTORY\n"
                            "(kept afterwards for checking) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 2);
    const auto n = static_cast<uint32_t>(args.number(1, "cards", 100'000));
    // Without a directory argument, the run uses vk_bench_close under the system's temporary
    // directory.
    const std::filesystem::path dir =
        args.text(2) ? args.text(2) : std::filesystem::temp_directory_path() / "vk_bench_close";
    // The directory is emptied first, even when it was given, so the build never meets tables left
    // by an earlier run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    register_all_functions();
    stand_ins();
    startup::USER_SYSTEM(14);
    startup::current_user().rights = std::string(25, '0');  // the year close asks for the highest rights
    const assets::ParametersInMemory in_memory(params(), write_period);
    // The engine's tables are created under the working directory.
    os::set_root(dir);
    dbf::set_deleted_hidden(true);

    Structures structures;
    // The engine's build time includes on_disk(dir). That puts it level with the SQLite builds,
    // which are timed up to their commit.
    const Cost e_build = cost([&] {
        structures = build_tables(n);
        on_disk(dir);
    });
    const Cost e_close = cost([] { depreciation::AKTUALIZUJ(); });
    int64_t e_total = 0;
    uint32_t e_rows = 0;
    // Counts table 92's rows and sums WARTOSCK in hundredths, so 123.45 adds 12345 and can be
    // compared exactly with the SQLite totals.
    tables::KORAOPEN(92, {}, "AP");
    for (dbf::go_top(); !dbf::eof(); dbf::skip(), ++e_rows) e_total += std::llround(dbf::get("WARTOSCK").num_or(0) * 100);
    tables::KORACLOSE(92);
    std::vector<std::filesystem::path> engine_files;
    // The engine's files are listed before the SQLite files are created in the same directory, so
    // the list holds only the engine's files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) engine_files.push_back(entry.path());

    int64_t s_total = 0, f_total = 0;
    // The narrow run and the full run each get their own file, and each total is written through
    // the pointer.
    const auto [s_build, s_close] = run_sqlite(dir / "narrow.sqlite", [n](sqlite3* db) { build_sqlite(db, n); },
                                               close_sqlite, &s_total);
    const auto [f_build, f_close] = run_sqlite(
        dir / "full.sqlite", [&](sqlite3* db) { build_sqlite_full(db, n, structures); }, close_sqlite_full, &f_total);

    // params()[3] holds the period text; after the close it shows the period the engine left.
    std::printf("cards %u: engine period %s, %u write-off rows, book total %.2f; SQLite total %.2f, full %.2f\n", n,
                params()[3].text_or().c_str(), e_rows, static_cast<double>(e_total) / 100,
                static_cast<double>(s_total) / 100, static_cast<double>(f_total) / 100);
    std::printf("files: engine %s, SQLite %s, SQLite full %s\n", file_size(engine_files).c_str(),
                file_size({dir / "narrow.sqlite"}).c_str(), file_size({dir / "full.sqlite"}).c_str());
    std::printf("%-26s %9s %9s %9s %7s %7s\n", "", "engine", "SQLite", "full", "ratio", "full");
    // The ratio is SQLite's time divided by the engine's time, so a value above 1 means the engine
    // was faster.
    auto line = [](const char* what, double e, double narrow, double full) {
        std::printf("%-26s %9.3f %9.3f %9.3f %7.2f %7.2f\n", what, e, narrow, full, narrow / e, full / e);
    };
    line("build the register, s", e_build.wall, s_build.wall, f_build.wall);
    line("close one period, s", e_close.wall, s_close.wall, f_close.wall);
    line("  of it processor s", e_close.cpu, s_close.cpu, f_close.cpu);

    // Then the year close over the same cards, as if the months up to the closing balance had been closed: every
    // card archived or carried into a row of the next year.
    params()[3] = Value("2024BZ");
    // The year close runs on the tables the period close left.
    const Cost e_year = cost([] { depreciation::ZAMKNIJROK(); });
    uint32_t next_rows = 0;
    tables::KORAOPEN(96, {}, "AP");
    // Counts the rows of table 96 carried into 2025. main returns success only if that count
    // equals the number of cards.
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) next_rows += dbf::get("ROK").text_or() == "2025";
    tables::KORACLOSE(96);
    std::printf("year close: period %s, %u rows of 2025; %.3f s (processor %.3f s)\n",
                params()[3].text_or().c_str(), next_rows, e_year.wall, e_year.cpu);
    if (!args.text(2)) std::filesystem::remove_all(dir);  // a directory given is kept for checking the tables
    // The exit status is 0 only if the engine's total and both SQLite totals agree exactly and
    // every card has a 2025 row.
    return e_total == s_total && e_total == f_total && next_rows == n ? 0 : 1;
}
