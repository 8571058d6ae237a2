// Stock-taking over small tables: generation from the active cards within the ranges (liquidation dates, the
// yearly values, duplicates asked once per run), a new inventory's proposed symbol and its date check, approval
// freezing the inventory, the deletion of an inventory, and the register's refusals.
#include "depreciation/stock_taking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/asset_workspace.h"
#include "printing/printer_config.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "assets/module_params.h"
#include "documents/document_writer.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/term/term.h"
#include "screen/register_group.h"
#include "startup/users.h"
#include "support/fixed_clock.h"
#include "support/killed_at.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::d;
using test::r;

constexpr int kInwm = 105, kInwp = 106, kKst = 103, kDzial = 98, kOsoby = 97, kKrst = 104, kRocz = 96;

class StockTaking : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {kInwm, kInwp, kKst, kDzial, kOsoby, kKrst, kRocz}) open(n);
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        params[assets::kStRm] = Value("202606");
        params[assets::kStMcfin] = Value("01");
        params[assets::kStInwo] = Value(3);
        add(kOsoby, {{"NREWID", Value(r("1", 6))}, {"NAZWISKO", Value("Kowalski Jan")}});
        add(kOsoby, {{"NREWID", Value(r("2", 6))}, {"NAZWISKO", Value("Nowak Anna")}});
        add(kDzial, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
        add(kDzial, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
        add(kKrst, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Maszyny")}, {"STAWKA", amount(14)}});
        card("1", "ADM", "1", "4910001", "KOPARKA");
        card("2", "ADM", "2", "4910001", "FREZARKA");
        card("3", "PROD", "1", "8000001", "WIERTARKA", Date::from_ymd(2026, 6, 1));    // liquidated before
        card("4", "PROD", "2", "8000001", "TOKARKA", Date::from_ymd(2026, 7, 1));      // liquidated after
        card("5", "PROD", "1", "8000001", "PRASA", Date(), "T");                       // a closed year's
        add(kRocz, {{"NRINW", Value(r("1", 11))}, {"ROK", Value("2026")}, {"W_PRZESZK", amount(1000)},
                    {"UM_PRZESZK", amount(250)}});
        add(kRocz, {{"NRINW", Value(r("2", 11))}, {"ROK", Value("2025")}, {"W_PRZESZK", amount(500)}});
    }
    void card(const char* n, const char* department, const char* person, const char* group, const char* name,
              Date liquidated = Date(), const char* archive = " ") {
        add(kKst, {{"NRINW", Value(r(n, 11))}, {"ARCHIWUM", Value(archive)}, {"DZIAL", Value(department)},
                   {"OSOBA", Value(r(person, 6))}, {"GRUPA", Value(group)}, {"NAZWA", Value(name)},
                   {"DATAL", Value(liquidated)}});
    }
    static GenerationRanges all() {
        return {std::string(6, ' '), std::string(6, ' '), std::string(6, ' '), std::string(7, ' '),
                std::string(7, ' ')};
    }
    // The positions by number: field -> text (the table open again afterwards).
    std::map<std::string, test::Row> positions() {
        std::map<std::string, test::Row> out;
        for (const test::Row& row : test::table_rows(kInwp, true)) out[row.at("NRINW")] = row;
        open(kInwp);
        return out;
    }
    test::Rows headers() {
        test::Rows rows = test::table_rows(kInwm, true);
        open(kInwm);
        return rows;
    }
    const Date day = Date::from_ymd(2026, 6, 15);
    const test::FixedClock clock{Date::from_ymd(2026, 6, 20), 0};
};

TEST_F(StockTaking, GenerationTakesTheActiveCardsNotLiquidatedByTheDateWithTheirYearlyValues) {
    EXPECT_EQ(GENINW("01", day, true, all()), 3);
    const auto p = positions();
    std::vector<std::string> numbers;
    for (const auto& [n, row] : p) numbers.push_back(n);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(p.at("1").at("WARTOSC"), "1000.00");
    EXPECT_EQ(p.at("1").at("UMORZ"), "250.00");
    EXPECT_EQ(p.at("1").at("NAZWISKO"), "Kowalski Jan");
    EXPECT_EQ(p.at("1").at("ST_KART"), "1.00");
    EXPECT_EQ(p.at("1").at("ST_NATURA"), "0.00");
    EXPECT_EQ(p.at("2").at("WARTOSC"), "0.00");  // no yearly row of the financial year
    EXPECT_EQ(p.at("4").at("SYMBOL"), "01");
    EXPECT_EQ(p.at("4").at("DATAINW"), "20260615");
    const test::Rows h = headers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].at("SYMBOL"), "01");
    EXPECT_EQ(h[0].at("STATUS"), "");
}

