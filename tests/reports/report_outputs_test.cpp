// Every register printout of the small register, widest kind first, sent to the PDF printer, into an XML
// Spreadsheet file and into a workbook besides its print file: the PDF holds every line of the text printout,
// the XML file and the workbook every figure of it as a number. One printout over names holding control
// characters, NUL padding and every Polish letter into all three exports, read back by independent readers.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "support/commands.h"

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

// `run` is called several times in one case (the text printout, the PDF and each export), so every
// call must print the same report again from the start.
struct Printout {
    const char* name;
    test::Report run;
};

// Each entry builds its range afresh on each call. The order matters, because
// ThePdfIsNamedAfterTheFirstTitleLine takes the first entry.
std::vector<Printout> register_printouts() {
    // monthly and period are captured by value, so the returned report outlives this call. A
    // failing OBRCREATE is recorded, but the printout still runs on whatever rows it left.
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
    // A month's entries come from AMFMCCREATE and a year's from amfrok_entries; in both cases
    // split_lines turns the entries into the lines that are printed.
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
             // This is the same day that SameClock and printed_pdf use by default, so the state is
             // taken on the day the heading shows.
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
             // from and to are both "2024", so the range is that one year.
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
             // The table is filled first and then passed to the printout, in the same way as
             // turnover rows.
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
        // The base SetUp runs first, so the register exists before the forms are switched to the
        // terminal.
        RegisterData::SetUp();
        forms_on_terminal();  // the workbook's file dialog reads its keys
    }
};

TEST_F(ReportOutputs, EveryPrintoutOnThePdfPrinterHoldsEveryLineOfItsText) {
    // Every printout is made in both orientations, so 17 printouts give 34 PDFs.
    for (const bool landscape : {false, true}) {
        for (const Printout& p : register_printouts()) {
            SCOPED_TRACE(std::string(p.name) + (landscape ? " landscape" : " portrait"));
            const std::string text = print(p.run);
            // An empty text would leave no line to miss and the case would pass without checking
            // anything.
            ASSERT_FALSE(text.empty());
            const std::string pdf = test::printed_pdf(p.run, landscape);
            // Only text lines must be found in the PDF; extra lines in the PDF are allowed.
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
        // A printout without figures would make both comparisons below pass without checking
        // anything.
        ASSERT_FALSE(figures.empty());
        const std::string xml = test::exported_xml(p.run);
        EXPECT_EQ(test::figures_missing(figures, test::xml_numbers(xml)), (std::map<std::string, int>{}))
            << text << test::xml_rows(xml);
        EXPECT_EQ(
            test::figures_missing(figures, test::listed_numbers(test::workbook_numbers(p.run, answers))),
            (std::map<std::string, int>{}));
    }
}

TEST_F(ReportOutputs, ThePdfIsNamedAfterTheFirstTitleLine) {
    // The first entry is "register as at a day", whose title line pdfinfo should report as the
    // file's Title.
    test::printed_pdf(register_printouts().front().run);
    const std::string info = test::output_of("pdfinfo '" + os::to_host("WYDRUK.PDF").string() + "'");
    // "Wydruk KST stan na dzień: 2024.03.15 - Specyfikacja" in UTF-8.
    EXPECT_NE(info.find("Title:           Wydruk KST stan na dzie\xC5\x84: 2024.03.15 - Specyfikacja\n"),
              std::string::npos)
        << info;
}

// The three exports of one printout read back: the XML file by an XML parser, the CSV file by a CSV reader, the
// workbook by openpyxl (and its sheet's declared range from the file itself).
constexpr char kReadExports[] = R"py(import csv, re, zipfile
import xml.etree.ElementTree as ET
import openpyxl
from openpyxl.utils import get_column_letter
ss = '{urn:schemas-microsoft-com:office:spreadsheet}'

def trimmed(rows):
    rows = [list(r) for r in rows]
    for r in rows:
        while r and r[-1] in ('', None):
            r.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows

xml = trimmed([[float(d.text) if d.get(ss + 'Type') == 'Number' else (d.text or '').strip()
                for d in row.iter(ss + 'Data')] for row in ET.parse('WYDRUK.XML').getroot().iter(ss + 'Row')])
with open('WYDRUK.CSV', encoding='cp1250', newline='') as f:
    plain = trimmed(csv.reader(f, delimiter=';'))
# A CSV cell is a number where the XML cell is one.
numbers = [[isinstance(c, float) for c in r] for r in xml] + [[]] * len(plain)
in_csv = [[float(c) if i < len(n) and n[i] else c.strip() for i, c in enumerate(r)] for r, n in zip(plain, numbers)]
book = openpyxl.load_workbook('ARKUSZ.xlsx')
ws = book.active
sheet = trimmed([[float(v) if isinstance(v, (int, float)) else (v or '').strip() for v in r]
                 for r in ws.iter_rows(values_only=True)])
print('rows', len(xml) > 10, 'csv', in_csv == xml, 'workbook', sheet == xml)
for name, rows in (('csv', in_csv), ('workbook', sheet)):
    for i, (a, b) in enumerate(zip(xml + [None] * len(rows), rows + [None] * len(xml))):
        if a != b:
            print('first difference of the', name, 'in row', i + 1, ascii(a), ascii(b))
            break
used = 'A1:%s%d' % (get_column_letter(max(len(r) for r in sheet)), len(sheet))
declared = re.search(r'<dimension ref="([^"]*)"',
                     zipfile.ZipFile('ARKUSZ.xlsx').read('xl/worksheets/sheet1.xml').decode()).group(1)
streamed = openpyxl.load_workbook('ARKUSZ.xlsx', read_only=True).active
print('declared', declared == used, 'streamed', max(len(r) for r in streamed.iter_rows()) == len(max(sheet, key=len)))
print('names', ascii(sorted({c for r in xml for c in r if isinstance(c, str) and
                             ('WIER' in c or 'BUDYNEK' in c or '\u0104' in c)})))
print('heading rows', sum(1 for r in sheet if r and r[0] == 'Lp'))
amounts = {c.number_format for r in ws.iter_rows() for c in r if isinstance(c.value, float) and c.value % 1}
print('amounts', sorted(amounts), 'title', ascii(book.properties.title))
print('widths', all(ws.column_dimensions[get_column_letter(i + 1)].width < 60 for i in range(len(max(sheet, key=len)))))
)py";

