// Insurance contracts: the due date and instalment of a contract against a fixed today, the reminder's horizon,
// titles and lines, the recomputation of overdue dates, and the register of one card's contracts on the scripted
// terminal (adding with the computed due date, refusals, the register's keys).
#include "depreciation/insurance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "screen/register_group.h"
#include "startup/users.h"
#include "support/fixed_clock.h"
#include "tables/opener.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::d;
using test::r;

Date ymd(int y, int m, int day) { return Date::from_ymd(y, m, day); }

TEST(InsuranceDates, DueDateCountsFromTheStartAndEndsWithTheCover) {
    const struct {
        Date today;
        const char* mode;
        Date start, end, due;
    } cases[] = {
        {ymd(2026, 5, 20), "M", ymd(2026, 1, 15), ymd(2026, 12, 31), ymd(2026, 6, 15)},
        // The day cut to a short month's end comes back whole in the next month.
        {ymd(2026, 3, 15), "M", ymd(2026, 1, 31), ymd(2026, 12, 31), ymd(2026, 3, 31)},
        {ymd(2026, 2, 10), "M", ymd(2026, 1, 31), ymd(2026, 12, 31), ymd(2026, 2, 28)},
        {ymd(2026, 5, 20), "M", ymd(2026, 5, 20), ymd(2026, 12, 31), ymd(2026, 5, 20)},  // today itself
        {ymd(2026, 5, 20), "K", ymd(2026, 1, 10), ymd(2026, 12, 31), ymd(2026, 7, 10)},
        {ymd(2026, 5, 20), "K", ymd(2026, 1, 10), ymd(2026, 6, 30), Date()},  // the next step passes the end
        {ymd(2026, 5, 20), "R", ymd(2026, 1, 10), ymd(2026, 12, 31), Date()},  // a yearly start that has passed
        {ymd(2026, 5, 20), "R", ymd(2026, 6, 1), ymd(2027, 5, 31), ymd(2026, 6, 1)},
        {ymd(2026, 5, 20), "X", ymd(2026, 1, 10), ymd(2026, 12, 31), Date()},
        {ymd(2026, 5, 20), "M", Date(), ymd(2026, 12, 31), Date()},
        {ymd(2026, 5, 20), "M", ymd(2025, 11, 30), ymd(2027, 1, 1), ymd(2026, 5, 30)},  // across a year's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.dtos() + " " + c.mode + " " + c.start.dtos());
        const test::FixedClock clock(c.today, 0);
        EXPECT_EQ(PODAJTERMIN(c.mode, c.start, c.end), c.due);
    }
}

TEST(InsuranceDates, InstalmentIsAShareOfThePremiumRoundedHalfAwayFromZero) {
    const struct {
        const char* mode;
        double premium, instalment;
    } cases[] = {{"M", 1000, 83.33}, {"M", 1.50, 0.13}, {"K", 1000.10, 250.03}, {"K", 0.10, 0.03},
                 {"R", 1234.56, 1234.56}, {"N", 1000, 0}, {"", 1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_DOUBLE_EQ(PODAJSKLADKE(c.mode, c.premium), c.instalment);
    }
}

TEST(InsuranceDates, HorizonMovesByCalendarMonthsOrDays) {
    const struct {
        Date today;
        const char* mode;
        int count;
        Date horizon;
    } cases[] = {{ymd(2026, 1, 31), "M", 1, ymd(2026, 2, 28)}, {ymd(2026, 11, 20), "M", 3, ymd(2027, 2, 20)},
                 {ymd(2024, 1, 31), "M", 1, ymd(2024, 2, 29)}, {ymd(2026, 12, 25), "D", 10, ymd(2027, 1, 4)},
                 {ymd(2026, 5, 20), "M", 0, ymd(2026, 5, 20)}, {ymd(2026, 5, 20), "N", 5, ymd(2026, 5, 20)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.dtos() + " " + c.mode);
        const test::FixedClock clock(c.today, 0);
        EXPECT_EQ(F_DATADO(c.mode, c.count), c.horizon);
    }
}

class Insurance : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        params[assets::kStRm] = Value("202605");
        params[assets::kStMcfin] = Value("01");
    }
    void contract(const char* n, const char* number, Date start, Date end, Date due, double instalment,
                  const char* mode = "M") {
        add(93, {{"NRINW", Value(r(n, 11))}, {"NRUMOWY", Value(number)}, {"RODZUMOWY", Value("OC")},
                 {"DATAOD", Value(start)}, {"DATADO", Value(end)}, {"TERMIN", Value(due)},
                 {"SKLADKA", amount(instalment)}, {"SKLADKAC", amount(instalment * 12)},
                 {"WARTOSC", amount(10000)}, {"PLATNOSC", Value(mode)}});
    }
    const test::FixedClock clock{ymd(2026, 5, 20), 0};
};

