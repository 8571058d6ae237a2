// The entry of a missing rate and the rate dialog of a form field, on the scripted terminal.
#include "bank/rate_dialogs.h"

#include <gtest/gtest.h>

#include <memory>

#include "bank/rate_lookup.h"
#include "bank_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "tables/opener.h"

namespace vk::bank {
namespace {

using test::ymd;

class RateDialogs : public test::BankTables {
  protected:
    void SetUp() override {
        BankTables::SetUp();
        // Every test here runs its forms on the scripted terminal, so with_keys can drive them and
        // capture the screens.
        forms_on_terminal();
    }
    // The rates table with no rate of the currency the test asks for.
    void other_rates() { rate("EUR", ymd(2024, 3, 1), 4.31); }
    // The records of the rates table: currency, date, buying, selling, average, unit.
    static std::vector<std::string> rates() {
        // The table is read from the top in its own order. to_string gives six decimals, and
        // cutting to six characters turns 4.270000 into "4.2700".
        std::vector<std::string> out;
        EXPECT_TRUE(tables::KORAOPEN(kRateTable, {}, "OHP"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            out.push_back(dbf::get("WALUTA").text() + " " + dbf::get("DATA").date().dtos() + " " +
                          std::to_string(dbf::get("KURS_ZAKUP").num()).substr(0, 6) + " " +
                          std::to_string(dbf::get("KURS_SPRZE").num()).substr(0, 6) + " " +
                          std::to_string(dbf::get("KURS_SRED").num()).substr(0, 6) + " " +
                          std::to_string(static_cast<int>(dbf::get("JEDNOSTKA").num())));
        tables::KORACLOSE(kRateTable);
        return out;
    }
};

TEST_F(RateDialogs, EarliestLaterRateIsProposedAndAcceptedForTheDate) {
    // There is no EUR rate on 2024-03-05, and the earliest later one (03-10) is proposed.
    // Accepting it stores a copy of that rate dated 03-05, and r is its average, 4.32.
    rate("EUR", ymd(2024, 3, 20), 4.33, 1, 4.27, 4.39);
    rate("EUR", ymd(2024, 3, 10), 4.32, 1, 4.26, 4.38);
    // F2 is bound before the call so the test can check it is bound again afterwards.
    term::bind_key(term::key::F2, Value("JAKASFUNKCJA"));
    double r = 0;
    bool ok = false;
    const auto screens = with_keys("PgDn\n", [&] { ok = KURSPOBIERZ(r, "EUR", ymd(2024, 3, 5)); });
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(r, 4.32);
    ASSERT_FALSE(screens.empty());
    const std::string& form = screens.front();
    EXPECT_NE(form.find("(podpowiedz kursów z dnia: 2024.03.10)"), std::string::npos) << form;
    EXPECT_NE(form.find("kursy na dzień: 2024.03.05"), std::string::npos) << form;
    EXPECT_NE(form.find("kurs sprzedaży:      4.3800"), std::string::npos) << form;
    EXPECT_EQ(rates(), (std::vector<std::string>{"EUR 20240320 4.2700 4.3900 4.3300 1",
                                                 "EUR 20240310 4.2600 4.3800 4.3200 1",
                                                 "EUR 20240305 4.2600 4.3800 4.3200 1"}));
    EXPECT_EQ(term::key_binding(term::key::F2).text_or(), "JAKASFUNKCJA")
        << "the keys are bound again afterwards";
}

TEST_F(RateDialogs, RatesTypedForANewCurrencyWithAWrongUnitFirst) {
    other_rates();
    double r = 0;
    bool ok = false;
    with_keys(
        "Enter\n\"4.1\"\nEnter\n\"4.3\"\nEnter\n\"4.2\"\nEnter\n\"7\"\nEnter\nHome\nCtrl+"
        "Y\n\"100\"\nEnter\nPgDn\n",
        [&] { ok = KURSPOBIERZ(r, "CZK", ymd(2024, 3, 5), false); });
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(r, 0.041);
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          "Wprowadzono złą jednostkę! Jednostka może mieć wartość 1,10,100,1000,10000."}));
    EXPECT_EQ(rates(), (std::vector<std::string>{"CZK 20240305 4.1000 4.3000 4.2000 100",
                                                 "EUR 20240301 0.0000 0.0000 4.3100 1"}));
}

TEST_F(RateDialogs, ARateDatedLaterIsStoredButTheDateStillHasNone) {
    other_rates();
    double r = 0;
    bool ok = true;
    // The rate date is changed to 2024-03-06 and that record is stored, but 03-05 still has no
    // rate. So KURSPOBIERZ fails with r = 1.0 and gives no warning.
    with_keys("\"20240306\"\n\"4.1\"\nEnter\n\"4.3\"\nEnter\n\"4.2\"\nEnter\nPgDn\n",
              [&] { ok = KURSPOBIERZ(r, "CZK", ymd(2024, 3, 5)); });
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(r, 1.0);
    EXPECT_TRUE(alerts.empty()) << "no warning: a rate was entered" << testing::PrintToString(alerts);
    EXPECT_EQ(rates(), (std::vector<std::string>{"CZK 20240306 4.1000 4.3000 4.2000 1",
                                                 "EUR 20240301 0.0000 0.0000 4.3100 1"}));
}

TEST_F(RateDialogs, ZeroRatesAreRefusedByTheForm) {
    other_rates();
    double r = 0;
    bool ok = true;
    // PgDn on an all-zero form is refused with a single alert, and the scripted answer "Zaniechaj"
    // ends the dialog. No record is added, so only EUR remains.
    answers = {2};  // "Zaniechaj"
    with_keys("PgDn\nEsc\n", [&] { ok = KURSPOBIERZ(r, "CZK", ymd(2024, 3, 5)); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(rates().size(), 1u);
}

class ReadRate : public RateDialogs {
  protected:
    // A form field over a held rate.
    Value field_over(double value) {
        // The held value has eight decimals, matching the "Po przeliczeniu" display. It is shared
        // so the block and the test see the same value.
        held_ = std::make_shared<Value>(Value::number(value, 8));
        auto h = held_;
        // Called with a non-nil argument, the block stores it; it always returns the held value.
        return screen::NORMALGET(block_of([h](Args a) {
                                     if (!a.empty() && !a[0].is_nil()) *h = a[0];
                                     return *h;
                                 }),
                                 "KURS")
            ->self();
    }
    std::shared_ptr<Value> held_;
};

TEST_F(ReadRate, UnitAndRateGiveTheRatePerUnit) {
    const Value field = field_over(0.5);
    bool ok = false;
    // Unit 100 and rate 15.2345 give 15.2345 / 100 = 0.152345 per unit, which is written back
    // through the field. The first screen still shows the original 0.5.
    const auto screens = with_keys("\"100\"\nEnter\n\"15.2345\"\nPgDn\n",
                                   [&] { ok = READKURS(field, Value(), "HUF", ymd(2024, 3, 5)); });
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(held_->num(), 0.152345);
    ASSERT_GE(screens.size(), 2u);
    EXPECT_NE(screens[0].find("Kurs na dzień: 2024.03.05"), std::string::npos) << screens[0];
    EXPECT_NE(screens[0].find("Po przeliczeniu:       0.50000000"), std::string::npos) << screens[0];
    EXPECT_NE(screens.back().find("Po przeliczeniu:       0.15234500"), std::string::npos) << screens.back();
}

TEST_F(ReadRate, EscKeepsTheValueAndTabFetchesTheTableRate) {
    rate("HUF", ymd(2024, 3, 1), 1.0987, 100);
    const Value field = field_over(0.5);
    bool ok = true;
    // Esc makes READKURS return false and leaves the held 0.5 unchanged.
    with_keys("\"100\"\nEnter\nEsc\n", [&] { ok = READKURS(field, Value(), "HUF", ymd(2024, 3, 5)); });
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(held_->num(), 0.5);
    // Tab fetches the table rate, 1.0987 per 100, giving 0.010987.
    with_keys("Enter\nTab\nPgDn\n", [&] { ok = READKURS(field, Value(), "HUF", ymd(2024, 3, 5)); });
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(held_->num(), 0.010987);
}

}  // namespace
}  // namespace vk::bank
