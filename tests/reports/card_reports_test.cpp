// The register as at a day: the kept printouts of every kind and layout with the group split on and off, the
// assets a day takes in or leaves out (receipt, liquidation, state, ranges, a day of an earlier year), the dialog's
// refusal of a future day, and the tables left as they were.
#include "reports/card_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "platform/text/format.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "reports/register_data.h"
#include "support/fixed_clock.h"

namespace vk::reports {
namespace {

using test::r;

class CardState : public test::RegisterData {
  protected:
    static CardStateRange on(int y, int m, int day, int kind = 1, bool itemised = true) {
        CardStateRange range;
        range.day = Date::from_ymd(y, m, day);
        range.kind = kind;
        range.itemised = itemised;
        return range;
    }
    std::string printed(const CardStateRange& range, int* count = nullptr) {
        return print([&] { return print_card_state(range, false); }, count);
    }
    // The names of the assets listed.
    std::vector<std::string> listed(const CardStateRange& range) {
        const std::string file = printed(range);
        std::vector<std::string> names;
        for (const char* name : {"KOPARKA", "WIERTARKA", "BUDYNEK BIUROWY", "LICENCJA", "PRASA"})
            if (!lines_with(file, name).empty()) names.push_back(name);
        return names;
    }
};

TEST_F(CardState, PrintoutsOfEveryKindAndLayout) {
    const struct {
        int kind;
        bool itemised, split;
        const char* file;
    } cases[] = {
        {1, true, true, "sakt_book.prn"},       {2, true, true, "sakt_tax.prn"},
        {3, true, true, "sakt_both.prn"},       {1, false, true, "sakt_book_summary.prn"},
        {3, false, false, "sakt_both_summary_no_split.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStWsgrup] = Value(c.split);
        int count = 0;
        expect_fixture(printed(on(2024, 3, 1, c.kind, c.itemised), &count), c.file);
        EXPECT_EQ(count, 4);
    }
}

TEST_F(CardState, ValuesAsAtTheDay) {
    // On 1 March the expert correction and value change of March are undone, the two write-offs counted.
    std::string file = printed(on(2024, 3, 1));
    auto line = [&](const char* name) {
        const auto found = lines_with(file, name);
        return found.empty() ? std::string() : found.front();
    };
    EXPECT_NE(line("KOPARKA").find("  100,000.00        22,000.00       100,000.00        24,050.00        75,950.00"),
              std::string::npos)
        << line("KOPARKA");
    EXPECT_NE(line("BUDYNEK BIUROWY").find("1,250,000.00       236,458.34     1,013,541.66"), std::string::npos)
        << line("BUDYNEK BIUROWY");
    // On 15 March they are in.
    file = printed(on(2024, 3, 15));
    EXPECT_NE(line("KOPARKA").find("  100,000.00        22,000.00       101,000.00        24,050.00        76,950.00"),
              std::string::npos)
        << line("KOPARKA");
    EXPECT_NE(line("BUDYNEK BIUROWY").find("1,260,000.00       236,958.34     1,023,041.66"), std::string::npos)
        << line("BUDYNEK BIUROWY");
    // OGÓŁEM is the sum of the printed lines to the cent.
    EXPECT_NE(line("OGÓŁEM").find("1,372,000.00       267,008.34     1,104,991.66"), std::string::npos)
        << line("OGÓŁEM");
}

TEST_F(CardState, AssetsTheDayTakesIn) {
    const struct {
        CardStateRange range;
        std::vector<std::string> names;
    } cases[] = {
        // Before the receipt of the drill; the press liquidated on the day is listed, the day after it is not.
        {on(2024, 2, 9), {"KOPARKA", "BUDYNEK BIUROWY", "LICENCJA", "PRASA"}},
        {on(2024, 2, 20), {"KOPARKA", "WIERTARKA", "BUDYNEK BIUROWY", "LICENCJA", "PRASA"}},
        {on(2024, 2, 21), {"KOPARKA", "WIERTARKA", "BUDYNEK BIUROWY", "LICENCJA"}},
        // A day of the year before takes that year's rows.
        {on(2023, 12, 31), {"KOPARKA", "BUDYNEK BIUROWY", "LICENCJA", "PRASA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::dtoc(c.range.day));
        EXPECT_EQ(listed(c.range), c.names);
    }
    // The year before: its opening values and its write-offs up to the day.
    const auto koparka = lines_with(printed(on(2023, 12, 31)), "KOPARKA");
    ASSERT_EQ(koparka.size(), 1u);
    EXPECT_NE(koparka[0].find("  100,000.00        10,000.00       100,000.00        22,000.00        78,000.00"),
              std::string::npos)
        << koparka[0];
}

// The methods, rates and coefficients in force on the day: a day of the year before takes that year's row, which
// its close switched to degressive without a document while the card holds today's linear; a day of the current
// year takes the row's until the correction of 12 March sets others.
TEST_F(CardState, MethodsInForceOnTheDay) {
    for (const auto& [field, value] : std::vector<std::pair<const char*, Value>>{
             {"RODZAMK", Value("D")}, {"WSPOLCZK", test::amount(2)}, {"RODZAMP", Value("D")}, {"WSPOLCZP", test::amount(2)}})
        ASSERT_TRUE(test::change_field(kRocz, 1, r("1", 11) + "2023", field, value));
    const struct {
        CardStateRange range;
        const char *name, *book, *tax;
    } cases[] = {
        {on(2023, 12, 31, 3), "KOPARKA", "D     10.00    2.00", "D     20.00    2.00"},
        {on(2024, 3, 1, 3), "KOPARKA", "L     10.00    1.00", "L     20.00    1.50"},
        {on(2024, 3, 1, 3), "BUDYNEK BIUROWY", "L     10.00    1.00", "L     20.00    1.50"},
        {on(2024, 3, 12, 3), "BUDYNEK BIUROWY", "L      2.50    1.00", "L      2.50    1.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::dtoc(c.range.day) + " " + c.name);
        const std::string file = printed(c.range);
        const auto lines = lines_with(file, c.name);
        ASSERT_EQ(lines.size(), 1u) << file;
        EXPECT_NE(lines[0].find(c.book), std::string::npos) << lines[0];
        // The tax line follows the book line.
        const size_t book_at = file.find(lines[0]);
        const size_t tax_from = file.find('\n', book_at) + 1;
        const std::string tax_line = file.substr(tax_from, file.find('\n', tax_from) - tax_from);
        EXPECT_NE(tax_line.find("Podatkowa"), std::string::npos) << tax_line;
        EXPECT_NE(tax_line.find(c.tax), std::string::npos) << tax_line;
    }
}

TEST_F(CardState, StatesAndRangesNarrowTheList) {
    auto with = [](CardStateRange range, auto change) {
        change(range);
        return range;
    };
    const struct {
        const char* what;
        CardStateRange range;
        std::vector<std::string> names;
        const char* title;
    } cases[] = {
        {"liquidated as at the day", with(on(2024, 2, 20), [](auto& g) { g.state = "Z"; }), {"PRASA"},
         "Stan: Zlikwidowany"},
        {"state before a data change", with(on(2024, 3, 1), [](auto& g) { g.state = "C"; }), {"BUDYNEK BIUROWY"},
         "Stan: Czasowo nieczynny"},
        {"groups", with(on(2024, 3, 1), [](auto& g) { g.group_from = "4"; g.group_to = "8000"; }),
         {"KOPARKA", "WIERTARKA"}, "Zakres grup: od 4 do 8000"},
        {"numbers", with(on(2024, 3, 1), [](auto& g) { g.number_from = r("2", 11); g.number_to = r("3", 11); }),
         {"WIERTARKA", "BUDYNEK BIUROWY"}, "Zakres numerów inwentarzowych:  od 2 do 3"},
        // The excavator was moved to D1 on 5 March: on 1 March it is still in D2.
        {"departments", with(on(2024, 3, 1), [](auto& g) { g.department_from = "D2    "; }),
         {"KOPARKA", "WIERTARKA", "LICENCJA"}, "Zakres działów: od Biuro"},
        {"purchase and source", with(on(2024, 3, 1), [](auto& g) { g.purchase = "N"; g.source = "W"; }),
         {"KOPARKA", "BUDYNEK BIUROWY"}, "Rodzaj: Nowy   Źródło finan: Środki własne"},
        {"origin and fund", with(on(2024, 3, 1), [](auto& g) { g.origin = "I"; g.fund = "F2"; }),
         {"WIERTARKA", "LICENCJA"}, "Pochodzenie: Import   Fundusz: Socjalny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listed(c.range), c.names);
        EXPECT_FALSE(lines_with(printed(c.range), c.title).empty());
    }
}

TEST_F(CardState, ExtraFilterValueIsMatchedAsData) {
    const std::string serial = "X\"1' + .T.";
    ASSERT_TRUE(test::change_field(kKst, 6, r("4", 11), "NRFABR", Value(serial)));
    CardStateRange range = on(2024, 3, 1);
    range.filter_field = "NRFABR";
    range.filter_value = Value(serial + std::string(20 - serial.size(), ' '));
    EXPECT_EQ(listed(range), std::vector<std::string>{"LICENCJA"});
}

TEST_F(CardState, ReportKeepsTheTablesAndRefusesADayAfterToday) {
    move_tables();
    const auto before = positions();
    const test::FixedClock clock(Date::from_ymd(2024, 3, 15), 43200);
    // Accepted with the first values (today, everything): printed into no destination, the tables are back.
    PRINT_SAKT(false);
    EXPECT_EQ(positions(), before);
    // Esc on the dialog: nothing printed, the tables are back.
    otherwise = 0;
    term::set_last_key(27);
    PRINT_SAKT(false);
    EXPECT_EQ(positions(), before);

    // A day after today is refused.
    forms_on_terminal();
    const auto screens = with_keys(
        "\"20240316\"\nEnter\nEsc\nEsc\n",
        [] {
            CardStateRange range;
            range.day = Date::from_ymd(2024, 3, 15);
            EXPECT_FALSE(ZAKRES_SAKT(range));
        });
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Data większa niż data systemowa!"), alerts.end());
}

}  // namespace
}  // namespace vk::reports

namespace vk::reports {
namespace {

class ByDepartment : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        // The excavator's memo: two lines, then an empty one that ends what is printed.
        ASSERT_TRUE(test::change_field(kKst, 6, r("1", 11), "OPIS",
                                       Value("Gąsienicowa\r\nŁyżka 0,5 m3\r\n\r\nNie drukowane")));
    }
    static DepartmentRange range(const char* department = "", const char* person = "", bool itemised = true) {
        DepartmentRange g;
        if (*department) g.department = std::string(department) + std::string(6 - std::strlen(department), ' ');
        if (*person) g.person = r(person, 6);
        g.itemised = itemised;
        return g;
    }
    std::string printed(const DepartmentRange& g, int* count = nullptr) {
        return print([&] { return print_by_department(g, false); }, count);
    }
};

TEST_F(ByDepartment, PrintoutsOfEveryDepartmentAndOfOne) {
    const struct {
        DepartmentRange range;
        bool split;
        int count;
        const char* file;
    } cases[] = {
        {range(), true, 4, "dzos_all.prn"},
        {range("", "", false), false, 4, "dzos_all_summary_no_split.prn"},
        {range("D1", "1"), true, 2, "dzos_d1_person1.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStWsgrup] = Value(c.split);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(ByDepartment, AssetWithoutYearlyValuesCountsAsNothing) {
    ASSERT_TRUE(test::change_field(kRocz, 1, r("4", 11) + "2024", "ROK", Value("2022")));
    const std::string file = printed(range("D2"));
    const auto licence = lines_with(file, "LICENCJA");
    ASSERT_EQ(licence.size(), 1u);
    EXPECT_EQ(licence[0].substr(licence[0].size() - 11), "Brak danych");
    const auto total = lines_with(file, "Razem dział D2");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0].substr(total[0].size() - 16), "        5,000.00");
    EXPECT_FALSE(lines_with(file, "Dla działu: D2 Biuro").empty());
}

}  // namespace
}  // namespace vk::reports

namespace vk::reports {
namespace {

class Outlays : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        // A March write-off of the excavator (its value change is of March) and a decrease that is no outlay.
        add(kAmort, {{"NRINW", Value(r("1", 11))}, {"RRRRMM", Value("202403")}, {"GRUPA", Value("4910001")},
                     {"WARTOSCK", test::amount(500)}, {"WARTOSCP", test::amount(750)}});
        add(kDokruch, {{"TYPDOK", Value("ZT01")}, {"NRDOK", Value("8/2024")}, {"KLASA", Value("ZW")},
                       {"DATADOK", test::d(2024, 3, 11)}, {"NRINW", Value(r("3", 11))},
                       {"WARTOSCK", test::amount(-300)}, {"WARTOSCP", test::amount(-300)}});
    }
    static OutlayRange range(int kind = 1) {
        OutlayRange g;
        g.year = "2024";
        g.kind = kind;
        return g;
    }
    std::string printed(const OutlayRange& g, int* count = nullptr) {
        return print([&] { return print_outlays(g, false); }, count);
    }
};

TEST_F(Outlays, ReceiptsAndPositiveValueChangesWithTheirLaterWriteOffs) {
    int count = 0;
    expect_fixture(printed(range(3), &count), "nfin_both.prn");
    EXPECT_EQ(count, 2);
    const std::string file = printed(range());
    const auto excavator = lines_with(file, "KOPARKA");
    ASSERT_EQ(excavator.size(), 1u);
    // Net: 1,000 of outlays less the write-offs from March on (500); the depreciation; gross: the outlays.
    EXPECT_EQ(excavator[0].substr(excavator[0].size() - 50), "          500.00           500.00         1,000.00");
    const auto total = lines_with(file, "OGÓŁEM");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0].substr(total[0].size() - 50), "        5,500.00           500.00         6,000.00");
    EXPECT_TRUE(lines_with(file, "BUDYNEK").empty());
    // A period within the year leaves out the receipt of February.
    OutlayRange g = range();
    g.from = Date::from_ymd(2024, 3, 1);
    EXPECT_TRUE(lines_with(printed(g), "WIERTARKA").empty());
}

}  // namespace
}  // namespace vk::reports
