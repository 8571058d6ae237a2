// The currency and rate of a cash desk, and the payout rate of a cash report (also as the conversion that
// adds it to an old cash-report table).
#include "bank/cash_desks.h"

#include <gtest/gtest.h>

#include "bank_tables.h"
#include "platform/dbf/dbf.h"
#include "tables/opener.h"

namespace vk::bank {
namespace {

using test::ymd;

// EUR has a single rate of 4.3210, and five desk records are written. KEU is both a cash desk in
// EUR and a bank account in USD, while CHF has no rate at all.
class CashDesks : public test::BankTables {
  protected:
    void SetUp() override {
        BankTables::SetUp();
        // The tests ask on 2024-01-08 and still get this rate of 2024-01-02.
        rate("EUR", ymd(2024, 1, 2), 4.3210);
        desk(false, "K01", "ZLN");
        desk(false, "KEU", "EUR");
        desk(true, "KEU", "USD");
        desk(true, "B02", "EUR");
        desk(false, "KCH", "CHF");
    }
    // A cash report as the payments module writes it (the payout rate not yet among its fields).
    static std::vector<std::tuple<const char*, char, int, int>> old_report_fields() {
        std::vector<std::tuple<const char*, char, int, int>> f{{"IDENT", 'C', 6, 0}, {"ODDATY", 'D', 8, 0}};
        for (const char* n : {"BILANS", "WINIEN", "MA", "BILANSS", "WINIENS", "MAS"})
            f.push_back({n, 'N', 17, 2});
        return f;
    }
    using Record = std::vector<std::pair<const char*, Value>>;
    // Every report carries the date 2024-01-08 and amounts with 2 decimals. The S fields hold the
    // złoty side that the payout rate divides.
    static Record report(const char* ident, double bilans, double winien, double ma, double bilanss,
                         double winiens, double mas) {
        return {{"IDENT", Value(ident)},
                {"ODDATY", Value(ymd(2024, 1, 8))},
                {"BILANS", Value::number(bilans, 2)},
                {"WINIEN", Value::number(winien, 2)},
                {"MA", Value::number(ma, 2)},
                {"BILANSS", Value::number(bilanss, 2)},
                {"WINIENS", Value::number(winiens, 2)},
                {"MAS", Value::number(mas, 2)}};
    }
};

TEST_F(CashDesks, CurrencyAndRateOfADeskOrBankAccount) {
    std::string currency;
    double rate = 0;
    EXPECT_TRUE(WALUTAKASY("KEU", ymd(2024, 1, 8), currency, rate));
    EXPECT_EQ(currency, "EUR") << "the cash desk before the bank account";
    EXPECT_DOUBLE_EQ(rate, 4.321);
    EXPECT_TRUE(WALUTAKASY("B02", ymd(2024, 1, 8), currency, rate));
    EXPECT_EQ(currency, "EUR");
    // A desk in ZLN gets a rate of 1 without any rate record.
    EXPECT_TRUE(WALUTAKASY("K01", ymd(2024, 1, 8), currency, rate));
    EXPECT_EQ(currency, "ZLN");
    EXPECT_DOUBLE_EQ(rate, 1);
    // The "?" shows that a failed lookup leaves the currency untouched.
    currency = "?";
    EXPECT_FALSE(WALUTAKASY("ZZ", ymd(2024, 1, 8), currency, rate));
    EXPECT_EQ(currency, "?");
    EXPECT_FALSE(WALUTAKASY("KCH", ymd(2024, 1, 8), currency, rate)) << "a desk without its rate";
    // No area is left open under the alias KA after the lookups.
    EXPECT_FALSE(dbf::area_of("KA"));
}

TEST_F(CashDesks, PayoutRateOfReports) {
    struct Case {
        Record record;
        double expected;
        const char* why;
    } cases[] = {
        {report("KEU001", 100, 50, 30, 431.00, 216.00, 130.00), 4.30833333,
         "złoty over currency, 8 decimals"},
        {report("KEU002", 100, 0, 100, 5.00, 0, 0), 4.321, "no currency balance: the desk's rate"},
        {report("KEU003", 100, 0, 0, -432.10, 0, 0), 4.321, "a negative rate: the desk's rate"},
        {report("KEU004", 0.01, 0, 0, 999999999.99, 0, 0), 4.321, "a rate beyond the field"},
        {report("K01005", 0, 0, 0, 0, 0, 0), 1, "a desk in złoty"},
        {report("ZZZ006", 0, 0, 0, 0, 0, 0), 0, "an unknown desk"},
    };
    // The table is made without KURS_WYPL and opened as table 67, so SETRKKURS has the field to
    // fill.
    make_table(std::string(kPayments) + "RKASOWY.DBF", old_report_fields(), {});
    ASSERT_TRUE(tables::KORAOPEN(67, {}, "P"));
    // For KEU001 the rate is (BILANSS+WINIENS−MAS)/(BILANS+WINIEN−MA), which is
    // (431+216−130)/(100+50−30) = 517/120 = 4.30833333. A zero divisor, a negative rate or one too
    // wide for the field falls back to the desk's 4.321.
    for (const Case& c : cases) {
        // Each case is appended to the open report, and SETRKKURS works on that current record.
        ASSERT_TRUE(dbf::append());
        for (const auto& [name, value] : c.record) dbf::put(name, value);
        EXPECT_NEAR(SETRKKURS(), c.expected, 1e-9) << c.why;
        EXPECT_EQ(dbf::alias(), "RKASOWY") << "the report's area stays selected";
        dbf::commit();
        dbf::unlock();
    }
}

TEST_F(CashDesks, AnOldCashReportTableGetsThePayoutRateWhenConverted) {
    make_table(std::string(kPayments) + "RKASOWY.DBF", old_report_fields(),
               {report("KEU001", 100, 50, 30, 431.00, 216.00, 130.00), report("B02002", 0, 0, 0, 0, 0, 0)});
    ASSERT_TRUE(tables::KORAOPEN(67, {}, "P"));
    std::vector<double> rates;
    // Order 0 reads the records in the order they were appended, so the rates follow the records
    // as made.
    dbf::set_order(0);
    // num_or(-1) turns a missing value into -1, which would fail the comparison.
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) rates.push_back(dbf::get("KURS_WYPL").num_or(-1));
    // B02002 holds only zeros, so it gets the 4.321 EUR rate of the B02 account.
    EXPECT_EQ(rates, (std::vector<double>{4.30833333, 4.321}));
}

}  // namespace
}  // namespace vk::bank
