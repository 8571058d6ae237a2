// The built program on the demo installation: a voucher typed with two lines in the voucher screen, its
// balance checked and printed; the vouchers a period close wrote, shown there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class VoucherRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
        date_ = year_ + ".03.15";
        program_.set_parameters({{"ST_RM", Value(year_ + "03")},
                                 {"ST_ROK", Value(std::stoi(year_))},
                                 {"ST_BO", Value(true)},
                                 {"ST_CZODPIS", Value("M")},
                                 {"ST_MCFIN", Value("01")},
                                 {"ST_DEKRET", Value(true)}});
    }

    std::string print_file(const char* name) {
        std::ifstream in(program_.root() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A field (the voucher number unless named) of the live rows of a data table; "(none)" for a field the
    // table lacks.
    std::vector<std::string> rows(const char* table, const char* field = "NRDOW") {
        std::vector<std::string> out;
        os::set_root(program_.root());
        dbf::AreaScope area(200);
        EXPECT_TRUE(dbf::use(std::string("\\TQ\\DANE\\ST\\") + table, {false, true, "T"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted())
                out.emplace_back(dbf::field_pos(field) ? text::alltrim(dbf::get(field).text_or()) : "(none)");
        dbf::close();
        return out;
    }

    // The debit sums of the decree lines by debit account, as the table stores the account.
    std::map<std::string, double> debit_sums() {
        std::map<std::string, double> out;
        os::set_root(program_.root());
        dbf::AreaScope area(200);
        EXPECT_TRUE(dbf::use("\\TQ\\DANE\\ST\\STDEKR.DBF", {false, true, "T"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted()) out[dbf::get("KONTO").text_or()] += dbf::get("WARTOSC").num_or(0);
        dbf::close();
        return out;
    }

    test::ScriptedRun program_{"vk-voucher-run"};
    std::string year_;  // of the runs' today
    std::string date_;
};

// The destination dialog's third choice, a print file named by the keys.
const std::string kToPrintFile = "Right\nRight\nEnter\nCtrl+Y\n";

TEST_F(VoucherRun, AVoucherTypedWithTwoLinesIsBalancedAndPrinted) {
    // "5 Obsługa dekretów", "1 Dowody księgowe": the form opens on the entry of the first voucher.
    const std::string keys =
        "Enter\n\"5\"\n\"1\"\n"
        // The header: number, journal, the two dates.
        "\"D1\"\nEnter\nEnter\n\"" +
        date_ + "\"\nEnter\n\"" + date_ +
        "\"\nEnter\n"
        // To the lines, and two lines added: the debit, then the credit.
        "F2\n\"D\"\n"
        "Enter\nEnter\n\"201\"\nEnter\nEnter\nEnter\n\"100\"\nEnter\nEnter\n\"ZAKUP\"\nEnter\nEnter\n"
        "Enter\nEnter\nEnter\n\"301\"\nEnter\nEnter\n\"100\"\nEnter\nEnter\n\"ZAKUP\"\nEnter\nEnter\n"
        "Esc\n"
        // The balance check.
        "Alt+F2\nEnter\n"
        // "Wydrukuj" into the print file DOW, the range accepted.
        "\"W\"\n" +
        kToPrintFile + "\"DOW\"\nEnter\nEnter\nPgDn\nEsc\n";
    program_.run(keys + "Esc\nEsc\nEsc\nEsc\n");
    const std::string all = program_.screens_text();
    EXPECT_TRUE(program_.shown("DOWODY KSIĘGOWE")) << all;
    EXPECT_TRUE(program_.shown("Dowód zbilansowany")) << all;
    EXPECT_TRUE(program_.shown("Suma wartości WN =")) << all;
    // The lines as typed: accounts filled with zeros, the amounts under "Wartość".
    EXPECT_TRUE(program_.shown("2010000000000                                        100.00")) << all;
    EXPECT_TRUE(program_.shown("3010000000000                         100.00")) << all;
    const std::string printed = print_file("DOW.PRN");
    for (const char* part : {"WYDRUK DOWODÓW KSIĘGOWYCH", "Dowód D1", "OGÓŁEM:", "200.00"})
        EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed << all;

    // "6 Wydruki", "5 Dekrety" prints the same.
    program_.run("Enter\n\"6\"\n\"5\"\n" + kToPrintFile +
                 "\"DOW2\"\nEnter\nEnter\nPgDn\nEsc\nEsc\nEsc\nEsc\n");
    // The same but for the closing line's time.
    auto body = [](const std::string& file) { return file.substr(0, file.find("KONIEC RAPORTU")); };
    EXPECT_EQ(body(print_file("DOW2.PRN")), body(printed)) << program_.screens_text();
}

// "Korekta" asked on the fourth account of a line with neither debit nor credit takes the cursor back to the
// credit account, where the line is mended.
TEST_F(VoucherRun, KorektaOnTheFourthAccountGoesBackToTheCredit) {
    program_.run("Enter\n\"5\"\n\"1\"\n\"D1\"\nEnter\nEnter\n\"" + date_ + "\"\nEnter\n\"" + date_ +
                 "\"\nEnter\n"
                 // Both accounts left empty: accepted on the credit, "Korekta" on the fourth.
                 "F2\n\"D\"\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\nRight\nEnter\n"
                 "\"201\"\nEnter\nEnter\n\"100\"\nEnter\nEnter\n\"ZAKUP\"\nEnter\nEnter\n"
                 "Esc\nEsc\nEsc\nEsc\nEsc\n");
    os::set_root(program_.root());
    dbf::AreaScope area(200);
    ASSERT_TRUE(dbf::use("\\TQ\\DANE\\ST\\STDEKR.DBF", {false, true, "T"}));
    ASSERT_FALSE(dbf::eof()) << program_.screens_text();
    EXPECT_EQ(dbf::get("KONTOMA").text_or(), "2010000000000") << program_.screens_text();
    EXPECT_EQ(std::string(text::alltrim(dbf::get("KONTO4").text_or())), "");
    EXPECT_DOUBLE_EQ(dbf::get("WARTOSC").num_or(0), 100);
    dbf::close();
}

// With no export algorithm among the parameters the export asks for one: its look-up lists the demo's algorithms
// whole, over the dialog.
TEST_F(VoucherRun, TheExportsAlgorithmLookUpListsEveryAlgorithm) {
    program_.set_parameters({{"ST_RM", Value(year_ + "03")}, {"ST_ROK", Value(std::stoi(year_))},
                             {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")}, {"ST_MCFIN", Value("01")},
                             {"ST_DEKRET", Value(true)}, {"ST_ALGEXP", Value(std::string(10, ' '))}});
    program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    program_.run("Enter\n\"5\"\n\"1\"\nAlt+F1\nTab\nEsc\nEsc\nEsc\nEsc\nEsc\nEsc\nEsc\n");
    const size_t list = program_.first_showing("EKSPORT DOWODU DO PACZKI FK");
    ASSERT_LT(list, program_.screens().size()) << program_.screens_text();
    EXPECT_NE(program_.screens()[list].find("DEKRET ODPISU AMORTYZACYJNEGO"), std::string::npos)
        << program_.screens()[list];
}

// The demo's posting algorithm writes the month's voucher in the close; the voucher screen shows it with its
// lines.
TEST_F(VoucherRun, TheVoucherOfAPeriodCloseIsShownWithItsLines) {
    program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    program_.run("Enter\n\"5\"\n\"1\"\nF2\nEsc\nEsc\nEsc\nEsc\n");
    const std::string all = program_.screens_text();
    EXPECT_TRUE(program_.shown("Nr dowodu: AM" + year_ + "03")) << all;
    EXPECT_TRUE(program_.shown("4010000000000  0710000000000")) << all;
    EXPECT_TRUE(program_.shown("Amortyzacja")) << all;
    EXPECT_TRUE(program_.shown(year_ + "03")) << all;
    const size_t lines = rows("STDEKR.DBF").size();
    ASSERT_GT(lines, 1u);

    // Renamed in the header, the voucher takes its lines along; deleted, it takes them with it.
    program_.run("Enter\n\"5\"\n\"1\"\n\"A\"\nCtrl+Y\n\"X1\"\nPgDn\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_EQ(rows("STDOW.DBF"), std::vector<std::string>{"X1"}) << program_.screens_text();
    EXPECT_EQ(rows("STDEKR.DBF"), std::vector<std::string>(lines, "X1"));
    program_.run("Enter\n\"5\"\n\"1\"\n\"K\"\nEnter\nEnter\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_TRUE(program_.shown("Usunięcie dowodu pociągnie za sobą usunięcie wszystkich dekretów."))
        << program_.screens_text();
    EXPECT_EQ(rows("STDOW.DBF"), std::vector<std::string>{});
    EXPECT_EQ(rows("STDEKR.DBF"), std::vector<std::string>{});
}

// A line typed into a close's voucher with the account its algorithm writes stores that account as the
// algorithm's lines do: one spelling, one sum for the account.
TEST_F(VoucherRun, ATypedLineAndAnAlgorithmsLineStoreOneAccountAlike) {
    program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    const double written = [&] {
        double sum = 0;
        for (const auto& [account, amount] : debit_sums()) sum += amount;
        return sum;
    }();
    ASSERT_GT(written, 0) << program_.screens_text();
    // A debit line on 401 added to the voucher's lines.
    program_.run("Enter\n\"5\"\n\"1\"\nF2\n\"D\"\nEnter\nEnter\n\"401\"\nEnter\nEnter\nEnter\n"
                 "\"100\"\nEnter\nEnter\n\"KOREKTA\"\nEnter\nEnter\nEsc\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_EQ(debit_sums(), (std::map<std::string, double>{{"4010000000000", written + 100}}))
        << program_.screens_text();
}

// A line typed into a close's voucher, the form standing on one of the close's lines, has no period under
// "Automat": the close's cancellation takes the close's lines and leaves it.
TEST_F(VoucherRun, ALineTypedIntoAClosesVoucherHasNoPeriod) {
    program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    const std::string period = year_ + "03";
    ASSERT_EQ(rows("STDEKR.DBF", "RRRRMM"), std::vector<std::string>(4, period)) << program_.screens_text();
    program_.run("Enter\n\"5\"\n\"1\"\nF2\n\"D\"\nEnter\nEnter\n\"401\"\nEnter\nEnter\nEnter\n"
                 "\"100\"\nEnter\nEnter\n\"KOREKTA\"\nEnter\nEnter\nEsc\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_EQ(rows("STDEKR.DBF", "TRESC").back(), "KOREKTA") << program_.screens_text();
    EXPECT_EQ(rows("STDEKR.DBF", "RRRRMM").back(), "");
    program_.run("Enter\n\"7\"\n\"2\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_EQ(rows("STDEKR.DBF", "TRESC"), std::vector<std::string>{"KOREKTA"}) << program_.screens_text();
}

// The lines part shows the current voucher's lines whenever the voucher screen waits for a key: on entry, after
// "Następny", after a header move and after a message box; a line of another voucher is never among them.
TEST_F(VoucherRun, TheLinesShownAreAlwaysTheCurrentVouchers) {
    // Two months closed: two vouchers of four lines each.
    for (int close = 0; close < 2; ++close) program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    // On entry; "Następny"; down to the second voucher and "Następny" again; the export and its message; back up.
    program_.run("Enter\n\"5\"\n\"1\"\n\"N\"\nDown\n\"N\"\nAlt+F1\nEnter\nUp\nEsc\nEsc\nEsc\nEsc\n");
    size_t checked = 0;
    for (const std::string& screen : program_.screens()) {
        const size_t number = screen.find("Nr dowodu: AM");
        // A message box stands over the first line.
        if (number == std::string::npos || screen.find(test::utf8("Naciśnij ENTER")) != std::string::npos) continue;
        const std::string period = screen.substr(number + 13, 6);
        std::vector<std::string> periods;
        std::istringstream rows(screen);
        for (std::string row; std::getline(rows, row);)
            if (const size_t at = row.find("Amortyzacja "); at != std::string::npos) {
                std::istringstream words(row.substr(at));
                std::string word, card, shown;
                words >> word >> card >> shown;
                periods.push_back(shown);
            }
        EXPECT_EQ(periods, std::vector<std::string>(4, period)) << screen;
        ++checked;
    }
    EXPECT_GE(checked, 5u) << program_.screens_text();
}

// The export's stamp shows in the header as soon as the message is closed, whether the voucher or its lines
// were active.
TEST_F(VoucherRun, TheExportsStampShowsAtOnce) {
    const std::string close = "Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n";
    program_.run(close);
    program_.run(close);
    // The first voucher exported from its header, the second from its lines.
    program_.run("Enter\n\"5\"\n\"1\"\nAlt+F1\nEnter\nDown\nF2\nAlt+F1\nEnter\nEsc\nEsc\nEsc\nEsc\nEsc\n");
    for (const char* month : {"03", "04"}) {
        bool stamped = false;
        for (const std::string& screen : program_.screens())
            stamped = stamped || (screen.find("Nr dowodu: AM" + year_ + month) != std::string::npos &&
                                  screen.find(test::utf8("Eksportował:  0")) != std::string::npos);
        EXPECT_TRUE(stamped) << month << "\n" << program_.screens_text();
    }
}

// The demo's export algorithm: Alt+F1 appends the lines of the voucher on the screen, with their accounts, to
// the posting package and stamps the voucher; a second export of it adds nothing.
TEST_F(VoucherRun, TheDemoExportsTheVoucherIntoThePackage) {
    program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    program_.run("Enter\n\"5\"\n\"1\"\nAlt+F1\nEnter\nAlt+F1\nEnter\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_TRUE(program_.shown("Generowanie zostało zakończone.")) << program_.screens_text();
    // Stamped with the user's number: shown so on the next entry.
    program_.run("Enter\n\"5\"\n\"1\"\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_TRUE(program_.shown("Eksportował:  0")) << program_.screens_text();
    EXPECT_EQ(rows("PACZFK.DBF"), std::vector<std::string>(4, "AM" + year_ + "03")) << program_.screens_text();
    EXPECT_EQ(rows("STDEKR.DBF"), std::vector<std::string>(4, "AM" + year_ + "03"));
    // With their accounts, as the lines store them.
    EXPECT_EQ(rows("PACZFK.DBF", "KONTO"), std::vector<std::string>(4, "4010000000000"));
    EXPECT_EQ(rows("PACZFK.DBF", "KONTOMA"), std::vector<std::string>(4, "0710000000000"));
    EXPECT_EQ(rows("PACZFK.DBF", "KONTO4"), std::vector<std::string>(4, ""));
}

// A month's voucher exported into the posting package, with or without a line typed into it: its close is not
// cancelled (the ledger may have taken the package over), so closing on and exporting again leaves the
// package holding each of the month's lines once; the second export, on the exported voucher, says why it
// sent nothing.
TEST_F(VoucherRun, AnExportedVoucherReachesThePackageOnce) {
    const std::string close = "Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n";
    const std::string type_line =
        "Enter\n\"5\"\n\"1\"\nF2\n\"D\"\nEnter\nEnter\n\"401\"\nEnter\nEnter\nEnter\n"
        "\"100\"\nEnter\nEnter\n\"KOREKTA\"\nEnter\nEnter\nEsc\nEsc\nEsc\nEsc\nEsc\n";
    const std::string export_first = "Enter\n\"5\"\n\"1\"\nAlt+F1\nEnter\nEsc\nEsc\nEsc\nEsc\n";
    // The refusal's message closed with Enter.
    const std::string cancel = "Enter\n\"7\"\n\"2\"\nRight\nEnter\nEnter\nEsc\nEsc\nEnter\n";
    const std::string march = "AM" + year_ + "03";
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "with a typed line" : "as the close made it");
        if (typed) {
            std::filesystem::remove_all(program_.root());
            SetUp();
        }
        program_.run(close);
        if (typed) program_.run(type_line);
        program_.run(export_first);
        const std::vector<std::string> sent = rows("PACZFK.DBF", "TRESC");
        ASSERT_EQ(sent.size(), typed ? 5u : 4u) << program_.screens_text();
        program_.run(cancel);
        EXPECT_TRUE(program_.shown("Anulowanie zamknięcia okresu niemożliwe")) << program_.screens_text();
        EXPECT_EQ(rows("STDEKR.DBF", "TRESC"), sent);
        program_.run(close);
        program_.run(export_first);
        EXPECT_TRUE(program_.shown("Nie wysłano żadnych danych.")) << program_.screens_text();
        EXPECT_TRUE(program_.shown("Dowód " + march + " wyeksportowano już"));
        EXPECT_FALSE(program_.shown("Generowanie zostało zakończone."));
        EXPECT_EQ(rows("PACZFK.DBF", "TRESC"), sent);
        EXPECT_EQ(rows("PACZFK.DBF"), std::vector<std::string>(sent.size(), march));
    }
}

}  // namespace
}  // namespace vk
