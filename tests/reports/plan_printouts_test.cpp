// The plan's yearly printout on a small plan, printed into print files and compared with the files kept in
// fixtures/ (VK_WRITE_FIXTURES=1 writes them afresh, to be read over before they are kept): itemised by numbers,
// groups and departments, the summary, the tax side, the next year's projection, a financial year from April and
// the group split off; the plan tables left where they were.
#include "reports/plan_printouts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <tuple>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "assets/test_files.h"
#include "depreciation/plan.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "printing/exports.h"
#include "printing/print_target.h"
#include "reports/print_fixture.h"
#include "reports/report_outputs.h"
#include "support/fixed_clock.h"
#include "support/key_script.h"

namespace vk::reports {
namespace {

namespace fs = std::filesystem;
using test::expect_fixture;
using test::amount;
using test::d;
using test::r;

constexpr int kPersons = 97, kDepartments = 98, kGroups = 104;

class PlanPrintouts : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {kGroups, kDepartments, kPersons}) open(n);
        params[assets::kStRm] = Value("202601");
        params[assets::kStMcfin] = Value("01");
        params[assets::kStCzodpis] = Value("M");
        params[assets::kStWsgrup] = Value(true);
        add(kGroups, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}});
        add(kGroups, {{"GRUPA", Value("W000001")}, {"NAZWA", Value("Licencje")}});
        add(kDepartments, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
        add(kDepartments, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
        add(kPersons, {{"NREWID", Value(r("1", 6))}, {"NAZWISKO", Value("Nowak Jan")}});
        add(kPersons, {{"NREWID", Value(r("2", 6))}, {"NAZWISKO", Value("Kowalska Anna")}});
        ASSERT_TRUE(depreciation::OPENPLAM("2026", "P"));
        ASSERT_TRUE(depreciation::OPENPLAP("2026", "P"));
        // Linear, with a value change in July.
        header(1, "1", "KOPARKA", d(2020, 5, 1), Date(), 12000, 3000);
        entry(1, d(2026, 1, 1), "4910001", "PROD", "1", " ", 'L', 10, 1, 12000, 3000, flat(100), flat(200));
        entry(1, d(2026, 7, 1), "4910001", "PROD", "1", " ", 'L', 10, 1, 13200, 3000, from_july(100, 110),
              from_july(200, 220));
        // Degressive, near its end: linear next year.
        header(2, "2", "LICENCJA", d(2022, 1, 1), Date(), 5000, 4000);
        entry(2, d(2026, 1, 1), "W000001", "ADM", "2", " ", 'D', 20, 2, 5000, 4000, flat(16.67), flat(16.67));
        // Liquidated in May: left out of a projection.
        header(3, "3", "SPRZEDANA", d(2019, 1, 1), d(2026, 5, 15).date_or(), 2400, 1000);
        entry(3, d(2026, 1, 1), "4910001", "ADM", "2", " ", 'L', 10, 1, 2400, 1000, flat(20), flat(20));
        entry(3, d(2026, 5, 15), "4910001", "ADM", "2", "Z", 'L', 10, 1, 0, 0, until_may(20), until_may(20));
        // One-time at 50 %, half written off in January: degressive next year.
        header(4, "4", "SERWER", d(2026, 1, 1), Date(), 1000, 0);
        std::array<double, 12> january{};
        january[0] = 500;
        entry(4, d(2026, 1, 1), "4910001", "PROD", "1", " ", 'J', 50, 1, 1000, 0, january, january);
        dbf::close_all();
    }
    void TearDown() override {
        forget_plan_ranges();
        AssetTables::TearDown();
    }

    static std::array<double, 12> flat(double v) {
        std::array<double, 12> m;
        m.fill(v);
        return m;
    }
    static std::array<double, 12> from_july(double before, double after) {
        std::array<double, 12> m;
        for (int i = 0; i < 12; ++i) m[static_cast<size_t>(i)] = i < 6 ? before : after;
        return m;
    }
    static std::array<double, 12> until_may(double v) {
        std::array<double, 12> m{};
        for (int i = 0; i < 5; ++i) m[static_cast<size_t>(i)] = v;
        return m;
    }
    void header(int stid, const char* n, const char* name, const Value& received, Date liquidated, double gross,
                double accumulated) {
        dbf::select(dbf::area_of("PLAM"));
        ASSERT_TRUE(dbf::append());
        const std::pair<const char*, Value> fields[] = {
            {"STID", Value(stid)}, {"NRINW", Value(r(n, 11))}, {"NAZWA", Value(name)}, {"DATAP", received},
            {"DATAL", Value(liquidated)}, {"W_BK", amount(gross)}, {"W_BP", amount(gross)},
            {"W_UMK", amount(accumulated)}, {"W_UMP", amount(accumulated)}};
        for (const auto& [f, v] : fields) dbf::put(f, v);
        dbf::commit();
    }
    void entry(int stid, const Value& date, const char* group, const char* department, const char* person,
               const char* state, char method, double rate, double factor, double gross, double accumulated,
               const std::array<double, 12>& book, const std::array<double, 12>& tax) {
        dbf::select(dbf::area_of("PLAP"));
        ASSERT_TRUE(dbf::append());
        const std::pair<const char*, Value> fields[] = {
            {"STID", Value(stid)}, {"DATAPLAN", date}, {"GRUPA", Value(group)}, {"DZIAL", Value(department)},
            {"OSOBA", Value(r(person, 6))}, {"STAN", Value(state)}, {"RODZAMK", Value(std::string(1, method))},
            {"RODZAMP", Value(std::string(1, method))}, {"STAWKAK", amount(rate)}, {"STAWKAP", amount(rate)},
            {"WSPOLCZK", amount(factor)}, {"WSPOLCZP", amount(factor)}, {"W_BK", amount(gross)},
            {"W_BP", amount(gross)}, {"W_UMK", amount(accumulated)}, {"W_UMP", amount(accumulated)}};
        for (const auto& [f, v] : fields) dbf::put(f, v);
        const Date day = date.date_or();
        const std::string change = std::to_string(day.year()) + (day.month() < 10 ? "0" : "") + std::to_string(day.month());
        dbf::put("MCZMIAK", Value(change));
        dbf::put("MCZMIAP", Value(change));
        for (int m = 1; m <= 12; ++m) {
            const std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
            dbf::put("WARTK" + mm, amount(book[static_cast<size_t>(m - 1)]));
            dbf::put("WARTP" + mm, amount(tax[static_cast<size_t>(m - 1)]));
        }
        dbf::commit();
    }

    // The printout into a print file: its text, and the assets printed.
    std::string print(const PlanPrintRange& range, int* count = nullptr) {
        return print_with([&range] { return print_yearly_plan(range, "2026", false); }, count);
    }
    std::string print(const PlanStateRange& range, int* count = nullptr) {
        return print_with([&range] { return print_plan_state(range, "2026", false); }, count);
    }
    std::string print_with(const std::function<int()>& report, int* count) {
        const test::FixedClock clock(Date::from_ymd(2026, 3, 15), 12 * 3600 + 34 * 60 + 56);
        for (int n : {kGroups, kDepartments, kPersons}) open(n);
        EXPECT_TRUE(depreciation::OPENPLAM("2026", "P"));
        EXPECT_TRUE(depreciation::OPENPLAP("2026", "P"));
        std::error_code ec;
        fs::remove(os::to_host("PLAN.PRN"), ec);
        EXPECT_TRUE(printing::USTAW_SETPRN("PLAN"));
        const int n = report();
        if (count) *count = n;
        term::print_flush();
        term::print_close();
        dbf::close_all();
        return test::slurp(os::to_host("PLAN.PRN"));
    }
};

