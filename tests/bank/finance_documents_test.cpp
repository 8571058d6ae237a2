// Finance documents: the sides of document kinds, identifiers taken by one or two stations, documents entered
// into their cash reports with the report chain's balances, payments between two documents and the small
// queries.
#include "bank/finance_documents.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "bank/cash_reports.h"
#include "bank/document_kinds.h"
#include "bank/rates.h"
#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "support/fixed_clock.h"
#include "support/killed_at.h"
#include "support/unlimited_waits.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::bank {
namespace {

using test::ymd;
using Fields = std::vector<std::pair<const char*, Value>>;

// Turns each code into one byte of the result, so id_of({0, 0, 0, 0, 1}) is a five-byte string
// whose last byte is 1. The tests write document identifiers this way because their bytes are
// compared raw.
std::string id_of(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

// Fixture over the payments tables. It registers the clients class, sets the public variables and
// the current user that the bank code reads, creates the two desks and opens the five tables every
// test works on.
class FinanceDocuments : public test::BankTables {
  protected:
    void SetUp() override {
        BankTables::SetUp();
        tables::SetDescriptor set = tables::current_set();
        // The class is added to a copy of the current set, and the copy is installed back before
        // any table is opened under it.
        set.classes["04_BA0"] = {kPayments, 2, "Klienci", "04_BA0"};
        tables::set_current_set(set);
        vars().declare_public("MOBWALSYST", Value("ZLN"));
        // Starts false. The settlement test switches it per case to see who is named client and
        // who is payer.
        vars().declare_public("MOBNAKL", Value(false));
        // This user number is what the code stamps into UZ_ZMIANA, as the cash-report and payment
        // tests check.
        startup::current_user().number = " 7";
        // K01 is the cash desk of every cash-report test and B01 the bank account of the
        // decree-line test, as their filters starting K and B show.
        desk(false, "K01", "ZLN");
        desk(true, "B01", "ZLN");
        // Among these, 64 is the identifier table (IDOBR), 65 the documents (DOBR) and 67 the cash
        // reports (RKASOWY), as the later tests show. A failed open prints the table number and
        // the last alert raised.
        for (int n : {64, 65, 66, 67, 69})
            ASSERT_TRUE(tables::KORAOPEN(n, {}, "AHP")) << n << (alerts.empty() ? "" : alerts.back());
    }
    void TearDown() override {
        // Clearing the report hook and the users before the base teardown keeps one test's hook or
        // administrator from reaching the next test.
        set_report_write_hook(nullptr);
        startup::reset_users();
        BankTables::TearDown();
    }

    // Appends a record to the table open under the alias; its record number.
    static uint32_t add(const char* alias, const Fields& fields) {
        // The scope selects the alias's area and gives the previous selection back on leaving, so
        // callers keep their own current area.
        dbf::AreaScope a(dbf::area_of(alias));
        EXPECT_TRUE(dbf::append());
        for (const auto& [name, value] : fields) dbf::put(name, value);
        // The record is committed and unlocked before returning, so the code under test finds it
        // written and free. recno still reads the appended record.
        dbf::commit();
        dbf::unlock();
        return dbf::recno();
    }
    // Report `number` of desk K01 in 2024 starting on the date, with its opening balance and turnovers.
    static uint32_t report(int number, Date from, double bilans, double winien = 0, double ma = 0,
                           const char* closed = "") {
        // Eight bytes hold the seven-character identifier and its terminator; 8 gives K01008 and
        // 999 gives K01999.
        char ident[8];
        std::snprintf(ident, sizeof ident, "K01%03d", number);
        // The start and end dates are both the start date. The złoty columns get the same balance
        // and turnovers, which matches a rate of 1.
        return add("RKASOWY", {{"IDENT", Value(ident)},
                               {"ODDATY", Value(from)},
                               {"DODATY", Value(from)},
                               {"BILANS", Value::number(bilans, 2)},
                               {"WINIEN", Value::number(winien, 2)},
                               {"MA", Value::number(ma, 2)},
                               {"BILANSS", Value::number(bilans, 2)},
                               {"WINIENS", Value::number(winien, 2)},
                               {"MAS", Value::number(ma, 2)},
                               {"UZ_ZAMYK", Value(closed)}});
    }
    // A cash document of a report.
    static uint32_t cash_document(const char* ident, int position, Date date, const char* kind, double value) {
        // The identifier is the one after {0, 0, 9, 0, position}. That is far above the
        // identifiers DO_NEW hands out and differs for each position, and the printable-identifier
        // test computes the same value again.
        return add("DOBR", {{"DOKID", Value(NEXTDOKID(id_of({0, 0, 9, 0, position})))},
                            {"IDENT", Value(ident)},
                            {"RAPORTLP", Value(position)},
                            {"RODZAJ", Value(kind)},
                            {"DATA", Value(date)},
                            {"WARTOSC", Value::number(value, 2)},
                            {"KURS", Value::number(1, 8)}});
    }
    // `work` on the tables of the payments' directory, stopped at each of its writes (killed there, or that write
    // failing): after each stop the tables, opened again (playing back what the stop left), give the `state` they
    // gave before the work or after it whole.
    static void expect_whole_or_none(const std::function<void()>& work,
                                     const std::function<std::vector<std::string>()>& state) {
        namespace fs = std::filesystem;
        // The whole payments directory is copied aside once, so each stopped run can be undone by
        // copying it back.
        const fs::path dir = os::to_host(kPayments), saved = dir.parent_path() / "SAVED";
        // Opens the five tables, reads the state and closes everything, so the next step starts
        // from the files alone. It uses EXPECT because a lambda that returns a value cannot use
        // ASSERT.
        const auto opened_state = [&] {
            for (int n : {64, 65, 66, 67, 69}) EXPECT_TRUE(tables::KORAOPEN(n, {}, "AHP")) << n;
            std::vector<std::string> rows = state();
            dbf::close_all();
            return rows;
        };
        const auto opened_work = [&] {
            for (int n : {64, 65, 66, 67, 69}) ASSERT_TRUE(tables::KORAOPEN(n, {}, "AHP")) << n;
            work();
        };
        // Everything is closed first, so the copy holds all that was written to the files.
        dbf::close_all();
        fs::copy(dir, saved, fs::copy_options::recursive);
        // Puts the saved directory back with all tables closed. It runs before each stopped run
        // and once at the end.
        const auto put_back = [&] {
            dbf::close_all();
            fs::remove_all(dir);
            fs::copy(saved, dir, fs::copy_options::recursive);
        };
        // The states before and after an unstopped run are the only two states a stop may leave.
        const std::vector<std::string> before = opened_state();
        opened_work();
        dbf::close_all();
        const std::vector<std::string> after = opened_state();
        // A work that changed nothing would pass every stop trivially, so that case fails here
        // instead.
        ASSERT_NE(after, before) << "the work changed nothing";
        // For each write of the work, the helper restores the tables with put_back, runs the work
        // stopped there, then calls this check. The check reopens the tables before comparing
        // their state.
        const bool stopped = test::stopped_at_each_write(put_back, opened_work, [&](const std::string& stop) {
            dbf::close_all();
            const std::vector<std::string> now = opened_state();
            EXPECT_TRUE(now == before || now == after) << stop << ": " << ::testing::PrintToString(now);
        });
        // False means the helper made no stop at all, which would prove nothing.
        EXPECT_TRUE(stopped);
        put_back();
    }
    // The live records of the tables under the aliases, each by the fields it has of `fields`.
    static std::vector<std::string> live_rows(std::initializer_list<const char*> aliases,
                                              std::initializer_list<const char*> fields) {
        std::vector<std::string> rows;
        for (const char* alias : aliases) {
            dbf::AreaScope a(dbf::area_of(alias));
            // Order 0 walks the records in their physical order, independent of any index.
            dbf::set_order(0);
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                if (dbf::deleted()) continue;
                std::string row = alias;
                for (const char* name : fields)
                    if (dbf::field_pos(name) > 0) {
                        const Value v = dbf::get(name);
                        row += "|" + (v.is_number() ? std::to_string(v.num()) : v.text_or());
                    }
                rows.push_back(row);
            }
        }
        return rows;
    }
    static Value field(const char* alias, uint32_t record, const char* name) {
        dbf::AreaScope a(dbf::area_of(alias));
        // The area's record pointer stays moved after the scope ends; only the selection is given
        // back.
        dbf::go_to(record);
        return dbf::get(name);
    }
    static double amount(const char* alias, uint32_t record, const char* name) {
        // A non-number reads as -999, which no expected amount equals.
        return field(alias, record, name).num_or(-999);
    }
    // Cash document by DOKADD: number, kind, date, value; the rest as a cash desk's entry gives it.
    static bool dokadd(const char* number, const char* kind, Date date, double value, Value report_number = {}) {
        // The result counts only when it is logical and true; nil or any other value counts as a
        // refusal. Without report_number, nil is passed.
        return call_by_name("DOKADD", Value(number), Value("KL1"), Value(kind), Value(date), Value("K01"),
                            Value("wpłata"), Value("Jan"), Value::number(value, 2), Value("ZLN"), Value(1), Value(),
                            Value(false), report_number)
            .logical_or(false);
    }
    // The report of desk K01 with the identifier; 0 when there is none.
    static uint32_t report_record(const std::string& ident) {
        // Scans from the top in the current order and returns the first match.
        dbf::AreaScope a(dbf::area_of("RKASOWY"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (dbf::get("IDENT").text_or() == ident) return dbf::recno();
        return 0;
    }
};

TEST_F(FinanceDocuments, SidesOfDocumentKinds) {
    kind("ZW", "M");  // listed among the debit-side kinds
    kind("ZM", "W");  // among the credit-side kinds
    // The kind list is read from the payments directory after the two user kinds are added, so
    // DO_STRONA knows ZW and ZM.
    INITDRDLIST(kPayments);
    struct Case {
        const char* kind;
        double value;
        Value side;
    } cases[] = {
        {"FA", -10, Value(true)},   {"FA", 10, Value(false)}, {"KP", 0, Value(true)},
        {"KP", -0.004, Value(true)},  // not negative at two decimals
        {"KP", -0.01, Value(false)},  {"XX", 5, Value()},
        {"BM", 5, Value(true)},       // "VOBM" holds VO and BM
        {"OB", 5, Value()},           // ... but no code across them
        {"ZW", 1, Value(true)},       {"ZM", 1, Value(false)},  {"ZM", -1, Value(true)},
    };
    for (const Case& c : cases) {
        // The value is passed with three decimals, so -0.004 reaches the call with its sign.
        const Value got = call_by_name("DO_STRONA", Value(c.kind), Value::number(c.value, 3));
        // A nil expectation stands for an unknown kind, for which DO_STRONA returns nil.
        EXPECT_EQ(got.is_nil(), c.side.is_nil()) << c.kind << " " << c.value;
        if (!c.side.is_nil()) {
            // The default is the opposite of the expected side, so a non-logical result fails the
            // check.
            EXPECT_EQ(got.logical_or(!c.side.logical()), c.side.logical()) << c.kind << " " << c.value;
        }
    }

    EXPECT_EQ(DO_RSTRONA("KW"), std::optional(true));
    EXPECT_EQ(DO_RSTRONA("KP"), std::optional(false));
    EXPECT_EQ(DO_RSTRONA("ZM"), std::optional(true));
    EXPECT_EQ(DO_RSTRONA("BM"), std::optional(false));
    EXPECT_EQ(DO_RSTRONA("NX"), std::nullopt);
    // BW gets no side unless the second argument is true.
    EXPECT_EQ(DO_AKTSTRONA("BW"), std::nullopt);
    EXPECT_EQ(DO_AKTSTRONA("BW", true), std::optional(true));
    EXPECT_EQ(DO_AKTSTRONA("ZW"), std::optional(false));

    EXPECT_EQ(DZ_SIGN("FU", 5, "FA", 5), 1);  // sides differ, signs agree
    EXPECT_EQ(DZ_SIGN("FU", 5, "FU", 5), -1);
    EXPECT_EQ(DZ_SIGN("FU", 5, "FU", -5), -1);  // both differ
    EXPECT_EQ(DZ_SIGN("FU", 5, "KW", -5), 1);   // sides agree, signs differ

    EXPECT_EQ(UST_RODZ("KP", "FA"), "N");
    EXPECT_EQ(UST_RODZ("NW", "KW"), "N");
    EXPECT_EQ(UST_RODZ("ZW", "KW"), "N");  // a user-defined kind
    EXPECT_EQ(UST_RODZ("FA", "FU"), "K");
    EXPECT_EQ(UST_RODZ("KP", "KW"), "K");
}

TEST_F(FinanceDocuments, NextIdentifierSkipsTheQuotesAndCarries) {
    struct Case {
        std::string id, next;
    } cases[] = {
        {id_of({0, 0, 0, 0, 0}), id_of({0, 0, 0, 0, 1})},
        {id_of({0, 0, 0, 0, 31}), id_of({0, 0, 0, 0, 33})},
        {id_of({0, 0, 0, 0, 33}), id_of({0, 0, 0, 0, 35})},
        {id_of({0, 0, 0, 0, 38}), id_of({0, 0, 0, 0, 40})},
        {id_of({0, 0, 0, 0, 127}), id_of({0, 0, 0, 1, 0})},
        {id_of({0, 0, 5, 127, 127}), id_of({0, 0, 6, 0, 0})},
        {id_of({0, 0, 31, 127, 127}), id_of({0, 0, 33, 0, 0})},
        {id_of({9, 9, 9, 9, 12}), id_of({9, 9, 9, 9, 14})},  // tabs and a carriage return: blank, so once more
    };
    // The cases show the last byte skipping 32, 34 and 39 (31 to 33, 33 to 35, 38 to 40). Past 127
    // it carries into the byte before and restarts at 0. The message prints that last byte.
    for (const Case& c : cases) EXPECT_EQ(NEXTDOKID(c.id), c.next) << static_cast<int>(c.id[4]);
    // The identifier after {0, 0, 0, 0, 127} is {0, 0, 0, 1, 0}, which KONWERTID reads as 128, one
    // past 127.
    EXPECT_DOUBLE_EQ(KONWERTID(NEXTDOKID(id_of({0, 0, 0, 0, 127}))), 128);

    // By name it wants the identifier table open.
    tables::KORACLOSE(64);
    // With table 64 closed, the by-name call returns nil and raises exactly one alert.
    EXPECT_TRUE(call_by_name("NEXTDOKID", Value(id_of({0, 0, 0, 0, 0}))).is_nil());
    ASSERT_EQ(alerts.size(), 1u);
}

TEST_F(FinanceDocuments, NewDocumentsTakeTheNextIdentifiers) {
    // Each DO_NEW leaves the new document current in DOBR, with identifier i + 1 and the same
    // count in NDOKID. The test releases the document's lock before the next call.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(DO_NEW());
        dbf::AreaScope a(dbf::area_of("DOBR"));
        EXPECT_EQ(dbf::get("DOKID").text_or(), id_of({0, 0, 0, 0, i + 1}));
        EXPECT_DOUBLE_EQ(dbf::get("NDOKID").num_or(0), i + 1);
        dbf::unlock();
    }
    // A deleted identifier record is reused; the highest identifier still decides.
    ASSERT_TRUE(DELIDOBR(id_of({0, 0, 0, 0, 2})));
    // A second delete of the same identifier finds nothing and fails.
    EXPECT_FALSE(DELIDOBR(id_of({0, 0, 0, 0, 2})));
    ASSERT_TRUE(DO_NEW());
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        // The next identifier is 4, after the highest remaining one (3), not the freed 2.
        EXPECT_EQ(dbf::get("DOKID").text_or(), id_of({0, 0, 0, 0, 4}));
        dbf::unlock();
    }
    // Without its table open the identifier table is opened for the call and closed again.
    tables::KORACLOSE(64);
    ASSERT_TRUE(DO_NEW());
    // Area 0 means the identifier table is no longer open after the call.
    EXPECT_EQ(dbf::area_of("IDOBR"), 0);
    dbf::AreaScope a(dbf::area_of("DOBR"));
    EXPECT_EQ(dbf::get("DOKID").text_or(), id_of({0, 0, 0, 0, 5}));
}

TEST_F(FinanceDocuments, TwoStationsTakingIdentifiersAtOnceNeverShareOne) {
    // Everything is closed before forking, so the children open their own tables rather than
    // sharing the parent's.
    dbf::close_all();
    constexpr int kEach = 60;
    int go[2];
    // Both children block reading this pipe, and closing its last write end releases them
    // together.
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int station = 0; station < 2; ++station) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child closes its own copy of the write end; otherwise its read would never see
            // end of file.
            close(go[1]);
            char c;
            // Only end of file counts as the start signal; a byte actually read counts as a failed
            // start.
            const bool started = read(go[0], &c, 1) == 0;  // both start when the parent closes the pipe
            tables::set_retry_screen(nullptr);
            // With no retry screen and no wait limit, a station finding the identifier table
            // locked waits for the other station instead of failing.
            test::wait_for_locks_without_limit();
            bool ok = started && tables::KORAOPEN(64, {}, "H") && tables::KORAOPEN(65, {}, "H");
            for (int i = 0; ok && i < kEach; ++i) {
                // The loop stops at the first DO_NEW that fails. The lock on each new document is
                // released before the next call.
                ok = DO_NEW();
                dbf::AreaScope a(dbf::area_of("DOBR"));
                dbf::unlock();
            }
            dbf::close_all();
            // _exit leaves the child without running the test framework's exit handlers, and the
            // exit status carries its result.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // The parent closing both ends is the start signal for the two children.
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Only the documents table is opened, and each record's identifier goes into a set.
    ASSERT_TRUE(tables::KORAOPEN(65, {}, "H"));
    std::set<std::string> ids;
    int documents = 0;
    for (dbf::go_top(); !dbf::eof(); dbf::skip(), ++documents) ids.insert(dbf::get("DOKID").text_or());
    EXPECT_EQ(documents, 2 * kEach);
    // 120 records with 120 distinct identifiers means no identifier went to both stations.
    EXPECT_EQ(ids.size(), static_cast<size_t>(documents));
    // No identifier was skipped either.
    std::string last = kNoIdentifier;
    for (int i = 0; i < 2 * kEach; ++i) last = NEXTDOKID(last);
    // Stepping NEXTDOKID 120 times from kNoIdentifier gives the identifier the last document must
    // hold if none was skipped. The set's last element is the greatest by byte comparison.
    EXPECT_EQ(*ids.rbegin(), last);
}


