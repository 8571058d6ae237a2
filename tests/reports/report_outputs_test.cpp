// Every register printout of the small register, widest kind first, sent to the PDF printer, into an XML
// Spreadsheet file and into a workbook besides its print file: the PDF holds every line of the text printout,
// the XML file and the workbook every figure of it as a number.
#include <gtest/gtest.h>

#include "reports/card_reports.h"
#include "reports/cost_accounts.h"
#include "reports/depreciation_split.h"
#include "reports/depreciation_states.h"
#include "reports/document_reports.h"
#include "reports/liquidated_assets.h"
#include "reports/opening_balance.h"
#include "reports/register_data.h"
#include "reports/report_outputs.h"
#include "reports/report_pattern.h"
#include "reports/turnover_sheets.h"
#include "reports/write_off_reports.h"
#include "reports/yearly_reports.h"

namespace vk::reports {
namespace {

struct Printout {
    const char* name;
    test::Report run;
};

std::vector<Printout> register_printouts() {
    auto turnover = [](bool monthly, const char* period) {
        return [=] {
            TurnoverRange g;
            g.monthly = monthly;
            g.period = period;
            g.kind = kBoth;
            TurnoverRows rows;
            EXPECT_TRUE(OBRCREATE(g, rows));
            return print_turnover(g, rows, false);
        };
    };
    auto split = [](bool monthly, const char* period) {
        return [=] {
            DepreciationSplitRange g;
            g.monthly = monthly;
            g.period = period;
            std::vector<SplitEntry> entries;
            EXPECT_TRUE(monthly ? AMFMCCREATE(g, entries) : amfrok_entries(g, entries));
            return print_depreciation_split(g, split_lines(g, entries), false);
        };
    };
    return {
        {"register as at a day",
         [] {
             CardStateRange g;
             g.day = Date::from_ymd(2024, 3, 15);
             g.kind = kBoth;
             return print_card_state(g, false);
         }},
        {"depreciation table",
         [] {
             DepreciationTableRange g;
             g.year = "2024";
             return print_depreciation_table(g, false);
         }},
        {"opening balance",
         [] {
             OpeningBalanceRange g;
             g.year = "2024";
             g.kind = kBoth;
             return print_opening_balance(g, false);
         }},
        {"by department", [] { return print_by_department(DepartmentRange{}, false); }},
        {"document list",
         [] {
             DocumentListRange g;
             g.kind = kBoth;
             return print_document_list(g, false);
         }},
        {"depreciation states",
         [] {
             DepreciationStateRange g;
             g.year = "2024";
             g.kind = kBoth;
             return print_depreciation_states(g, false);
         }},
        {"investment outlays",
         [] {
             OutlayRange g;
             g.year = "2024";
             g.kind = kBoth;
             return print_outlays(g, false);
         }},
        {"turnover of a month", turnover(true, "202402")},
        {"write-offs",
         [] {
             AssetRowsRange g;
             g.from = "202401";
             g.to = "202402";
             g.kind = kBoth;
             return print_write_offs(g, false);
         }},
        {"yearly values",
         [] {
             AssetRowsRange g;
             g.from = g.to = "2024";
             g.kind = kBoth;
             return print_yearly_values(g, false);
         }},
        {"depreciation split of a month", split(true, "202402")},
        {"cost accounts",
         [] {
             CostAccountRange g;
             g.from = "202401";
             g.to = "202402";
             g.kind = kBoth;
             CostAccountTable table;
             EXPECT_TRUE(AMKOSZCREATE(g, table));
             return print_cost_accounts(g, table, false);
         }},
        {"turnover of a year", turnover(false, "2024")},
        {"depreciation split of a year", split(false, "2024")},
        {"liquidated in the year",
         [] {
             LiquidatedRange g;
             g.year = "2024";
             return print_liquidated(g, false);
         }},
        {"written off in the year",
         [] {
             WrittenOffRange g;
             g.year = "2024";
             return print_written_off(g, false);
         }},
        {"received in the year",
         [] {
             ReceivedRange g;
             g.year = "2024";
             return print_received(g, false);
         }},
    };
}

class ReportOutputs : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        forms_on_terminal();  // the workbook's file dialog reads its keys
    }
};

TEST_F(ReportOutputs, EveryPrintoutOnThePdfPrinterHoldsEveryLineOfItsText) {
    for (const bool landscape : {false, true}) {
        for (const Printout& p : register_printouts()) {
            SCOPED_TRACE(std::string(p.name) + (landscape ? " landscape" : " portrait"));
            const std::string text = print(p.run);
            ASSERT_FALSE(text.empty());
            const std::string pdf = test::printed_pdf(p.run, landscape);
            const std::vector<std::string> missing = test::lines_missing(text, pdf);
            EXPECT_TRUE(missing.empty()) << missing.size() << " lines, the first:\n"
                                         << (missing.empty() ? "" : missing.front()) << "\n"
                                         << pdf;
        }
    }
}

TEST_F(ReportOutputs, EveryPrintoutsFiguresAreNumbersOfItsSpreadsheets) {
    for (const Printout& p : register_printouts()) {
        SCOPED_TRACE(p.name);
        const std::string text = print(p.run);
        const std::map<std::string, int> figures = test::printout_figures(text);
        ASSERT_FALSE(figures.empty());
        const std::string xml = test::exported_xml(p.run);
        EXPECT_EQ(test::figures_missing(figures, test::xml_numbers(xml)), (std::map<std::string, int>{}))
            << text << test::xml_rows(xml);
        EXPECT_EQ(
            test::figures_missing(figures, test::listed_numbers(test::workbook_numbers(p.run, answers))),
            (std::map<std::string, int>{}));
    }
}

}  // namespace
}  // namespace vk::reports