TEST_F(Insurance, ReminderTitlesTakeSingularOrPluralByTheirOwnCounts) {
    open(93);
    const struct {
        int ends, premiums;
        const char* title;
    } cases[] = {
        {1, 0, "UWAGA!!! Zbliża się koniec umowy ubezpieczeniowej;dla środków trwałych:"},
        {2, 0, "UWAGA!!! Zbliża się koniec umów ubezpieczeniowych;dla środków trwałych:"},
        {0, 1, "UWAGA!!! Zbliża się termin płatności składki;od ubezpieczeń środków trwałych:"},
        {0, 3, "UWAGA!!! Zbliża się termin płatności składek;od ubezpieczeń środków trwałych:"},
        {1, 3, "UWAGA!!! Zbliża się koniec umowy ubezpieczeniowej;oraz termin płatności składek:"},
        {2, 1, "UWAGA!!! Zbliża się koniec umów ubezpieczeniowych;oraz termin płatności składki:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        clear(93);
        // Ends within a month but premiums due later than ten days; premiums within ten days ending later.
        for (int i = 0; i < c.ends; ++i)
            contract(std::to_string(i + 1).c_str(), "E", ymd(2025, 6, 1), ymd(2026, 6, 10), ymd(2026, 8, 1), 10);
        for (int i = 0; i < c.premiums; ++i)
            contract(std::to_string(i + 5).c_str(), "P", ymd(2026, 1, 25), ymd(2026, 12, 31), ymd(2026, 5, 25), 10);
        EXPECT_EQ(insurance_reminder("M", 1, "D", 10).title, c.title);
    }
}

TEST_F(Insurance, ReminderListsWhatFallsFromTodayToTheHorizon) {
    open(93);
    contract("1", "UM/1", ymd(2025, 6, 1), ymd(2026, 6, 19), ymd(2026, 6, 1), 10);    // ends within the month
    contract("2", "UM/2", ymd(2025, 6, 1), ymd(2026, 5, 19), ymd(2026, 5, 1), 10);    // ended yesterday
    contract("3", "UM/3", ymd(2026, 1, 30), ymd(2026, 12, 31), ymd(2026, 5, 30), 83.33);  // due within ten days
    contract("4", "UM/4", ymd(2026, 1, 20), ymd(2026, 12, 31), ymd(2026, 5, 20), 1234.5);  // due today
    contract("5", "UM/5", ymd(2026, 1, 31), ymd(2026, 12, 31), ymd(2026, 5, 31), 1);  // due after the horizon
    contract("6", "UM/6", ymd(2026, 1, 1), ymd(2026, 12, 31), Date(), 1);                // no due date
    const Reminder r = insurance_reminder("M", 1, "D", 10);
    const std::string rule44(44, '\xc4'), rule61(61, '\xc4'), gap = "." + std::string(59, ' ') + ".";
    const std::vector<std::string> expected = {
        "Nr inwent.  Nr umowy   Rodzaj um. Data końca",
        rule44,
        "          1 UM/1       OC         2026.06.19",
        gap,
        rule61,
        "Nr inwent.  Nr umowy   Rodzaj um. Termin pł.          Składka",
        rule61,
        "          4 UM/4       OC         2026.05.20         1,234.50",
        "          3 UM/3       OC         2026.05.30            83.33",
        gap,
        "                   Naciśnij ENTER lub ESC                    ",
    };
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.title, "UWAGA!!! Zbliża się koniec umowy ubezpieczeniowej;oraz termin płatności składek:");
    // Either reminder alone, and nothing due at all.
    EXPECT_EQ(insurance_reminder("N", 0, "D", 10).lines.front(), expected[5]);
    EXPECT_EQ(insurance_reminder("M", 1, "N", 0).lines.size(), 5u);
    EXPECT_TRUE(insurance_reminder("D", 0, "D", 0).lines.size() == 5u);  // due today only
    EXPECT_TRUE(insurance_reminder("N", 0, "N", 0).lines.empty());
}

TEST_F(Insurance, ReminderOffOpensNothingAndOnShowsTheDialogOverTheTableItOpened) {
    open(93);
    contract("1", "UM/1", ymd(2025, 6, 1), ymd(2026, 6, 1), ymd(2026, 8, 1), 10);
    dbf::close(93);
    auto screens = with_keys("", [] { KTRUBEZP("N", 0, "N", 0); });
    EXPECT_EQ(dbf::area_of("UBEZP"), 0);
    screens = with_keys("Enter\n", [] { KTRUBEZP("M", 1, "N", 0); });
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.back().find("UWAGA!!! Zbliża się koniec umowy ubezpieczeniowej"), std::string::npos)
        << screens.back();
    EXPECT_NE(screens.back().find("          1 UM/1       OC         2026.06.01"), std::string::npos);
    EXPECT_EQ(dbf::area_of("UBEZP"), 0);  // closed again
}