TEST_F(FinanceDocuments, SettlementDocumentsNameThePayerOfAnotherClientsInvoice) {
    // The clients table open in the caller's area, at its last record in natural order.
    const std::string clients = std::string(kPayments) + "KLIENCI.DBF";
    // Two clients, KL2 then KL9, so the bottom record in natural order is record 2.
    make_table(clients, {{"KLIENT", 'C', 15, 0}, {"NAZWA", 'C', 40, 0}},
               {{{"KLIENT", Value("KL2")}}, {{"KLIENT", Value("KL9")}}});
    // The clients table gets an area of the test's own, is opened as KL with an index on KLIENT,
    // then is set back to natural order at its last record. Each case checks that DOFADD leaves it
    // that way.
    const int area = dbf::first_free(100);
    {
        dbf::AreaScope a(area);
        ASSERT_TRUE(dbf::use(clients, {.alias = "KL"}));
        dbf::IndexPlan plan;
        plan.key = dbf::compile("FIELD->KLIENT");
        ASSERT_TRUE(dbf::create_index(std::string(kPayments) + "KLIENCIK.NTX", plan));
        dbf::set_order(0);
        dbf::go_bottom();
    }
    // Every call passes KL1 and KL2 and the same dates; only the kind and the value differ.
    auto dofadd = [](const char* kind, double value) {
        return call_by_name("DOFADD", Value("SPR"), Value("FV 1"), Value("KL1"), Value("KL2"), Value(kind),
                            Value(ymd(2024, 1, 10)), Value(ymd(2024, 1, 24)), Value::number(value, 2), Value("ZLN"),
                            Value(1), Value("FV 1/ORYG"), Value(), Value("sprzedaż"))
            .logical_or(false);
    };
    struct Case {
        const char* kind;
        bool mobnakl;
        bool added;
        const char* client;
        const char* payer;
    } cases[] = {
        {"FA", false, true, "KL2", "KL1"},  // KL1 pays for the invoice of client KL2
        {"FU", false, true, "KL1", ""},
        {"FA", true, true, "KL1", ""},
        {"KP", false, false, "", ""},  // not a settlement kind
        {"NW", false, false, "", ""},
    };
    for (const Case& c : cases) {
        // Set before each call, because it decides whether an FA names KL2 as client and KL1 as
        // payer.
        vars().set("MOBNAKL", Value(c.mobnakl));
        EXPECT_EQ(dofadd(c.kind, 100), c.added) << c.kind;
        {
            // The clients table as it was found.
            dbf::AreaScope a(area);
            EXPECT_EQ(dbf::order(), 0);
            EXPECT_EQ(dbf::recno(), 2u);
        }
        // For refused kinds, only the clients table's position is checked.
        if (!c.added) continue;
        dbf::AreaScope a(dbf::area_of("DOBR"));
        EXPECT_EQ(text::alltrim(dbf::get("KLIENT").text_or()), c.client) << c.kind;
        EXPECT_EQ(text::alltrim(dbf::get("PLATNIK").text_or()), c.payer) << c.kind;
        // A new settlement document gets kNoIdentifier in DOKIDZAL, a blank R_ODS and no ORYGDATA,
        // and DOFADD releases its lock.
        EXPECT_EQ(dbf::get("DOKIDZAL").text_or(), kNoIdentifier);
        EXPECT_EQ(dbf::get("R_ODS").text_or(), " ");
        EXPECT_TRUE(dbf::get("ORYGDATA").date_or().empty());
        EXPECT_FALSE(dbf::is_locked());
    }
}