TEST_F(StockTaking, RangesOfDepartmentPersonAndGroupNarrowTheCards) {
    const struct {
        GenerationRanges ranges;
        std::vector<std::string> numbers;
    } cases[] = {
        {{"PROD  ", std::string(6, ' '), std::string(6, ' '), std::string(7, ' '), std::string(7, ' ')}, {"4"}},
        {{std::string(6, ' '), r("2", 6), r("2", 6), std::string(7, ' '), std::string(7, ' ')}, {"2", "4"}},
        {{std::string(6, ' '), std::string(6, ' '), std::string(6, ' '), "4910001", "4910001"}, {"1", "2"}},
        {{"ADM   ", r("1", 6), std::string(6, ' '), std::string(7, ' '), "4999999"}, {"1", "2"}},
        // Persons' numbers typed without their leading blanks bound the range as the stored numbers.
        {{std::string(6, ' '), "1     ", "2     ", std::string(7, ' '), std::string(7, ' ')}, {"1", "2", "4"}},
        {{std::string(6, ' '), "2     ", "3     ", std::string(7, ' '), std::string(7, ' ')}, {"2", "4"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        clear(kInwp);
        clear(kInwm);
        GENINW("0" + std::to_string(++n), day, true, c.ranges);
        std::vector<std::string> numbers;
        for (const auto& [number, row] : positions()) numbers.push_back(number);
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A position added by hand with the person's number typed without its leading blanks keeps the number as the
// persons' table does, and the person's name with it.
TEST_F(StockTaking, APersonTypedShortIsKeptAsStoredWithItsName) {
    forms_on_terminal();
    GENINW("01", day, true, all());
    Value buffer = US_INWENT("D");
    with_keys("\"PILARKA\"\nEnter\n\"4910001\"\nEnter\n\"2\"\nEnter\n\"PROD\"\nEnter\nEnter\nEnter\nPgDn\n",
              [&buffer] { GT_INWENT(10, "D", buffer); });
    ASSERT_NE(term::last_key(), term::key::Esc) << (alerts.empty() ? "" : alerts.back());
    dbf::AreaScope in(kInwp);
    ASSERT_TRUE(dbf::append());
    RP_INWENT("D", buffer);
    dbf::commit();
    dbf::unlock();
    EXPECT_EQ(dbf::get("OSOBA").text_or(), r("2", 6));
    EXPECT_EQ(dbf::get("NAZWISKO").text_or().substr(0, 10), "Nowak Anna");
}

TEST_F(StockTaking, DuplicatesAreAskedOnceAndTheAnswerHoldsForTheRun) {
    GENINW("01", day, true, all());
    // Counted quantities and a changed name that a replacement overwrites and a skip keeps.
    for (const char* field : {"ST_NATURA", "NAZWA"}) {
        dbf::AreaScope in(kInwp);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            ASSERT_TRUE(dbf::rlock());
            dbf::put(field, std::string(field) == "NAZWA" ? Value("ZMIENIONA") : Value::number(1, 0));
            dbf::commit();
            dbf::unlock();
        }
    }
    const std::string question =
        "W inwentaryzacji znaleziono rekord o tym samym numerze inwentarzowym.;Zastąpić dotychczasowe dane czy pominąć?";
    answers.push_back(2);
    EXPECT_EQ(GENINW("01", day, false, all()), 0);
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), question), 1);
    EXPECT_EQ(positions().at("1").at("NAZWA"), "ZMIENIONA");

    answers.push_back(1);
    EXPECT_EQ(GENINW("01", day, false, all()), 3);
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), question), 2);
    const auto p = positions();
    EXPECT_EQ(p.size(), 3u);
    EXPECT_EQ(p.at("1").at("NAZWA"), "KOPARKA");
    EXPECT_EQ(p.at("1").at("ST_NATURA"), "1.00");  // the count is never generated over
}

