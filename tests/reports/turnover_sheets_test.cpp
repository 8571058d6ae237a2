// The turnover sheets: the kept printouts of a month (the current one from the recorded values, an earlier one
// with the later documents and write-offs taken out) and of a year, by groups and by departments; the group split,
// groups sharing a first character, a stop while the work rows are filled, and the dialog's refusal of a future
// month.
#include "reports/turnover_sheets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/module_params.h"
#include "platform/term/term.h"
#include "reports/register_data.h"

namespace vk::reports {
namespace {

class Turnover : public test::RegisterData {
  protected:
    static TurnoverRange range(bool monthly, const char* period, int kind = 1, bool by_groups = true) {
        TurnoverRange g;
        g.monthly = monthly;
        g.period = period;
        g.kind = kind;
        g.by_groups = by_groups;
        return g;
    }
    std::string printed(const TurnoverRange& g, int* count = nullptr) {
        return print(
            [&] {
                TurnoverRows rows;
                EXPECT_TRUE(OBRCREATE(g, rows));
                return print_turnover(g, rows, false);
            },
            count);
    }
};

TEST_F(Turnover, SheetsOfMonthsAndYears) {
    const struct {
        TurnoverRange range;
        bool split;
        const char* file;
    } cases[] = {
        {range(true, "202403"), true, "obr_current_month_book.prn"},
        {range(true, "202402", 3), true, "obr_earlier_month_both.prn"},
        {range(false, "2024", 2, false), true, "obr_year_departments_tax.prn"},
        {range(false, "2024", 1), false, "obr_year_no_split.prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        params[assets::kStWsgrup] = Value(c.split);
        int count = 0;
        expect_fixture(printed(c.range, &count), c.file);
        EXPECT_GT(count, 0);
    }
}

TEST_F(Turnover, EarlierMonthTakesOutWhatCameLater) {
    // February: the value change (March, excavator) and the expert correction (March, building) are out, the
    // liquidation (February, press) in; the depreciation of the year is January and February's write-offs.
    const std::string file = printed(range(true, "202402"));
    const auto excavators = lines_with(file, "4 Koparki");
    ASSERT_EQ(excavators.size(), 2u);
    EXPECT_NE(excavators[0].find("      120,000.00             0.00        20,000.00             0.00        100,000.00"),
              std::string::npos)
        << excavators[0];
    EXPECT_NE(excavators[1].find("       27,000.00        -5,150.00         2,200.00         24,050.00"),
              std::string::npos)
        << excavators[1];
    const auto buildings = lines_with(file, "1 Budynki biurowe");
    ASSERT_EQ(buildings.size(), 2u);
    EXPECT_NE(buildings[0].find("    1,250,000.00             0.00             0.00             0.00      1,250,000.00"),
              std::string::npos)
        << buildings[0];
    EXPECT_NE(buildings[1].find("      231,250.00             0.00         5,208.34        236,458.34"),
              std::string::npos)
        << buildings[1];
}

TEST_F(Turnover, EarlierMonthLeavesOutWhatLiesOutsideItsYearsLaterPart) {
    // February: a write-off after it, a document on its last day and one of the next financial year change
    // nothing; a document on the first day after it is taken out.
    const std::string february = printed(range(true, "202402"));
    auto correction = [&](const Value& date) {
        add(kDokruch, {{"TYPDOK", Value("BT01")}, {"NRDOK", Value("9/2024")}, {"KLASA", Value("KB")},
                       {"DATADOK", date}, {"NRINW", Value(test::r("3", 11))}, {"WARTOSCK", test::amount(700)},
                       {"WARTOSCP", test::amount(700)}, {"RRRRMM", Value(date.date_or().dtos().substr(0, 6))}});
    };
    add(kAmort, {{"NRINW", Value(test::r("3", 11))}, {"RRRRMM", Value("202403")}, {"GRUPA", Value("1010001")},
                 {"WARTOSCK", test::amount(2604.17)}, {"WARTOSCP", test::amount(2604.17)}});
    correction(Value(Date::from_ymd(2024, 2, 29)));
    correction(Value(Date::from_ymd(2025, 1, 2)));
    EXPECT_EQ(printed(range(true, "202402")), february);
    correction(Value(Date::from_ymd(2024, 3, 1)));
    const auto buildings = lines_with(printed(range(true, "202402")), "1 Budynki biurowe");
    ASSERT_EQ(buildings.size(), 2u);
    EXPECT_NE(buildings[0].find("    1,250,000.00             0.00             0.00          -700.00      1,249,300.00"),
              std::string::npos)
        << buildings[0];
}

TEST_F(Turnover, GroupsSharingAFirstCharacterMakeOneRowAndDepartmentsCloseWithTheGrandTotalOnly) {
    add(kKrst, {{"GRUPA", Value("4910002")}, {"NAZWA", Value("Koparki kołowe")}});
    std::string file = printed(range(true, "202403"));
    EXPECT_EQ(lines_with(file, "4 Koparki").size(), 2u);
    EXPECT_TRUE(lines_with(file, "kołowe").empty());
    EXPECT_EQ(lines_with(file, "RAZEM WNiP").size(), 2u);
    file = printed(range(true, "202403", 1, false));
    EXPECT_TRUE(lines_with(file, "RAZEM").empty());
    EXPECT_EQ(lines_with(file, "OGÓŁEM").size(), 2u);
    EXPECT_FALSE(lines_with(file, "Wg działów").empty());
}

TEST_F(Turnover, EscWhileFillingStopsWithoutPrinting) {
    answers.push_back(2);  // "Przerwać"
    term::stuff("\x1b");
    TurnoverRows rows;
    EXPECT_FALSE(OBRCREATE(range(true, "202403"), rows));
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Wciśnięto klawisz Esc."), alerts.end());
}

TEST_F(Turnover, FutureMonthIsRefused) {
    forms_on_terminal();
    with_keys("Ctrl+Y\n\"202404\"\nEnter\nEsc\nEsc\n", [] {
        TurnoverRange g = default_turnover_range(true);
        EXPECT_EQ(g.period, "202402");
        EXPECT_FALSE(ZAKR_OBR(g));
    });
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Rok i miesiąc większy niż aktualny rok i miesiąc przetwarzania!"),
              alerts.end());
}

}  // namespace
}  // namespace vk::reports