// Adds seven consecutive daily reports of desk K01 and a fixed clock to the document fixture.
class CashReports : public FinanceDocuments {
  protected:
    void SetUp() override {
        // Opening balances are n * 10. Report 7 also gets 50 debit and 20 credit, so it closes at
        // 70 + 50 - 20 = 100.
        FinanceDocuments::SetUp();
        // Reports 1 ... 7 of desk K01 starting on the 1st ... 7th of January; report 7 closes at 100.
        for (int n = 1; n <= 7; ++n) reports_.push_back(report(n, ymd(2024, 1, n), n * 10.0, n == 7 ? 50 : 0, n == 7 ? 20 : 0));
    }
    std::vector<uint32_t> reports_;
    // The clock fixes today as 1 February 2024, the entry date later checked in DATA_WPL.
    test::FixedClock clock_{ymd(2024, 2, 1), 36000};
};

TEST_F(CashReports, ACashDocumentOpensTheDesksNextReportWithTheBalancesOfTheOneBefore) {
    // 10 January is after report 7, so report 8 opens that day. Its opening balance of 100 is
    // report 7's closing balance, and the 25 paid in goes to WINIEN.
    ASSERT_TRUE(dokadd("KP/1", "KP", ymd(2024, 1, 10), 25));
    const uint32_t eighth = report_record("K01008");
    ASSERT_NE(eighth, 0u);
    EXPECT_EQ(field("RKASOWY", eighth, "ODDATY").date_or(), ymd(2024, 1, 10));
    EXPECT_DOUBLE_EQ(amount("RKASOWY", eighth, "BILANS"), 100);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", eighth, "BILANSS"), 100);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", eighth, "WINIEN"), 25);
    // The next documents of the day: the same report, the next positions, credit on MA.
    ASSERT_TRUE(dokadd("KW/1", "KW", ymd(2024, 1, 10), 4));
    // There is no report 9: a second document on the same day joins report 8.
    EXPECT_EQ(report_record("K01009"), 0u);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", eighth, "MA"), 4);
    dbf::AreaScope a(dbf::area_of("DOBR"));
    dbf::set_order(0);
    std::vector<std::pair<std::string, double>> documents;
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        documents.emplace_back(dbf::get("IDENT").text_or(), dbf::get("RAPORTLP").num_or(0));
    // Both documents belong to K01008, at positions 1 and 2 in the order they were added.
    EXPECT_EQ(documents, (std::vector<std::pair<std::string, double>>{{"K01008", 1}, {"K01008", 2}}));
    dbf::go_bottom();
    // The last document carries the user number from SetUp and the clock's date.
    EXPECT_EQ(dbf::get("UZ_ZMIANA").text_or(), " 7");
    EXPECT_EQ(dbf::get("DATA_WPL").date_or(), ymd(2024, 2, 1));
}