TEST_F(StockTaking, NewInventoryOnTheSameDateProposesTheNextSymbolAndRefusesAnEarlierDate) {
    forms_on_terminal();
    add(kInwm, {{"STATUS", Value(" ")}, {"SYMBOL", Value("01")}, {"DATAINW", Value(Date::from_ymd(2026, 6, 20))}});
    // The date proposed is today, the same as the last inventory's: "02" proposed; accepted at once.
    with_keys("PgDn\n", [] { GENERINWENT(true); });
    test::Rows h = headers();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].at("SYMBOL"), "02");
    EXPECT_EQ(h[1].at("DATAINW"), "20260620");
    EXPECT_EQ(positions().size(), 3u);

    // An earlier date is refused; a later one proposes "01" again.
    with_keys("\"20260610\"\nEnter\nEsc\n", [] { GENERINWENT(true); });
    EXPECT_EQ(headers().size(), 2u);
    with_keys("\"20260630\"\nEnter\nPgDn\n", [] { GENERINWENT(true); });
    EXPECT_NE(std::find(alerts.begin(), alerts.end(),
                        "Data inwentaryzacji nie może być mniejsza niż;data poprzedniej inwentaryzacji (2026.06.20)"),
              alerts.end());
    h = headers();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[2].at("SYMBOL"), "01");
    EXPECT_EQ(h[2].at("DATAINW"), "20260630");
}

TEST_F(StockTaking, ApprovalFreezesTheInventoryAndDeletionRemovesOnlyItsOwnRows) {
    GENINW("01", day, true, all());
    GENINW("02", day, true, all());
    {
        dbf::AreaScope in(kInwm);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value("01" + day.dtos())));
    }
    answers.push_back(2);
    with_keys("", [] { ZATWINWENT(); });
    EXPECT_TRUE(shown_inventory().approved);
    Value buffer = US_INWENT("D");
    with_keys("", [&buffer] { GT_INWENT(10, "D", buffer); });
    EXPECT_EQ(alerts.back(), "Inwentaryzacja zatwierdzona.;Nie można dopisać pozycji.");
    EXPECT_EQ(term::last_key(), term::key::Esc);
    with_keys("", [&buffer] { GT_INWENT(10, "A", buffer); });
    EXPECT_EQ(alerts.back(), "Inwentaryzacja zatwierdzona.;Nie można aktualizować pozycji.");
    EXPECT_FALSE(KAS_INWENT());
    EXPECT_EQ(alerts.back(), "Inwentaryzacja zatwierdzona.;Nie można skasować pozycji.");

    // The other inventory goes whole; the approved one stays.
    {
        dbf::AreaScope in(kInwm);
        ASSERT_TRUE(dbf::seek(Value("02" + day.dtos())));
    }
    answers.push_back(2);
    screen::EWGRCLEAR();
    with_keys("", [] { KASUJINWENT(); });
    const test::Rows h = headers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].at("SYMBOL"), "01");
    EXPECT_EQ(h[0].at("STATUS"), "T");
    const auto p = positions();
    EXPECT_EQ(p.size(), 3u);
    for (const auto& [n, row] : p) EXPECT_EQ(row.at("SYMBOL"), "01");
}