TEST_F(PlanPrintouts, YearlyPlanInEveryArrangementSideAndYear) {
    struct Case {
        const char* file;
        const char* year;
        int arrangement;
        bool itemised;
        int side;
        int assets;
    };
    const Case cases[] = {
        {"plan_numbers.prn", "2026", kByNumbers, true, 1, 4},
        {"plan_groups.prn", "2026", kByGroups, true, 1, 4},
        {"plan_departments.prn", "2026", kByDepartments, true, 1, 4},
        {"plan_summary.prn", "2026", kByGroups, false, 1, 4},
        {"plan_tax.prn", "2026", kByNumbers, true, 2, 4},
        // Projected: opening values from the year's closing ones, the liquidated asset left out, the degressive
        // asset turned linear and the one-time asset degressive.
        {"plan_2027.prn", "2027", kByNumbers, true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PlanPrintRange range;
        range.year = c.year;
        range.arrangement = c.arrangement;
        range.itemised = c.itemised;
        range.side = c.side;
        int printed = 0;
        expect_fixture(print(range, &printed), c.file);
        EXPECT_EQ(printed, c.assets);
    }
}

// The yearly plan (159 columns and more) on the PDF printer keeps every character of its text,
// on a portrait page and a landscape one.
TEST_F(PlanPrintouts, YearlyPlanOnThePdfPrinterHoldsEveryLineOfItsText) {
    forms_on_terminal();  // the PDF file's dialog reads its key
    PlanPrintRange range;
    range.year = "2026";
    range.arrangement = kByGroups;
    const std::string text = print(range);
    ASSERT_NE(text.find("110.00\r\n"), std::string::npos) << text;  // a fourth-quarter amount ends a line
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        const std::string pdf = test::printed_pdf(
            [&] {
                for (int n : {kGroups, kDepartments, kPersons}) open(n);
                EXPECT_TRUE(depreciation::OPENPLAM("2026", "P"));
                EXPECT_TRUE(depreciation::OPENPLAP("2026", "P"));
                const int n = print_yearly_plan(range, "2026", false);
                dbf::close_all();
                return n;
            },
            landscape, Date::from_ymd(2026, 3, 15));
        const std::vector<std::string> missing = test::lines_missing(text, pdf);
        EXPECT_TRUE(missing.empty()) << missing.size() << " lines, the first:\n"
                                     << (missing.empty() ? "" : missing.front()) << "\n"
                                     << pdf;
    }
}