TEST_F(CashReports, AnAmountOnAReportMovesTheBalancesOfEveryLaterReport) {
    // 5 January falls in report 5 (reports_[4]). Report 4 keeps 40, report 6 opens at 60 + 12.5
    // and report 7 at 70 + 12.5.
    ASSERT_TRUE(dokadd("KP/2", "KP", ymd(2024, 1, 5), 12.5));
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[4], "WINIEN"), 12.5);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[3], "BILANS"), 40);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[5], "BILANS"), 72.5);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[6], "BILANS"), 82.5);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[6], "BILANSS"), 70);  // złoty balances are not touched here
    ASSERT_TRUE(dokadd("KW/2", "KW", ymd(2024, 1, 5), 2.5));
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[4], "MA"), 2.5);
    // The credit of 2.5 brings report 7 back from 82.5 to 80.
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[6], "BILANS"), 80);

    // Monthly reports start on the first of the month.
    std::string ident;
    // With these arguments, a 17 March date opens report 8, starting on 1 March.
    EXPECT_TRUE(RK1FIND("K01", ymd(2024, 3, 17), ident, true, 1, true));
    EXPECT_EQ(ident, "K01008");
    EXPECT_EQ(field("RKASOWY", report_record("K01008"), "ODDATY").date_or(), ymd(2024, 3, 1));
}

TEST_F(CashReports, AClosedLaterReportOrAFullYearRefusesTheDocument) {
    {
        // Report 7 gets a closing mark, under a record lock.
        dbf::AreaScope a(dbf::area_of("RKASOWY"));
        dbf::go_to(reports_[6]);
        ASSERT_TRUE(dbf::rlock());
        dbf::put("UZ_ZAMYK", Value("01"));
        dbf::commit();
        dbf::unlock();
    }
    // A document of 3 January would move the balances of every report from 4 onward, report 7
    // among them. So it is refused with the report-search alert, and reports 3 and 4 stay as they
    // were.
    EXPECT_FALSE(dokadd("KP/3", "KP", ymd(2024, 1, 3), 10));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Błąd podczas wyszukiwania raportu kasowego");
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[2], "WINIEN"), 0);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[3], "BILANS"), 40);
    {
        // The document is taken back.
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::go_top();
        EXPECT_TRUE(dbf::eof());
    }
    // After the closed report the desk goes on.
    EXPECT_TRUE(dokadd("KP/4", "KP", ymd(2024, 1, 8), 10));

    // A desk's thousandth report of a year is refused, as a missing one.
    report(999, ymd(2024, 6, 1), 0);
    alerts.clear();
    // After report 999, the next report of the year would be number 1000. The check on K01000
    // shows no report with a wrapped number was written.
    EXPECT_FALSE(dokadd("KP/5", "KP", ymd(2024, 6, 2), 10));
    EXPECT_EQ(alerts, std::vector<std::string>{"Błąd podczas wyszukiwania raportu kasowego"});
    EXPECT_EQ(report_record("K01000"), 0u);
}

TEST_F(CashReports, ANewDocumentTakesThePositionAfterTheReportsLast) {
    // Report 8 holds twelve documents at positions 1 to 12, each with its position as its value:
    // every third one a KW, the others KP.
    const uint32_t eighth = report(8, ymd(2024, 1, 10), 130);
    for (int position = 1; position <= 12; ++position)
        cash_document("K01008", position, ymd(2024, 1, 10), position % 3 ? "KP" : "KW", position);
    // A report-7 document at position 20 shows positions are counted within report 8 only: the new
    // document gets 13, not 21.
    cash_document("K01007", 20, ymd(2024, 1, 7), "KP", 1);
    ASSERT_TRUE(dokadd("KP/13", "KP", ymd(2024, 1, 10), 1));
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::set_order(0);
        dbf::go_bottom();
        EXPECT_EQ(dbf::get("IDENT").text_or(), "K01008");
        EXPECT_DOUBLE_EQ(dbf::get("RAPORTLP").num_or(0), 13);
    }
    // The report's dates and turnovers from its documents.
    {
        // Leaves RKASOWY at report 8, the report that MAXMINDOKDATE and the turnover calls then
        // work on.
        dbf::AreaScope a(dbf::area_of("RKASOWY"));
        dbf::go_to(eighth);
    }
    const DocumentDates dates = MAXMINDOKDATE();
    EXPECT_EQ(dates.earliest, ymd(2024, 1, 10));
    EXPECT_EQ(dates.latest, ymd(2024, 1, 10));
    EXPECT_NE(dates.latest_record, 0u);
    Date last;
    const Turnovers t = OBROTY(true, &last);
    // Debit is the KP values 1, 2, 4, 5, 7, 8, 10 and 11, plus the 1 added by DOKADD, giving 49.
    // Credit is the KW values 3 + 6 + 9 + 12 = 30. At rate 1 the złoty debit equals the debit.
    EXPECT_DOUBLE_EQ(t.debit, 1 + 2 + 4 + 5 + 7 + 8 + 10 + 11 + 1);
    EXPECT_DOUBLE_EQ(t.credit, 3 + 6 + 9 + 12);
    EXPECT_DOUBLE_EQ(t.debit_zl, t.debit);
    EXPECT_EQ(last, ymd(2024, 1, 10));
    const Turnovers own = LICZOBROTY(false);
    EXPECT_DOUBLE_EQ(own.debit, 1);  // the one booked through DOKADD
}

