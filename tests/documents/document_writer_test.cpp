// The document writers on small tables: saves and deletions class by class, a receipt of several copies, the
// checks made again under the locks, a unit killed or failing at each of its writes, a lock held elsewhere, and
// two processes writing one asset at once.
#include "documents/document_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/card_register.h"
#include "other_station.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "startup/error_handler.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "support/killed_at.h"
#include "support/station.h"
#include "support/unlimited_waits.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::documents {
namespace {

using test::amount;
using test::as_text;
using test::d;
using test::Row;
using test::Rows;


// Inventory numbers are stored right-aligned.
std::string key(const char* nrinw) { return test::r(nrinw, 11); }

constexpr int kTables[] = {91, 92, 93, 96, 99, 103};

class Writer : public test::AssetTables {
  public:
    using AssetTables::open;
    std::vector<std::string>& alerts_of() { return alerts; }
    void SetUp() override {
        AssetTables::SetUp();
        params[1] = Value(true);
        params[7] = Value("B");
        params[23] = Value(false);
        startup::current_user().number = " 3";
        for (int n : kTables) open(n);
        for (const char* type : {"ZW", "KB", "KU", "RO", "MM", "ZD", "PR"})
            add(99, {{"TYPDOK", Value(type)}, {"RODZAJ", Value("01")}, {"KLASA", Value(type)},
                     {"NAZWA", Value(type)}, {"SYMBOP", Value(std::string("S") + type)}});
        card("0001", 1000);
        document("0001", "PR", d(2024, 1, 10), {{"WARTOSCK", amount(1000)}, {"WARTOSCP", amount(1000)}});
    }
    void TearDown() override {
        set_write_step_hook({});
        startup::reset_users();
        AssetTables::TearDown();
    }

    void card(const char* nrinw, double gross) {
        add(103, {{"NRINW", Value(key(nrinw))}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")},
                  {"NAZWA", Value(std::string("Środek ") + nrinw)}, {"STAN", Value(" ")}, {"DATAP", d(2024, 1, 10)},
                  {"DZIAL", Value("D1")}, {"OSOBA", Value("O1")}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                  {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)},
                  {"WSPOLCZP", amount(1)}, {"WARTOSCP", amount(gross)}});
        add(96, {{"NRINW", Value(key(nrinw))}, {"ROK", Value("2024")}, {"GRUPA", Value("491")},
                 {"W_ZWK", amount(gross)}, {"W_ZWP", amount(gross)}});
        add(92, {{"NRINW", Value(key(nrinw))}, {"RRRRMM", Value("202402")}, {"GRUPA", Value("491")}});
        add(93, {{"NRINW", Value(key(nrinw))}});
    }
    uint32_t document(const char* nrinw, const char* klasa, Value date,
                      std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(key(nrinw))}, {"KLASA", Value(klasa)},
                                   {"TYPDOK", Value(std::string(klasa) + "01")},
                                   {"NRDOK", Value(std::to_string(++numbers))}, {"DATADOK", date}});
        add(91, more);
        dbf::AreaScope a(91);
        return dbf::lastrec();
    }

    // The form's buffer of a document on the asset.
    assets::AssetCard buffer(const char* klasa, const char* nrinw = "0001", Value date = d(2024, 3, 5)) {
        assets::AssetCard b;
        b.nrinw = key(nrinw);
        b.grupa = "491";
        b.dzial = "D1";
        b.osoba = "O1";
        b.stan = " ";
        b.rodzamk = b.rodzamp = "L";
        b.stawkak = 10;
        b.stawkap = 20;
        b.wspolczk = b.wspolczp = 1;
        b.datal = date.date_or();
        b.datap = date.date_or();
        b.datan = date.date_or();
        b.splikw = "S";
        b.document = {Value(std::string(klasa) + "01"), Value(std::to_string(++numbers)), date, Value(1), Value("opis"),
                      Value(key(nrinw))};
        return b;
    }

    // The register's add: the writer appends and writes the new document, left locked, then released; its
    // record number, 0 when it was not added.
    uint32_t add_document(const assets::AssetCard& b) {
        dbf::select(91);
        Value v = b.to_value();
        const bool added = documents::add_document(v);
        dbf::select(91);
        const uint32_t rec = added ? dbf::recno() : 0;
        if (added) {
            EXPECT_TRUE(dbf::is_locked(rec));
        }
        dbf::unlock();
        dbf::commit();
        return rec;
    }
    uint32_t records(int n) {
        dbf::AreaScope a(n);
        return dbf::lastrec();
    }
    void update_document(uint32_t rec, const assets::AssetCard& b) {
        dbf::select(91);
        dbf::go_to(rec);
        ASSERT_TRUE(tables::LOCKREC());
        Value v = b.to_value();
        RP_DOK("A", v);
        dbf::select(91);
        dbf::unlock();
    }
    bool delete_document(uint32_t rec) {
        dbf::select(91);
        dbf::go_to(rec);
        EXPECT_TRUE(tables::LOCKREC());
        const bool ok = KAS_DOK();
        dbf::select(91);
        dbf::unlock();
        return ok;
    }

    std::string year(const char* field, const char* nrinw = "0001") {
        assets::InArea in(96);
        dbf::set_order(1);
        if (!dbf::seek(Value(key(nrinw) + "2024"))) return "(none)";
        return as_text(dbf::get(field));
    }
    std::string field_of(int table, uint32_t rec, const char* field) {
        assets::InArea in(table);
        dbf::go_to(rec);
        return as_text(dbf::get(field));
    }
    Rows rows(int n) {
        Rows out;
        dbf::AreaScope in(n);
        const int order = dbf::order();
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            Row row;
            for (int i = 1; i <= dbf::field_count(); ++i) row[dbf::field(i).name] = as_text(dbf::get(i));
            out.push_back(row);
        }
        dbf::set_order(order);
        return out;
    }
    // The next start: the journals of the data directory recovered (none is left to play), the tables opened
    // again; the receipt of asset 0005 (5000 in 2024) saved at `written` is there whole.
    void start_again_with_receipt(uint32_t written) {
        dbf::close_all();
        EXPECT_EQ(tables::recover_journals(data_dir()), 0);
        for (int n : kTables) open(n);
        EXPECT_EQ(field_of(91, written, "NRINW"), "0005");
        EXPECT_EQ(field_of(91, written, "KLASA"), "PR");
        const Rows cards = rows(103);
        EXPECT_EQ(
            std::count_if(cards.begin(), cards.end(), [](const Row& r) { return r.at("NRINW") == "0005"; }),
            1);
        EXPECT_EQ(year("W_ZWK", "0005"), "50.00");
        check_tables();
    }
    // Every live record of the tables a writer touches.
    std::map<int, Rows> snapshot() {
        std::map<int, Rows> s;
        for (int n : kTables) s[n] = rows(n);
        return s;
    }
    std::filesystem::path data_dir() {
        if (dir_.empty()) {
            dbf::AreaScope a(91);
            dir_ = std::filesystem::path(dbf::table_path()).parent_path();
        }
        return dir_;
    }
    std::map<std::string, std::string> files() { return test::file_contents(data_dir()); }
    void put_back(const std::map<std::string, std::string>& saved) {
        data_dir();
        dbf::close_all();
        for (const auto& e : std::filesystem::directory_iterator(data_dir()))
            if (e.is_regular_file() && !saved.count(e.path().filename().string())) std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : saved)
            std::ofstream(data_dir() / name, std::ios::binary | std::ios::trunc) << bytes;
        for (int n : kTables) open(n);
    }
    void check_tables() {
        for (int n : kTables) {
            dbf::AreaScope a(n);
            std::vector<std::string> ntx;
            auto dos = [](const std::string& host) {
                return "\\" + std::filesystem::path(host).filename().string();
            };
            for (int i = 1; i <= dbf::order_count(); ++i) ntx.push_back(dos(dbf::order_file(i)));
            EXPECT_EQ(dbf::check(dos(dbf::table_path()), ntx), std::vector<std::string>{}) << n;
        }
    }

    test::QuietRetry no_wait;
    std::filesystem::path dir_;
    int numbers = 0;
};