TEST_F(PlanPrintouts, RangesGroupSplitAndAFinancialYearFromApril) {
    PlanPrintRange range;
    range.year = "2026";
    range.arrangement = kByNumbers;
    range.group_from = "4";
    range.group_to = "4";
    range.department_from = "PROD";
    range.department_to = "PROD";
    int printed = 0;
    expect_fixture(print(range, &printed), "plan_range.prn");
    EXPECT_EQ(printed, 2);

    params[assets::kStWsgrup] = Value(false);
    PlanPrintRange all;
    all.year = "2026";
    all.arrangement = kByNumbers;
    expect_fixture(print(all), "plan_no_split.prn");

    params[assets::kStWsgrup] = Value(true);
    params[assets::kStMcfin] = Value("04");
    params[assets::kStRm] = Value("202604");
    expect_fixture(print(all), "plan_april.prn");

    // Nothing in the range: nothing printed.
    range.number_from = r("9", 11);
    EXPECT_EQ((print(range, &printed), printed), 0);
}

// The state on the 15th counts the months before; on the month's last day that month too; book, tax, both; a date
// in the next year projects the plan into it first; the group split off.
TEST_F(PlanPrintouts, StateAtADate) {
    struct Case {
        const char* file;
        Value date;
        int kind;
        int arrangement;
        bool split;
        int assets;
    };
    const Case cases[] = {
        {"plansa_15th_book.prn", d(2026, 6, 15), 1, kByNumbers, true, 4},
        {"plansa_month_end_both.prn", d(2026, 6, 30), 3, kByGroups, true, 4},
        {"plansa_tax_no_split.prn", d(2026, 6, 30), 2, kByDepartments, false, 4},
        {"plansa_next_year.prn", d(2027, 2, 28), 1, kByNumbers, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStWsgrup] = Value(c.split);
        PlanStateRange range;
        range.date = c.date.date_or();
        range.kind = c.kind;
        range.arrangement = c.arrangement;
        int printed = 0;
        expect_fixture(print(range, &printed), c.file);
        EXPECT_EQ(printed, c.assets);
    }
}

