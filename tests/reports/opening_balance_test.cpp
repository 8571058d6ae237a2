// The opening-balance printout on a small fixture, printed into a print file: amounts, widths, titles, the
// rows left out, the kinds and layouts, the group split of the totals, and the tables left as they were.
#include "reports/opening_balance.h"

#include <algorithm>
#include <sstream>

#include "assets/asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/module_params.h"
#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "printing/print_target.h"
#include "reports/register_data.h"
#include "platform/term/backend.h"

namespace vk::reports {
namespace {

using test::amount;
using test::d;
using test::r;
using Lines = std::vector<std::string>;

using test::kRocz, test::kKst, test::kKrst;

// The group split is on. Five year rows are added: four for 2024 with cards, and one for 2023 that
// has no card and must never print.
class OpeningBalance : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {kKrst, kKst, kRocz}) open(n);
        params[assets::kStWsgrup] = Value(true);
        params[assets::kStWdfiltr] = Value(" ");
        add(kKrst, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}});
        add(kKrst, {{"GRUPA", Value("8000001")}, {"NAZWA", Value("Narzędzia")}});
        add(kKrst, {{"GRUPA", Value("W000001")}, {"NAZWA", Value("Licencje")}});
        card("1", "KOPARKA", "4910001", d(2020, 5, 1), 10000, 3000, 9000, 2000);
        card("2", "WIERTARKA", "8000001", d(2021, 1, 1), 0, 0, 0, 0);  // zeros, received earlier: listed
        card("3", "SPAWARKA", "8000001", d(2024, 2, 1), 0, 0, 0, 0);   // zeros, received in the year: left out
        card("4", "LICENCJA", "W000001", d(2022, 1, 1), 500, 100, 500, 100);
        card("5", "INNY ROK", "4910001", d(2020, 1, 1), 77, 7, 77, 7, "2023");
    }
    void card(const char* n, const char* name, const char* group, const Value& received, double wk, double uk,
              double wp, double up, const char* year = "2024") {
        // Only 2024 rows get a card in the asset table; the other year's row lives in the yearly
        // table alone.
        if (std::string(year) == "2024")
            add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r(n, 11))}, {"NAZWA", Value(name)},
                       {"GRUPA", Value(group)}, {"DATAP", received}});
        // Every row uses book method L at rate 10 with coefficient 1, and tax method D at rate 20
        // with coefficient 2. The four amounts are the prior book value and depreciation, then the
        // prior tax value and depreciation.
        add(kRocz, {{"NRINW", Value(r(n, 11))}, {"ROK", Value(year)}, {"GRUPA", Value(group)},
                    {"RODZAMK", Value("L")}, {"RODZAMP", Value("D")}, {"STAWKAK", amount(10)},
                    {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(2)},
                    {"W_PRZESZK", amount(wk)}, {"UM_PRZESZK", amount(uk)}, {"W_PRZESZP", amount(wp)},
                    {"UM_PRZESZP", amount(up)}});
    }
    // The report printed into a print file: its lines.
    Lines print(const OpeningBalanceRange& range, int* count = nullptr) {
        std::error_code ec;
        // The old print file is removed first, so a run that writes nothing cannot be read back as
        // stale output. The error code keeps a missing file from throwing.
        std::filesystem::remove(os::to_host("BO.PRN"), ec);
        EXPECT_TRUE(printing::USTAW_SETPRN("BO"));
        const int n = print_opening_balance(range, false);
        if (count) *count = n;
        // The print stream is flushed and closed before the file is read, or its last lines may
        // not be on disk yet.
        term::print_flush();
        term::print_close();
        std::istringstream in(test::slurp(os::to_host("BO.PRN")));
        Lines lines;
        for (std::string l; std::getline(in, l);) {
            // The trailing '\r' is dropped so the width checks count only the printed columns.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
    static OpeningBalanceRange range(int kind = 1, bool itemised = true) {
        OpeningBalanceRange r;
        r.year = "2024";
        r.kind = kind;
        r.itemised = itemised;
        return r;
    }
    static const std::string* find(const Lines& lines, const std::string& part) {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return &l;
        return nullptr;
    }
    static int count(const Lines& lines, const std::string& part) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

TEST_F(OpeningBalance, ItemisedListOfBookValues) {
    int printed = 0;
    const Lines lines = print(range(), &printed);
    // KOPARKA, WIERTARKA and LICENCJA are printed; SPAWARKA and INNY ROK are left out.
    EXPECT_EQ(printed, 3);
    const std::string* koparka = find(lines, "KOPARKA");
    ASSERT_NE(koparka, nullptr);
    EXPECT_EQ(koparka->size(), 162u);
    EXPECT_EQ(koparka->substr(0, 4), "   1");
    // Group 4910001 is printed with a dash after its first three digits.
    EXPECT_EQ(koparka->substr(5, 8), "491-0001");
    // The net value is 10,000 − 3,000 = 7,000, and 30.00 is 3,000 / 10,000 as a percentage.
    EXPECT_NE(koparka->find("L    10.00     1.00        10,000.00         3,000.00         7,000.00     30.00"),
              std::string::npos)
        << *koparka;
    EXPECT_NE(find(lines, "WIERTARKA"), nullptr);  // zeros, received before the year
    EXPECT_EQ(find(lines, "SPAWARKA"), nullptr);   // zeros, received in the year
    EXPECT_EQ(find(lines, "INNY ROK"), nullptr);
    EXPECT_NE(find(lines, "Wydruk BO za rok 2024 - Specyfikacja  Amortyzacja księgowa"), nullptr);
    EXPECT_NE(find(lines, "Razem grupa 4"), nullptr);
    EXPECT_NE(find(lines, "Razem grupa W"), nullptr);
    const std::string* fixed = find(lines, "RAZEM GRUPY 0-9 KRST");
    ASSERT_NE(fixed, nullptr);
    // The fixed-asset total holds KOPARKA plus WIERTARKA's zeros, so it equals KOPARKA's own line.
    EXPECT_NE(fixed->find("10,000.00         3,000.00         7,000.00     30.00"), std::string::npos);
    const std::string* intangible = find(lines, "RAZEM WNiP");
    ASSERT_NE(intangible, nullptr);
    // The intangible total is 500 − 100 = 400, and 100 / 500 gives 20.00.
    EXPECT_NE(intangible->find("500.00           100.00           400.00     20.00"), std::string::npos);
    const std::string* all = find(lines, "OGÓŁEM");
    ASSERT_NE(all, nullptr);
    // The grand total is 3,100 / 10,500 = 29.52%, rounded.
    EXPECT_NE(all->find("10,500.00         3,100.00         7,400.00     29.52"), std::string::npos) << *all;
    // A group whose value is 0 wears 0.00.
    const std::string* zero = find(lines, "Razem grupa 8");
    // Only WIERTARKA's zeros fall in group 8, so its ratio column must print 0.00 rather than fail
    // on a zero value.
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->substr(zero->size() - 9), "     0.00");
}

TEST_F(OpeningBalance, KindsAndLayouts) {
    const struct {
        int kind;
        bool itemised;
        size_t width;
        const char* title;
    } cases[] = {
        {1, true, 162, "Specyfikacja  Amortyzacja księgowa"},
        {2, true, 162, "Specyfikacja  Amortyzacja podatkowa"},
        {3, true, 174, "Specyfikacja  Amortyzacja księgowa i podatkowa"},
        {1, false, 125, "Sumaryczny wg grup  Amortyzacja księgowa"},
        {3, false, 137, "Sumaryczny wg grup  Amortyzacja księgowa i podatkowa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Lines lines = print(range(c.kind, c.itemised));
        EXPECT_NE(find(lines, std::string("Wydruk BO za rok 2024 - ") + c.title), nullptr);
        const std::string* all = find(lines, "OGÓŁEM");
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->size(), c.width);
        EXPECT_EQ(find(lines, "KOPARKA") != nullptr, c.itemised);
        // Kind 3 closes with a book grand total and a tax grand total, so two lines carry OGÓŁEM.
        EXPECT_EQ(count(lines, "OGÓŁEM"), c.kind == 3 ? 2 : 1);
        if (!c.itemised) {
            // Each group total names its classification group.
            for (const char* name : {"Koparki", "Narzędzia", "Licencje"}) EXPECT_NE(find(lines, name), nullptr) << name;
        }
    }
    // Kind 3 prints a book and a tax line per asset; the tax line's identifying columns are empty.
    const Lines both = print(range(3));
    const auto at = std::find_if(both.begin(), both.end(), [](const std::string& l) { return l.find("KOPARKA") != std::string::npos; });
    ASSERT_NE(at, both.end());
    ASSERT_NE(at + 1, both.end());
    EXPECT_NE(at->find("Księgowa"), std::string::npos);
    // The first 81 columns of the tax line are blank.
    EXPECT_EQ((at + 1)->substr(0, 81), std::string(81, ' '));
    // The tax net is 9,000 − 2,000 = 7,000, and 2,000 / 9,000 gives 22.22.
    EXPECT_NE((at + 1)->find("Podatkowa   D    20.00     2.00         9,000.00         2,000.00         7,000.00     22.22"),
              std::string::npos)
        << *(at + 1);
}

TEST_F(OpeningBalance, WithoutTheGroupSplitOnlyTheGrandTotalCloses) {
    // With the split off, neither the 0-9 total nor the WNiP total may appear.
    params[assets::kStWsgrup] = Value(false);
    const Lines lines = print(range());
    EXPECT_EQ(find(lines, "RAZEM GRUPY 0-9 KRST"), nullptr);
    EXPECT_EQ(find(lines, "RAZEM WNiP"), nullptr);
    EXPECT_NE(find(lines, "OGÓŁEM"), nullptr);
}

TEST_F(OpeningBalance, RangesNarrowTheRowsAndNameThemselvesInTheTitles) {
    OpeningBalanceRange rg = range();
    // With the upper bound "8", group 8000001 still prints while 4910001 and W000001 do not.
    rg.group_from = "8000000";
    rg.group_to = "8";
    Lines lines = print(rg);
    EXPECT_NE(find(lines, "WIERTARKA"), nullptr);
    EXPECT_EQ(find(lines, "KOPARKA"), nullptr);
    EXPECT_EQ(find(lines, "LICENCJA"), nullptr);
    EXPECT_NE(find(lines, "Zakres grup: od 8000000 do 8"), nullptr);

    rg = range();
    // Assets 2 to 4 keep WIERTARKA and LICENCJA. SPAWARKA falls in the range too, but stays out
    // because of its zeros.
    rg.number_from = r("2", 11);
    rg.number_to = r("4", 11);
    lines = print(rg);
    EXPECT_EQ(find(lines, "KOPARKA"), nullptr);
    EXPECT_NE(find(lines, "LICENCJA"), nullptr);
    EXPECT_NE(find(lines, "Zakres numerów inwentarzowych:  od 2 do 4"), nullptr);

    int printed = -1;
    rg = range();
    // No yearly rows exist for 2019, so the count must be zero.
    rg.year = "2019";
    lines = print(rg, &printed);
    EXPECT_EQ(printed, 0);
}

TEST_F(OpeningBalance, ExtraFilterValueWithQuotesIsMatchedAsData) {
    // The serial holds both kinds of quote and operator-like text. Only LICENCJA carries it, so
    // any other card matching would show the value was not compared as plain data.
    const std::string serial = "X\"1' + .T.";
    ASSERT_TRUE(test::change_field(kKst, 6, r("4", 11), "NRFABR", Value(serial)));
    OpeningBalanceRange rg = range();
    rg.filter_field = "NRFABR";
    // The value is padded to the field's width of 20 characters.
    rg.filter_value = Value(serial + std::string(20 - serial.size(), ' '));
    const Lines lines = print(rg);
    EXPECT_NE(find(lines, "LICENCJA"), nullptr);
    EXPECT_EQ(find(lines, "KOPARKA"), nullptr);
    EXPECT_EQ(find(lines, "WIERTARKA"), nullptr);
}

TEST_F(OpeningBalance, FundTableOpenedForTheFilterFieldIsClosedWhenTheReportEnds) {
    params[assets::kStWdfiltr] = Value("FUNDUSZ");
    // The fund table is opened and closed again so it is certainly not open before the report
    // starts.
    open(102);
    dbf::close(102);
    bool open_in_dialog = false;
    test::AlertCapture dialog({}, 1);
    dialog.on_call = [&](Args a) {
        // Records whether FUNDUSZ is open at the moment the range dialog appears.
        if (arg(a, 0).text_or() == "Podaj zakres wydruku") open_in_dialog = dbf::area_of("FUNDUSZ") != 0;
    };
    PRINT_BO(false);
    EXPECT_TRUE(open_in_dialog);
    // Once the report ends, the table it opened for the filter must be closed again.
    EXPECT_EQ(dbf::area_of("FUNDUSZ"), 0);
}

TEST_F(OpeningBalance, ReportLeavesTheTablesAsTheyWereAndSaysWhenNothingWasPrinted) {
    auto state = [] {
        // Records each table's order and record number, plus the selected area.
        std::vector<std::pair<int, uint32_t>> s;
        for (int n : {kKrst, kKst, kRocz}) {
            dbf::AreaScope a(n);
            s.emplace_back(dbf::order(), dbf::recno());
        }
        s.emplace_back(dbf::select(), 0);
        return s;
    };
    for (int n : {kKrst, kKst, kRocz}) {
        dbf::AreaScope a(n);
        // The tables are set to non-default orders and moved to their second records, so a report
        // that reset them to order 1 or to the top would be caught.
        dbf::set_order(n == kKst ? 3 : 1);
        dbf::go_top();
        dbf::skip(1);
    }
    dbf::select(kKrst);
    const auto before = state();
    // The dialog is answered with its defaults (the current year) at once; the print has no destination, so
    // nothing comes of it but the tables must be back.
    params[3] = Value("201903");
    PRINT_BO(false);
    EXPECT_EQ(state(), before);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Brak danych do wydruku");

    // Esc on the dialog.
    alerts.clear();
    // The dialog is left with key 27 (Esc); the report must still put every table back as it was.
    otherwise = 0;
    term::set_last_key(27);
    PRINT_BO(false);
    EXPECT_EQ(state(), before);
}

TEST_F(OpeningBalance, YearBeyondTheProcessingYearIsRefusedInTheDialog) {
    test::AlertCapture dialog({}, 1);
    dialog.forms = true;
    const std::vector<std::string>& messages = dialog.texts;
    auto backend = std::make_unique<term::ScriptedBackend>();
    // The keys type "2099", press Enter, then Esc. The year is refused, the dialog is left, and
    // the range's year stays 2024.
    backend->add_keys("\"2099\"\nEnter\nEsc\n");
    term::set_backend(std::move(backend));
    OpeningBalanceRange rg = range();
    EXPECT_FALSE(ZAKRES_BO(rg));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Rok większy niż aktualny rok przetwarzania!");
    EXPECT_EQ(rg.year, "2024");
}

}  // namespace
}  // namespace vk::reports