// A cash document added by name (its identifier, the document, its booking on the reports and its record of
// changes), the program killed at each of its writes or one of them failing: the identifiers, documents and
// reports as before, or all of them with the document booked; never a report holding an amount of no document.
TEST_F(CashReports, ACashDocumentStoppedPartWayIsWholeOrNone) {
    // State is compared by identifiers, report identifiers, positions, values and the reports'
    // WINIEN and BILANS, so a report moved without its document shows up.
    expect_whole_or_none([] { dokadd("KP/2", "KP", ymd(2024, 1, 5), 12.5); },
                         [] {
                             return live_rows({"IDOBR", "DOBR", "RKASOWY"},
                                              {"DOKID", "IDENT", "RAPORTLP", "WARTOSC", "WINIEN", "BILANS"});
                         });
}

TEST_F(CashReports, AReportChangedByADocumentsNewValue) {
    struct Case {
        const char* ksie;
        const char* closed;
        Value debit;
        bool even_closed;
        const char* message;
    } refused[] = {
        {"01", "", Value(true), false, "Operacja niewykonywalna, ponieważ aktualny;raport jest zaksięgowany !"},
        {"", "01", Value(true), false, "Operacja niewykonywalna, ponieważ aktualny;raport jest zamknięty !"},
        {"", "", Value(), false, "Nierozpoznany dokument!"},
        {"", "", Value(1), false, "Błędny typ parametru"},
    };
    // mark sets both marks on report 5 under a record lock, before each case.
    const int area = dbf::area_of("RKASOWY");
    auto mark = [&](const char* ksie, const char* closed) {
        dbf::AreaScope a(area);
        dbf::go_to(reports_[4]);
        ASSERT_TRUE(dbf::rlock());
        dbf::put("UZ_KSIE", Value(ksie));
        dbf::put("UZ_ZAMYK", Value(closed));
        dbf::commit();
        dbf::unlock();
    };
    for (const Case& c : refused) {
        mark(c.ksie, c.closed);
        std::string message;
        // The first two cases refuse a booked and a closed report. The last two leave the report
        // open but pass a nil or a numeric debit flag.
        EXPECT_FALSE(WYRAMODIFY(false, c.debit, ymd(2024, 1, 5), 10, 25, 1, 1, message, c.even_closed));
        EXPECT_EQ(message, c.message);
    }
    std::string message;
    mark("", "01");
    dbf::AreaScope a(area);
    dbf::go_to(reports_[4]);
    // With even_closed true, the change goes through on closed report 5. The old 10 at rate 1 is
    // replaced by 25 at rate 2.
    ASSERT_TRUE(WYRAMODIFY(true, Value(true), ymd(2024, 1, 5), 10, 25, 1, 2, message, true));
    // The current report stays locked for the caller, the later ones are released.
    EXPECT_EQ(dbf::recno(), reports_[4]);
    EXPECT_TRUE(dbf::is_locked());
    EXPECT_FALSE(dbf::is_locked(reports_[5]));
    // Report 5 now holds 50 + 15 = 65, and in złoty 50 + 40 = 90: the two sides of the payout rate
    // below.
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[4], "WINIEN"), 15);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[4], "WINIENS"), 40);  // 25 at 2 less 10 at 1
    // The payout rate: the złoty balance over the balance, 90 / 65.
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[4], "KURS_WYPL"), 1.38461538);
    // Later reports move by the same amounts: report 6 opens at 60 + 15 = 75, and report 7's złoty
    // balance at 70 + 40 = 110. Report 4, before it, keeps 40.
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[5], "BILANS"), 75);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[6], "BILANSS"), 110);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[3], "BILANS"), 40);
    // A date before the report's start moves the start; credit goes to MA.
    dbf::go_to(reports_[4]);
    // Passed as an old value of 0 and a new value of 5 on the credit side, so MA gains exactly 5.
    ASSERT_TRUE(WYRAMODIFY(false, Value(false), ymd(2024, 1, 4), 0, 5, 1, 1, message, true));
    EXPECT_EQ(field("RKASOWY", reports_[4], "ODDATY").date_or(), ymd(2024, 1, 4));
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[4], "MA"), 5);
    EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[6], "BILANS"), 80);  // 70 + 15 - 5
}

TEST_F(CashReports, AKillInsideAReportChangeChangesNothing) {
    // Everything is closed before forking, so the child opens its own copy of the reports table.
    dbf::close_all();
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = tables::KORAOPEN(67, {}, "H");
        dbf::go_to(reports_[4]);
        int written = 0;
        // The hook runs at each report write. The second write kills the process before any
        // further write.
        set_report_write_hook([&] {
            if (++written == 2) raise(SIGKILL);  // the report and one later report written
        });
        std::string message;
        ok = ok && WYRAMODIFY(false, Value(true), ymd(2024, 1, 5), 10, 25, 1, 1, message);
        // Exit codes 3 or 4 mean WYRAMODIFY returned, which fails the signal check below.
        _exit(ok ? 3 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Reopening plays back what the killed change left. Every report's balance and debit must then
    // be as SetUp wrote them.
    ASSERT_TRUE(tables::KORAOPEN(67, {}, "H"));
    const double before[] = {10, 20, 30, 40, 50, 60, 70};
    for (size_t i = 0; i < reports_.size(); ++i) {
        EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[i], "BILANS"), before[i]) << i;
        EXPECT_DOUBLE_EQ(amount("RKASOWY", reports_[i], "WINIEN"), i == 6 ? 50 : 0) << i;
    }
}