// The documents of the differences, written through the document register's form and writer.
class StockTakingDocuments : public StockTaking {
  protected:
    void SetUp() override {
        StockTaking::SetUp();
        const std::optional<Value> printer = printing::WINPRNINITCONFIG(printing::kVirtualPrinter);
        ASSERT_TRUE(printer);
        ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
            ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({*printer}));
        }));
        for (int n : assets::kWorkspaceTables) open(n);
        forms_on_terminal();
        params[assets::kStBo] = Value(true);
        params[assets::kStDokampl] = Value(false);
        params[assets::kStInwp] = Value("PR01");
        params[assets::kStInwl] = Value("RO01");
        for (const char* k : {"PR", "RO"})
            add(99, {{"TYPDOK", Value(k)}, {"RODZAJ", Value("01")}, {"KLASA", Value(k)},
                     {"NAZWA", Value(std::string("Dokument ") + k)}});
        add(kRocz, {{"NRINW", Value(r("2", 11))}, {"ROK", Value("2026")}, {"W_PRZESZK", amount(500)},
                    {"W_PRZESZP", amount(500)}});
        GENINW("01", day, true, all());
        dbf::select(assets::table_area("KST"));
        dbf::set_order(assets::kCardsByNumber);
        dbf::go_top();
    }
    // Makes the position of a number (blank: a new one, added by hand) current with the counted quantity.
    void count(const char* n, int counted) {
        dbf::AreaScope in(kInwp);
        dbf::set_order(3);
        if (*n == 0) {
            ASSERT_TRUE(dbf::append());
            dbf::put("SYMBOL", Value("01"));
            dbf::put("DATAINW", Value(day));
            dbf::put("NAZWA", Value("PILARKA"));
            dbf::put("GRUPA", Value("4910001"));
            dbf::put("DZIAL", Value("PROD"));
            dbf::put("OSOBA", Value(r("2", 6)));
            dbf::put("UWAGI", Value("Znaleziona"));
        } else {
            ASSERT_TRUE(dbf::seek(Value("01" + day.dtos() + r(n, 11))));
            ASSERT_TRUE(dbf::rlock());
        }
        dbf::put("ST_NATURA", Value::number(counted, 0));
        dbf::commit();
        dbf::unlock();
    }
    test::Rows documents() {
        test::Rows rows = test::table_rows(91, true);
        open(91);
        return rows;
    }
};

TEST_F(StockTakingDocuments, CountedNoneLiquidatesTheCardAndAFoundAssetIsReceivedInItsCount) {
    count("2", 0);
    with_keys("Enter\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nPgDn\n", [] { GENERDOKUM(); });
    test::Rows docs = documents();
    ASSERT_EQ(docs.size(), 1u) << (alerts.empty() ? "" : alerts.back());
    EXPECT_EQ(docs[0].at("KLASA"), "RO");
    EXPECT_EQ(docs[0].at("TYPDOK"), "RO01");
    EXPECT_EQ(docs[0].at("NRINW"), "2");
    EXPECT_EQ(docs[0].at("DATADOK"), "20260615");

    count("", 2);
    // The document's fields and comment as proposed; the new card's fields as proposed but its value; its
    // description; its second screen.
    with_keys("Enter\nEnter\nEnter\nEnter\nCtrl+W\n"
              "Enter\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\n\"300\"\nEnter\nPgDn\nCtrl+W\nPgDn\n",
              [] { GENERDOKUM(); });
    docs = documents();
    std::vector<std::string> received;
    for (const test::Row& doc : docs)
        if (doc.at("KLASA") == "PR") {
            received.push_back(doc.at("NRINW"));
            EXPECT_EQ(doc.at("DATADOK"), "20260615");
            EXPECT_EQ(doc.at("OPIS"), "Znaleziona");
        }
    EXPECT_EQ(received.size(), 2u) << (alerts.empty() ? "" : alerts.back());
    for (const test::Row& card : test::table_rows(kKst, true))
        if (std::find(received.begin(), received.end(), card.at("NRINW")) != received.end()) {
            EXPECT_EQ(card.at("NAZWA"), "PILARKA");
            EXPECT_EQ(card.at("DZIAL"), "PROD");
        }
}

