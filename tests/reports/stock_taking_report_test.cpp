// The stock-taking printouts on a small inventory, printed into print files and compared with the files kept in
// fixtures/ (VK_WRITE_FIXTURES=1 writes them afresh): the count sheet by departments and by persons, the
// settlement by groups with the group split and by departments and persons, the blank sheet; ranges that keep
// only some positions, persons compared by name.
#include "reports/stock_taking_report.h"

#include <gtest/gtest.h>

#include "assets/asset_tables.h"
#include "platform/dbf/dbf.h"
#include "reports/print_fixture.h"

namespace vk::reports {
namespace {

using test::amount;
using test::d;
using test::r;

using test::kInwm, test::kInwp, test::kDzial, test::kOsoby, test::kKrst;

// Fixture with one stock-taking header and four positions over two departments and two persons,
// all under symbol "01" and dated 2026-06-15. The fourth position has no inventory number, nothing
// on the card and two counted.
class StockTakingReports : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        // The five tables are opened before any record is added to them.
        for (int n : {kInwm, kInwp, kDzial, kOsoby, kKrst}) open(n);
        // The group split is on for every case in this fixture.
        params[assets::kStWsgrup] = Value(true);
        add(kOsoby, {{"NREWID", Value(r("1", 6))}, {"NAZWISKO", Value("Kowalski Jan")}});
        add(kOsoby, {{"NREWID", Value(r("2", 6))}, {"NAZWISKO", Value("Nowak Anna")}});
        add(kDzial, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
        add(kDzial, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
        // The header's SYMBOL and DATAINW equal those given to each position, so the positions
        // belong to it.
        add(kInwm, {{"STATUS", Value(" ")}, {"SYMBOL", Value("01")}, {"DATAINW", d(2026, 6, 15)}});
        position("1", "ADM", "1", "Kowalski Jan", "4910001", "KOPARKA", 1000, 250, 1, 1, "");
        position("2", "ADM", "2", "Nowak Anna", "W000001", "LICENCJA", 500, 100, 1, 0, "Brak na stanowisku");
        position("3", "PROD", "1", "Kowalski Jan", "8000001", "WIERTARKA", 300.5, 0.5, 1, 1, "");
        // An empty number gives an empty NRINW rather than eleven blanks.
        position("", "PROD", "2", "Nowak Anna", "8000001", "WKRĘTARKA", 0, 0, 0, 2, "Znaleziona");
        // Leaves the header table selected at its first record, with the header just added, before
        // any report runs.
        dbf::select(kInwm);
        dbf::go_top();
    }
    // Numbers are right-aligned to 11 characters and persons to 6 by r(). The amounts go through
    // amount(), and the on-card and counted quantities are whole numbers.
    void position(const char* n, const char* department, const char* person, const char* name, const char* group,
                  const char* asset, double gross, double accumulated, int on_card, int counted,
                  const char* remarks) {
        add(kInwp, {{"SYMBOL", Value("01")}, {"DATAINW", d(2026, 6, 15)}, {"NRINW", Value(*n ? r(n, 11) : "")},
                    {"DZIAL", Value(department)}, {"OSOBA", Value(r(person, 6))}, {"NAZWISKO", Value(name)},
                    {"GRUPA", Value(group)}, {"NAZWA", Value(asset)}, {"WARTOSC", amount(gross)},
                    {"UMORZ", amount(accumulated)}, {"ST_KART", Value::number(on_card, 0)},
                    {"ST_NATURA", Value::number(counted, 0)}, {"UWAGI", Value(remarks)}});
    }
    // Every printout carries the same printing date, 2026-06-20, so the kept fixtures match from
    // run to run.
    static std::string print(const std::function<int()>& report, int* count) {
        return test::print_to_file(report, Date::from_ymd(2026, 6, 20), count);
    }
};

// The order codes pick the layouts: 1, 3 and 4 for count sheets, and 5 and 2 for settlements, as
// the fixture names show.
TEST_F(StockTakingReports, SheetsAndSettlementsAsKept) {
    const struct {
        bool settlement;
        int order;
        const char* file;
    } cases[] = {{false, 1, "inw_spis_dzial.prn"},
                 {false, 3, "inw_spis_osoba.prn"},
                 {false, 4, "inw_spis_osoba_dzial.prn"},
                 {true, 5, "inw_rozlicz_grupa.prn"},
                 {true, 2, "inw_rozlicz_dzial_osoba.prn"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        StockRange range;
        range.order = c.order;
        int count = 0;
        const std::string printed =
            print([&] { return c.settlement ? PRINTROZLICZ(range, false) : PRINTSPIS(range, false); }, &count);
        // All four positions are printed in every order, the one without a number included.
        EXPECT_EQ(count, 4);
        test::expect_fixture(printed, c.file);
    }
    int count = 0;
    // The blank sheet is checked only against its fixture. Its count is not looked at.
    test::expect_fixture(print([] { return PRINTEMPTYSPIS(false); }, &count), "inw_pusty.prn");
}

// Each range keeps a known subset of the four positions, and its title must show in the printout.
TEST_F(StockTakingReports, RangesKeepSomePositionsAndNameThemselves) {
    const struct {
        StockRange range;
        int count;
        const char* title;
    } cases[] = {
        {{"4910001", "8999999", std::string(6, ' '), std::string(6, ' '), std::string(6, ' '), std::string(6, ' '), 1},
         3, " od grupy 491-0001 do grupy 899-9999"},
        {{std::string(7, ' '), std::string(7, ' '), "PROD  ", std::string(6, ' '), std::string(6, ' '),
          std::string(6, ' '), 1},
         2, " od działu Produkcja"},
        // Persons by name: "Nowak Anna" alone.
        {{std::string(7, ' '), std::string(7, ' '), std::string(6, ' '), std::string(6, ' '), r("2", 6), r("2", 6), 3},
         2, " od osoby: Nowak Anna do osoby: Nowak Anna"},
        // The same with the number typed without its leading blanks.
        {{std::string(7, ' '), std::string(7, ' '), std::string(6, ' '), std::string(6, ' '), "2     ", "2     ", 3},
         2, " od osoby: Nowak Anna do osoby: Nowak Anna"},
    };
    // Group 4910001..8999999 keeps positions 1, 3 and 4; "W000001" sorts after "8999999".
    // Department "PROD" keeps 3 and 4, and person "2" keeps 2 and 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int count = 0;
        const std::string printed = print([&] { return PRINTSPIS(c.range, false); }, &count);
        // Expected counts are 3, 2, 2 and 2.
        EXPECT_EQ(count, c.count);
        EXPECT_NE(printed.find(c.title), std::string::npos) << printed;
    }
}

}  // namespace
}  // namespace vk::reports
