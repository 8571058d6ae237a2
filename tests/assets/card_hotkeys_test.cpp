// The card register's hot keys on real workspace tables: the renumbering of an asset in every table (all or
// nothing with another station's locks), the state change and the tax-screen switch.
#include "assets/card_hotkeys.h"

#include "asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "platform/vars/variables.h"
#include "tables/opener.h"

namespace vk::assets {
namespace {

using test::amount;
using test::d;
using test::r;

// Work area used to open a table a second time under the alias OTHER and lock it there, standing
// for another station.
constexpr int kOtherStation = 900;
const std::string kOld = r("7", 11), kNew = r("70", 11);
using test::kUbezp, test::kAmort, test::kRocz, test::kDokruch, test::kKst, test::kInwm, test::kInwp;

class CardHotkeys : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : kWorkspaceTables) open(n);
        vars().set("PRNTR", Value(0));
        vars().set("PRNTF", Value(0));
        // The card the hot keys act on; its STAN and POKAZ_AMP are what the state change and the
        // tax-screen switch rewrite.
        add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(kOld)}, {"NAZWA", Value("KOPARKA")},
                   {"STAN", Value(" ")}, {"POKAZ_AMP", Value(true)}, {"GRUPA", Value("4910001")}});
        // A second card whose rows must keep their number, which the count for 8 after renumbering
        // checks.
        add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r("8", 11))}, {"NAZWA", Value("DŹWIG")}});
        // Three monthly rows and two yearly rows for the asset give the counts 3 and 2 checked
        // after renumbering.
        for (const char* rm : {"202401", "202402", "202403"})
            add(kAmort, {{"NRINW", Value(kOld)}, {"RRRRMM", Value(rm)}, {"WARTOSCK", amount(10)}});
        for (const char* year : {"2023", "2024"}) add(kRocz, {{"NRINW", Value(kOld)}, {"ROK", Value(year)}});
        // NRINWP holds the old number too, so the tests can show that renumbering rewrites NRINW
        // only.
        add(kDokruch, {{"NRINW", Value(kOld)}, {"NRINWP", Value(kOld)}, {"KLASA", Value("PR")},
                       {"DATADOK", d(2024, 1, 15)}});
        add(kUbezp, {{"NRINW", Value(kOld)}, {"DATAOD", d(2024, 1, 1)}});
        add(kAmort, {{"NRINW", Value(r("8", 11))}, {"RRRRMM", Value("202401")}});
        CONTAINER(3, Value("BI"));
        // The hot keys take no card argument and act on the card under the record pointer, so the
        // fixture ends with the card table selected and seeked to kOld under order 6.
        dbf::select(kKst);
        dbf::set_order(6);
        dbf::seek(Value(kOld));
    }
    void TearDown() override {
        // CardLockedElsewhereChangesNothing never closes area 900, and a case that stops early
        // leaves it open; closing it here drops that lock before the tables are torn down.
        if (dbf::used(kOtherStation)) dbf::close(kOtherStation);
        AssetTables::TearDown();
    }
    // Counts the rows whose field text equals the number exactly, over the whole table in natural
    // order, then restores the order and record so the caller's position, such as the current
    // card, does not move.
    static int rows_with(int table, const std::string& nrinw, const char* field = "NRINW") {
        dbf::AreaScope a(table);
        const int order = dbf::order();
        const uint32_t rec = dbf::recno();
        dbf::set_order(0);
        int n = 0;
        // The comparison yields a bool, which adds 0 or 1.
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) n += dbf::get(field).text_or() == nrinw;
        dbf::set_order(order);
        dbf::go_to(rec);
        return n;
    }
    void lock_elsewhere(int table) {
        std::string path;
        {
            dbf::AreaScope t(table);
            const std::string host = dbf::table_path();
            // Keeps only a backslash and the bare file name, the same form in which the card table
            // is opened elsewhere further down.
            path = "\\" + host.substr(host.rfind('/') + 1);
        }
        dbf::AreaScope a(kOtherStation);
        ASSERT_TRUE(dbf::use(path, {.alias = "OTHER"}));
        // The tests expect this file lock to make renumber_card fail until area 900 is closed.
        ASSERT_TRUE(dbf::flock());
    }
};

