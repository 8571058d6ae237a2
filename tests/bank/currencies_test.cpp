// The currencies table, the default and print currencies and the currency drop-down.
#include "bank/currencies.h"

#include <gtest/gtest.h>

#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "screen/colors.h"
#include "screen/register_engine.h"
#include "tables/data_sets.h"

namespace vk::bank {
namespace {

using test::ymd;

class Currencies : public test::BankTables {
  protected:
    // This replaces only the set's currency and keeps its classes as SetUp installed them.
    void with_set_currency(const std::string& code) {
        tables::SetDescriptor set = tables::current_set();
        set.currency = code;
        tables::set_current_set(set);
    }
};

TEST_F(Currencies, DefaultAndPrintCurrency) {
    EXPECT_EQ(WALDOMYSLNA(), "ZLN") << "no currency of the set: that of today";
    with_set_currency("EUR");
    EXPECT_EQ(WALDOMYSLNA(), "EUR");
    EXPECT_EQ(WALWYDRUKU(), "EUR") << "first asked: the default";
    with_set_currency("USD");
    EXPECT_EQ(WALWYDRUKU("CHF"), "EUR") << "kept once asked; setting returns the previous";
    EXPECT_EQ(WALWYDRUKU(), "CHF");
    // Called through the registry without an argument, it returns the currency kept before.
    EXPECT_EQ(call_by_name("WALWYDRUKU").text_or(), "CHF");
}

TEST_F(Currencies, NameAndEuroParityFromTheTable) {
    currency("EUR", "Euro", "euro", 1);
    currency("DEM", "Marka niemiecka", "marka", 1.95583);
    // The short name comes padded to 10 characters, and an unknown code gives back the code
    // itself.
    EXPECT_EQ(NAZWAWALUTY("DEM"), "marka     ");
    EXPECT_EQ(NAZWAWALUTY("XYZ"), "XYZ");
    EXPECT_DOUBLE_EQ(GETEUROP("DEM"), 1.95583);
    // An unknown currency gives a parity of 0 and shows no alert.
    EXPECT_EQ(GETEUROP("XYZ"), 0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Currencies, DropDownOfCurrencies) {
    currency("ZLN", "Nowy złoty", "zł");
    currency("EUR", "Euro", "euro");
    with_set_currency("ZLN");
    // GBP is not in the table, so it is added with "?" as its name after EUR and ZLN, which are
    // sorted by code.
    screen::DropDown list = WALUTYLISTA(std::string("GBP"));
    ASSERT_EQ(list.labels.size(), 3u);
    EXPECT_EQ(list.labels[0], "EUR Euro                ");
    EXPECT_EQ(list.labels[2], "GBP ?");
    EXPECT_EQ(list.values[2].text(), "GBP");
    EXPECT_EQ(list.default_index.num(), 2) << "the default currency's place in the order of codes";
    EXPECT_EQ(WALUTYLISTA(std::string("EUR")).labels.size(), 2u) << "a currency in the list is not added";

    // The second argument gives the two złoty instead of the table's currencies, and the set's ZLN
    // is found at place 2.
    list = WALUTYLISTA(std::nullopt, true);
    EXPECT_EQ(list.labels, (std::vector<std::string>{"ZLS Stary złoty", "ZLN Nowy złoty"}));
    EXPECT_EQ(list.default_index.num(), 2);
    with_set_currency("EUR");
    EXPECT_EQ(WALUTYLISTA(std::nullopt, true).default_index.num(), 1) << "not in the list: the first";
}

TEST_F(Currencies, WithoutACurrenciesTableTheListHasTheTwoZloty) {
    EXPECT_EQ(WALUTYLISTA().labels, (std::vector<std::string>{"ZLS Stary złoty", "ZLN Nowy złoty"}));
}

TEST_F(Currencies, PrintCurrencyShownBelowTheActionBar) {
    screen::build_color_variables();
    // With the action bar on row 3, the print currency is expected on row 4 from column 67.
    screen::MW_LINIA(3);
    WALWYDRUKU("EUR");
    DISPWALWYDRUKU();
    const std::string row = term::screen_line(4);
    EXPECT_EQ(row.substr(67), "Waluta: EUR  ");
    // Its colour is that of the C_S variable made by build_color_variables.
    EXPECT_EQ(term::cell_at(4, 70).attr, term::attr_of(screen::color_var("C_S")));
}

}  // namespace
}  // namespace vk::bank