// Adds an FA invoice and a KP cash document of 100 each, plus a DZAP record linking the cash
// document (identifier 2) to the invoice (1) with note identifier 3. That payment record is left
// current.
class Payments : public FinanceDocuments {
  protected:
    void SetUp() override {
        FinanceDocuments::SetUp();
        invoice_ = add("DOBR", {{"DOKID", Value(id_of({0, 0, 0, 0, 1}))},
                                {"RODZAJ", Value("FA")},
                                {"WARTOSC", Value::number(100, 2)}});
        cash_ = add("DOBR", {{"DOKID", Value(id_of({0, 0, 0, 0, 2}))},
                             {"IDENT", Value("K01003")},
                             {"RODZAJ", Value("KP")},
                             {"WARTOSC", Value::number(100, 2)}});
        payment_ = add("DZAP", {{"DOKIDOD", Value(id_of({0, 0, 0, 0, 2}))},
                                {"DOKIDDO", Value(id_of({0, 0, 0, 0, 1}))},
                                {"DOKIDNOTY", Value(id_of({0, 0, 0, 0, 3}))}});
        dbf::select(dbf::area_of("DZAP"));
        dbf::go_to(payment_);
    }
    // Each payment reselects the DZAP record first, so DZ_ZAPL runs with it current. The amount is
    // passed for both documents, with the rate difference of 0.5 that ROZNICAKUR receives.
    bool pay(double amount, Value text = {}, int mode = 1, Value accounts = {}, Value cargo = {}) {
        dbf::select(dbf::area_of("DZAP"));
        dbf::go_to(payment_);
        return DZ_ZAPL(cash_, invoice_, amount, amount, 0.5, PaymentText{text, mode, accounts, cargo});
    }
    // The cash document's TRESC text, with blanks trimmed.
    std::string cash_text() { return std::string(text::alltrim(field("DOBR", cash_, "TRESC").text_or())); }
    uint32_t invoice_ = 0, cash_ = 0, payment_ = 0;
    test::FixedClock clock_{ymd(2024, 2, 1), 36000};
};

TEST_F(Payments, APaymentIsBookedOnBothDocumentsAndNeverAboveTheirValues) {
    // A payment of 60 fits within both documents' value of 100.
    EXPECT_TRUE(OK_ZAPL(cash_, invoice_, 60, 60));
    ASSERT_TRUE(pay(60, Value("Zapłata FA 1")));
    EXPECT_DOUBLE_EQ(amount("DZAP", payment_, "WARTOSC"), 60);
    EXPECT_DOUBLE_EQ(amount("DZAP", payment_, "WARTOSCDO"), 60);
    EXPECT_DOUBLE_EQ(amount("DZAP", payment_, "ROZNICAKUR"), 0.5);
    EXPECT_EQ(field("DZAP", payment_, "UZ_ZMIANA").text_or(), " 7");
    EXPECT_DOUBLE_EQ(amount("DOBR", cash_, "ROZLICZONE"), 60);
    EXPECT_DOUBLE_EQ(amount("DOBR", invoice_, "ROZLICZONE"), 60);
    EXPECT_EQ(cash_text(), "Zapłata FA 1");  // mode 1: the empty text filled

    dbf::select(dbf::area_of("DZAP"));
    dbf::go_to(payment_);
    // After 60 is paid, only 40 is left on each document: 40.01 is refused with the alert, 40
    // passes.
    EXPECT_FALSE(OK_ZAPL(cash_, invoice_, 40.01, 40.01));
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "Zapłata przekracza wartość dokumentu.;Prawdopodobnie dokument został już rozliczony."});
    EXPECT_TRUE(OK_ZAPL(cash_, invoice_, 40, 40));

    // Undoing a payment past a document's value is the administrator's alone.
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::go_to(invoice_);
        ASSERT_TRUE(dbf::rlock());
        // The invoice is set to -80 settled, so undoing 60 more would take it to -140, past -100.
        dbf::put("ROZLICZONE", Value::number(-80, 2));
        dbf::commit();
        dbf::unlock();
    }
    dbf::select(dbf::area_of("DZAP"));
    dbf::go_to(payment_);
    EXPECT_FALSE(OK_ZAPL(cash_, invoice_, -60, -60));
    // These three steps make the current user the administrator before the same call is tried
    // again.
    startup::USER_SYSTEM(14);
    startup::current_user().ident = "ADMIN";
    startup::current_user().rights = std::string(25, '0');
    EXPECT_TRUE(OK_ZAPL(cash_, invoice_, -60, -60));
    EXPECT_FALSE(OK_ZAPL(cash_, invoice_, -50, -50));
}

TEST_F(Payments, TheTextOfAPaidCashDocumentFollowsItsMode) {
    struct Step {
        double amount;
        Value text;
        int mode;
        int answer;  // to a question, when one is asked
        const char* question;
        const char* after;
    } steps[] = {
        {10, Value("pierwsza"), 1, 0, nullptr, "pierwsza"},
        {10, Value("druga"), 1, 0, nullptr, "pierwsza"},  // mode 1 keeps a text
        {10, Value("trzecia"), 2, 0, nullptr, "trzecia"},
        {10, Value("czwarta"), 3, 2, "Zmienić pole treść na:;czwarta", "trzecia"},
        {10, Value("czwarta"), 3, 1, "Zmienić pole treść na:;czwarta", "czwarta"},
        {10, Value("czwarta"), 3, 1, nullptr, "czwarta"},  // the same text: nothing asked
        {10, Value(" za "), 3, 1, "Wyczyścić pole treść", ""},
        {10, Value(), 2, 0, nullptr, ""},
        {-80, Value("ósma"), 2, 0, nullptr, ""},  // settled back to 0: the text cleared
    };
    // Each step starts with no alerts and at most one queued answer. A question shows up as an
    // alert, so the alerts list tells whether one was asked.
    for (const Step& s : steps) {
        alerts.clear();
        answers.clear();
        if (s.answer) answers.push_back(s.answer);
        // Eight payments of 10 settle 80. The final -80 returns the settled amount to 0, which
        // clears the text despite mode 2.
        ASSERT_TRUE(pay(s.amount, s.text, s.mode)) << s.after;
        EXPECT_EQ(cash_text(), s.after);
        EXPECT_EQ(alerts, s.question ? std::vector<std::string>{s.question} : std::vector<std::string>{}) << s.after;
    }
    // The accounts that are texts, and a cargo mark.
    ASSERT_TRUE(pay(5, Value(), 1, Value::make_array({Value("KP"), Value(), Value("202-01")}), Value("X1")));
    // The first and third entries of the accounts array land in RODZOP and KONTO_4, and the cargo
    // mark in D_CARGO of the cash document.
    EXPECT_EQ(field("DOBR", cash_, "RODZOP").text_or(), "KP");
    EXPECT_EQ(text::alltrim(field("DOBR", cash_, "KONTO_4").text_or()), "202-01");
    EXPECT_EQ(text::alltrim(field("DOBR", cash_, "D_CARGO").text_or()), "X1");
}

