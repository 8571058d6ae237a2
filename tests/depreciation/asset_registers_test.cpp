// The write-off and yearly-values registers run as tabs of the asset workspace on the scripted terminal over
// small workspace tables: the three views, the year total, the movement from card to card within the active
// cards, the yearly values of the year under the cursor, nothing editable, and what they leave behind.
#include "depreciation/asset_registers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/card_register.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "screen/register_group.h"
#include "screen/stores.h"
#include "startup/users.h"
#include "support/key_script.h"

namespace vk::depreciation {
namespace {

using assets::table_area;
using test::amount;
using test::d;
using test::r;

class AssetRegisters : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : assets::kWorkspaceTables) open(n);
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        params[assets::kStRm] = Value("202403");
        params[assets::kStMcfin] = Value("01");
        card("1", " ", "KOPARKA");
        card("2", " ", "FREZARKA");
        card("3", "T", "TOKARKA");  // liquidated in a closed year, after the active cards in the order
        // Card 1: a row of the previous year and two of the current one; card 2: one.
        write_off("1", "202312", 900.00, 800.00);
        write_off("1", "202401", 100.10, 90.00);
        write_off("1", "202402", 100.20, 95.50);
        write_off("2", "202402", 55.55, 44.44);
        write_off("3", "202402", 7.00, 7.00);
        assets::CONTAINER(3, Value("BI"));
        assets::CONTAINER(2, Value(1));
        dbf::select(table_area("KST"));
        dbf::set_order(1);
        dbf::go_top();
    }

    void card(const char* n, const char* archive, const char* name) {
        add(103, {{"NRINW", Value(r(n, 11))}, {"ARCHIWUM", Value(archive)}, {"GRUPA", Value("4910001")},
                  {"NAZWA", Value(name)}, {"DATAP", d(2020, 1, 10)}, {"DZIAL", Value("PROD")}});
    }
    void write_off(const char* n, const char* rm, double book, double tax) {
        add(92, {{"NRINW", Value(r(n, 11))}, {"RRRRMM", Value(rm)}, {"GRUPA", Value("4910001")},
                 {"RODZAMK", Value("L")}, {"RODZAMP", Value("D")}, {"STAWKAK", amount(10)},
                 {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(2)},
                 {"WARTOSCK", amount(book)}, {"WARTOSCP", amount(tax)}});
    }

    // Runs the register of the tab key as the workspace does, with the keys, then Esc; the screens (CP852).
    std::vector<std::string> run(int tab, const std::string& keys) {
        return with_keys(keys + "Esc\n", [tab] {
            screen::EWGRCLEAR();
            screen::EWGRADD(Value(tab), block_of([tab](Args) {
                                return call_by_name(tab == -4 ? "STEWIAMORT" : "STEWIROCZ");
                            }),
                            Value("Ewidencja"));
            screen::EWGRDO(Value(tab));
        });
    }
    static std::vector<std::string> rows(const std::string& screen) {
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(screen.substr(at, end - at));
        out.push_back(screen.substr(at));
        return out;
    }
    // The text of a screen row from a column (CP852 is one byte a cell).
    static std::string at(const std::string& screen, size_t row, size_t col, size_t width) {
        const std::vector<std::string> r = rows(screen);
        return row < r.size() && col < r[row].size() ? r[row].substr(col, width) : std::string();
    }
};

TEST_F(AssetRegisters, ViewsCycleWithF8AndTheYearTotalCoversTheFinancialYear) {
    const auto screens = run(-4, "F8\nF8\nF8\n");
    ASSERT_GE(screens.size(), 4u);
    const struct {
        const char* title;
        const char* header;
        const char* first_row;  // columns 1-78 of row 10
        const char* total;      // columns 1-78 of row 22
    } views[] = {
        {"EWIDENCJA ODPISÓW AMORTYZACYJNYCH",
         " rrrr-mm            Amortyzacja księgowa                Amortyzacja podatkowa ",
         "2023-12                          900.00                               800.00",
         " Razem w roku                     200.30                               185.50 "},
        {"EWIDENCJA ODPISÓW AMORTYZACJI KSIĘGOWEJ",
         " rrrr-mm   Rodzaj           Stawka     Współczynnik      Amortyzacja księgowa ",
         "2023-12   Liniowa           10.00             1.00                    900.00",
         " Razem w roku                                                          200.30 "},
        {"EWIDENCJA ODPISÓW AMORTYZACJI PODATKOWEJ",
         " rrrr-mm   Rodzaj           Stawka     Współczynnik     Amortyzacja podatkowa ",
         "2023-12   Degresywna        20.00             2.00                    800.00",
         " Razem w roku                                                          185.50 "},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& v = views[i % 3];
        const std::string& s = screens[i];
        EXPECT_NE(rows(s)[0].find(v.title), std::string::npos) << s;
        EXPECT_EQ(at(s, 8, 1, 78), v.header) << s;
        EXPECT_EQ(at(s, 10, 2, 76), v.first_row) << s;
        EXPECT_EQ(at(s, 11, 2, 7), "2024-01");
        EXPECT_EQ(at(s, 22, 1, 78), v.total) << s;
        EXPECT_EQ(at(s, 4, 2, 26), "Nr inw.           1 Nazwa ");
    }
    EXPECT_EQ(assets::CONTAINER(2).num_or(0), 1);
    // Nothing to add, change, delete or group: the bar offers none of it.
    EXPECT_EQ(std::string(text::rtrim(rows(screens[0])[2])), "Szukaj Następny Poprzedni Wydrukuj F-spec Zakończ");
}

