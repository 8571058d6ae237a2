// The code tables' range printouts on a small fixture, printed into print files and compared with the files
// kept in fixtures/ (VK_WRITE_FIXTURES=1 writes them afresh, to be read over before they are kept): a range
// of departments numbered from 1, the groups with their shortened picture in lines and range line, every
// table in full; and the ranges that print nothing.
#include "reports/code_printouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "assets/asset_tables.h"
#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "printing/print_target.h"
#include "reports/print_fixture.h"
#include "support/fixed_clock.h"

namespace vk::reports {
namespace {

namespace fs = std::filesystem;
using test::expect_fixture;
using test::amount;
using test::r;

using test::kOsoby, test::kDzial, test::kTypydok, test::kFundusz, test::kKrst;

class CodePrintouts : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {kKrst, kDzial, kFundusz, kTypydok, kOsoby}) open(n);
        for (const auto& [group, name, rate] : {std::tuple{"1010001", "Budynki biurowe", 2.5},
                                                {"4870001", "Komputery", 30.0},
                                                {"W000001", "Licencje", 50.0}})
            add(kKrst, {{"GRUPA", Value(group)},
                        {"NAZWA", Value(name)},
                        {"STAWKA", amount(rate)},
                        {"KONTO", Value("010-1")},
                        {"KONTOUM", Value("070-1")},
                        {"KONTOAM", Value("400-1")}});
        for (const char* code : {"A", "B", "BA", "C", "D", "DA", "E"})
            add(kDzial, {{"DZIAL", Value(code)},
                         {"NAZWA", Value(std::string("Dział ") + code)},
                         {"KONTO", Value("501")}});
        add(kFundusz, {{"FUNDUSZ", Value("01")}, {"NAZWA", Value("Podstawowy")}, {"KONTO", Value("502")}});
        add(kTypydok, {{"TYPDOK", Value("OT")},
                       {"RODZAJ", Value("01")},
                       {"KLASA", Value("PR")},
                       {"NAZWA", Value("Przyjęcie")},
                       {"SYMBOP", Value("PRZYJ")},
                       {"SYMBFOR", Value("F1")}});
        add(kTypydok, {{"TYPDOK", Value("LT")},
                       {"RODZAJ", Value("02")},
                       {"KLASA", Value("RO")},
                       {"NAZWA", Value("Likwidacja")}});
        for (const auto& [nr, name] :
             {std::pair{"1", "Kowalski Jan"}, {"12", "Nowak Anna"}, {"3", "Lis Ewa"}})
            add(kOsoby, {{"NREWID", Value(r(nr, 6))}, {"NAZWISKO", Value(name)}});
    }

    // The printout into a print file: its text, and the records printed.
    std::string print(CodeTable t, const CodeRange& range, int* count = nullptr) {
        const test::FixedClock clock(Date::from_ymd(2024, 3, 15), 12 * 3600);
        std::error_code ec;
        fs::remove(os::to_host("KODY.PRN"), ec);
        EXPECT_TRUE(printing::USTAW_SETPRN("KODY"));
        const int n = print_code_range(t, range, false);
        if (count) *count = n;
        term::print_flush();
        term::print_close();
        return test::slurp(os::to_host("KODY.PRN"));
    }
};

TEST_F(CodePrintouts, RangesAndWholeTablesEqualTheKeptFiles) {
    const struct {
        CodeTable table;
        CodeRange range;
        int rows;
        const char* file;
    } cases[] = {{CodeTable::Departments, {"B", "D"}, 4, "codes_departments_b_d.prn"},
                 {CodeTable::Groups, {"1010001", "4870001"}, 2, "codes_groups_range.prn"},
                 {CodeTable::Funds, {}, 1, "codes_funds.prn"},
                 {CodeTable::DocumentTypes, {}, 2, "codes_types.prn"},
                 {CodeTable::Persons, {"2", ""}, 2, "codes_persons_from_2.prn"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int rows = 0;
        expect_fixture(print(c.table, c.range, &rows), c.file);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(CodePrintouts, ARangeHoldingNothingPrintsNothing) {
    const struct {
        CodeTable table;
        CodeRange range;
    } cases[] = {{CodeTable::Departments, {"D", "B"}},  // from after to
                 {CodeTable::Departments, {"F", ""}},
                 {CodeTable::Groups, {"5", "6"}},
                 {CodeTable::Persons, {"13", "99"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range.from + "-" + c.range.to);
        int rows = -2;
        print(c.table, c.range, &rows);
        EXPECT_EQ(rows, 0);
    }
}

// Through the dialog: Esc prints nothing; an accepted range over an empty table says there is nothing to
// print.
TEST_F(CodePrintouts, TheDialogCancelledOrOverNothing) {
    auto said_empty = [this] {
        return std::find(alerts.begin(), alerts.end(), "Brak danych do wydruku") != alerts.end();
    };
    EXPECT_TRUE(printing::USTAW_SETPRN("KODY"));
    forms_on_terminal();
    with_keys("Esc", [] { PRINTDF(0, false); });
    EXPECT_FALSE(said_empty());
    clear(kDzial);
    // Both bounds left open, "OK".
    with_keys("Enter\nEnter\nEnter\nEnter", [] { PRINTDF(0, false); });
    EXPECT_TRUE(said_empty());
    term::print_close();
}

}  // namespace
}  // namespace vk::reports
