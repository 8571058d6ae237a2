// The depreciation split of a month and of a year: the kept printouts with and without funds, a first month's
// equal sums, an asset without a fund, amounts of 100,000,000.00 and more kept whole (and in their column when
// exported), and a stop with Esc.
#include "reports/depreciation_split.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/term/term.h"
#include "reports/register_data.h"
#include "reports/report_outputs.h"

namespace vk::reports {
namespace {

using test::r;

class DepreciationSplit : public test::RegisterData {
  protected:
    static DepreciationSplitRange range(bool monthly, const char* period) {
        DepreciationSplitRange g;
        g.monthly = monthly;
        g.period = period;
        return g;
    }
    std::string printed(const DepreciationSplitRange& g, int* count = nullptr) {
        return print(
            [&] {
                std::vector<SplitEntry> entries;
                EXPECT_TRUE(g.monthly ? AMFMCCREATE(g, entries) : amfrok_entries(g, entries));
                return print_depreciation_split(g, split_lines(g, entries), false);
            },
            count);
    }
};

TEST_F(DepreciationSplit, MonthsAndYearsWithAndWithoutFunds) {
    const struct {
        DepreciationSplitRange range;
        bool funds;
        int count;
        const char* file;
    } cases[] = {
        {range(true, "202402"), true, 15, "amfmc_funds.prn"},
        {range(true, "202402"), false, 9, "amfmc_no_funds.prn"},
        {range(false, "2024"), true, 11, "amfrok_funds.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStFund] = Value(c.funds);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(DepreciationSplit, FirstMonthAndAnAssetWithoutAFund) {
    ASSERT_TRUE(test::change_field(kKst, 6, r("3", 11), "FUNDUSZ", Value("  ")));
    std::vector<SplitEntry> entries;
    ASSERT_TRUE(AMFMCCREATE(range(true, "202401"), entries));
    ASSERT_EQ(entries.size(), 4u);
    // January: the excavator 1,000, the building 2,604.17, the press 200; the building has no fund now.
    EXPECT_EQ(entries[0].kind, "AK");
    EXPECT_EQ(entries[0].month, 380417);
    EXPECT_EQ(entries[0].cumulative, 380417);
    EXPECT_EQ(entries[1].kind, "AP");
    EXPECT_EQ(entries[1].month, 430417);
    EXPECT_EQ(entries[2].fund, "F1");
    EXPECT_EQ(entries[2].month, 120000);
    EXPECT_EQ(entries[3].month, 0);
}

TEST_F(DepreciationSplit, LargeAmountsKeepEveryDigit) {
    add(kAmort, {{"NRINW", Value(r("1", 11))}, {"RRRRMM", Value("202402")}, {"WARTOSCK", test::amount(123456789.12)},
                 {"WARTOSCP", test::amount(99999999.99)}});
    const std::string file = printed(range(true, "202402"));
    const auto book = lines_with(file, "| Amortyzacja księgowa za miesiąc 2024/02");
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].size(), 78u);
    EXPECT_EQ(book[0].substr(book[0].size() - 17), "|123,460,393.29 |") << book[0];
    const auto tax = lines_with(file, "| Amortyzacja podatkowa za miesiąc 2024/02");
    ASSERT_EQ(tax.size(), 1u);
    EXPECT_EQ(tax[0].size(), 78u);
    EXPECT_EQ(tax[0].substr(tax[0].size() - 17), "|100,004,104.16 |") << tax[0];
}

// Exported, each amount row is its label, the frame's side and the amount, also when the amount fills its column
// and the side touches it.
TEST_F(DepreciationSplit, ExportedAmountsKeepTheirColumnWhateverTheirWidth) {
    add(kAmort, {{"NRINW", Value(r("1", 11))}, {"RRRRMM", Value("202402")}, {"WARTOSCK", test::amount(24963888.33)}});
    const DepreciationSplitRange g = range(true, "202402");
    const std::string rows = test::xml_rows(test::exported_xml([&] {
        std::vector<SplitEntry> entries;
        EXPECT_TRUE(AMFMCCREATE(g, entries));
        return print_depreciation_split(g, split_lines(g, entries), false);
    }));
    for (const char* row : {"\n| Amortyzacja księgowa za miesiąc 2024/02|||#24967492.50|\n",
                            "\n| Amortyzacja podatkowa za miesiąc 2024/02|||#4104.17|\n"})
        EXPECT_NE(rows.find(text::cp852_to_utf8(row)), std::string::npos) << rows;
}

TEST_F(DepreciationSplit, EscStopsTheCollection) {
    answers.push_back(2);  // "Przerwać"
    term::stuff("\x1b");
    std::vector<SplitEntry> entries;
    EXPECT_FALSE(AMFMCCREATE(range(true, "202402"), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Wciśnięto klawisz Esc."), alerts.end());
}

}  // namespace
}  // namespace vk::reports