// The dialog: a year before the plan's refused with its message; Esc prints nothing. The state's dialog likewise
// refuses a date before the year.
TEST_F(PlanPrintouts, DialogsRefuseEarlierYearsAndEscPrintsNothing) {
    for (int n : {kGroups, kDepartments, kPersons}) open(n);
    ASSERT_TRUE(depreciation::OPENPLAM("2026", "P"));
    ASSERT_TRUE(depreciation::OPENPLAP("2026", "P"));
    std::error_code ec;
    fs::remove(os::to_host("PLAN.PRN"), ec);
    ASSERT_TRUE(printing::USTAW_SETPRN("PLAN"));
    forms_on_terminal();
    with_keys("Ctrl+Y\n\"2025\"\nEnter\nEsc\n", [] { PRINT_PLAM(false); });
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().rfind("Rok planu mniejszy niż bieżący rok.", 0), 0u) << alerts.back();
    alerts.clear();
    with_keys("Ctrl+Y\n\"2025.12.31\"\nEnter\nEsc\n", [] { PRINT_SAPLAM(false); });
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().rfind("Rok planu mniejszy niż bieżący rok.", 0), 0u) << alerts.back();
    term::print_flush();
    term::print_close();
    EXPECT_EQ(test::slurp(os::to_host("PLAN.PRN")), "");
    // The year typed before Esc is not kept.
    EXPECT_EQ(remembered_plan_range().year, "2026");
}

// The current year's plan never generated (its files made empty by a first look): both printouts say so instead
// of asking their range and printing an empty plan.
TEST_F(PlanPrintouts, APlanNeverGeneratedIsSaidSo) {
    params[assets::kStRm] = Value("202701");
    for (int n : {kGroups, kDepartments, kPersons}) open(n);
    ASSERT_TRUE(depreciation::OPENPLAM("2027", "P"));
    ASSERT_TRUE(depreciation::OPENPLAP("2027", "P"));
    for (void (*print)(bool) : {PRINT_PLAM, PRINT_SAPLAM}) {
        alerts.clear();
        print(false);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind("Plan amortyzacji za rok 2027 nie został wygenerowany.", 0), 0u) << alerts[0];
    }
}

// An asset whose entries all change the plan after the date had no plan by then: the state leaves it out, until
// a date that counts its entry.
TEST_F(PlanPrintouts, StateLeavesOutAnAssetWithoutAPlanByTheDate) {
    ASSERT_TRUE(depreciation::OPENPLAM("2026", "P"));
    ASSERT_TRUE(depreciation::OPENPLAP("2026", "P"));
    header(5, "5", "WOZEK WIDLOWY", d(2026, 7, 10), Date(), 0, 0);
    entry(5, d(2026, 7, 10), "4910001", "PROD", "1", " ", 'L', 10, 1, 6000, 0, from_july(0, 50), from_july(0, 50));
    dbf::close_all();
    const struct {
        Value date;
        int kind;
        int assets;
    } cases[] = {{d(2026, 6, 30), 1, 4}, {d(2026, 6, 30), 3, 4}, {d(2026, 7, 10), 1, 5}, {d(2026, 7, 31), 2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.date_or().year() * 10000 + c.date.date_or().month() * 100 + c.date.date_or().day());
        PlanStateRange range;
        range.date = c.date.date_or();
        range.kind = c.kind;
        range.arrangement = kByNumbers;
        int printed = 0;
        const std::string text = print(range, &printed);
        EXPECT_EQ(printed, c.assets);
        EXPECT_EQ(text.find("WOZEK WIDLOWY") != std::string::npos, c.assets == 5) << text;
    }
}