TEST_F(Payments, AnInterestNoteTakesANewValueUntilItIsSettled) {
    // A note NO/1 of value 3 is added and left current in DOBR, from which its identifier is read.
    ASSERT_TRUE(call_by_name("DONADD", Value("ODS"), Value("NO/1"), Value("NO"), Value("KL1"), Value(ymd(2024, 1, 31)),
                             Value(ymd(2024, 2, 14)), Value("odsetki"), Value("Jan"), Value::number(3, 2),
                             Value("ZLN"), Value(1))
                    .logical_or(false));
    const std::string note = [] {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        return dbf::get("DOKID").text_or();
    }();
    // An FA kind is refused. The default true would fail the check if the result were not logical.
    EXPECT_FALSE(call_by_name("DONADD", Value("ODS"), Value("FA/1"), Value("FA")).logical_or(true));
    {
        dbf::AreaScope a(dbf::area_of("DZAP"));
        dbf::go_to(payment_);
        ASSERT_TRUE(dbf::rlock());
        // The payment is pointed at the new note, which is how DONMODI finds the note from the
        // payment's record.
        dbf::put("DOKIDNOTY", Value(note));
        dbf::commit();
        dbf::unlock();
    }
    // The note's value becomes 4.5, with no alert.
    EXPECT_TRUE(DONMODI(payment_, 4.5));
    const uint32_t record = [] {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::set_order(1);
        // The current DOBR record after the change is noted, so it can be restored after the seek
        // below.
        return dbf::recno();
    }();
    EXPECT_TRUE(alerts.empty());
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        ASSERT_TRUE(dbf::seek(Value(note)));
        EXPECT_DOUBLE_EQ(dbf::get("WARTOSC").num_or(0), 4.5);
        EXPECT_FALSE(dbf::is_locked());
        ASSERT_TRUE(dbf::rlock());
        // A settled amount of 1 is enough to refuse the next change.
        dbf::put("ROZLICZONE", Value::number(1, 2));
        dbf::commit();
        dbf::unlock();
        dbf::go_to(record);
    }
    EXPECT_FALSE(DONMODI(payment_, 6));
    EXPECT_EQ(alerts.back(), "Dokument rozliczony, zmiana noty niemożliwa.");
    // A record number beyond the payments finds no note.
    EXPECT_FALSE(DONMODI(invoice_ + 100, 6));
    EXPECT_EQ(alerts.back(), "Brak noty odsetkowej.");
}

TEST_F(FinanceDocuments, DecreeLinesOfACashDocumentAreDeletedByItsKey) {
    // The cash document is K01008 at position 3. Of the decree lines, only the first two match
    // kind K, number K01008 and position 3.
    const uint32_t document = cash_document("K01008", 3, ymd(2024, 1, 10), "KP", 5);
    auto line = [](const char* kind, const char* number, int position, int column) {
        return add("DEKR", {{"RODZDEKR", Value(kind)},
                            {"DATA_DOW", Value(ymd(2024, 1, 10))},
                            {"NRDOW", Value(number)},
                            {"NR_POZ", Value(position)},
                            {"KOL_POZ", Value(column)}});
    };
    line("K", "K01008", 3, 1);
    line("K", "K01008", 3, 2);
    const uint32_t other = line("K", "K01008", 4, 1);
    const uint32_t bank = line("B", "K01008", 3, 1);
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::go_to(document);
    }
    // The filter holds the desk's kind letter, the year, the padded report identifier and the
    // position, as the expected string shows.
    EXPECT_EQ(UST_FILTR(), "K2024K01008     3");
    EXPECT_TRUE(KAS_STPOZ());
    std::vector<uint32_t> live;
    {
        dbf::AreaScope a(dbf::area_of("DEKR"));
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) live.push_back(dbf::recno());
        EXPECT_FALSE(dbf::is_locked());
    }
    // Only the position-4 line and the kind-B line survive, and KAS_STPOZ leaves no lock behind.
    EXPECT_EQ(live, (std::vector<uint32_t>{other, bank}));

    // A desk neither a bank account nor a cash desk deletes nothing.
    const uint32_t unknown = cash_document("X99001", 4, ymd(2024, 1, 10), "KP", 5);
    line("M", "X99001", 4, 1);
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::go_to(unknown);
    }
    // X99001 is neither desk, so the filter is only M; KAS_STPOZ deletes nothing and returns
    // false.
    EXPECT_EQ(UST_FILTR(), "M");
    EXPECT_FALSE(KAS_STPOZ());
    {
        dbf::AreaScope a(dbf::area_of("DEKR"));
        dbf::go_to(other);
        EXPECT_FALSE(dbf::deleted());
    }
    const uint32_t at_bank = cash_document("B01002", 1, ymd(2024, 1, 10), "PW", 5);
    {
        dbf::AreaScope a(dbf::area_of("DOBR"));
        dbf::go_to(at_bank);
    }
    // A document of desk B01 gets the bank letter B and its own report and position.
    EXPECT_EQ(UST_FILTR(), "B2024B01002     1");
}

// The decree lines of a cash document deleted, the program killed at each write or one of them failing: all of
// its lines or none, never some.
TEST_F(FinanceDocuments, DecreeLinesDeletedAreAllOrNoneAfterAStop) {
    // Three lines, columns 1 to 3, so a stop between deletions would leave a mix.
    const uint32_t document = cash_document("K01008", 3, ymd(2024, 1, 10), "KP", 5);
    for (int column = 1; column <= 3; ++column)
        add("DEKR", {{"RODZDEKR", Value("K")},
                     {"DATA_DOW", Value(ymd(2024, 1, 10))},
                     {"NRDOW", Value("K01008")},
                     {"NR_POZ", Value(3)},
                     {"KOL_POZ", Value(column)}});
    expect_whole_or_none(
        [document] {
            {
                dbf::AreaScope a(dbf::area_of("DOBR"));
                dbf::go_to(document);
            }
            KAS_STPOZ();
        },
        [] { return live_rows({"DEKR"}, {"NRDOW", "NR_POZ", "KOL_POZ"}); });
}

TEST_F(FinanceDocuments, PrintableIdentifiersAndTheStateOfACashDocument) {
    // A cash document of K01008 at position 13, and an invoice with both a document number and an
    // original number.
    const uint32_t cash = cash_document("K01008", 13, ymd(2024, 1, 10), "KP", 5);
    const uint32_t invoice = add("DOBR", {{"DOKID", Value(id_of({0, 0, 0, 1, 1}))},
                                          {"IDENT", Value("SPRZED")},
                                          {"RODZAJ", Value("FA")},
                                          {"DOKUMENT", Value("FV 1/2024")},
                                          {"ORYGINAL", Value("FV 1/2024/ORYG")}});
    // Report 8 exists so that OK_DO_RAP finds the cash document's report, which is not yet booked.
    report(8, ymd(2024, 1, 10), 0);
    dbf::AreaScope a(dbf::area_of("DOBR"));
    dbf::go_to(cash);
    // The printable form is 21 characters: desk and report as K01/008, then the position 000013
    // after the last slash. With true it is 47 characters.
    const std::string id = IDDOKUM(false);
    EXPECT_EQ(id.size(), 21u);
    EXPECT_EQ(id.substr(0, 8), "K01/008 ");
    EXPECT_EQ(id.substr(id.find_last_of('/') + 1, 6), "000013");
    EXPECT_EQ(IDDOKUM(true).size(), 47u);
    EXPECT_EQ(ALLOWKOBR(), kCashDocumentOpen);
    EXPECT_TRUE(OK_DO_RAP());
    dbf::go_to(invoice);
    // An invoice prints its IDENT and document number, or with true its original number.
    EXPECT_EQ(text::rtrim(IDDOKUM(false)), "SPRZED FV 1/2024");
    EXPECT_EQ(text::rtrim(IDDOKUM(true)), "SPRZED FV 1/2024/ORYG");
    EXPECT_EQ(ALLOWKOBR(), 0u);
    EXPECT_TRUE(OK_DO_RAP());
    // The cash document's own identifier, computed as cash_document computed it.
    const std::string cash_id = NEXTDOKID(id_of({0, 0, 9, 0, 13}));
    EXPECT_EQ(ALLOWKOBR(cash_id), kCashDocumentOpen);
    EXPECT_EQ(dbf::recno(), invoice);  // by identifier: the current record stays
    EXPECT_EQ(ALLOWKOBR(id_of({1, 1, 1, 1, 1})), 0u);
    // Issued, or its report booked: no more changes.
    dbf::go_to(cash);
    ASSERT_TRUE(dbf::rlock());
    // A non-blank UZ_EMISJA makes ALLOWKOBR return 0 even for the cash document.
    dbf::put("UZ_EMISJA", Value(" 1"));
    dbf::commit();
    dbf::unlock();
    EXPECT_EQ(ALLOWKOBR(), 0u);
    {
        dbf::AreaScope r(dbf::area_of("RKASOWY"));
        // The last report is report 8, the one holding the cash document.
        dbf::go_bottom();
        ASSERT_TRUE(dbf::rlock());
        dbf::put("UZ_KSIE", Value(" 1"));
        dbf::commit();
        dbf::unlock();
    }
    EXPECT_FALSE(OK_DO_RAP());
}