TEST_F(Insurance, OverdueDueDatesOfCurrentContractsAreRecomputed) {
    open(93);
    contract("1", "A", ymd(2026, 1, 15), ymd(2026, 12, 31), ymd(2026, 2, 15), 10);      // overdue
    contract("2", "B", ymd(2026, 1, 15), ymd(2026, 12, 31), Date(), 10);                // empty
    contract("3", "C", ymd(2025, 1, 15), ymd(2026, 3, 31), ymd(2026, 3, 15), 10);       // cover ended
    contract("4", "D", ymd(2026, 1, 15), ymd(2026, 12, 31), ymd(2026, 7, 15), 10);      // not yet due
    contract("5", "E", ymd(2026, 1, 10), ymd(2026, 6, 30), ymd(2026, 4, 10), 10, "K");  // next past the end
    with_keys("", [] { WYZNACZTERMIN(); });
    std::map<std::string, std::string> due;
    for (const test::Row& row : test::table_rows(93, true)) due[row.at("NRUMOWY")] = row.at("TERMIN");
    EXPECT_EQ(due, (std::map<std::string, std::string>{
                       {"A", "20260615"}, {"B", "20260615"}, {"C", "20260315"}, {"D", "20260715"}, {"E", ""}}));
    EXPECT_EQ(alerts.back(), "Nowe terminy składek zostały wyznaczone");

    open(93);
    clear(93);
    contract("3", "C", ymd(2025, 1, 15), ymd(2026, 3, 31), ymd(2026, 3, 15), 10);
    with_keys("", [] { WYZNACZTERMIN(); });
    EXPECT_EQ(alerts.back(), "Brak nowych terminów");
}

// The overdue due dates moved while the contracts fill the root page of each index, the program killed at each
// write or one of them failing: when the table is opened again, either every date moved or none did, every
// contract in every index.
TEST_F(Insurance, OverdueDueDatesMovedWholeOrNoneAfterAStop) {
    open(93);
    for (int i = 1; i <= 34; ++i)  // the first eight overdue, the others due later
        contract(std::to_string(i).c_str(), ("UM/" + std::to_string(i)).c_str(), ymd(2026, 1, 15), ymd(2026, 12, 31),
                 i <= 8 ? ymd(2026, 2, 15) : ymd(2026, 7, 15), 10);
    dbf::close_all();
    ASSERT_TRUE(tables::KORAOPEN(93, {}, "AI"));  // the indexes built anew: full pages
    const std::filesystem::path dir = std::filesystem::path(dbf::table_files(93).front()).parent_path();
    const std::vector<std::string> moved = test::expect_whole_or_none(
        dir, [this] { with_keys("", [] { WYZNACZTERMIN(); }); },
        [] {
            std::vector<std::string> dates = test::whole_table_listing(93, "TERMIN");
            std::sort(dates.begin(), dates.end());
            return dates;
        });
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "20260615"), 8);
}

class InsuranceRegister : public Insurance {
  protected:
    void SetUp() override {
        Insurance::SetUp();
        open_workspace();
        add(103, {{"NRINW", Value(r("1", 11))}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("4910001")},
                  {"NAZWA", Value("KOPARKA")}, {"DATAP", d(2020, 1, 10)}});
        add(103, {{"NRINW", Value(r("2", 11))}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("4910001")},
                  {"NAZWA", Value("FREZARKA")}, {"DATAP", d(2020, 1, 10)}});
        contract("2", "OBCA", ymd(2026, 1, 1), ymd(2026, 12, 31), ymd(2026, 6, 1), 5);
        dbf::go_top();
    }
    // The card register's tables, on its first card.
    void open_workspace() {
        for (int n : assets::kWorkspaceTables) open(n);
        assets::CONTAINER(3, Value("BI"));
        dbf::select(assets::table_area("KST"));
        dbf::set_order(1);
        dbf::go_top();
    }
    std::vector<std::string> run(const std::string& keys) {
        return with_keys(keys + "Esc\n", [] {
            screen::EWGRCLEAR();
            screen::EWGRADD(Value(-2), block_of([](Args) { return call_by_name("STEWIUBEZ"); }), Value("Ubezp"));
            screen::EWGRDO(Value(-2));
        });
    }
    static std::string row(const std::string& screen, size_t n) {
        size_t at = 0;
        for (size_t i = 0; i < n && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
        return screen.substr(at, screen.find('\n', at) - at);
    }
};

