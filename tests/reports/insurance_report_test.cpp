// The insurance printout on a small fixture, printed into a print file and compared with the one kept in
// fixtures/ (VK_WRITE_FIXTURES=1 writes it afresh): contracts asset by asset with the numbering restarting, the
// number and date ranges with their title lines, and the empty range.
#include "reports/insurance_report.h"

#include <gtest/gtest.h>

#include "assets/asset_tables.h"
#include "platform/dbf/dbf.h"
#include "reports/print_fixture.h"

namespace vk::reports {
namespace {

using test::amount;
using test::d;
using test::r;

using test::kUbezp, test::kKst, test::kKrst;

// Opens the class, card and insurance tables and adds two cards with three contracts: two on asset
// 1 and one on asset 2. This lets the numbering be seen restarting at the second asset.
class InsuranceReportTest : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {kKrst, kKst, kUbezp}) open(n);
        params[assets::kStWdfiltr] = Value(" ");
        card("1", "4910001", "KOPARKA");
        card("2", "8000001", "WIERTARKA");
        contract("1", "UM/1", d(2026, 1, 15), d(2026, 12, 31), "M", 1200, 100, d(2026, 6, 15), "Uwagi pierwszej");
        contract("1", "UM/2", d(2026, 3, 1), d(2027, 2, 28), "K", 400, 100, d(2026, 6, 1), "");
        // The third contract has an empty due date and equal premium and instalment, to show how a
        // blank date is printed.
        contract("2", "UM/3", d(2025, 7, 1), d(2026, 6, 30), "R", 999.99, 999.99, Date(), "");
    }
    void card(const char* n, const char* group, const char* name) {
        add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r(n, 11))}, {"NAZWA", Value(name)},
                   {"GRUPA", Value(group)}});
    }
    void contract(const char* n, const char* number, const Value& from, const Value& to, const char* mode,
                  double premium, double instalment, const Value& due, const char* remarks) {
        // Every contract shares its kind and insured value of 150,000. Only the number, dates,
        // payment mode, premium, instalment, due date and remarks vary between them.
        add(kUbezp, {{"NRINW", Value(r(n, 11))}, {"NRUMOWY", Value(number)}, {"RODZUMOWY", Value("OC/AC")},
                     {"DATAOD", from}, {"DATADO", to}, {"WARTOSC", amount(150000)}, {"SKLADKAC", amount(premium)},
                     {"PLATNOSC", Value(mode)}, {"TERMIN", due}, {"SKLADKA", amount(instalment)},
                     {"UWAGI", Value(remarks)}});
    }
    static std::string print(const InsuranceRange& range, int* count) {
        // The date passed in stays the same on every run, so the printout can be compared with the
        // kept fixture.
        return test::print_to_file([&range] { return print_insurance(range, false); }, Date::from_ymd(2026, 5, 20),
                                   count);
    }
};

TEST_F(InsuranceReportTest, ContractsAssetByAssetAsKept) {
    int count = 0;
    const std::string printed = print(InsuranceRange{}, &count);
    // Three contracts in all: UM/1 and UM/2 on asset 1, UM/3 on asset 2.
    EXPECT_EQ(count, 3);
    test::expect_fixture(printed, "ubezp_all.prn");
}

TEST_F(InsuranceReportTest, RangesNarrowTheContractsAndNameThemselves) {
    // The cases are traced as follows. From asset 2 leaves only UM/3. Up to asset 1 from
    // 2026.02.01 leaves only UM/2, because UM/1 began on 2026.01.15. Up to 2026.01.31 keeps UM/1
    // and UM/3, which began on 2025.07.01. From asset 3 matches nothing, so no "UM/" appears and
    // no title line is checked.
    const struct {
        const char* from_number;
        const char* to_number;
        Date from, to;
        int count;
        const char* absent;
        std::vector<std::string> titles;
    } cases[] = {
        {"2", "", Date(), Date(), 1, "UM/1", {"Zakres środków trwałych: od nr inw. 2"}},
        {"", "1", Date::from_ymd(2026, 2, 1), Date(), 1, "UM/1",
         {"Zakres środków trwałych: do nr inw. 1", "Umowy zawarte w okresie  od: 2026.02.01"}},
        {"", "", Date(), Date::from_ymd(2026, 1, 31), 2, "UM/2", {"Umowy zawarte w okresie  do: 2026.01.31"}},
        {"3", "", Date(), Date(), 0, "UM/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        InsuranceRange range;
        // An empty text leaves the bound at its default. Numbers are right-aligned to 11
        // characters, like the cards' NRINW.
        if (*c.from_number) range.number_from = r(c.from_number, 11);
        if (*c.to_number) range.number_to = r(c.to_number, 11);
        range.from = c.from;
        range.to = c.to;
        // Starting at -1 makes a report that never sets the count fail even the case expecting
        // zero.
        int count = -1;
        const std::string printed = print(range, &count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(printed.find(c.absent), std::string::npos) << printed;
        for (const std::string& t : c.titles) EXPECT_NE(printed.find(t), std::string::npos) << t << "\n" << printed;
    }
}

}  // namespace
}  // namespace vk::reports