// A surplus settled once is settled: its position holds a card the receipt made, and a second Ctrl+F4 is
// refused with the receipt named, as a second liquidation of a shortage is; no other receipt or card is made.
TEST_F(StockTakingDocuments, ASurplusIsReceivedOnce) {
    count("", 2);
    const char* receipt = "Enter\nEnter\nEnter\nEnter\nCtrl+W\n"
                          "Enter\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\n\"300\"\nEnter\nPgDn\nCtrl+W\nPgDn\n";
    const size_t cards = test::table_rows(kKst, true).size();
    open(kKst);
    with_keys(receipt, [] { GENERDOKUM(); });
    with_keys(std::string(receipt) + "Enter\n", [] { GENERDOKUM(); });
    size_t received = 0;
    for (const test::Row& doc : documents()) received += doc.at("KLASA") == "PR";
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(test::table_rows(kKst, true).size(), cards + 2);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().rfind("Istnieje już dokument przyjęcia dla tej pozycji inwentaryzacji:;PR01 ", 0), 0u)
        << alerts.back();
}

// A difference's document and what marks its position settled are one unit: the settlement stopped at each of
// the writes after its document's last step (killed there, or that write failing once), then settled again when
// nothing was, leaves as many received cards as were counted and one liquidation, never more (the position's
// mark cut off from its receipt once let a second receipt through).
TEST_F(StockTakingDocuments, ADifferenceStoppedAfterItsDocumentAndSettledAgainIsSettledOnce) {
    const char* receipt = "Enter\nEnter\nEnter\nEnter\nCtrl+W\n"
                          "Enter\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\n\"300\"\nEnter\nPgDn\nCtrl+W\nPgDn\n";
    const char* liquidation = "Enter\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nPgDn\n";
    struct Case {
        const char* number;  // the position's card, blank for an asset found
        int counted;
        const char* keys;
        const char* klasa;
        size_t documents;
    };
    for (const Case& c : {Case{"", 2, receipt, "PR", 2}, Case{"2", 0, liquidation, "RO", 1}}) {
        SCOPED_TRACE(c.klasa);
        count(c.number, c.counted);
        const uint32_t position = [] {
            dbf::AreaScope in(kInwp);
            return dbf::recno();
        }();
        const std::filesystem::path dir = std::filesystem::path(dbf::table_path()).parent_path();
        dbf::close_all();
        const std::map<std::string, std::string> saved = test::file_contents(dir);
        auto reopen = [&] {
            for (int n : {kInwm, kInwp, kKst, kDzial, kOsoby, kKrst, kRocz}) open(n);
            for (int n : assets::kWorkspaceTables) open(n);
        };
        auto put_back = [&] {
            dbf::close_all();
            test::put_file_contents(dir, saved);
            reopen();
        };
        auto settle = [&] {
            dbf::select(kInwm);
            dbf::go_top();
            dbf::select(kInwp);
            dbf::go_to(position);
            dbf::select(assets::table_area("KST"));
            dbf::set_order(assets::kCardsByNumber);
            dbf::go_top();
            with_keys(std::string(c.keys) + "Enter\n", [] { GENERDOKUM(); });
        };
        auto written = [&] {
            dbf::close_all();
            size_t n = 0;
            for (const test::Row& doc : test::table_rows(91, true)) n += doc.at("KLASA") == c.klasa;
            return n;
        };
        // The whole run counted: its writes and syncs, and those up to its document's last step.
        put_back();
        int steps = 0, document_done = 0;
        os::set_io_fault([&steps](os::IoStep) {
            ++steps;
            return 0;
        });
        documents::set_write_step_hook([&](int) { document_done = steps; });
        settle();
        os::set_io_fault({});
        documents::set_write_step_hook({});
        ASSERT_GT(document_done, 0);
        ASSERT_GT(steps, document_done);
        auto check = [&](const std::string& stop) {
            // What the stop left, then the position settled again where no document stands.
            if (written() == 0 || c.counted > 0) {
                reopen();
                settle();
            }
            EXPECT_EQ(written(), c.documents) << stop;
            size_t cards = 0;
            for (const test::Row& card : test::table_rows(kKst, true)) cards += card.at("NAZWA") == "PILARKA";
            EXPECT_EQ(cards, static_cast<size_t>(c.counted)) << stop;
        };
        for (int point = document_done + 1; point <= steps; ++point) {
            dbf::close_all();
            test::put_file_contents(dir, saved);
            ASSERT_TRUE(test::killed_at_step(point, [&] {
                reopen();
                settle();
            }));
            check("killed at write " + std::to_string(point) + " of " + std::to_string(steps));
            put_back();
            int seen = 0;
            os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
            settle();
            os::set_io_fault({});
            check("write " + std::to_string(point) + " of " + std::to_string(steps) + " failing");
        }
        put_back();
    }
}

