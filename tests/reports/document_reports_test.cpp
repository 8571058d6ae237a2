// The document list: the kept printouts in each order and kind, what each class shows and adds to the sums, the
// ranges, the list of one register's class, and the tables left as they were.
#include "reports/document_reports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "reports/register_data.h"

namespace vk::reports {
namespace {

using test::r;

class DocumentListReport : public test::RegisterData {
  protected:
    static DocumentListRange range(int order = 1, int kind = 1) {
        DocumentListRange g;
        g.order = order;
        g.kind = kind;
        return g;
    }
    std::string printed(const DocumentListRange& g, int* count = nullptr) {
        return print([&] { return print_document_list(g, false); }, count);
    }
    // The documents listed, by number.
    std::vector<std::string> listed(const DocumentListRange& g) {
        const std::string file = printed(g);
        std::vector<std::string> numbers;
        for (const char* n : {"1/2024", "2/2024", "3/2024", "4/2024", "5/2024", "6/2024", "7/2024"})
            if (!lines_with(file, n).empty()) numbers.push_back(n);
        return numbers;
    }
};

TEST_F(DocumentListReport, PrintoutsInEveryOrderAndKind) {
    const struct {
        int order, kind;
        const char* file;
    } cases[] = {{1, 1, "dok_dates_book.prn"}, {2, 3, "dok_numbers_both.prn"}, {3, 2, "dok_classes_tax.prn"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int count = 0;
        expect_fixture(printed(range(c.order, c.kind), &count), c.file);
        EXPECT_EQ(count, 7);
    }
}

TEST_F(DocumentListReport, EachClassShowsItsOwnDataAndSums) {
    const std::string file = printed(range());
    // A transfer shows the department and person it came from; a receipt the new ones; a data change the
    // previous number and state.
    const auto transfer = lines_with(file, "3/2024");
    ASSERT_EQ(transfer.size(), 1u);
    EXPECT_NE(transfer[0].find("Biuro                Nowak Anna"), std::string::npos) << transfer[0];
    const auto receipt = lines_with(file, "1/2024");
    ASSERT_EQ(receipt.size(), 1u);
    EXPECT_NE(receipt[0].find("2024.02.10                          Biuro                Nowak Anna"),
              std::string::npos)
        << receipt[0];
    const auto change = lines_with(file, "7/2024");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].substr(61, 11), r("3", 11)) << change[0];
    EXPECT_EQ(change[0].substr(change[0].size() - 18), "Czasowo nieczynny ") << change[0];
    // The receipt's memo follows its lines.
    EXPECT_EQ(lines_with(file, "Zakup wiertarki").size(), 1u);
    EXPECT_EQ(lines_with(file, "Faktura FV-77").size(), 1u);
    // Values: receipt 5,000, liquidation 20,000, value change 1,000, expert correction 10,000; depreciation:
    // liquidation 5,200, correction 50, expert correction 500.
    const auto total = lines_with(file, "RAZEM AMORTYZACJA KSIĘGOWA:");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_NE(total[0].find("       36,000.00         5,750.00"), std::string::npos) << total[0];
}

TEST_F(DocumentListReport, RangesNarrowTheList) {
    auto with = [](DocumentListRange g, auto change) {
        change(g);
        return g;
    };
    const struct {
        const char* what;
        DocumentListRange range;
        std::vector<std::string> numbers;
        const char* title;
    } cases[] = {
        {"dates", with(range(), [](auto& g) { g.from = Date::from_ymd(2024, 2, 10); g.to = Date::from_ymd(2024, 3, 5); }),
         {"1/2024", "2/2024", "3/2024"}, "Zakres dat: od 2024.02.10 do 2024.03.05"},
        {"numbers", with(range(2), [](auto& g) { g.number_from = r("3", 11); g.number_to = r("5", 11); }),
         {"2/2024", "6/2024", "7/2024"}, "Zakres numerów inwentarzowych:  od 3 do 5"},
        {"class", with(range(3), [](auto& g) { g.klass = "RO"; }), {"2/2024"}, "Klasyfikacja Rozchód"},
        {"class and start", with(range(3), [](auto& g) { g.klass = "ZW"; g.from = Date::from_ymd(2024, 3, 11); }),
         {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listed(c.range), c.numbers);
        if (*c.title) {
            EXPECT_FALSE(lines_with(printed(c.range), c.title).empty());
        }
    }
}

TEST_F(DocumentListReport, ByNumbersEachAssetHasItsHeaderAndTotal) {
    const std::string file = printed(range(2));
    EXPECT_EQ(lines_with(file, "Nr Inw:           1 Nazwa: KOPARKA").size(), 1u);
    const auto totals = lines_with(file, "RAZEM Nr inw.           1 AMORTYZACJA KSIĘGOWA:");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_NE(totals[0].find("        1,000.00            50.00"), std::string::npos) << totals[0];
}

TEST_F(DocumentListReport, ListOfOneRegistersClassAndTheTablesKept) {
    move_tables();
    const auto before = positions();
    // From the register of liquidations: only its class, and the dialog offers neither the class nor the order
    // by classes.
    std::string file;
    forms_on_terminal();
    const auto screens = with_keys("Esc\n", [] { PRINT_DOK(false, Value("RO")); });
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back().find("Klasyfikacja"), std::string::npos);
    EXPECT_EQ(screens.back().find("wg klasyfikacji"), std::string::npos);
    EXPECT_NE(screens.back().find("wg numer"), std::string::npos);
    EXPECT_EQ(positions(), before);
    DocumentListRange g = range();
    g.scope = "RO";
    g.klass = "RO";
    EXPECT_EQ(listed(g), std::vector<std::string>{"2/2024"});
}

}  // namespace
}  // namespace vk::reports
