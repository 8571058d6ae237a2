// The depreciation table of a year: the kept printouts by groups and by departments, book and tax, in detail and
// as totals; a write-off's place in its quarter column when the year starts in April; the limits of the other
// order; the dialog's refusal of a later year; the tables left as they were.
#include "reports/yearly_reports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "reports/register_data.h"

namespace vk::reports {
namespace {

using test::r;

// Prints the depreciation table of 2024 from the asset, department and write-off rows that
// RegisterData provides, and compares the output with the kept print files or looks for asset
// names in it.
class DepreciationTableReport : public test::RegisterData {
  protected:
    // By default the range asks for kind 1 (book values in the kept file names), split by groups,
    // in detail. The cases below pass 2 for tax, false for departments and false for totals only.
    static DepreciationTableRange range(int kind = 1, bool by_groups = true, bool itemised = true) {
        DepreciationTableRange g;
        g.year = "2024";
        g.kind = kind;
        g.by_groups = by_groups;
        g.itemised = itemised;
        return g;
    }
    // The report runs with its second argument false inside the base fixture's print helper, which
    // hands back the printed text and passes count through for the report's row count.
    std::string printed(const DepreciationTableRange& g, int* count = nullptr) {
        return print([&] { return print_depreciation_table(g, false); }, count);
    }
    // Checks five known asset names and keeps those that stand on at least one printed line, in
    // this list's order rather than the printed order. The result shows which assets a range let
    // through, not where they were printed.
    std::vector<std::string> listed(const DepreciationTableRange& g) {
        const std::string file = printed(g);
        std::vector<std::string> names;
        for (const char* name : {"KOPARKA", "WIERTARKA", "BUDYNEK BIUROWY", "LICENCJA", "PRASA"})
            if (!lines_with(file, name).empty()) names.push_back(name);
        return names;
    }
};

// Each case sets the group split before printing, because the report reads kStWsgrup while it
// prints. The text is then compared with the kept file, and every layout counts five rows.
TEST_F(DepreciationTableReport, TablesByGroupsAndDepartments) {
    const struct {
        DepreciationTableRange range;
        bool split;
        const char* file;
    } cases[] = {
        {range(), true, "um_groups_book.prn"},
        {range(2, false), true, "um_departments_tax.prn"},
        {range(1, true, false), false, "um_groups_summary_no_split.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStWsgrup] = Value(c.split);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, 5);
    }
}

TEST_F(DepreciationTableReport, WriteOffOfTheFifthMonthStandsInTheSecondQuarter) {
    // The financial year 2024 begins in April: its fifth month is August, the second quarter's second month.
    params[assets::kStMcfin] = Value("04");
    // This write-off of asset 1 in August 2024 carries 777.77 on the book side and 1 on the tax
    // side. The range is book (kind 1), so only 777.77 may appear.
    add(kAmort, {{"NRINW", Value(r("1", 11))}, {"RRRRMM", Value("202408")}, {"GRUPA", Value("4910001")},
                 {"WARTOSCK", test::amount(777.77)}, {"WARTOSCP", test::amount(1)}});
    const std::string file = printed(range());
    // With April as the first month, the quarter headings start at months 04, 07, 10 and 01.
    // August is the financial year's fifth month, so it falls in the second quarter.
    EXPECT_FALSE(lines_with(file, "1-KWARTAŁ        2-KWARTAŁ        3-KWARTAŁ        4-KWARTAŁ").empty());
    EXPECT_FALSE(lines_with(file, "              04               07               10               01").empty());
    // The excavator's block (after the building's): its third line holds the months 2, 5, 8, 11 of the
    // financial year.
    const auto blocks = lines_with(file, "Produkcja            Kowalski Jan");
    ASSERT_EQ(blocks.size(), 3u);
    const std::string& third = blocks[1];
    // The last 67 characters hold four quarter amounts: one cut to 16 characters and three of 17,
    // right-aligned. 777.77 must be the second, since month 5 is the second month of quarter two.
    EXPECT_EQ(third.substr(third.size() - 67), "            0.00           777.77             0.00             0.00")
        << third;
}

TEST_F(DepreciationTableReport, WriteOffsOfOtherYearsAreLeftOut) {
    // The year is printed first. Write-offs of 999.99 dated 202312 and 202501 are then added on
    // each side of 2024, so the second printout must match the first exactly.
    const std::string year = printed(range());
    for (const char* rm : {"202312", "202501"})
        add(kAmort, {{"NRINW", Value(r("3", 11))}, {"RRRRMM", Value(rm)}, {"GRUPA", Value("1010001")},
                     {"WARTOSCK", test::amount(999.99)}, {"WARTOSCP", test::amount(999.99)}});
    EXPECT_EQ(printed(range()), year);
}

// Each case bounds the order that is not the grouping in use. A group bound is applied while
// listing by departments, and a department bound while listing by groups, and the bounds still
// narrow the assets listed.
TEST_F(DepreciationTableReport, LimitsOfTheOtherOrder) {
    DepreciationTableRange g = range(1, false);
    // Groups compare as text, so the lower bound "4" leaves out only the building here.
    g.group_from = "4";
    EXPECT_EQ(listed(g), (std::vector<std::string>{"KOPARKA", "WIERTARKA", "LICENCJA", "PRASA"}));
    g = range();
    g.department_from = "D2";
    EXPECT_EQ(listed(g), (std::vector<std::string>{"WIERTARKA", "LICENCJA"}));
    g = range(1, false);
    g.department_to = "D1";
    EXPECT_EQ(listed(g), (std::vector<std::string>{"KOPARKA", "BUDYNEK BIUROWY", "PRASA"}));
}

// The tables' positions are moved away from their defaults and recorded. The dialog is then driven
// with scripted keys: 2025 is typed over 2024 and refused with an alert, and Esc leaves.
TEST_F(DepreciationTableReport, LaterYearIsRefusedAndTheTablesAreKept) {
    move_tables();
    const auto before = positions();
    forms_on_terminal();
    // The quoted text is typed into the year field and Enter confirms it. The two Esc keys close
    // the alert and then the dialog, so ZAKRES_UM must report that nothing was accepted.
    with_keys("\"2025\"\nEnter\nEsc\nEsc\n", [] {
        DepreciationTableRange g;
        g.year = "2024";
        EXPECT_FALSE(ZAKRES_UM(g));
    });
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Rok większy niż aktualny rok przetwarzania!"), alerts.end());
    // PRINT_UM opened and left with Esc must also restore every table's order and record position.
    with_keys("Esc\n", [] { PRINT_UM(false); });
    EXPECT_EQ(positions(), before);
}

}  // namespace
}  // namespace vk::reports

namespace vk::reports {
namespace {

using test::d;
using test::r;

// Adds three receipt documents to the base fixture's data: two inside 2024 and one on the last day
// of 2023, which a 2024 list should leave out.
class ReceivedInYear : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        receipt("1", "4910001", d(2024, 5, 6), 2500);
        receipt("3", "1010001", d(2024, 12, 31), 7000);
        receipt("4", "W000001", d(2023, 12, 31), 100);  // the year before
    }
    // Each receipt is a PT01 document of class PR, numbered "R" plus the inventory number, with
    // one date as both document and posting date. The tax value is half the book value: 2500 gives
    // 1250.
    void receipt(const char* n, const char* group, const Value& date, double value) {
        add(kDokruch, {{"TYPDOK", Value("PT01")}, {"NRDOK", Value("R" + std::string(n))}, {"KLASA", Value("PR")},
                       {"DATADOK", date}, {"DATA", date}, {"NRINW", Value(r(n, 11))}, {"GRUPA", Value(group)},
                       {"WARTOSCK", test::amount(value)}, {"WARTOSCP", test::amount(value / 2)}});
    }
    // The order letter chooses the listing; the kept files name G for groups, D for departments
    // and P for dates.
    static ReceivedRange range(const char* order = "G", bool itemised = true) {
        ReceivedRange g;
        g.year = "2024";
        g.order = order;
        g.itemised = itemised;
        return g;
    }
    std::string printed(const ReceivedRange& g, int* count = nullptr) {
        return print([&] { return print_received(g, false); }, count);
    }
};

// Every order, in detail or as totals, must count the same three rows.
TEST_F(ReceivedInYear, ListsInEveryOrder) {
    const struct {
        ReceivedRange range;
        const char* file;
    } cases[] = {
        {range("G"), "pr_groups.prn"},
        {range("D", false), "pr_departments_summary.prn"},
        {range("P"), "pr_dates.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, 3);
    }
}

// r pads the numbers to 11 characters, as the table stores them. The range 2 to 3 keeps WIERTARKA
// and BUDYNEK once each and drops KOPARKA.
TEST_F(ReceivedInYear, OrderOfDatesWithANumberRange) {
    ReceivedRange g = range("P");
    g.number_from = r("2", 11);
    g.number_to = r("3", 11);
    const std::string file = printed(g);
    EXPECT_EQ(lines_with(file, "WIERTARKA").size(), 1u);
    EXPECT_EQ(lines_with(file, "BUDYNEK").size(), 1u);
    EXPECT_TRUE(lines_with(file, "KOPARKA").empty());
}

TEST_F(ReceivedInYear, FinancialYearFromAprilTakesItsOwnMonths) {
    // The year 2024 runs from April 2024 to March 2025: February's receipt belongs to the year before, a
    // receipt of February 2025 to this one.
    params[assets::kStMcfin] = Value("04");
    // Dated 1 February 2025, this receipt lies in financial year 2024 once the year starts in
    // April.
    receipt("5", "4910001", d(2025, 2, 1), 900);
    const std::string file = printed(range("I"));
    EXPECT_TRUE(lines_with(file, "WIERTARKA").empty());
    EXPECT_EQ(lines_with(file, "PRASA").size(), 1u);
    EXPECT_EQ(lines_with(file, "KOPARKA").size(), 1u);
}

}  // namespace
}  // namespace vk::reports

