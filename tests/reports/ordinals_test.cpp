// Ordinal numbers ("Lp") are never cut: the column takes the width the largest ordinal of the run needs, its
// usual width the least. A register of over a thousand assets prints 999, 1000 and 1001 whole.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <sstream>

#include "assets/text_helpers.h"
#include "assets/asset_areas.h"
#include "reports/card_reports.h"
#include "reports/depreciation_states.h"
#include "reports/opening_balance.h"
#include "reports/register_data.h"
#include "reports/report_columns.h"

namespace vk::reports {
namespace {

using test::r;

TEST(OrdinalColumn, TakesTheWidthOfTheLargestOrdinal) {
    const struct {
        int least;
        uint64_t most;
        int width;
    } cases[] = {{3, 0, 3}, {3, 999, 3}, {3, 1000, 4}, {4, 9999, 4}, {4, 10000, 5}, {3, 10001, 5}};
    for (const auto& c : cases) EXPECT_EQ(ordinal_width(c.least, c.most), c.width) << c.least << " " << c.most;
    EXPECT_EQ(ordinal_text(7, 4), "   7");
    EXPECT_EQ(ordinal_text(10000, ordinal_width(4, 10000)), "10000");
    EXPECT_EQ(ordinal_text(1000, 3), "1000");  // never cut, even in a width too narrow
}

// Amounts are laid out by hand in the amount picture: the same text as the picture gives, sign and thousands
// separators included, up to its overflow.
TEST(AmountText, MatchesTheAmountPicture) {
    const int64_t cases[] = {0,           1,           -1,           99,           -99,          100,
                             -100,        99'999,      100'000,      -100'000,     12'345'678,   -12'345'678,
                             99'999'999,  100'000'000, -99'999'999,  -100'000'000, 999'999'999'999,
                             -99'999'999'999, -100'000'000'000, 1'000'000'000'000, -999'999'999'999,
                             123'456'789'012};
    for (const int64_t cents : cases)
        EXPECT_EQ(amount_text(cents), assets::N2W(assets::amount_of(cents))) << cents;
    for (int64_t cents = -2'000'000; cents <= 2'000'000; cents += 997)
        ASSERT_EQ(amount_text(cents), assets::N2W(assets::amount_of(cents))) << cents;
    // A negative amount's sign stands against its first digit, in an unused separator's place too.
    const std::pair<int64_t, const char*> signed_cases[] = {
        {-99'998, "         -999.98"}, {-99, "           -0.99"}, {-100'000, "       -1,000.00"},
        {-99'999'999, "     -999,999.99"}, {-12'345'678, "     -123,456.78"}};
    for (const auto& [cents, text] : signed_cases) {
        EXPECT_EQ(amount_text(cents), text) << cents;
        EXPECT_EQ(assets::N2W(assets::amount_of(cents)), text) << cents;
    }
}

class ThousandCards : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        // A thousand more cards of group 1 received in January.
        for (int n = 100; n < 1100; ++n) {
            const std::string nrinw = r(std::to_string(n), 11);
            add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(nrinw)}, {"NAZWA", Value("NARZĘDZIE")},
                       {"GRUPA", Value("1010001")}, {"DZIAL", Value("D1")}, {"OSOBA", Value(r("1", 6))},
                       {"DATAP", test::d(2024, 1, 5)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}});
            add(kRocz, {{"NRINW", Value(nrinw)}, {"ROK", Value("2024")}, {"GRUPA", Value("1010001")},
                        {"W_PRZESZK", test::amount(100)}, {"W_PRZESZP", test::amount(100)}});
            add(kDokruch, {{"TYPDOK", Value("PT01")}, {"NRDOK", Value(std::to_string(n) + "/2024")},
                           {"KLASA", Value("PR")}, {"DATADOK", test::d(2024, 1, 5)}, {"NRINW", Value(nrinw)},
                           {"WARTOSCK", test::amount(100)}, {"WARTOSCP", test::amount(100)},
                           {"DATA", test::d(2024, 1, 5)}, {"RRRRMM", Value("202401")}});
        }
    }
    // The ordinals a printout shows: the numbers that open its lines.
    static std::vector<std::string> ordinals(const std::string& printed) {
        std::vector<std::string> found;
        std::istringstream in(printed);
        for (std::string l; std::getline(in, l);) {
            const size_t from = l.find_first_not_of(' ');
            if (from == std::string::npos || !std::isdigit(static_cast<unsigned char>(l[from]))) continue;
            const size_t to = l.find(' ', from);
            const std::string n = l.substr(from, to - from);
            if (n.find_first_not_of("0123456789") == std::string::npos) found.push_back(n);
        }
        return found;
    }
};

TEST_F(ThousandCards, OrdinalsPastNineHundredNinetyNinePrintWhole) {
    OpeningBalanceRange opening;
    opening.year = "2024";
    CardStateRange state;
    state.day = Date::from_ymd(2024, 3, 1);
    DepreciationStateRange states;
    states.year = "2024";
    OutlayRange outlays;
    outlays.year = "2024";
    const struct {
        const char* report;
        std::function<int()> print;
    } reports[] = {
        {"opening balance", [&] { return print_opening_balance(opening, false); }},
        {"card state", [&] { return print_card_state(state, false); }},
        {"by department", [&] { return print_by_department(DepartmentRange{}, false); }},
        {"depreciation states", [&] { return print_depreciation_states(states, false); }},
        {"outlays", [&] { return print_outlays(outlays, false); }},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.report);
        int count = 0;
        const std::vector<std::string> shown = ordinals(print(report.print, &count));
        ASSERT_GE(count, 1000);
        // Every ordinal once, in order, none cut to another number.
        std::vector<std::string> expected;
        for (int n = 1; n <= count; ++n) expected.push_back(std::to_string(n));
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
}  // namespace vk::reports
