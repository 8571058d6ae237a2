// The depreciation state of a year: the kept printouts of the kinds and layouts, the receipt-date range, and the
// tables left as they were.
#include "reports/depreciation_states.h"

#include <gtest/gtest.h>

#include "assets/module_params.h"
#include "platform/term/term.h"
#include "reports/register_data.h"

namespace vk::reports {
namespace {

class DepreciationStates : public test::RegisterData {
  protected:
    // Every range is for the year 2024. The kind number and the itemised flag are passed through
    // as given, so the cases below differ only in them.
    static DepreciationStateRange range(int kind = 1, bool itemised = true) {
        DepreciationStateRange g;
        g.year = "2024";
        g.kind = kind;
        g.itemised = itemised;
        return g;
    }
    // Runs the report with false as its second argument through the fixture's print, which returns
    // the printed text and, when a pointer is given, the count.
    std::string printed(const DepreciationStateRange& g, int* count = nullptr) {
        return print([&] { return print_depreciation_states(g, false); }, count);
    }
};

TEST_F(DepreciationStates, PrintoutsOfTheKindsAndLayouts) {
    const struct {
        DepreciationStateRange range;
        bool split;
        const char* file;
    } cases[] = {
        {range(), true, "sum_book.prn"},
        {range(3), true, "sum_both.prn"},
        {range(2, false), false, "sum_tax_summary_no_split.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The split parameter changes from case to case, yet each printout is expected to give a
        // count of 5.
        params[assets::kStWsgrup] = Value(c.split);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, 5);
    }
}

TEST_F(DepreciationStates, ReceiptDatesOfOneDayListOnlyThatDaysAssets) {
    DepreciationStateRange g = range();
    // A one-day range has the same date as from and to, so the count drops to 1 and the header
    // shows that date at both ends.
    g.received_from = g.received_to = Date::from_ymd(2024, 2, 10);
    int count = 0;
    const std::string file = printed(g, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(lines_with(file, "800-0001").size(), 1u);
    EXPECT_FALSE(lines_with(file, "Zakres dat przyjęcia:  od 2024.02.10 do 2024.02.10").empty());
}

TEST_F(DepreciationStates, TablesAreKeptAfterTheReportAndAfterEsc) {
    move_tables();
    // PRINT_SUM must leave every table's position as recorded here, both after a full run and
    // after a run whose last key is 27.
    const auto before = positions();
    PRINT_SUM(false);
    EXPECT_EQ(positions(), before);
    otherwise = 0;
    term::set_last_key(27);
    PRINT_SUM(false);
    EXPECT_EQ(positions(), before);
}

}  // namespace
}  // namespace vk::reports