// The yearly plan exported into CSV and XML: every row of figures has the report's seven cells, a label and the
// figures sharing the first column kept in its cell, whatever the state's label (one that fills its ten
// characters included); the figures stand under their columns. The workbook has no page headings either.
TEST_F(PlanPrintouts, YearlyPlanExportsKeepTheReportsColumns) {
    ASSERT_TRUE(depreciation::OPENPLAM("2026", "P"));
    ASSERT_TRUE(depreciation::OPENPLAP("2026", "P"));
    header(5, "5", "WAGA", d(2021, 1, 1), Date(), 2400, 0);
    std::array<double, 12> months{};
    for (size_t m = 0; m < 12; ++m) months[m] = 11 + static_cast<double>(m);  // 11.00 in January ... 22.00
    entry(5, d(2026, 1, 1), "4910001", "PROD", "1", "C", 'L', 10, 1, 2400, 0, months, months);
    dbf::close_all();
    PlanPrintRange range;
    range.year = "2026";
    range.arrangement = kByNumbers;
    const test::Report report = [&] {
        for (int n : {kGroups, kDepartments, kPersons}) open(n);
        EXPECT_TRUE(depreciation::OPENPLAM("2026", "P"));
        EXPECT_TRUE(depreciation::OPENPLAP("2026", "P"));
        const int n = print_yearly_plan(range, "2026", false);
        dbf::close_all();
        return n;
    };
    // Each export as rows of cells: a Number cell of the XML file marked "#".
    std::vector<std::vector<std::string>> xml, csv;
    {
        std::istringstream rows(test::xml_rows(test::exported_xml(report)));
        for (std::string row; std::getline(rows, row);) {
            std::vector<std::string> cells;
            for (size_t at = 0, end; (end = row.find('|', at)) != std::string::npos; at = end + 1)
                cells.push_back(row.substr(at, end - at));
            xml.push_back(cells);
        }
    }
    {
        auto writer = std::make_shared<printing::TCSVDrvr>();
        ASSERT_TRUE(writer->Create(Value("PLAN.CSV")));  // the separator proposed
        const char separator = writer->cSeparator[0];
        const printing::ExportRef previous = printing::set_export_writer(writer);
        report();
        printing::set_export_writer(previous);
        EXPECT_TRUE(writer->Destroy());
        std::istringstream rows(test::slurp(os::to_host("PLAN.CSV")));
        for (std::string row; std::getline(rows, row);) {
            if (!row.empty() && row.back() == '\r') row.pop_back();
            std::vector<std::string> cells;
            for (size_t at = 0;;) {
                const size_t end = row.find(separator, at);
                cells.push_back(row.substr(at, end == std::string::npos ? end : end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            csv.push_back(cells);
        }
    }
    for (const auto& [name, rows, number] : {std::tuple{"XML", &xml, "#"}, std::tuple{"CSV", &csv, ""}}) {
        SCOPED_TRACE(name);
        size_t figures = 0, fourth_lines = 0;
        for (const std::vector<std::string>& cells : *rows) {
            if (cells.size() < 2 || cells[1].empty()) continue;  // titles, rules and captions of one cell
            ++figures;
            std::string row;
            for (const std::string& c : cells) row += c + "|";
            EXPECT_EQ(cells.size(), 7u) << row;
            // The fourth line of each asset: state, method, coefficient and rate in one cell, then the closing
            // values and the amounts of the quarters' third months.
            const bool waga = cells[0].starts_with("Czas.niecz Liniowa");
            if (!waga && !cells[0].starts_with("Aktywny    ") && !cells[0].starts_with("Zlikwid.   ")) continue;
            ++fourth_lines;
            if (!waga) continue;
            EXPECT_TRUE(cells[0].ends_with(" 1.00    10.00")) << cells[0];
            EXPECT_EQ(row.substr(cells[0].size() + 1), std::string(number) + "2400.00|" + number + "198.00|" +
                                                           number + "13.00|" + number + "16.00|" + number + "19.00|" +
                                                           number + "22.00|");
        }
        EXPECT_GT(figures, 20u);
        EXPECT_EQ(fourth_lines, 5u);
    }
    // The workbook, as the XML and CSV files, holds the report's rows without the page headings.
    forms_on_terminal();  // the workbook's file dialog reads its keys
    const std::string texts = test::workbook_texts(report, answers);
    EXPECT_EQ(texts.find("U M O R Z E N I E"), std::string::npos) << texts;
    EXPECT_NE(texts.find("\nCzas.niecz Liniowa"), std::string::npos) << texts;
}

}  // namespace
}  // namespace vk::reports