namespace vk::reports {
namespace {

class WrittenOffInYear : public test::RegisterData {
  protected:
    // The which letter picks the assets: a blank takes all, Z only liquidated ones and N only
    // those not liquidated, as the test name and the kept files show.
    static WrittenOffRange range(const char* which = " ", bool by_groups = true, bool itemised = true) {
        WrittenOffRange g;
        g.year = "2024";
        g.which = which;
        g.by_groups = by_groups;
        g.itemised = itemised;
        return g;
    }
    std::string printed(const WrittenOffRange& g, int* count = nullptr) {
        return print([&] { return print_written_off(g, false); }, count);
    }
};

TEST_F(WrittenOffInYear, AllLiquidatedAndNotLiquidated) {
    // Net value 0 in 2024: the licence (fully written off) and the press (liquidated in February).
    const struct {
        WrittenOffRange range;
        int count;
        const char* file;
    } cases[] = {
        {range(" "), 2, "cum_all_groups.prn"},
        {range("Z", false), 1, "cum_liquidated_departments.prn"},
        {range("N", true, false), 1, "cum_not_liquidated_summary.prn"},
    };
    // The counts differ by case: both assets with net value 0 appear under a blank, and one each
    // under Z and N.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, c.count);
    }
    // Without liquidated assets there is no liquidation-date column.
    const std::string file = printed(range("N"));
    EXPECT_TRUE(lines_with(file, "Data likw.").empty());
    EXPECT_FALSE(lines_with(file, "Data przyj").empty());
}

}  // namespace
}  // namespace vk::reports