TEST_F(ReportOutputs, TheExportsOfOnePrintoutHoldTheSameCellsOfAllowedCharacters) {
    // Names as another program may leave them: control characters, NUL padding, every Polish letter.
    const std::string padded = "BUDYNEK" + std::string(33, '\0');
    const struct {
        uint32_t card;
        std::string name;
    } names[] = {{1, "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD \xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"},
                 {2, "WIER\x01TAR\x07KA\x1B\x0C"},
                 {3, padded}};
    for (const auto& n : names) {
        // The KST table is the selected area only within this block; each of cards 1 to 3 is
        // written under its record lock.
        dbf::AreaScope in(kKst);
        dbf::go_to(n.card);
        ASSERT_TRUE(dbf::rlock());
        dbf::put("NAZWA", Value(n.name));
        dbf::unlock();
        // Only the first n.name.size() characters are compared, since the field may hold more
        // after the name. The check shows that the raw bytes, NULs and control characters
        // included, were stored before any export reads them.
        ASSERT_EQ(dbf::get("NAZWA").text_or().substr(0, n.name.size()), n.name);
    }
    const test::Report report = [] {
        CardStateRange g;
        g.day = Date::from_ymd(2024, 3, 15);
        g.kind = kBoth;
        return print_card_state(g, false);
    };
    // All three exports come from the same report and each runs under its own fixed clock, so
    // their headings hold the same time.
    test::exported_xml(report);
    test::exported_csv(report);
    test::exported_workbook(report, answers);
    // The script opens the three files by bare names, so it is written next to them and run from
    // their directory, which is what the cd does.
    std::ofstream(os::to_host("read_exports.py")) << kReadExports;
    // 2>&1 puts a Python error into the compared text, so the failure message shows it. The
    // expected lines ask that the CSV and workbook cells equal the XML cells, with a CSV cell read
    // as a number wherever the XML cell is one. They also ask that the sheet's declared range
    // equal its used range, that control characters and NUL padding be gone from the names, that
    // no row start with "Lp", that fractional amounts use "#,##0.00", and that every column be
    // narrower than 60.
    EXPECT_EQ(test::output_of("cd '" + os::to_host("WYDRUK.XML").parent_path().string() + "' && /usr/bin/python3 read_exports.py 2>&1"),
              "rows True csv True workbook True\n"
              "declared True streamed True\n"
              "names ['BUDYNEK', 'WIERTARKA', "
              "'\\u0104\\u0106\\u0118\\u0141\\u0143\\xd3\\u015a\\u0179\\u017b "
              "\\u0105\\u0107\\u0119\\u0142\\u0144\\xf3\\u015b\\u017a\\u017c']\n"
              "heading rows 0\n"
              "amounts ['#,##0.00'] title 'Wydruk KST stan na dzie\\u0144: 2024.03.15 - Specyfikacja'\n"
              "widths True\n");
}

}  // namespace
}  // namespace vk::reports
