// The voucher printout on a small fixture, printed into a print file and compared with the file kept in
// fixtures/ (VK_WRITE_FIXTURES=1 writes it afresh, to be read over before it is kept); the ranges of numbers
// and dates, a number holding quotes taken as data, and the tables' positions put back.
#include "reports/voucher_printout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "printing/print_target.h"
#include "reports/print_fixture.h"
#include "support/fixed_clock.h"

namespace vk::reports {
namespace {

namespace fs = std::filesystem;
using test::expect_fixture;
using test::amount;
using test::d;

// Table numbers that this fixture opens, fills and selects: the voucher headers and their lines.
constexpr int kStdow = 94, kStdekr = 95;

// Fixture with three vouchers: PK/2 with an export date, and PK/1 and one holding both quote
// kinds, both without one. They have five lines in all.
class VoucherPrintout : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        open(kStdow);
        open(kStdekr);
        // PK/2 is added before PK/1, and PK/1's position 2 before its position 1.
        voucher("PK/2", d(2024, 3, 20), d(2024, 3, 21), d(2024, 4, 2));
        voucher("PK/1", d(2024, 3, 5), d(2024, 3, 6), Value(Date()));
        voucher("A'B\"C", d(2024, 2, 1), d(2024, 2, 1), Value(Date()));
        line("PK/1", 2, 1, "4010000000000", "", 1234.56, "AMORTYZACJA");
        line("PK/1", 1, 1, "2010000000000", "3010000000000", 100.00, "ZAKUP");
        // Second column of PK/1's first position, with a credit account only and no text.
        line("PK/1", 1, 2, "", "0710000000000", 0.10, "");
        line("PK/2", 1, 1, "2010000000000", "", 99.99, "ODSETKI");
        line("A'B\"C", 1, 1, "2010000000000", "", 5.00, "CUDZYSLOW");
    }
    void voucher(const char* nr, const Value& dow, const Value& k, const Value& exp) {
        add(kStdow, {{"NRDOW", Value(nr)}, {"DATA_DOW", dow}, {"DATA_K", k}, {"DATA_EXP", exp}});
    }
    void line(const char* nr, int poz, int kol, const char* debit, const char* credit, double value,
              const char* text) {
        add(kStdekr, {{"NRDOW", Value(nr)},
                      {"NR_POZ", Value(poz)},
                      {"KOL_POZ", Value(kol)},
                      {"KONTO", Value(debit)},
                      {"KONTOMA", Value(credit)},
                      {"WARTOSC", amount(value)},
                      {"TRESC", Value(text)},
                      {"DATA_OP", d(2024, 3, 5)}});
    }
    // Prints with the clock held at 2024-03-15 12:34:56 (45296 seconds into the day). Any earlier
    // DOW.PRN is removed first; the error_code form keeps a missing file from throwing. Flush and
    // close come before the file is read back so that it is complete.
    std::string print(const VoucherRange& range, int* count = nullptr) {
        const test::FixedClock clock(Date::from_ymd(2024, 3, 15), 12 * 3600 + 34 * 60 + 56);
        std::error_code ec;
        fs::remove(os::to_host("DOW.PRN"), ec);
        EXPECT_TRUE(printing::USTAW_SETPRN("DOW"));
        const int n = print_vouchers(range, false);
        if (count) *count = n;
        term::print_flush();
        term::print_close();
        return test::slurp(os::to_host("DOW.PRN"));
    }
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    static size_t count_of(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(VoucherPrintout, EveryVoucherWithItsLinesAndTotals) {
    int lines = 0;
    expect_fixture(print(VoucherRange{}, &lines), "dowody_all.prn");
    // Five is every line of all three vouchers.
    EXPECT_EQ(lines, 5);
}

TEST_F(VoucherPrintout, TheRangesChooseTheVouchers) {
    // Only from, to, voucher_from and export_to are set; the other fields keep their defaults.
    auto range = [](const char* from, const char* to, Date dow_from = {}, Date exp_to = {}) {
        VoucherRange r;
        r.from = from;
        r.to = to;
        r.voucher_from = dow_from;
        r.export_to = exp_to;
        return r;
    };
    const struct Case {
        VoucherRange range;
        std::vector<std::string> shown, hidden;
        const char* title;
    } cases[] = {
        {range("PK/1", "PK/1"), {"Dowód PK/1"}, {"Dowód PK/2", "CUDZYSLOW"}, "Dowody: od nr PK/1 do nr PK/1"},
        {range("A'B\"C", "A'B\"C"), {"CUDZYSLOW"}, {"Dowód PK/"}, "Dowody: od nr A'B\"C do nr A'B\"C"},
        {range("", "", Date::from_ymd(2024, 3, 6)),
         {"Dowód PK/2"},
         {"Dowód PK/1", "CUDZYSLOW"},
         "Daty dowodu: od 2024.03.06"},
        {range("", "", {}, Date::from_ymd(2024, 4, 30)),
         {"Dowód PK/2"},
         {"Dowód PK/1", "CUDZYSLOW"},
         "Daty eksportu: do 2024.04.30"},
    };
    // The voucher-date case keeps only PK/2 (2024-03-20); PK/1 (03-05) and the quoted one (02-01)
    // fall before 03-06. Under export date up to 2024-04-30 only PK/2, exported 04-02, remains,
    // because the others have empty export dates.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string printed = print(c.range);
        EXPECT_NE(printed.find(c.title), std::string::npos) << printed;
        for (const std::string& s : c.shown) EXPECT_EQ(count_of(printed, s), 1u) << s;
        for (const std::string& s : c.hidden) EXPECT_EQ(count_of(printed, s), 0u) << s;
    }
    // Starts at -1 so that a count the printout never wrote cannot pass as zero. No number from
    // "ZZ" up is among the fixture's.
    int lines = -1;
    print(range("ZZ", ""), &lines);
    EXPECT_EQ(lines, 0);
}

// The printout must restore the lines table's order and record and leave its index count at three.
TEST_F(VoucherPrintout, TheTablesAreLeftAsTheyWere) {
    dbf::select(kStdekr);
    dbf::set_order(2);
    dbf::go_bottom();
    const uint32_t record = dbf::recno();
    print(VoucherRange{});
    dbf::select(kStdekr);
    EXPECT_EQ(dbf::order(), 2);
    EXPECT_EQ(dbf::recno(), record);
    EXPECT_EQ(dbf::order_count(), 3);
}

// The range's dates put by each field's key action (Tab) are the processing month's first and last day; in the
// closing-balance state after the year's last close, those of the financial year's last month.
TEST_F(VoucherPrintout, TheDatesKeysPutTheProcessingMonth) {
    forms_on_terminal();
    // Financial year starting in January, so "2024BZ" resolves to December 2024.
    params[assets::kStMcfin] = Value("01");
    const struct Case {
        const char* period;
        Date first, last;
    } cases[] = {{"202403", Date::from_ymd(2024, 3, 1), Date::from_ymd(2024, 3, 31)},
                 {"2024BZ", Date::from_ymd(2024, 12, 1), Date::from_ymd(2024, 12, 31)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        params[assets::kStRm] = Value(c.period);
        VoucherRange range;
        bool accepted = false;
        // Enter through the number fields, and Tab on each date field to put its date. PgDn
        // accepts the dialog.
        with_keys("Enter\nEnter\nTab\nEnter\nTab\nEnter\nPgDn\n", [&] { accepted = ZAKRES_DOWODY(range); });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(range.voucher_from, c.first);
        EXPECT_EQ(range.voucher_to, c.last);
    }
}

}  // namespace
}  // namespace vk::reports
