// The write-off and yearly-value printouts on a small fixture, printed into print files and compared with the
// files kept in fixtures/ (VK_WRITE_FIXTURES=1 writes them afresh, to be read over before they are kept): every
// kind, the group split on and off, a gross value of 0; the default ranges, the empty range, and the tables left
// as they were.
#include "reports/write_off_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "assets/asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/module_params.h"
#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "printing/print_target.h"
#include "reports/print_fixture.h"
#include "support/fixed_clock.h"

namespace vk::reports {
namespace {

namespace fs = std::filesystem;
using test::expect_fixture;
using test::amount;
using test::d;
using test::r;

using test::kAmort, test::kRocz, test::kKst, test::kKrst;

class WriteOffReports : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {kKrst, kKst, kAmort, kRocz}) open(n);
        params[assets::kStRm] = Value("202403");
        params[assets::kStMcfin] = Value("01");
        params[assets::kStWsgrup] = Value(true);
        params[assets::kStWdfiltr] = Value(" ");
        assets::CONTAINER(3, Value("BI"));
        card("1", "4910001", "KOPARKA");
        card("2", "W000001", "LICENCJA");
        card("3", "8000001", "WIERTARKA");
        write_off("1", "202312", 900.00, 800.00);  // before the range
        write_off("1", "202401", 100.10, 90.00, "PK/1", d(2024, 2, 5));
        write_off("1", "202402", 100.20, 95.50);
        write_off("2", "202402", 55.55, 44.44);
        write_off("3", "202403", 1.00, 1.00);  // after the range
        year("1", "2023", 1000, 0, 0, 0, 100, 0, 0);
        year("1", "2024", 1000, 200, 50, 10, 300, 100, 5);
        year("2", "2024", 500, 0, 0, 0, 0, 55.55, 0);
        year("3", "2024", 0, 0, 0, 0, 0, 0, 0);  // a gross value of 0
    }
    void card(const char* n, const char* group, const char* name) {
        add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r(n, 11))}, {"NAZWA", Value(name)},
                   {"GRUPA", Value(group)}, {"DATAP", d(2020, 5, 1)}});
    }
    void write_off(const char* n, const char* rm, double book, double tax, const char* voucher = "",
                   const Value& voucher_date = Value(Date())) {
        add(kAmort, {{"NRINW", Value(r(n, 11))}, {"RRRRMM", Value(rm)}, {"RODZAMK", Value("L")},
                     {"RODZAMP", Value("D")}, {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)},
                     {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(2)}, {"WARTOSCK", amount(book)},
                     {"WARTOSCP", amount(tax)}, {"DEKRET", Value(voucher)}, {"DATADEKR", voucher_date}});
    }
    // Book values as given; the tax side has the same start values and no changes.
    void year(const char* n, const char* y, double start, double increases, double decreases, double expert,
              double dep_start, double dep_year, double dep_corrections) {
        add(kRocz, {{"NRINW", Value(r(n, 11))}, {"ROK", Value(y)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("D")},
                    {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)},
                    {"WSPOLCZP", amount(2)}, {"W_PRZESZK", amount(start)}, {"W_ZWK", amount(increases)},
                    {"W_ZMK", amount(decreases)}, {"W_KBK", amount(expert)}, {"UM_PRZESZK", amount(dep_start)},
                    {"UM_ROKUK", amount(dep_year)}, {"UM_KORK", amount(dep_corrections)},
                    {"W_PRZESZP", amount(start)}, {"UM_PRZESZP", amount(dep_start)}});
    }

    // The report printed into a print file: its text, and the rows printed.
    std::string print(int (*report)(const AssetRowsRange&, bool), const AssetRowsRange& range, int* count = nullptr) {
        const test::FixedClock clock(Date::from_ymd(2024, 3, 15), 12 * 3600 + 34 * 60 + 56);
        std::error_code ec;
        fs::remove(os::to_host("WYDRUK.PRN"), ec);
        EXPECT_TRUE(printing::USTAW_SETPRN("WYDRUK"));
        const int n = report(range, false);
        if (count) *count = n;
        term::print_flush();
        term::print_close();
        return test::slurp(os::to_host("WYDRUK.PRN"));
    }
    // The print file compared with the kept one.
    static AssetRowsRange write_offs(int kind) {
        AssetRowsRange range;
        range.from = "202401";
        range.to = "202402";
        range.kind = kind;
        return range;
    }
};

TEST_F(WriteOffReports, WriteOffsInEveryKindWithTheGroupSplitOnAndOff) {
    const struct {
        int kind;
        bool split;
        const char* file;
    } cases[] = {{1, true, "amort_book.prn"},
                 {2, true, "amort_tax.prn"},
                 {3, true, "amort_both.prn"},
                 {3, false, "amort_both_no_split.prn"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStWsgrup] = Value(c.split);
        int rows = 0;
        expect_fixture(print(&print_write_offs, write_offs(c.kind), &rows), c.file);
        EXPECT_EQ(rows, 3);
    }
}

