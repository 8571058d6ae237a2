// Vouchers and their lines: the checks of a typed line, the balance, renumbering and deletion as one unit
// (another station holding a line, a station killed inside the unit) and the removal of a cancelled close's
// lines.
#include "documents/vouchers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/asset_tables.h"
#include "depreciation/period_close.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "support/child_process.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::documents {
namespace {

using test::amount;
using test::d;

// Work area used as a second station. It is kept apart from the areas of the fixture's own voucher
// and line tables.
constexpr int kOtherStation = 400;

class Vouchers : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        open(kVoucherTable);
        open(kLineTable);
    }
    void voucher(const char* nr, Value date = d(2024, 3, 31)) {
        add(kVoucherTable, {{"NRDOW", Value(nr)}, {"DATA_K", date}, {"DATA_DOW", date}});
    }
    void line(const char* nr, int poz, int kol, const char* debit, const char* credit, double value,
              const char* rm = "") {
        // Accounts are padded through PADRKONTO to width 13, as typed lines are stored. rm fills
        // RRRRMM, which is the close's period and stays empty for typed lines.
        add(kLineTable, {{"NRDOW", Value(nr)},
                         {"NR_POZ", Value(poz)},
                         {"KOL_POZ", Value(kol)},
                         {"KONTO", Value(PADRKONTO(debit, 13))},
                         {"KONTOMA", Value(PADRKONTO(credit, 13))},
                         {"WARTOSC", amount(value)},
                         {"RRRRMM", Value(rm)}});
    }
    // "NRDOW/POZ/KOL" of every live line, in the file's order; the live voucher numbers. The table is open
    // again afterwards.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        // Row values come back as padded text. stoi strips the padding, so a line reads "A1/1/1".
        for (const test::Row& r : test::table_rows(kLineTable, true))
            out.push_back(r.at("NRDOW") + "/" + std::to_string(std::stoi(r.at("NR_POZ"))) + "/" +
                          std::to_string(std::stoi(r.at("KOL_POZ"))));
        open(kLineTable);
        return out;
    }
    std::vector<std::string> vouchers() {
        std::vector<std::string> out;
        for (const test::Row& r : test::table_rows(kVoucherTable, true)) out.push_back(r.at("NRDOW"));
        open(kVoucherTable);
        return out;
    }
    // Leaves the voucher table selected with order 1 on the seeked voucher, so its recno can be
    // passed to renumber_voucher and delete_voucher acts on it.
    static void go_to_voucher(const char* nr) {
        dbf::select(kVoucherTable);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value(nr)));
    }
    // Another station's open of the lines, holding the line of a voucher and position.
    static void hold_line_elsewhere(const char* nr, int poz) {
        std::string path;
        {
            dbf::AreaScope t(kLineTable);
            const std::string host = dbf::table_path();
            // Keeps only the file name after the last '/' and roots it at "\", for example
            // ".../STDEKR.DBF" becomes "\STDEKR.DBF".
            path = "\\" + host.substr(host.rfind('/') + 1);
        }
        dbf::AreaScope a(kOtherStation);
        ASSERT_TRUE(dbf::use(path, {.exclusive = false, .read_only = false, .alias = "OTHER"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (text::rtrim(dbf::get("NRDOW").text_or()) == nr && dbf::get("NR_POZ").num_or(0) == poz) break;
        // Fails the test if no line matched, rather than locking the end-of-file position.
        ASSERT_FALSE(dbf::eof());
        ASSERT_TRUE(dbf::rlock());
    }
};

// GENNRPOZ proposes the voucher's highest position plus one, or 1 when the voucher has no lines.
// GENNRKOL proposes the highest sub-position under that position plus one. Traced: A1 holds 1/1
// and 4/2, so GENNRPOZ gives 5; position 4 gives 3 and the empty position 2 gives 1. C1's 7/1
// gives 8 and 2. B1 and the unknown ZZ give 1 and 1, so lines of neighbouring vouchers are never
// counted.
TEST_F(Vouchers, NewLinesAreProposedTheNextPositionAndSubPosition) {
    voucher("A1");
    voucher("C1");
    line("A1", 1, 1, "201", "", 10);
    line("A1", 4, 2, "201", "", 10);
    line("C1", 7, 1, "201", "", 10);
    voucher("B1");  // sorts between the other two, no lines yet
    struct Case {
        const char* nr;
        int poz;
        int expected_poz, expected_kol;
    } cases[] = {{"B1", 1, 1, 1}, {"A1", 4, 5, 3}, {"A1", 2, 5, 1}, {"C1", 7, 8, 2}, {"ZZ", 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nr);
        EXPECT_EQ(GENNRPOZ(c.nr), c.expected_poz);
        EXPECT_EQ(GENNRKOL(c.nr, c.poz), c.expected_kol);
    }
}

// VALPOZKOL rejects a position/sub-position pair already used in the voucher unless the match is
// the record passed as own; own 0 stands for a new line. Traced: A1 1/1 is rejected with own 0 but
// accepted as its own record. 1/2 belongs to another record, so it is rejected even with own. 1/3
// is free, and A2 has no lines.
TEST_F(Vouchers, ALineNumberIsUniqueInItsVoucherExceptForItself) {
    voucher("A1");
    line("A1", 1, 1, "201", "", 10);
    line("A1", 1, 2, "201", "", 10);
    uint32_t own = 0;
    {
        dbf::AreaScope in(kLineTable);
        dbf::go_top();
        own = dbf::recno();
    }
    struct Case {
        const char* nr;
        int poz, kol;
        uint32_t own;
        bool accepted;
    } cases[] = {{"A1", 1, 1, 0, false},
                 {"A1", 1, 1, own, true},
                 {"A1", 1, 2, own, false},
                 {"A1", 1, 3, 0, true},
                 {"A2", 1, 1, 0, true}};
    for (const Case& c : cases) {
        alerts.clear();
        EXPECT_EQ(VALPOZKOL(c.nr, c.poz, c.kol, c.own), c.accepted) << c.nr << c.poz << c.kol << c.own;
        EXPECT_EQ(alerts, c.accepted ? std::vector<std::string>{}
                                     : std::vector<std::string>{"Duplikat numeru dekretu."});
    }
}

// PADRKONTO trims spaces and pads on the right with '0' to the width: " 20-1 " becomes "20-1",
// then "20-100". Empty input stays all spaces, and a longer account is kept whole.
TEST_F(Vouchers, AccountsArePaddedWithZerosToTheirWidth) {
    struct Case {
        const char* typed;
        size_t width;
        const char* stored;
    } cases[] = {{"201", 13, "2010000000000"},
                 {"201", 6, "201000"},
                 {" 20-1 ", 6, "20-100"},
                 {"", 6, "      "},
                 {"1234567", 6, "1234567"}};
    for (const Case& c : cases) EXPECT_EQ(PADRKONTO(c.typed, c.width), c.stored) << c.typed;
}

// KONTRK accepts silently when either account is non-blank. When both are blank (a single space
// counts as blank) it asks once: answer 1 accepts, answer 2 refuses.
TEST_F(Vouchers, ALineWithoutDebitAndCreditAccountIsAcceptedOnlyWhenAsked) {
    const std::string question = "Co najmniej jedno z kont powinno być wypełnione.";
    struct Case {
        const char* debit;
        const char* credit;
        int answer;
        bool accepted;
        bool asked;
    } cases[] = {{"201", "", 2, true, false},
                 {"", "301", 2, true, false},
                 {" ", " ", 1, true, true},
                 {"", "", 2, false, true}};
    for (const Case& c : cases) {
        alerts.clear();
        answers = {c.answer};
        EXPECT_EQ(KONTRK(c.debit, c.credit), c.accepted) << c.debit << "|" << c.credit;
        EXPECT_EQ(alerts.size(), c.asked ? 1u : 0u);
        if (c.asked && !alerts.empty()) {
            EXPECT_EQ(alerts[0], question);
        }
    }
}

// KONTRD accepts only an operation date in the same year and month as the voucher date. An empty
// date is refused, and every refusal gives the same message.
TEST_F(Vouchers, TheOperationDateLiesInTheMonthOfTheVoucher) {
    const Date voucher_date = Date::from_ymd(2024, 3, 15);
    struct Case {
        Date operation;
        bool accepted;
    } cases[] = {{Date::from_ymd(2024, 3, 1), true},
                 {Date::from_ymd(2024, 3, 31), true},
                 {Date::from_ymd(2023, 3, 15), false},  // the same month of another year
                 {Date::from_ymd(2024, 4, 1), false},
                 {Date(), false}};
    for (const Case& c : cases) {
        alerts.clear();
        EXPECT_EQ(KONTRD(c.operation, voucher_date), c.accepted) << c.operation.dtos();
        EXPECT_EQ(alerts, c.accepted ? std::vector<std::string>{}
                                     : std::vector<std::string>{
                                           "Data operacji musi być z miesiąca daty do zaksięgowania."});
    }
}

// KONTRDOW sums the debit side over lines with a debit account and the credit side over lines with
// a credit account, so a line with both accounts counts on both sides. Voucher C's ten 0.10 debits
// must total exactly 1.00 to balance its 1.00 credit. Sums print with thousands separators, and
// equal negative sides still balance.
TEST_F(Vouchers, TheBalanceSumsEachSideInWholeCents) {
    voucher("B");
    line("B", 1, 1, "201", "301", 100);
    voucher("C");
    for (int i = 1; i <= 10; ++i) line("C", i, 1, "201", "", 0.10);
    line("C", 11, 1, "", "301", 1.00);
    voucher("U");
    line("U", 1, 1, "201", "", 100.05);
    line("U", 2, 1, "", "301", 1234567.89);
    voucher("S");  // a reversal: both sides negative
    line("S", 1, 1, "201", "301", -999.98);
    struct Case {
        const char* nr;
        std::string message;
    } cases[] = {
        {"B", "Dowód zbilansowany;Suma wartości WN =           100.00;Suma wartości MA =           100.00"},
        {"C", "Dowód zbilansowany;Suma wartości WN =             1.00;Suma wartości MA =             1.00"},
        {"U",
         "Wartość WN dowodu <> wartości MA;Suma wartości WN =           100.05;"
         "Suma wartości MA =     1,234,567.89"},
        {"S", "Dowód zbilansowany;Suma wartości WN =          -999.98;Suma wartości MA =          -999.98"},
    };
    for (const Case& c : cases) {
        alerts.clear();
        KONTRDOW(c.nr);
        EXPECT_EQ(alerts, std::vector<std::string>{c.message}) << c.nr;
    }
}

// Renumbering rewrites NRDOW on the header and on every A1 line wherever it lies in the file. B1's
// line between them stays as it was, and no alert is given.
TEST_F(Vouchers, ARenumberedVoucherCarriesEveryLine) {
    voucher("A1");
    voucher("B1");
    line("A1", 1, 1, "201", "", 10);
    line("B1", 1, 1, "201", "", 10);
    line("A1", 1, 2, "201", "", 10);
    line("A1", 2, 1, "", "301", 20);
    go_to_voucher("A1");
    EXPECT_TRUE(renumber_voucher(dbf::recno(), "A1", "Z9"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Z9/1/1", "B1/1/1", "Z9/1/2", "Z9/2/1"}));
    EXPECT_EQ(vouchers(), (std::vector<std::string>{"Z9", "B1"}));
    EXPECT_EQ(alerts, std::vector<std::string>{});
}

// Line A1/3 is locked by the other station. Both operations fail with one alert each and change
// nothing. The header callback is never called, so the lines are claimed before the header is
// removed.
TEST_F(Vouchers, ALineHeldElsewhereStopsTheRenumberingAndTheDeletion) {
    voucher("A1");
    line("A1", 1, 1, "201", "", 10);
    line("A1", 2, 1, "201", "", 10);
    line("A1", 3, 1, "201", "", 10);
    hold_line_elsewhere("A1", 3);
    test::QuietRetry retry;  // gives up at once
    go_to_voucher("A1");
    EXPECT_FALSE(renumber_voucher(dbf::recno(), "A1", "Z9"));
    bool header_asked = false;
    go_to_voucher("A1");
    EXPECT_FALSE(delete_voucher([&] {
        header_asked = true;
        return tables::REMOVEREC();
    }));
    EXPECT_FALSE(header_asked);
    EXPECT_EQ(lines(), (std::vector<std::string>{"A1/1/1", "A1/2/1", "A1/3/1"}));
    EXPECT_EQ(vouchers(), std::vector<std::string>{"A1"});
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          "Numer dowodu nie mógł być zmieniony;dekrety dowodu są chwilowo niedostępne",
                          "Dowód nie mógł być usunięty;dekrety dowodu są chwilowo niedostępne"}));
    // Nothing of this station stays locked.
    dbf::AreaScope in(kLineTable);
    EXPECT_TRUE(dbf::locked_records().empty());
}

// delete_voucher removes the lines only when the header callback returns true. A declined callback
// returns false and leaves all three lines.
TEST_F(Vouchers, ADeletedVoucherTakesItsLinesOnlyWhenItsHeaderGoes) {
    voucher("A1");
    voucher("B1");
    line("A1", 1, 1, "201", "", 10);
    line("B1", 1, 1, "201", "", 10);
    line("A1", 2, 1, "201", "", 10);
    go_to_voucher("A1");
    EXPECT_FALSE(delete_voucher([] { return false; }));  // the user declined
    EXPECT_EQ(lines().size(), 3u);
    go_to_voucher("A1");
    EXPECT_TRUE(delete_voucher([] { return tables::REMOVEREC(); }));
    EXPECT_EQ(lines(), std::vector<std::string>{"B1/1/1"});
    EXPECT_EQ(vouchers(), std::vector<std::string>{"B1"});
}

// A station killed inside the unit, after the first line: the next open of the tables plays the unit back.
TEST_F(Vouchers, AStationKilledWhileRenumberingOrDeletingLeavesTheVoucherWhole) {
    voucher("A1");
    voucher("B1");
    line("A1", 1, 1, "201", "", 10);
    line("B1", 1, 1, "201", "", 10);
    line("A1", 2, 1, "201", "", 10);
    line("A1", 3, 1, "", "301", 20);
    const std::vector<std::string> all_lines{"A1/1/1", "B1/1/1", "A1/2/1", "A1/3/1"};
    for (bool renumbering : {true, false}) {
        SCOPED_TRACE(renumbering ? "renumbering" : "deleting");
        // Tables are closed before fork, so the child opens them itself and the parent's later
        // open plays the interrupted unit back.
        dbf::close_all();
        const pid_t child = ::fork();
        if (child == 0) {
            if (!tables::KORAOPEN(kVoucherTable, {}, "AP") || !tables::KORAOPEN(kLineTable, {}, "AP"))
                ::_exit(2);
            // The hook fires inside the unit, and the child kills itself with SIGKILL there. Exit
            // codes 2, 3 and 4 mark a child that never reached the kill.
            set_voucher_unit_hook([] { ::kill(::getpid(), SIGKILL); });
            dbf::select(kVoucherTable);
            dbf::set_order(1);
            if (!dbf::seek(Value("A1"))) ::_exit(3);
            if (renumbering)
                renumber_voucher(dbf::recno(), "A1", "Z9");
            else
                delete_voucher([] { return tables::REMOVEREC(); });
            ::_exit(4);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        open(kVoucherTable);
        open(kLineTable);
        // All lines and both headers are back in the original file order after the replay.
        EXPECT_EQ(lines(), all_lines);
        EXPECT_EQ(vouchers(), (std::vector<std::string>{"A1", "B1"}));
        // The orders were brought back too.
        EXPECT_EQ(GENNRPOZ("A1"), 4);
    }
}

// CLEARAUTO removes the lines whose RRRRMM equals a text period, then the vouchers left with no
// lines. A numeric 202403 removes nothing. Text "202403" removes AUTO1 and AUTO2 whole but keeps
// MIX for its typed line. TYPED stays, and so does OLD, whose period is 202402. The cases run in
// order on the same tables.
TEST_F(Vouchers, ACancelledCloseTakesItsLinesAndTheVouchersLeftEmpty) {
    voucher("AUTO1");  // written by the close alone
    voucher("AUTO2");
    voucher("MIX");  // the close's lines and a typed one
    voucher("TYPED");
    voucher("OLD");  // an earlier close
    line("AUTO1", 1, 1, "201", "", 10, "202403");
    line("AUTO1", 2, 1, "", "301", 10, "202403");
    line("AUTO2", 1, 1, "402", "", 5, "202403");
    line("MIX", 1, 1, "201", "", 10, "202403");
    line("MIX", 2, 1, "", "301", 10);
    line("TYPED", 1, 1, "201", "301", 7);
    line("OLD", 1, 1, "201", "301", 3, "202402");
    struct Case {
        Value period;
        std::vector<std::string> vouchers, lines;
    } cases[] = {
        {Value(202403),
         {"AUTO1", "AUTO2", "MIX", "TYPED", "OLD"},
         {"AUTO1/1/1", "AUTO1/2/1", "AUTO2/1/1", "MIX/1/1", "MIX/2/1", "TYPED/1/1", "OLD/1/1"}},
        {Value("202403"), {"MIX", "TYPED", "OLD"}, {"MIX/2/1", "TYPED/1/1", "OLD/1/1"}},
    };
    for (const Case& c : cases) {
        std::vector<Value> args{c.period};
        registry().call("CLEARAUTO", Args(args));
        EXPECT_EQ(vouchers(), c.vouchers) << c.period.is_text();
        EXPECT_EQ(lines(), c.lines);
    }
}

}  // namespace
}  // namespace vk::documents