TEST_F(CardHotkeys, RenumberingChangesEveryRowOfTheAssetAndTheCard) {
    ASSERT_TRUE(renumber_card(kNew));
    EXPECT_EQ(rows_with(kUbezp, kNew), 1);
    EXPECT_EQ(rows_with(kAmort, kNew), 3);
    EXPECT_EQ(rows_with(kRocz, kNew), 2);
    EXPECT_EQ(rows_with(kDokruch, kNew), 1);
    EXPECT_EQ(rows_with(kKst, kNew), 1);
    for (int t : {kUbezp, kAmort, kRocz, kDokruch, kKst}) EXPECT_EQ(rows_with(t, kOld), 0) << t;
    EXPECT_EQ(rows_with(kDokruch, kOld, "NRINWP"), 1);  // the number before the document stays
    EXPECT_EQ(rows_with(kAmort, r("8", 11)), 1);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    dbf::select(kKst);
    EXPECT_EQ(dbf::get("NRINW").text_or(), kNew);  // the card stays current
    // Each table can be file-locked again from here, which shows renumber_card released its locks.
    for (int t : {kUbezp, kAmort, kRocz, kDokruch}) {
        dbf::AreaScope a(t);
        EXPECT_TRUE(dbf::flock()) << "lock of table " << t << " released";
        dbf::unlock();
    }
}

TEST_F(CardHotkeys, RenumberingWithATableLockedElsewhereChangesNothing) {
    const struct {
        int table;
        std::vector<std::string> messages;
    } cases[] = {
        {kUbezp, {"ubezpieczeniach", "amortyzacji", "danych rocznych", "dokumentów", "inwentaryzacji"}},
        {kAmort, {"amortyzacji", "danych rocznych", "dokumentów", "inwentaryzacji"}},
        {kRocz, {"danych rocznych", "dokumentów", "inwentaryzacji"}},
        {kDokruch, {"dokumentów", "inwentaryzacji"}},
        {kInwp, {"inwentaryzacji"}},
    };
    // The stock-taking tables are opened so that kInwp can be locked elsewhere.
    for (int n : {kInwm, kInwp}) open(n);
    // A table locked elsewhere gives one alert for itself and one for each table after it in the
    // order kUbezp, kAmort, kRocz, kDokruch and then stock-taking, and no row changes.
    for (const auto& c : cases) {
        alerts.clear();
        lock_elsewhere(c.table);
        EXPECT_FALSE(renumber_card(kNew)) << c.table;
        // Closed before the checks, so the flocks below and the next case's lock are not refused
        // by this case's lock.
        dbf::close(kOtherStation);
        ASSERT_EQ(alerts.size(), c.messages.size()) << c.table;
        for (size_t i = 0; i < alerts.size(); ++i) {
            // rfind from position 0 tests that the alert starts with the prefix.
            EXPECT_EQ(alerts[i].rfind("Numer inwentarzowy nie mógł być zmieniony;w ", 0), 0u);
            EXPECT_NE(alerts[i].find(c.messages[i]), std::string::npos) << alerts[i];
        }
        for (int t : {kUbezp, kAmort, kRocz, kDokruch, kKst}) EXPECT_EQ(rows_with(t, kNew), 0) << t;
        // All three old rows are still there, so nothing was half renumbered.
        EXPECT_EQ(rows_with(kAmort, kOld), 3);
        // Nothing stays locked.
        for (int t : {kUbezp, kAmort, kRocz, kDokruch, kKst, kInwp}) {
            dbf::AreaScope a(t);
            EXPECT_TRUE(dbf::flock()) << t;
            dbf::unlock();
        }
    }
}

// The card's line of an open stock-taking follows the new number; an approved stock-taking keeps the number
// of its day. The stock-taking tables are opened for the change and closed again.
TEST_F(CardHotkeys, RenumberingCarriesIntoOpenStockTakingsOnly) {
    for (int n : {kInwm, kInwp}) open(n);
    // One open stock-taking (STATUS blank) on 2024-06-30 and one approved stock-taking (T) on
    // 2023-12-31, each with a line for the asset.
    add(kInwm, {{"STATUS", Value(" ")}, {"SYMBOL", Value("01")}, {"DATAINW", d(2024, 6, 30)}});
    add(kInwm, {{"STATUS", Value("T")}, {"SYMBOL", Value("01")}, {"DATAINW", d(2023, 12, 31)}});
    for (const Value& day : {d(2024, 6, 30), d(2023, 12, 31)})
        add(kInwp, {{"SYMBOL", Value("01")}, {"DATAINW", day}, {"NRINW", Value(kOld)}});
    // A line of the other card on the open day, which must keep its number.
    add(kInwp, {{"SYMBOL", Value("01")}, {"DATAINW", d(2024, 6, 30)}, {"NRINW", Value(r("8", 11))}});
    // Closed first, so the check after the call shows that renumber_card opens these tables for
    // the change and closes them again.
    for (int n : {kInwm, kInwp}) tables::KORACLOSE(n);
    ASSERT_TRUE(renumber_card(kNew));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    for (int n : {kInwm, kInwp}) EXPECT_FALSE(dbf::used(n)) << n;
    std::vector<std::string> lines;
    for (const test::Row& row : test::table_rows(kInwp, true))
        lines.push_back(row.at("DATAINW") + " " + row.at("NRINW"));
    // Only the open day's line of the asset takes the new number.
    EXPECT_EQ(lines, (std::vector<std::string>{"20240630 70", "20231231 7", "20240630 8"}));
}