TEST_F(WriteOffReports, YearlyValuesWithTheGroupSplit) {
    AssetRowsRange range;
    range.from = "2023";
    range.to = "2024";
    range.number_from = r("1", 11);
    range.number_to = r("3", 11);
    int rows = 0;
    expect_fixture(print(&print_yearly_values, range, &rows), "rocz_both.prn");
    EXPECT_EQ(rows, 4);
}

TEST_F(WriteOffReports, NumberRangeAndExtraFilterNarrowTheRows) {
    AssetRowsRange range = write_offs(1);
    range.number_from = r("2", 11);
    range.number_to = r("2", 11);
    int rows = 0;
    std::string printed = print(&print_write_offs, range, &rows);
    EXPECT_EQ(rows, 1);
    EXPECT_NE(printed.find("Zakres: od nr inw. 2 do nr inw. 2"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("KOPARKA"), std::string::npos);

    // A card field compared as data: the quote in the value changes nothing of the test.
    {
        dbf::AreaScope kst(kKst);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(r("1", 11))));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("NRFABR", Value("A\"1' .OR. .T."));
        dbf::unlock();
    }
    range = write_offs(1);
    range.filter_field = "NRFABR";
    range.filter_value = Value(std::string("A\"1' .OR. .T.") + std::string(7, ' '));
    printed = print(&print_write_offs, range, &rows);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(printed.find("LICENCJA"), std::string::npos);
}

// The write-offs' default range runs from the financial year's start to the last closed period, as far as the
// month its close stamps its rows with (a quarter's or the year's last).
TEST_F(WriteOffReports, DefaultRanges) {
    const struct {
        const char* mode;
        const char* rm;
        const char* fin;
        const char* from;
        const char* to;
        const char* year;
    } cases[] = {
        {"M", "202401", "01", "202312", "202312", "2024"},  // the year's first period: the last closed one
        {"M", "202405", "01", "202401", "202404", "2024"},
        {"M", "202407", "07", "202406", "202406", "2024"},
        {"M", "202402", "07", "202307", "202401", "2023"},
        {"K", "202607", "01", "202601", "202606", "2026"},  // after the second quarter
        {"K", "2026BZ", "01", "202601", "202612", "2026"},  // after the fourth
        {"K", "202601", "01", "202510", "202512", "2026"},  // the year's first period: the last quarter before
        {"K", "202701", "07", "202607", "202612", "2026"},
        {"K", "2026BZ", "07", "202607", "202706", "2026"},
        {"R", "2026BZ", "01", "202601", "202612", "2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.rm + " " + c.fin);
        params[assets::kStCzodpis] = Value(c.mode);
        params[assets::kStRm] = Value(c.rm);
        params[assets::kStMcfin] = Value(c.fin);
        const AssetRowsRange periods = default_write_off_range();
        EXPECT_EQ(periods.from, c.from);
        EXPECT_EQ(periods.to, c.to);
        const AssetRowsRange years = default_yearly_range();
        EXPECT_EQ(years.from, c.year);
        EXPECT_EQ(years.to, c.year);
    }
}

TEST_F(WriteOffReports, EmptyRangesPrintNothing) {
    int rows = -1;
    AssetRowsRange periods = write_offs(3);
    periods.from = periods.to = "209901";
    print(&print_write_offs, periods, &rows);
    EXPECT_EQ(rows, 0);
    AssetRowsRange years;
    years.from = years.to = "2099";
    print(&print_yearly_values, years, &rows);
    EXPECT_EQ(rows, 0);
}

TEST_F(WriteOffReports, ReportsLeaveTheTablesAsTheyWereAndSayWhenNothingWasPrinted) {
    auto state = [] {
        std::vector<std::pair<int, uint32_t>> s;
        for (int n : {kKst, kAmort, kRocz}) {
            dbf::AreaScope a(n);
            s.emplace_back(dbf::order(), dbf::recno());
        }
        s.emplace_back(dbf::select(), 0);
        return s;
    };
    for (int n : {kKst, kAmort, kRocz}) {
        dbf::AreaScope a(n);
        dbf::set_order(2);
        dbf::go_top();
        dbf::skip(1);
    }
    dbf::select(kKrst);
    const auto before = state();
    // The dialog accepted with its defaults (the period ranges of a year with no rows), then Esc on it.
    params[assets::kStRm] = Value("202601");
    for (void (*report)(bool) : {&PRINTAMORT, &PRINTROCZ}) {
        alerts.clear();
        otherwise = 1;
        term::set_last_key(0);
        report(false);
        EXPECT_EQ(state(), before);
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back(), "Brak danych do wydruku");
        alerts.clear();
        otherwise = 0;
        term::set_last_key(27);
        report(false);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(std::count(alerts.begin(), alerts.end(), "Brak danych do wydruku"), 0);
    }
}

}  // namespace
}  // namespace vk::reports