TEST_F(AssetRegisters, CardMovementStaysWithinTheActiveCards) {
    {
        dbf::AreaScope amort(table_area("AMORT"));
        dbf::set_order(2);
    }
    const auto screens = run(-4, "Ctrl+Down\nCtrl+Down\nCtrl+Home\nCtrl+End\n");
    // After each key the screen shows the card reached (a warning's wait may show the same screen first).
    std::vector<std::string> cards;
    for (const std::string& s : screens) {
        if (at(s, 4, 2, 7) != "Nr inw.") continue;
        const std::string shown(text::rtrim(at(s, 4, 2, 40)));
        if (cards.empty() || cards.back() != shown) cards.push_back(shown);
    }
    EXPECT_EQ(cards, (std::vector<std::string>{"Nr inw.           1 Nazwa KOPARKA", "Nr inw.           2 Nazwa FREZARKA",
                                               "Nr inw.           1 Nazwa KOPARKA",
                                               "Nr inw.           2 Nazwa FREZARKA"}));
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), "Koniec zbioru."), 1);
    // Card 2's rows and its own year total.
    bool shown = false;
    for (const std::string& s : screens)
        shown = shown || (at(s, 4, 20, 1) == "2" && at(s, 10, 2, 7) == "2024-02" &&
                          at(s, 22, 27, 14) == "         55.55" && at(s, 11, 2, 7) == "       ");
    EXPECT_TRUE(shown);
    // Leaving: the card reached stays the workspace's current card, the write-off table is in its order again.
    {
        dbf::AreaScope kst(table_area("KST"));
        EXPECT_EQ(dbf::get("NRINW").text_or(), r("2", 11));
    }
    dbf::AreaScope amort(table_area("AMORT"));
    EXPECT_EQ(dbf::order(), 2);
}

TEST_F(AssetRegisters, YearlyValuesOfTheYearUnderTheCursor) {
    add(96, {{"NRINW", Value(r("1", 11))}, {"ROK", Value("2023")}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("N")},
             {"STAWKAK", amount(10)}, {"STAWKAP", amount(0)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)},
             {"W_PRZESZK", amount(500)}, {"W_PRZESZP", amount(500)}});
    add(96, {{"NRINW", Value(r("1", 11))}, {"ROK", Value("2024")}, {"RODZAMK", Value("D")}, {"RODZAMP", Value("J")},
             {"STAWKAK", amount(20)}, {"STAWKAP", amount(100)}, {"WSPOLCZK", amount(2)}, {"WSPOLCZP", amount(1)},
             {"W_PRZESZK", amount(1000)}, {"W_ZWK", amount(200)}, {"W_ZMK", amount(50)}, {"W_KBK", amount(10)},
             {"UM_PRZESZK", amount(300)}, {"UM_KORK", amount(5)}, {"UM_ROKUK", amount(100)},
             {"W_PRZESZP", amount(1000)}, {"UM_PRZESZP", amount(1000)}});
    const auto screens = run(-5, "Down\n");
    ASSERT_GE(screens.size(), 2u);
    const std::string& first = screens[0];
    EXPECT_NE(rows(first)[0].find("EWIDENCJA WARTOŚCI ROCZNYCH"), std::string::npos);
    EXPECT_EQ(at(first, 10, 2, 4), "2023");
    EXPECT_EQ(at(first, 11, 2, 4), "2024");
    EXPECT_EQ(at(first, 14, 8, 52), " Wartość BO                                   500.00");
    // The second year under the cursor: its values at their places, book then tax.
    const std::string& second = screens.back();
    const struct {
        int row;
        const char* text;  // columns 8-77
    } expected[] = {
        {10, " Rodzaj amort. na początku okresu         Degresywna       Jednorazowa"},
        {11, " Stawka amort. na początku okresu              20.00            100.00"},
        {12, " Współczynnik amortyzacji                       2.00              1.00"},
        {14, " Wartość BO                                 1,000.00          1,000.00"},
        {15, " Zmiany wartości                              160.00              0.00"},
        {16, " Wartość BZ                                 1,160.00          1,000.00"},
        {18, " Umorzenie BO                                 300.00          1,000.00"},
        {19, " Zmiany umorzenia                             105.00              0.00"},
        {20, " Umorzenie BZ                                 405.00          1,000.00"},
        {22, " Wartość Netto na koniec okresu               755.00              0.00"},
    };
    for (const auto& e : expected) EXPECT_EQ(at(second, static_cast<size_t>(e.row), 8, 70), e.text) << second;
    EXPECT_EQ(at(second, 9, 0, 8), "\xba\xc4\xc4\xc4\xc4\xc4\xc4\xc5");
}

TEST_F(AssetRegisters, DepartmentRestrictionOfTheCardRegisterIsDroppedOnEntry) {
    ASSERT_TRUE(assets::restrict_to_department("PROD", 1));
    assets::CONTAINER(4, Value::make_array({Value("PROD"), Value(1)}));
    dbf::go_top();
    const auto screens = run(-4, "");
    // Every active card is reachable again, and the card register's order is back.
    const Value restriction = assets::CONTAINER(4);
    ASSERT_TRUE(restriction.is_array());
    EXPECT_TRUE(restriction.at(1).is_nil());
    dbf::AreaScope kst(table_area("KST"));
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(at(screens[0], 3, 58, 19), std::string(19, '\xc4'));
}

TEST_F(AssetRegisters, NothingIsDeleted) {
    for (const char* name : {"Kas_AMORT", "Kas_ROCZ"}) {
        Value buffer;
        EXPECT_FALSE(call_by_name(name, Value(1), Value("K"), Value(), buffer).logical_or(true)) << name;
    }
}

}  // namespace
}  // namespace vk::depreciation