TEST_F(Writer, ValueChangeSavedUpdatedAndDeleted) {
    assets::AssetCard b = buffer("ZW");
    b.w_bok = b.w_bop = 10000;
    const uint32_t rec = add_document(b);
    EXPECT_EQ(year("W_ZWK"), "1100.00");
    EXPECT_EQ(year("W_ZWP"), "1100.00");
    EXPECT_EQ(field_of(91, rec, "KLASA"), "ZW");
    EXPECT_EQ(field_of(91, rec, "SYMBOP"), "SZW");
    EXPECT_EQ(field_of(91, rec, "USERID"), "3");
    EXPECT_EQ(field_of(91, rec, "NRINW"), "0001");

    // +100 -> -40 on the book side.
    b.w_bok = -4000;
    update_document(rec, b);
    EXPECT_EQ(year("W_ZWK"), "1000.00");
    EXPECT_EQ(year("W_ZMK"), "40.00");
    // The same save again changes nothing.
    update_document(rec, b);
    EXPECT_EQ(year("W_ZWK"), "1000.00");
    EXPECT_EQ(year("W_ZMK"), "40.00");

    EXPECT_TRUE(delete_document(rec));
    EXPECT_EQ(year("W_ZWK"), "1000.00");
    EXPECT_EQ(year("W_ZWP"), "1000.00");
    EXPECT_EQ(year("W_ZMK"), "0.00");
    dbf::select(91);
    dbf::go_to(rec);
    EXPECT_TRUE(dbf::deleted());
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A change whose yearly sum would not fit its field (it would be stored as asterisks, read back as 0) is refused
// before anything is written, naming the field; one that fits to the last digit is saved.
TEST_F(Writer, ASumPastItsFieldsWidthIsRefused) {
    assets::AssetCard b = buffer("ZW");
    b.w_bok = b.w_bop = 999999999900;  // 9,999,999,999.00 on top of 1,000.00
    const uint32_t documents_before = records(91);
    const uint32_t rec = add_document(b);
    EXPECT_EQ(year("W_ZWK"), "1000.00");
    EXPECT_EQ(year("W_ZWP"), "1000.00");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("W_ZWK"), std::string::npos) << alerts[0];
    EXPECT_EQ(rec, 0u);  // the new document was not kept
    EXPECT_EQ(records(91), documents_before);
    alerts.clear();
    b.w_bok = b.w_bop = 999999899999;  // 9,999,998,999.99: the sum is 9,999,999,999.99
    add_document(b);
    EXPECT_EQ(year("W_ZWK"), "9999999999.99");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A depreciation or expert correction may not take the accumulated depreciation (300.00 on each side, by a
// stored correction) below zero on either side: new, or the stored one changed with "A" (its own 300.00 taken
// out first), it is refused and nothing is written; down to zero it is saved. Every road that saves a document
// ends in the writer, which checks it under its locks.
TEST_F(Writer, ACorrectionBelowZeroDepreciationIsRefusedOnEverySide) {
    assets::AssetCard stored = buffer("KU");
    stored.um_bok = stored.um_bop = 30000;
    const uint32_t correction = add_document(stored);
    ASSERT_NE(correction, 0u);
    ASSERT_EQ(year("UM_KORK"), "300.00");
    const struct {
        const char* what;
        const char* klasa;
        bool changed, book;
        int64_t entered;  // cents, on the side named; the other side 0 (a new one) or as stored
        bool refused;
    } cases[] = {
        {"new KU, book", "KU", false, true, -30001, true},
        {"new KU, tax", "KU", false, false, -30001, true},
        {"new KU, book down to zero", "KU", false, true, -30000, false},
        {"new KB, book", "KB", false, true, -50000, true},
        {"new KB, tax", "KB", false, false, -30001, true},
        {"stored KU changed, book", "KU", true, true, -1, true},
        {"stored KU changed, tax", "KU", true, false, -100, true},
        {"stored KU changed, down to zero", "KU", true, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        const auto before = snapshot();
        assets::AssetCard b = c.changed ? stored : buffer(c.klasa);
        if (!c.changed) b.um_bok = b.um_bop = 0;
        (c.book ? b.um_bok : b.um_bop) = c.entered;
        uint32_t rec = correction;
        if (c.changed)
            update_document(correction, b);
        else
            rec = add_document(b);
        if (c.refused) {
            EXPECT_EQ(alerts, std::vector<std::string>{"Aktualna wartość umorzenia nie może być mniejsza od zera"});
            EXPECT_EQ(rec, c.changed ? correction : 0u);
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_EQ(year(c.book ? "UM_KORK" : "UM_KORP"), "0.00");
        // Back as it was for the next case.
        if (c.changed)
            update_document(correction, stored);
        else
            EXPECT_TRUE(delete_document(rec));
        EXPECT_EQ(year("UM_KORK"), "300.00");
    }
}

TEST_F(Writer, LiquidationTakesTheValuesAndLaterCorrectionsFollowIt) {
    const uint32_t ro = add_document(buffer("RO", "0001", d(2024, 3, 20)));
    EXPECT_EQ(field_of(91, ro, "WARTOSCK"), "1000.00");
    EXPECT_EQ(field_of(91, ro, "STAN"), "Z");
    EXPECT_EQ(year("W_ZMK"), "1000.00");
    EXPECT_EQ(field_of(103, 1, "STAN"), "Z");
    EXPECT_EQ(field_of(103, 1, "DATAL"), "20240320");

    // A value change dated before the liquidation moves the liquidation with it.
    assets::AssetCard zw = buffer("ZW", "0001", d(2024, 3, 5));
    zw.w_bok = zw.w_bop = 5000;
    add_document(zw);
    EXPECT_EQ(field_of(91, ro, "WARTOSCK"), "1050.00");
    EXPECT_EQ(year("W_ZMK"), "1050.00");
    EXPECT_EQ(year("W_ZWK"), "1050.00");

    // One dated after it is refused under the lock, and no record is added for it.
    alerts.clear();
    assets::AssetCard late = buffer("ZW", "0001", d(2024, 3, 25));
    late.w_bok = late.w_bop = 100;
    const uint32_t documents_before = records(91);
    const uint32_t refused = add_document(late);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Dokument powstał później niż dokument likwidacji:;", 0), 0u) << alerts[0];
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(records(91), documents_before);
    EXPECT_EQ(year("W_ZWK"), "1050.00");

    // Deleting the liquidation gives the card back its state.
    EXPECT_TRUE(delete_document(ro));
    EXPECT_EQ(field_of(103, 1, "STAN"), "");
    EXPECT_EQ(field_of(103, 1, "DATAL"), "");
    EXPECT_EQ(year("W_ZMK"), "0.00");
}

TEST_F(Writer, RefusalsUnderTheLocks) {
    struct Case {
        const char* name;
        std::function<uint32_t(Writer&)> run;
        const char* message;
    };
    const Case cases[] = {
        {"approved document", [](Writer& w) {
             const uint32_t rec = w.document("0001", "ZW", d(2024, 2, 1), {{"RRRRMM", Value("202402")}});
             w.update_document(rec, w.buffer("ZW"));
             return 0u;
         }, "Dokument zatwierdzony;Aktualizacja niemożliwa"},
        {"approved deletion", [](Writer& w) {
             const uint32_t rec = w.document("0001", "ZW", d(2024, 2, 1), {{"RRRRMM", Value("202402")}});
             EXPECT_FALSE(w.delete_document(rec));
             return 0u;
         }, "Dokument zatwierdzony;Skasowanie niemożliwe"},
        {"no card", [](Writer& w) { return w.add_document(w.buffer("ZW", "0099")); },
         "Brak danych w KST lub Danych rocznych"},
        {"before the financial year", [](Writer& w) { return w.add_document(w.buffer("KU", "0001", d(2023, 12, 5))); },
         "Data dokumentu mniejsza;od początku roku obrotowego!"},
        {"receipt before the financial year",
         [](Writer& w) { return w.add_document(w.buffer("PR", "0009", d(2023, 12, 5))); },
         "Data dokumentu mniejsza;od początku roku obrotowego!"},
        {"receipt with a later document", [](Writer& w) {
             w.document("0001", "ZW", d(2024, 2, 1));
             EXPECT_FALSE(w.delete_document(1));
             return 0u;
         }, "Nie można skasować dokumentu przyjęcia;Są jeszcze inne dokumenty dla tego środka trwałego"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        const auto before = rows(96);
        const uint32_t appended = c.run(*this);
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back(), c.message);
        EXPECT_EQ(rows(96), before);
        EXPECT_EQ(appended, 0u);
        dbf::AreaScope a(91);  // no record was appended, not even to be deleted
        for (uint32_t rec = 1; rec <= dbf::lastrec(); ++rec) {
            dbf::go_to(rec);
            EXPECT_FALSE(dbf::deleted()) << rec;
        }
    }
}

TEST_F(Writer, ReceiptOfThreeAndTheDeletionOfAnAssetsOnlyDocument) {
    assets::AssetCard b = buffer("PR", "5", d(2024, 3, 5));
    b.nazwa = "Wiertarka";
    b.w_bok = b.w_bop = 30000;
    b.document[1] = Value("        10");
    b.document[3] = Value(3);
    const uint32_t last = add_document(b);
    const Rows docs = rows(91);
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_EQ(docs[1].at("NRDOK"), "10");
    EXPECT_EQ(docs[2].at("NRDOK"), "11");
    EXPECT_EQ(docs[3].at("NRDOK"), "12");
    EXPECT_EQ(docs[1].at("NRINW"), "5");
    EXPECT_EQ(docs[2].at("NRINW"), "6");
    EXPECT_EQ(docs[3].at("NRINW"), "7");
    EXPECT_EQ(rows(103).size(), 4u);
    EXPECT_EQ(year("W_ZWK", "7"), "300.00");
    EXPECT_EQ(last, 4u);  // the register goes on from the last copy

    // The only document of an asset takes the card and its rows with it.
    EXPECT_TRUE(delete_document(4));
    EXPECT_EQ(rows(103).size(), 3u);
    EXPECT_EQ(year("W_ZWK", "7"), "(none)");
    EXPECT_EQ(rows(91).size(), 3u);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Writer, ReceiptLeavesOnlyTheLastDocumentLocked) {
    assets::AssetCard b = buffer("PR", "0005", d(2024, 3, 5));
    b.document[3] = Value(3);
    dbf::select(91);
    Value v = b.to_value();
    ASSERT_TRUE(documents::add_document(v));
    dbf::select(91);
    EXPECT_EQ(dbf::recno(), 4u);
    EXPECT_EQ(dbf::locked_records(), std::vector<uint32_t>{4});
    dbf::unlock();
}

TEST_F(Writer, RenumberingMovesEveryRowAndItsDeletionMovesThemBack) {
    assets::AssetCard b = buffer("ZD");
    b.nrinw = key("0042");
    b.grupa = "492";
    const uint32_t rec = add_document(b);
    EXPECT_EQ(field_of(103, 1, "NRINW"), "0042");
    EXPECT_EQ(year("GRUPA", "0042"), "492");
    EXPECT_EQ(field_of(92, 1, "NRINW"), "0042");
    EXPECT_EQ(field_of(92, 1, "GRUPA"), "492");
    EXPECT_EQ(field_of(93, 1, "NRINW"), "0042");
    EXPECT_EQ(field_of(91, 1, "NRINW"), "0042");
    EXPECT_EQ(field_of(91, rec, "NRINWP"), "0001");
    EXPECT_TRUE(delete_document(rec));
    EXPECT_EQ(field_of(103, 1, "NRINW"), "0001");
    EXPECT_EQ(year("GRUPA", "0001"), "491");
    EXPECT_EQ(field_of(92, 1, "NRINW"), "0001");
    EXPECT_EQ(field_of(91, 1, "NRINW"), "0001");
}

struct Scenario {
    const char* name;
    std::function<void(Writer&)> prepare;  // before the saved state
    std::function<void(Writer&)> run;
};

// The unit is run in a child killed at each of its writes in turn, and again failing there with a write error:
// afterwards the tables are as before or as after an uninterrupted run, and sound.
void stop_at_every_write(Writer& w, const Scenario& s) {
    s.prepare(w);
    const auto saved = w.files();
    const auto before = w.snapshot();
    int steps = 0;
    set_write_step_hook([&](int) { ++steps; });
    s.run(w);
    set_write_step_hook({});
    const auto after = w.snapshot();
    ASSERT_NE(after, before);
    ASSERT_GT(steps, 2);
    for (int stop = 1; stop <= steps; ++stop) {
        for (bool kill_it : {true, false}) {
            SCOPED_TRACE((kill_it ? "killed at " : "write error at ") + std::to_string(stop));
            w.put_back(saved);
            if (kill_it) {
                dbf::close_all();
                const pid_t child = test::fork_child();
                if (child == 0) {
                    for (int n : kTables) tables::KORAOPEN(n, {}, "AP");
                    set_write_step_hook([stop](int step) {
                        if (step == stop) test::kill_child();
                    });
                    s.run(w);
                    test::end_child();
                }
                int status = 0;
                waitpid(child, &status, 0);
                ASSERT_TRUE(test::killed_by(status, SIGKILL));
                EXPECT_EQ(tables::recover_journals(w.data_dir()), 1);
                for (int n : kTables) w.open(n);
            } else {
                set_write_step_hook([stop](int step) {
                    if (step == stop) {
                        ErrorInfo e;
                        e.description = "Błąd zapisu";
                        throw_error(e);
                    }
                });
                w.alerts_of().clear();
                s.run(w);
                set_write_step_hook({});
                EXPECT_FALSE(w.alerts_of().empty());
            }
            const auto now = w.snapshot();
            EXPECT_TRUE(now == before || now == after);
            if (!kill_it) {
                EXPECT_TRUE(now == before);
            }
            w.check_tables();
        }
    }
}

TEST_F(Writer, ValueChangeUpdateStoppedAtAnyWrite) {
    stop_at_every_write(*this, {"ZW update",
                                [](Writer& w) {
                                    assets::AssetCard b = w.buffer("ZW");
                                    b.w_bok = b.w_bop = 10000;
                                    w.add_document(b);
                                },
                                [](Writer& w) {
                                    assets::AssetCard b = w.buffer("ZW");
                                    b.w_bok = -4000;
                                    b.w_bop = 2000;
                                    w.update_document(2, b);
                                }});
}

TEST_F(Writer, NewLiquidationStoppedAtAnyWrite) {
    stop_at_every_write(*this, {"new RO", [](Writer&) {}, [](Writer& w) { w.add_document(w.buffer("RO")); }});
}

TEST_F(Writer, RenumberingStoppedAtAnyWrite) {
    stop_at_every_write(*this, {"renumbering ZD", [](Writer&) {}, [](Writer& w) {
                                    assets::AssetCard b = w.buffer("ZD");
                                    b.nrinw = key("0042");
                                    w.add_document(b);
                                }});
}

TEST_F(Writer, ReceiptOfThreeStoppedAtAnyWrite) {
    stop_at_every_write(*this, {"receipt of 3", [](Writer&) {}, [](Writer& w) {
                                    assets::AssetCard b = w.buffer("PR", "0005");
                                    b.w_bok = b.w_bop = 100;
                                    b.document[3] = Value(3);
                                    w.add_document(b);
                                }});
}

TEST_F(Writer, ReceiptDeletionStoppedAtAnyWrite) {
    stop_at_every_write(*this, {"receipt deletion", [](Writer&) {}, [](Writer& w) { w.delete_document(1); }});
}

// A document saved over the full root page of the index by asset and date while another station has the
// document register open, stopped at each write of that index (killed, or the write failing and the save undone
// at once):
// every index of the tables is whole after it, with that station's opens in them, and the other station's own
// document added after it is kept and indexed.
TEST_F(Writer, ASaveOverAFullIndexPageLeavesTheIndexesWholeForAnotherStation) {
    // 34 documents fill the root of the order by asset and date.
    for (int day = 1; records(91) < 34; ++day) document("0001", "KU", d(2024, 2, 1 + day % 28));
    data_dir();
    dbf::close_all();
    ASSERT_TRUE(tables::KORAOPEN(91, {}, "AI"));  // its indexes built anew: full pages
    dbf::close_all();
    const auto saved = files();
    std::optional<test::Station> other;
    auto other_adds = [] {
        dbf::AreaScope a(91);
        if (!dbf::append()) return false;
        for (const auto& [field, value] : std::vector<std::pair<const char*, Value>>{
                 {"NRINW", Value(key("0001"))}, {"KLASA", Value("KU")}, {"TYPDOK", Value("KU01")},
                 {"NRDOK", Value("INNA")}, {"DATADOK", d(2024, 3, 20)}})
            dbf::put(field, value);
        dbf::commit();
        dbf::unlock();
        return true;
    };
    auto others = [this] {
        const Rows now = rows(91);
        return std::count_if(now.begin(), now.end(), [](const Row& r) { return r.at("NRDOK") == "INNA"; });
    };
    const bool stopped = test::stopped_at_each_write_of(
        {data_dir() / "DOKRUCH2.NTX"},
        [&] {
            other.reset();
            put_back(saved);
            other.emplace([] { return tables::KORAOPEN(91, {}, "AP"); },
                          std::vector<std::function<bool()>>{other_adds});
            ASSERT_TRUE(other->ready());
        },
        [&] {
            assets::AssetCard b = buffer("ZW");
            b.w_bok = b.w_bop = 100;
            add_document(b);
        },
        [&](const std::string& stop) {
            SCOPED_TRACE(stop);
            tables::recover_journals(data_dir());
            for (int n : kTables) open(n);
            check_tables();
            ASSERT_TRUE(other->run(0));
            EXPECT_EQ(others(), 1);
            check_tables();
            other.reset();
        });
    EXPECT_TRUE(stopped);
    other.reset();
    put_back(saved);
}

// A lock held by another process: nothing changes and the user is told.
TEST_F(Writer, ALockHeldElsewhereChangesNothing) {
    const uint32_t ku = document("0001", "KU", d(2024, 3, 1));
    struct Held {
        const char* name;
        int table;
        uint32_t rec;
    };
    const uint32_t ro = document("0001", "RO", d(2024, 3, 30), {{"WARTOSCK", amount(1000)}});
    const Held held[] = {{"card", 103, 1}, {"yearly row", 96, 1}, {"liquidation document", 91, ro}};
    for (const Held& h : held) {
        SCOPED_TRACE(h.name);
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        dbf::close_all();
        const pid_t child = fork();
        if (child == 0) {
            tables::KORAOPEN(h.table, {}, "AP");
            dbf::select(h.table);
            dbf::rlock(h.rec, false);
            char c = 1;
            (void)!write(ready[1], &c, 1);
            (void)!read(done[0], &c, 1);
            _exit(0);
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        for (int n : kTables) open(n);
        const auto before = snapshot();
        alerts.clear();
        assets::AssetCard b = buffer("KU");
        b.um_bok = 500;
        update_document(ku, b);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(alerts.size(), 1u);
        (void)!write(done[1], &c, 1);
        waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    }
}

// A new document meeting the card held by another station: the wait that runs out asks whether to try again;
// tried again once the other station has let go, the document is saved. Given up, its blank record is gone
// before the refusal is shown, so a program stopped during the message leaves no blank document.
TEST_F(Writer, ANewDocumentWaitsForTheCardOrIsTakenBackBeforeTheMessage) {
    for (const bool try_again : {true, false}) {
        SCOPED_TRACE(try_again ? "tried again" : "given up");
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        dbf::close_all();
        const pid_t child = fork();
        if (child == 0) {
            tables::KORAOPEN(103, {}, "AP");
            dbf::select(103);
            dbf::rlock(1, false);
            char c = 1;
            (void)!write(ready[1], &c, 1);
            (void)!read(done[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        for (int n : kTables) open(n);
        const std::string changes_before = year("W_ZWK", "0001");
        const uint32_t documents_before = records(91);
        alerts.clear();
        answers = {try_again ? 1 : 2};
        test::QuietRetry waits(false, 0);  // the wait runs out without Esc, and the question is asked
        bool blank_while_refused = false;
        on_alert = [&](Args a) {
            const std::string text = a.empty() ? std::string() : a[0].text_or();
            if (text == "UWAGA!;Rekord chwilowo niedostępny" && try_again) {
                (void)!write(done[1], &c, 1);  // the other station lets go while the question is up
                waitpid(child, nullptr, 0);
            }
            if (text.find("Dokument nie został zapisany") != std::string::npos) {
                dbf::AreaScope dok(91);
                dbf::set_deleted_hidden(false);
                for (uint32_t r = 1; r <= dbf::lastrec(); ++r) {
                    dbf::go_to(r);
                    const bool blank = text::alltrim(dbf::get("NRDOK").text_or()).empty();
                    if (!dbf::deleted() && blank) blank_while_refused = true;
                }
            }
        };
        assets::AssetCard b = buffer("ZW", "0001", d(2024, 3, 5));
        b.w_bok = b.w_bop = 1000;
        const uint32_t appended = add_document(b);
        on_alert = nullptr;
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.front(), "UWAGA!;Rekord chwilowo niedostępny");
        if (try_again) {
            EXPECT_EQ(alerts.size(), 1u) << alerts.back();
            EXPECT_EQ(std::stod(year("W_ZWK", "0001")), std::stod(changes_before) + 10);
        } else {
            EXPECT_EQ(alerts.back(), "Kartoteka środka trwałego zajęta przez innego użytkownika;"
                                     "Dokument nie został zapisany");
            EXPECT_FALSE(blank_while_refused) << "the blank document was still there during the message";
            EXPECT_EQ(year("W_ZWK", "0001"), changes_before);
            EXPECT_EQ(appended, 0u);
            EXPECT_EQ(records(91), documents_before);
            (void)!write(done[1], &c, 1);
            waitpid(child, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    }
}

// The document table's append lock held by another station (a station slow inside its own save): a new document
// or receipt whose wait for it gives up is refused with a message, and nothing is written.
TEST_F(Writer, ANewDocumentGivenUpAtTheAppendLockIsRefusedAloud) {
    for (const char* klasa : {"ZW", "PR"}) {
        SCOPED_TRACE(klasa);
        dbf::close_all();
        OtherStation other(91, [] { return dbf::hold_append(); });
        ASSERT_TRUE(other.held());
        for (int n : kTables) open(n);
        const auto before = snapshot();
        alerts.clear();
        assets::AssetCard b = buffer(klasa, klasa == std::string("PR") ? "0002" : "0001");
        b.w_bok = b.w_bop = 1000;
        b.nazwa = "Nowy";
        EXPECT_EQ(add_document(b), 0u);
        EXPECT_EQ(snapshot(), before);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("Zapisanie danych chwilowo niemożliwe"), std::string::npos) << alerts[0];
    }
}

// The same with the wait running out: the user is asked whether to try again, and "Rezygnacja" refuses the
// save with nothing more said and nothing written (a receipt's unit, begun, is played back).
TEST_F(Writer, ANewDocumentAskedAtTheAppendLockAndDeclinedIsRefusedOnce) {
    test::QuietRetry runs_out(false, 0);
    for (const char* klasa : {"ZW", "PR"}) {
        SCOPED_TRACE(klasa);
        dbf::close_all();
        OtherStation other(91, [] { return dbf::hold_append(); });
        ASSERT_TRUE(other.held());
        for (int n : kTables) open(n);
        const auto before = snapshot();
        alerts.clear();
        answers = {2};
        assets::AssetCard b = buffer(klasa, klasa == std::string("PR") ? "0002" : "0001");
        b.w_bok = b.w_bop = 1000;
        b.nazwa = "Nowy";
        EXPECT_EQ(add_document(b), 0u);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(alerts, std::vector<std::string>{"UWAGA!;Zapisanie danych chwilowo niemożliwe"});
        for (const auto& e : std::filesystem::directory_iterator(data_dir()))
            EXPECT_NE(e.path().extension(), ".VKJ") << e.path();
    }
}

// A receipt's save refused inside its unit, over indexes of the documents found broken (another station's
// write left a page of noise in each; with another station keeping the table open, they cannot be built
// anew at once) or at write errors of a failing disk: it is rolled back whole before the form is offered
// again, and no journal of it is left; the receipt saved again survives the next start's recovery.
TEST_F(Writer, AReceiptSavedAgainAfterARefusalSurvivesTheNextStart) {
    struct Case {
        const char* name;
        std::vector<const char*> broken;
        bool open_elsewhere;
        bool write_errors;
        const char* cause;
    };
    const char* const broken_index =
        "DOKRUCH4.NTX: uszkodzony indeks (liczba pozycji strony) (DOKRUCH4.NTX);";
    const Case cases[] = {
        {"one broken index", {"DOKRUCH4.NTX"}, false, false, broken_index},
        {"two broken indexes", {"DOKRUCH4.NTX", "DOKRUCH5.NTX"}, false, false, broken_index},
        {"broken indexes open elsewhere", {"DOKRUCH4.NTX", "DOKRUCH5.NTX"}, true, false, broken_index},
        {"write errors", {}, false, true, "Błąd zapisu (DOKRUCH.DBF);"}};
    // The program's handler: an index found broken while working is rebuilt, and the user told.
    const ErrorHandlerScope handler([](ErrorInfo& e) -> ErrorAnswer {
        if (e.gen_code == gen::kCorruption && e.can_default) return startup::DEFERROR(e);
        throw RuntimeError(e);
    });
    const auto saved = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_back(saved);
        std::optional<OtherStation> other;
        if (c.open_elsewhere) {
            dbf::close_all();
            other.emplace(91, [] { return true; });
            for (int n : kTables) open(n);
        }
        const auto before = snapshot();
        for (const char* name : c.broken) {
            // A page of noise where the root was, and the header's change counter moved, as another station's
            // write leaves them.
            std::fstream f(data_dir() / name, std::ios::in | std::ios::out | std::ios::binary);
            unsigned char head[8];
            f.read(reinterpret_cast<char*>(head), sizeof head);
            const uint32_t root =
                head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
            f.seekp(root);
            for (int i = 0; i < 1024; ++i) f.put(static_cast<char>(0x5A ^ (i * 37)));
            f.seekp(2);
            f.put(static_cast<char>(head[2] + 1));
        }
        if (c.write_errors)
            os::set_io_fault([](os::IoStep step) { return step == os::IoStep::FileWrite ? EIO : 0; });
        assets::AssetCard b = buffer("PR", "0005");
        b.nazwa = "Tokarka";
        b.w_bok = b.w_bop = 5000;
        alerts.clear();
        EXPECT_EQ(add_document(b), 0u);
        os::set_io_fault({});
        EXPECT_EQ(alerts, std::vector<std::string>{std::string("Operacja przerwana z powodu błędu:;") +
                                                   c.cause + "Dane pozostały bez zmian."});
        EXPECT_EQ(snapshot(), before);
        for (const auto& e : std::filesystem::directory_iterator(data_dir()))
            EXPECT_NE(e.path().extension(), ".VKJ") << e.path();
        alerts.clear();
        const uint32_t written = add_document(b);
        EXPECT_NE(written, 0u);
        EXPECT_EQ(alerts, std::vector<std::string>{});
        other.reset();
        start_again_with_receipt(written);
    }
}

// A receipt's save refused at a write error whose undo fails too (the disk still failing): its journal stays.
// The next save plays it back before it begins; while that cannot be done (the disk still failing then) the
// save is refused with the reason and writes nothing, so that no journal of the refused save is left to be
// played over it. The receipt saved at last survives the next start whole.
TEST_F(Writer, AReceiptSavedAfterARefusalLeftForRecoveryOutlivesTheRecovery) {
    const auto saved = files();
    assets::AssetCard b = buffer("PR", "0005");
    b.nazwa = "Tokarka";
    b.w_bok = b.w_bop = 5000;
    int steps = 0;
    set_write_step_hook([&](int) { ++steps; });
    ASSERT_NE(add_document(b), 0u);
    // The last step before the commits (one a table, then one more): the document and card are written.
    const int stop = steps - 4;
    ASSERT_GT(stop, 1);
    const auto failing = [](os::IoStep s) { return s == os::IoStep::FileWrite ? EIO : 0; };
    for (const bool still_failing : {false, true}) {
        SCOPED_TRACE(still_failing ? "the disk still failing at the next save" : "the disk well again");
        put_back(saved);
        set_write_step_hook([stop, failing](int step) {
            if (step != stop) return;
            os::set_io_fault(failing);
            ErrorInfo e;
            e.description = "Błąd zapisu";
            throw_error(e);
        });
        alerts.clear();
        EXPECT_EQ(add_document(b), 0u);
        os::set_io_fault({});
        EXPECT_EQ(alerts, std::vector<std::string>{"Operacja przerwana z powodu błędu:;Błąd zapisu;" +
                                                   tables::undone_text(false)});
        if (still_failing) {
            // Failing until the save has begun to write.
            os::set_io_fault(failing);
            set_write_step_hook([](int) { os::set_io_fault({}); });
            const auto before = snapshot();
            alerts.clear();
            EXPECT_EQ(add_document(b), 0u);
            os::set_io_fault({});
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(alerts,
                      std::vector<std::string>{"Nie udało się wycofać przerwanej operacji tego stanowiska (" +
                                               os::from_host(data_dir()) +
                                               ");Zapis będzie możliwy po jej wycofaniu, które powtórzy "
                                               "następny;zapis, gdy zapis na dysk będzie możliwy, a inne "
                                               "stanowisko;zwolni jej rekordy.;Dane pozostały bez zmian."});
        }
        set_write_step_hook({});
        alerts.clear();
        const uint32_t written = add_document(b);
        ASSERT_NE(written, 0u);
        EXPECT_EQ(alerts, std::vector<std::string>{"Przerwana operacja została wycofana (" +
                                                   os::from_host(data_dir()) + ")"});
        for (const auto& e : std::filesystem::directory_iterator(data_dir()))
            EXPECT_NE(e.path().extension(), ".VKJ") << e.path();
        start_again_with_receipt(written);
    }
}

// A receipt's save killed after it claimed its document's record and before its index update, one index of
// the documents broken meanwhile (a page of noise where its root was): the next start plays the unit back
// before the table's count is judged or its indexes rebuilt, so that it advises no reorganisation and ends
// with the table and every index sound, the receipt none.
TEST_F(Writer, ARecoveryOverABrokenIndexAfterAClaimedRecordEndsSound) {
    const auto saved = files();
    const auto before = snapshot();
    const std::filesystem::path documents = data_dir() / "DOKRUCH.DBF";
    for (int point = 1; point <= 3; ++point) {
        SCOPED_TRACE("killed at write " + std::to_string(point) + " after the claim");
        put_back(saved);
        dbf::close_all();
        const pid_t child = test::fork_child();
        if (child == 0) {
            for (int n : kTables) tables::KORAOPEN(n, {}, "AP");
            std::fstream f(data_dir() / "DOKRUCH5.NTX", std::ios::in | std::ios::out | std::ios::binary);
            unsigned char head[8];
            f.read(reinterpret_cast<char*>(head), sizeof head);
            f.seekp(head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24);
            for (int i = 0; i < 1024; ++i) f.put(static_cast<char>(0x5A ^ (i * 37)));
            f.close();
            const auto size = std::filesystem::file_size(documents);
            os::set_io_fault([&, after = 0](os::IoStep step) mutable {
                if (step == os::IoStep::FileWrite && std::filesystem::file_size(documents) > size &&
                    ++after == point)
                    test::kill_child();
                return 0;
            });
            assets::AssetCard b = buffer("PR", "0005");
            b.nazwa = "Tokarka";
            b.w_bok = b.w_bop = 5000;
            add_document(b);
            test::end_child(1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        alerts.clear();
        tables::recover_and_report(data_dir());
        for (int n : kTables) open(n);
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.front(), "Przerwana operacja została wycofana (" + os::from_host(data_dir()) + ")");
        for (const std::string& a : alerts)
            EXPECT_EQ(a.find("Zalecana reorganizacja"), std::string::npos) << a;
        for (const auto& e : std::filesystem::directory_iterator(data_dir()))
            EXPECT_NE(e.path().extension(), ".VKJ") << e.path();
        EXPECT_EQ(snapshot(), before);
        check_tables();
    }
}

// A document's update refused at a write error whose undo fails too (the disk failing for a while), the
// register keeping the document locked as it keeps the form: the next save, the disk well again, plays the
// undo back through the register's own area, which holds that lock, and saves; no journal is left for the
// next start.
TEST_F(Writer, ASaveAfterAFailedUndoPlaysItBackUnderTheRegistersOwnLock) {
    assets::AssetCard b = buffer("ZW");
    b.w_bok = b.w_bop = 10000;
    const uint32_t rec = add_document(b);
    b.w_bok = -4000;
    const auto saved = files();
    int steps = 0;
    set_write_step_hook([&](int) { ++steps; });
    update_document(rec, b);
    ASSERT_EQ(year("W_ZMK"), "40.00");
    put_back(saved);
    const int stop = steps - 2;  // the yearly row and the document written
    ASSERT_GT(stop, 1);
    set_write_step_hook([stop](int step) {
        if (step != stop) return;
        os::set_io_fault([](os::IoStep s) { return s == os::IoStep::FileWrite ? EIO : 0; });
        ErrorInfo e;
        e.description = "Błąd zapisu";
        throw_error(e);
    });
    dbf::select(91);
    dbf::go_to(rec);
    ASSERT_TRUE(tables::LOCKREC());
    alerts.clear();
    Value v = b.to_value();
    RP_DOK("A", v);
    os::set_io_fault({});
    EXPECT_EQ(alerts, std::vector<std::string>{"Operacja przerwana z powodu błędu:;Błąd zapisu;" +
                                               tables::undone_text(false)});
    set_write_step_hook({});
    alerts.clear();
    v = b.to_value();
    dbf::select(91);
    RP_DOK("A", v);
    EXPECT_EQ(alerts, std::vector<std::string>{"Przerwana operacja została wycofana (" +
                                               os::from_host(data_dir()) + ")"});
    dbf::select(91);
    EXPECT_TRUE(dbf::is_locked(rec));
    dbf::unlock();
    EXPECT_EQ(year("W_ZWK"), "1000.00");
    EXPECT_EQ(year("W_ZMK"), "40.00");
    for (const auto& e : std::filesystem::directory_iterator(data_dir()))
        EXPECT_NE(e.path().extension(), ".VKJ") << e.path();
    check_tables();
    dbf::close_all();
    EXPECT_EQ(tables::recover_journals(data_dir()), 0);
    for (int n : kTables) open(n);
    EXPECT_EQ(year("W_ZMK"), "40.00");
}

// Two stations each add 50 value changes of +10.00 to one asset at once: every one counts.
TEST_F(Writer, TwoProcessesAddingToOneAsset) {
    dbf::close_all();
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            for (int n : kTables) tables::KORAOPEN(n, {}, "AP");
            test::QuietRetry patient(false, 20000);
            test::wait_for_locks_without_limit();
            numbers += child == children[0] ? 0 : 1000;  // each station its own document numbers
            for (int i = 0; i < 50; ++i) {
                assets::AssetCard b = buffer("ZW", "0001", d(2024, 3, 5));
                b.w_bok = b.w_bop = 1000;
                add_document(b);
            }
            for (const std::string& a : alerts) std::cerr << "child: " << a << "\n";
            _exit(alerts.empty() ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int n : kTables) open(n);
    EXPECT_EQ(year("W_ZWK"), "2000.00");
    EXPECT_EQ(rows(91).size(), 101u);
    check_tables();
}

// Two stations started together (a pipe lets both go at once) each run `station`; afterwards the tables are open
// again here. A station fails when it was shown anything but the numbers it was given instead of those typed.
void two_stations(Writer& w, const std::function<void(Writer&)>& station) {
    dbf::close_all();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            char c;
            (void)!read(go[0], &c, 1);
            for (int n : kTables) tables::KORAOPEN(n, {}, "AP");
            test::QuietRetry patient(false, 20000);
            test::wait_for_locks_without_limit();
            station(w);
            for (const std::string& a : w.alerts_of()) {
                if (a.find("został już użyty;Nadano numer") != std::string::npos) continue;
                std::cerr << "station: " << a << "\n";
                _exit(1);
            }
            _exit(0);
        }
    }
    (void)!write(go[1], "xx", 2);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(go[0]);
    close(go[1]);
    for (int n : kTables) w.open(n);
}

// Two stations receive assets at once, each typing the numbers the other types too (inventory and document
// numbers), in several rounds: no number is stored twice, each receipt has its own card and yearly row with its
// value, and the only messages are those telling a station the numbers it was given.
TEST_F(Writer, TwoStationsReceivingAssetsWithTheSameNumbers) {
    constexpr int kRounds = 4, kReceipts = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        two_stations(*this, [round](Writer& w) {
            for (int i = 0; i < kReceipts; ++i) {
                const std::string nrinw = std::to_string(100 + round * kReceipts + i);
                assets::AssetCard b = w.buffer("PR", nrinw.c_str(), d(2024, 3, 5));
                b.document[1] = Value(std::to_string(500 + round * kReceipts + i));
                b.nazwa = "Przyjęty " + nrinw;
                b.w_bok = b.w_bop = 10000;
                w.add_document(b);
            }
        });

        const size_t cards = 1 + 2 * kReceipts * (round + 1);
        std::set<std::string> card_numbers, year_numbers, document_numbers;
        for (const Row& r : rows(103)) card_numbers.insert(r.at("NRINW"));
        EXPECT_EQ(card_numbers.size(), cards);
        EXPECT_EQ(rows(103).size(), cards);
        long long received = 0;
        for (const Row& r : rows(96)) {
            year_numbers.insert(r.at("NRINW"));
            if (r.at("NRINW") != "0001") {
                EXPECT_EQ(r.at("W_ZWK"), "100.00") << r.at("NRINW");
                received += std::llround(std::stod(r.at("W_ZWK")) * 100);
            }
        }
        EXPECT_EQ(year_numbers, card_numbers);
        EXPECT_EQ(received, 10000LL * 2 * kReceipts * (round + 1));
        const Rows docs = rows(91);
        for (const Row& r : docs) document_numbers.insert(r.at("TYPDOK").substr(0, 2) + "/" + r.at("NRDOK"));
        EXPECT_EQ(document_numbers.size(), docs.size());
        for (const Row& r : docs) EXPECT_TRUE(card_numbers.count(r.at("NRINW"))) << r.at("NRINW");
        check_tables();
    }
}

// Two stations enter value changes with the same document numbers at once: each is stored under a number of
// its own, and every value counts.
TEST_F(Writer, TwoStationsEnteringDocumentsWithTheSameNumbers) {
    two_stations(*this, [](Writer& w) {
        for (int i = 0; i < 20; ++i) {
            assets::AssetCard b = w.buffer("ZW", "0001", d(2024, 3, 5));
            b.w_bok = b.w_bop = 1000;
            w.add_document(b);
        }
    });
    EXPECT_EQ(year("W_ZWK"), "1400.00");
    std::set<std::string> numbers;
    const Rows docs = rows(91);
    for (const Row& r : docs) numbers.insert(r.at("TYPDOK").substr(0, 2) + "/" + r.at("NRDOK"));
    EXPECT_EQ(numbers.size(), docs.size());
    EXPECT_EQ(docs.size(), 41u);
    check_tables();
}

}  // namespace
}  // namespace vk::documents