TEST_F(InsuranceRegister, AddedContractTakesTheCardAndItsDueDateAndInstalment) {
    // Start today (the lookup key), end typed, number, kind, value, premium, the monthly mode left as it is.
    const auto screens = run("\"D\"\nTab\nEnter\n\"20261231\"\nEnter\n\"pz/1\"\nEnter\n\"oc\"\nEnter\n"
                             "\"50000\"\nEnter\n\"1200\"\nEnter\nEnter\nEnter\nEnter\n\"uwagi\"\nEnter\nEsc\n");
    std::vector<test::Row> mine;
    for (const test::Row& row : test::table_rows(93, true))
        if (row.at("NRINW") == "1") mine.push_back(row);
    ASSERT_EQ(mine.size(), 1u);
    const test::Row& c = mine[0];
    EXPECT_EQ(c.at("DATAOD"), "20260520");
    EXPECT_EQ(c.at("DATADO"), "20261231");
    EXPECT_EQ(c.at("NRUMOWY"), "PZ/1");
    EXPECT_EQ(c.at("RODZUMOWY"), "OC");
    EXPECT_EQ(c.at("PLATNOSC"), "M");
    EXPECT_EQ(c.at("TERMIN"), "20260520");
    EXPECT_EQ(c.at("SKLADKA"), "100.00");
    EXPECT_EQ(c.at("SKLADKAC"), "1200.00");
    EXPECT_EQ(c.at("UWAGI"), "uwagi");
    // The list and the details of the new contract.
    bool shown = false;
    for (const std::string& s : screens)
        shown = shown || (row(s, 10).find("2026.05.20 2026.12.31") != std::string::npos &&
                          row(s, 16).find("Termin zapłaty") != std::string::npos &&
                          row(s, 16).find("2026.05.20") != std::string::npos &&
                          row(s, 17).find("100.00") != std::string::npos);
    EXPECT_TRUE(shown);
    EXPECT_NE(screens.front().find("EWIDENCJA UBEZPIECZEŃ"), std::string::npos);
}

TEST_F(InsuranceRegister, ValuesOfZeroAreRefusedAndEmptyFieldsRequired) {
    run("\"D\"\nEnter\nTab\nEnter\n\"20261231\"\nEnter\n\"X\"\nEnter\n\"Y\"\nEnter\n\"0\"\nEnter\nEsc\nEsc\n");
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Pole musi być wypełnione"), alerts.end());
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Wartość nie może być ujemna lub równa 0"), alerts.end());
    for (const test::Row& row : test::table_rows(93, true)) EXPECT_NE(row.at("NRINW"), "1");
}

TEST_F(InsuranceRegister, ShowsOnlyTheCardsContractsAndMovesToTheNext) {
    const auto screens = run("Ctrl+Down\n");
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(row(screens.front(), 10).find("2026.01.01"), std::string::npos);
    EXPECT_NE(row(screens.back(), 10).find("2026.01.01 2026.12.31"), std::string::npos) << screens.back();
    EXPECT_NE(row(screens.back(), 10).find("OBCA"), std::string::npos);
}

// A contract added to card 1 while card 2's 34 contracts fill the root page of each index, the program killed at
// each of the add's writes or one of them failing: when the tables are opened again, the contracts are as before
// or hold the new one too, every contract in every index, none of them blank.
TEST_F(InsuranceRegister, AContractAddedOverFullIndexPagesIsWholeOrNoneAfterAStop) {
    for (int i = 1; i < 34; ++i)
        contract("2", ("UM/" + std::to_string(i)).c_str(), ymd(2020, 1, 1) + i, ymd(2026, 12, 31),
                 ymd(2026, 6, 1) + i, 5);
    dbf::close_all();
    ASSERT_TRUE(tables::KORAOPEN(93, {}, "AI"));  // the indexes built anew: full pages
    dbf::close_all();
    ASSERT_EQ(test::whole_table_listing(93, "NRUMOWY").size(), 34u);
    open(93);
    const std::filesystem::path dir = std::filesystem::path(dbf::table_files(93).front()).parent_path();
    const std::vector<std::string> after = test::expect_whole_or_none(
        dir,
        [this] {
            open_workspace();
            run("\"D\"\nTab\nEnter\n\"20261231\"\nEnter\n\"pz/1\"\nEnter\n\"oc\"\nEnter\n\"50000\"\nEnter\n"
                "\"1200\"\nEnter\nEnter\nEnter\nEnter\n\"uwagi\"\nEnter\nEsc\nEsc\nEsc\nEsc\n");
        },
        [] {
            std::vector<std::string> numbers = test::whole_table_listing(93, "NRUMOWY");
            std::sort(numbers.begin(), numbers.end());
            return numbers;
        });
    EXPECT_EQ(std::count(after.begin(), after.end(), "PZ/1"), 1);
}

}  // namespace
}  // namespace vk::depreciation