// An inventory of a year closed since: its documents are proposed on the open year's first day, which the
// form takes (the inventory's own date would be refused as before the financial year).
TEST_F(StockTakingDocuments, AnInventoryOfAClosedYearSettlesOnTheOpenYearsFirstDay) {
    params[assets::kStRm] = Value("202701");
    add(kRocz, {{"NRINW", Value(r("2", 11))},
                {"ROK", Value("2027")},
                {"W_PRZESZK", amount(500)},
                {"W_PRZESZP", amount(500)}});
    count("2", 0);
    with_keys("Enter\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nPgDn\n", [] { GENERDOKUM(); });
    const test::Rows docs = documents();
    ASSERT_EQ(docs.size(), 1u) << (alerts.empty() ? "" : alerts.back());
    EXPECT_EQ(docs[0].at("KLASA"), "RO");
    EXPECT_EQ(docs[0].at("DATADOK"), "20270101");
}

}  // namespace
}  // namespace vk::depreciation

namespace vk::depreciation {
namespace {

TEST_F(StockTaking, DeletionHeldUpByAnotherStationLeavesTheInventoryWhole) {
    GENINW("01", day, true, all());
    test::QuietRetry no_wait;
    // Another station holds the header, or one position.
    for (const char* held : {"\\INWM.DBF", "\\INWP.DBF"}) {
        SCOPED_TRACE(held);
        {
            dbf::AreaScope in(kInwm);
            dbf::go_top();
        }
        dbf::select(300);
        ASSERT_TRUE(dbf::use(held, {.exclusive = false, .read_only = false, .alias = "HELD"}));
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
        answers.push_back(2);
        with_keys("", [] { KASUJINWENT(); });
        dbf::close(300);
        EXPECT_EQ(headers().size(), 1u);
        EXPECT_EQ(positions().size(), 3u);
    }
}

TEST_F(StockTaking, SearchFindsAPositionOfTheShownInventoryOnly) {
    forms_on_terminal();
    GENINW("01", day, true, all());
    GENINW("02", day, true, all());
    {
        dbf::AreaScope in(kInwm);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value("02" + day.dtos())));
    }
    {
        dbf::AreaScope in(kInwp);
        dbf::set_order(3);
        dbf::go_top();
    }
    with_keys("\"4\"\nEnter\n\"4\"\nEnter\nPgDn\nEnter\n", [] { SZUKINWENT(); });
    dbf::AreaScope in(kInwp);
    EXPECT_EQ(dbf::get("NRINW").text_or(), r("4", 11));
    EXPECT_EQ(dbf::get("SYMBOL").text_or(), "02");
}

}  // namespace
}  // namespace vk::depreciation