TEST_F(CardHotkeys, CardLockedElsewhereChangesNothing) {
    {
        dbf::AreaScope a(kOtherStation);
        ASSERT_TRUE(dbf::use("\\KST.DBF", {.alias = "OTHER"}));
        dbf::go_top();
        // While another station holds this record lock, renumbering and both card writes must fail
        // and leave the card and its rows as they were.
        ASSERT_TRUE(dbf::rlock());
    }
    EXPECT_FALSE(renumber_card(kNew));
    EXPECT_FALSE(write_card_state("N"));
    EXPECT_FALSE(write_shows_tax(false));
    EXPECT_EQ(rows_with(kAmort, kOld), 3);
    dbf::select(kKst);
    EXPECT_EQ(dbf::get("STAN").text_or(), " ");
}

TEST_F(CardHotkeys, StateChangeWritesOnlyTheState) {
    // Every field of the card and the document count are captured first, to show that only STAN
    // changes and that no document row is added.
    std::vector<std::string> before;
    {
        dbf::AreaScope a(kKst);
        for (int i = 1; i <= dbf::field_count(); ++i) before.push_back(dbf::get(i).text_or());
    }
    const uint32_t documents = [] {
        dbf::AreaScope a(kDokruch);
        return dbf::lastrec();
    }();
    ASSERT_TRUE(write_card_state("C"));
    dbf::AreaScope a(kKst);
    for (int i = 1; i <= dbf::field_count(); ++i)
        if (dbf::field(i).name != "STAN") {
            EXPECT_EQ(dbf::get(i).text_or(), before[static_cast<size_t>(i - 1)]);
        }
    EXPECT_EQ(dbf::get("STAN").text_or(), "C");
    // The lock taken for the write is released afterwards.
    EXPECT_FALSE(dbf::is_locked());
    dbf::AreaScope docs(kDokruch);
    EXPECT_EQ(dbf::lastrec(), documents);
}

TEST_F(CardHotkeys, TaxScreenSwitchAndDescriptionAreWrittenUnderTheCardLock) {
    ASSERT_TRUE(write_shows_tax(false));
    ASSERT_TRUE(write_card_description("Opis\r\nkoparki"));
    dbf::AreaScope a(kKst);
    // The fixture set POKAZ_AMP true, so reading false shows the switch was written.
    EXPECT_FALSE(dbf::get("POKAZ_AMP").logical_or(true));
    EXPECT_EQ(dbf::get("OPIS").text_or(), "Opis\r\nkoparki");
    EXPECT_FALSE(dbf::is_locked());
}

// A description longer than a mebibyte is read whole, and saved again whole as the description editor saves it.
TEST_F(CardHotkeys, ADescriptionOfOneAndAHalfMebibytesIsKeptWhole) {
    std::string text;
    // 3u << 19 is 1,572,864 bytes, one and a half mebibytes; whole numbered lines are appended
    // until the text reaches at least that size.
    for (int line = 0; text.size() < 3u << 19; ++line) text += "Wiersz opisu " + std::to_string(line) + "\r\n";
    ASSERT_TRUE(write_card_description(text));
    std::string read;
    {
        dbf::AreaScope a(kKst);
        read = dbf::get("OPIS").text_or();
    }
    EXPECT_EQ(read.size(), text.size());
    // Saved again with text appended, as the editor saves a changed description.
    ASSERT_TRUE(write_card_description(read + "Koniec"));
    dbf::AreaScope a(kKst);
    // Using EXPECT_TRUE on the comparison keeps a failure from printing both strings of over 1.5
    // MiB.
    EXPECT_TRUE(dbf::get("OPIS").text_or() == text + "Koniec");
}

}  // namespace
}  // namespace vk::assets