TEST_F(FinanceDocuments, UserIdentifiersByNumber) {
    // One user, JAN with number " 1", is added, then the table is closed, so USERID must open it
    // itself.
    ASSERT_TRUE(tables::KORAOPEN(startup::kUsersTable, {}, "AHP"));
    add("UZ", {{"NR_UZYTK", Value(" 1")}, {"IDENT", Value("JAN")}});
    tables::KORACLOSE(startup::kUsersTable);
    // Numbers match after trimming. An unknown number gives question marks of the same width as a
    // known user's identifier.
    const size_t width = USERID("1").size();
    EXPECT_EQ(text::alltrim(USERID("1")), "JAN");
    EXPECT_EQ(text::alltrim(USERID(" 1 ")), "JAN");
    EXPECT_EQ(USERID("9"), std::string(width, '?'));
    EXPECT_EQ(dbf::area_of("UZ"), 0);  // closed again
    // A user added later is read when asked for.
    ASSERT_TRUE(tables::KORAOPEN(startup::kUsersTable, {}, "H"));
    // EWA is added while the table stays open, after USERID already found no user 9, so the lookup
    // reads the table again.
    add("UZ", {{"NR_UZYTK", Value(" 9")}, {"IDENT", Value("EWA")}});
    EXPECT_EQ(text::alltrim(USERID("9")), "EWA");
    EXPECT_NE(dbf::area_of("UZ"), 0);  // open before: left open
}

TEST_F(FinanceDocuments, TheIdentifierTableRebuiltFromTheDocuments) {
    // Three documents with identifiers 1 to 3, none of them in the identifier table yet, so the
    // check fails.
    for (int i = 1; i <= 3; ++i) add("DOBR", {{"DOKID", Value(id_of({0, 0, 0, 0, i}))}});
    EXPECT_FALSE(OBSPRCHECKID());
    ASSERT_TRUE(ADDIDOBR(id_of({0, 0, 0, 0, 1})));
    EXPECT_FALSE(OBSPRCHECKID());  // one short
    // The descriptor is taken while the table is open; the table is then closed so REBUILDID can
    // empty and refill it.
    const Value descriptor = tables::KORAFILE(kIdentifierTable)->to_value();
    tables::KORACLOSE(kIdentifierTable);
    // 0 means success. Afterwards the table ends at identifier 3, the highest among the documents.
    EXPECT_EQ(call_by_name("REBUILDID", descriptor, Value(true)).num_or(-1), 0);
    EXPECT_TRUE(OBSPRCHECKID());
    {
        dbf::AreaScope a(dbf::area_of("IDOBR"));
        dbf::go_bottom();
        EXPECT_EQ(dbf::get("DOKID").text_or(), id_of({0, 0, 0, 0, 3}));
    }
    ASSERT_TRUE(ADDIDOBR(id_of({0, 0, 0, 0, 9})));
    // An identifier with no document makes the check fail again.
    EXPECT_FALSE(OBSPRCHECKID());
    // An archive installation rebuilds nothing; its check only wants every document's identifier found.
    EXPECT_FALSE(ISARC());
    std::filesystem::create_directories(os::to_host("\\TQ\\INSTAL\\"));
    // An empty ARCDEF.DBF in the installation directory is enough for ISARC to report an archive.
    std::ofstream(os::to_host("\\TQ\\INSTAL\\ARCDEF.DBF")) << "";
    EXPECT_TRUE(ISARC());
    EXPECT_TRUE(OBSPRCHECKID());
    // In the archive, REBUILDID returns 1.
    EXPECT_EQ(REBUILDID(descriptor, true), 1);
}

// A unit over the identifier table and the documents, stopped (killed) after changing the first record of each,
// while another station keeps the first document locked: its playback puts the identifier back by its record's
// number, so the rebuild, which empties the table, refuses meanwhile, says why and leaves its records.
TEST_F(FinanceDocuments, TheIdentifierTableAStoppedUnitNamesIsNotEmptied) {
    // Two documents, each with its identifier in the table. The files are read from the open
    // tables.
    for (int i = 1; i <= 2; ++i) {
        add("DOBR", {{"DOKID", Value(id_of({0, 0, 0, 0, i}))}});
        ASSERT_TRUE(ADDIDOBR(id_of({0, 0, 0, 0, i})));
    }
    const std::filesystem::path ids = dbf::table_files(dbf::area_of("IDOBR")).front(),
                                documents = dbf::table_files(dbf::area_of("DOBR")).front();
    const Value descriptor = tables::KORAFILE(kIdentifierTable)->to_value();
    tables::KORACLOSE(kIdentifierTable);
    // Three high area numbers: two for the unit, one for the station holding the lock.
    constexpr int kUnitIds = 300, kUnitDocuments = 301, kOtherStation = 302;
    // The helper opens the unit, makes the change below on the first record of each table, kills
    // it there, and has another station hold the first document locked.
    ASSERT_TRUE(test::unit_killed_while_held(
        [&](std::vector<int>& areas) -> std::shared_ptr<void> {
            // Both files are opened in the unit's own areas under their own aliases. A null result
            // reports a failed open.
            dbf::select(kUnitIds);
            if (!dbf::use(os::from_host(ids), {false, false, "UIDS"})) return nullptr;
            dbf::select(kUnitDocuments);
            if (!dbf::use(os::from_host(documents), {false, false, "UDOCS"})) return nullptr;
            areas = {kUnitIds, kUnitDocuments};
            // The write journal covers both unit areas, so the kill leaves a unit waiting to be
            // played back.
            return tables::WriteJournal::begin(tables::JournalFiles{areas, {}});
        },
        [this](int) { dbf::put("DOKID", Value(id_of({9, 9, 9, 9, 9}))); },
        os::from_host(documents), kOtherStation));
    // The records as the table holds them (its count); the playback may put back the identifier's record meanwhile.
    auto records = [&] {
        std::ifstream in(ids, std::ios::binary);
        unsigned char header[8] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        // Bytes 4 to 7 of a dBASE header hold the record count, little-endian.
        return header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24;
    };
    ASSERT_EQ(records(), 2);

    alerts.clear();
    // REBUILDID returns 2, and its alert names the table and the pending unit's reason.
    EXPECT_EQ(REBUILDID(descriptor, false), 2);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Rekordy zbioru " + os::from_host(ids) + " nie mogą być teraz przeniesione.;" +
                                 tables::pending_unit_reason());
    dbf::close_all();
    // After closing, the header still counts both records.
    EXPECT_EQ(records(), 2);
}

}  // namespace
}  // namespace vk::bank
