// Transfer orders: the row built from the form, the bank messages, the amounts, the printed order and its
// serial attachment, the account choice and the export to the writers of the payers' banks.
#include "bank/transfer_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "bank/amount_words.h"
#include "bank/bank_standards.h"
#include "bank/cash_desks.h"
#include "bank_tables.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "printing/control_codes.h"
#include "startup/users.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::bank {
namespace {

using test::ymd;

// Builds a row with fixed banks, payer name, payee account and date. The title "Faktura <payee> "
// makes each row's title differ by payee.
TransferRow transfer(const std::string& payer_account, const std::string& payee, double amount,
                     const std::string& payee_bank = "Bank Odbiorcy") {
    TransferRow r;
    r.payer_bank = "Bank Płatnika";
    r.payer_name = "Firma Sp. z o.o.";
    r.payer_account = payer_account;
    r.payee_bank = payee_bank;
    r.payee_name = payee;
    r.payee_account = "20 1140 2004 0000 3002 0123 4567";
    r.amount = amount;
    r.title = "Faktura " + payee + " ";
    r.date = ymd(2026, 12, 15);
    return r;
}

TEST(TransferMessages, SplitPaymentAndTaxTransferFormats) {
    // Kind 1 gives the split-payment form with the tax number trimmed, kind 3 gives the tax form,
    // and kind 2 gives an empty string.
    EXPECT_EQ(FRMMSGMPP(1, 230, " 1234567890 ", "FV 1/2026", "", "", "", "zapłata"),
              "/VAT/230.00/IDC/1234567890/INV/FV 1/2026/TXT/zapłata");
    // The tax form's identifier is cut to 14 characters.
    EXPECT_EQ(FRMMSGMPP(3, 0, "", "", "1234567890123456", "26M12", "PIT4R", "podatek"),
              "/TI/12345678901234/OKR/26M12/SFP/PIT4R/TXT/podatek");
    EXPECT_EQ(FRMMSGMPP(2, 230, "1", "2", "3", "4", "5", "6"), "");
    // The tax number is cut to 14 characters and the invoice to 35, and the VAT is written with
    // two decimals.
    EXPECT_EQ(FRMMSGMPP(1, 1234.5, std::string(20, '9'), std::string(40, 'F'), "", "", "", "t"),
              "/VAT/1234.50/IDC/" + std::string(14, '9') + "/INV/" + std::string(35, 'F') + "/TXT/t");

    // The printed order's message: the invoice's overflow goes in front of the text, which is cut to 33.
    std::string whole;
    // The invoice's two characters past 35 lead the text, and together with it they make 33
    // characters. The whole message is then cut into lines of 53.
    const auto lines = FRMMPP(23, "5260001122", std::string(35, 'F') + "XY", std::string(40, 't'), whole);
    EXPECT_EQ(whole,
              "/VAT/23.00/IDC/5260001122/INV/" + std::string(35, 'F') + "/TXT/XY" + std::string(31, 't'));
    EXPECT_EQ(lines, (std::vector<std::string>{whole.substr(0, 53), whole.substr(53)}));
}

TEST(TransferRowFromForm, LinesJoinedAndSplitPaymentDecided) {
    TransferForm f;
    f.payer_name = {"Firma", "", "", "", "ul. Polna 1", "Łódź"};
    f.payer_bank = {"Bank A", "Oddział 2", "10201026", " 0000"};
    f.payee_name = {"Jan", "Kowalski", "", "", "", ""};
    f.payee_bank = {"Bank B", "", "2011", "40"};
    f.title = {"Faktura   ", "FV 1/2026", "", "", "", "", "", ""};
    f.amount = 100;
    f.date = ymd(2026, 12, 1);
    {
        // With split off, no bank message is built.
        const TransferRow r = ARRTOPRZ(f);
        EXPECT_EQ(r.payer_bank, "Bank AOddział 2");
        EXPECT_EQ(r.payer_address, "ul. Polna 1Łódź");
        EXPECT_EQ(r.payer_account, "10201026 0000");
        EXPECT_EQ(r.payee_name, "JanKowalski");
        EXPECT_EQ(r.title, "Faktura FV 1/2026       ");
        EXPECT_FALSE(r.split);
        EXPECT_EQ(r.bank_message, "");
    }
    struct Case {
        double vat;
        const char *nip, *invoice, *symbol, *message;
        bool split;
        const char* expected;
    } cases[] = {
        // A document transfer without invoice number, tax number or VAT is not split payment.
        {0, "", "", "", "", false, "/VAT/0.00/IDC//INV//TXT/Faktura FV 1/2026"},
        {23, "", "FV 1", "", "", false, "/VAT/23.00/IDC//INV/FV 1/TXT/Faktura FV 1/2026"},
        {0, "123", "FV 1", "", "", false, "/VAT/0.00/IDC/123/INV/FV 1/TXT/Faktura FV 1/2026"},
        {23, "123", "FV 1", "", "", true, "/VAT/23.00/IDC/123/INV/FV 1/TXT/Faktura FV 1/2026"},
        {0, "", "", "PIT4R", "", false, "/TI//OKR//SFP/PIT4R/TXT/Faktura FV 1/2026"},
        {0, "", "", "", "/VAT/1.00/własny", true, "/VAT/1.00/własny"},
    };
    // Split comes out true only when invoice, tax number and VAT are all given, or when an own
    // message is given, which is taken as it stands. The other cases still get a /VAT/ message, or
    // a /TI/ one when there is a tax symbol.
    for (const Case& c : cases) {
        TransferForm s = f;
        s.split = true;
        s.vat = c.vat;
        s.nip = c.nip;
        s.invoice = c.invoice;
        s.tax_symbol = c.symbol;
        s.message = c.message;
        const TransferRow r = ARRTOPRZ(s);
        EXPECT_EQ(r.split, c.split) << c.expected;
        EXPECT_EQ(r.bank_message, c.expected);
    }
}

TEST(TransferTexts, AmountsNamesAndCuts) {
    // TRANSFDEC keeps the picture's 12 columns with leading blanks. Comma true swaps the
    // separators, and 1234567.891 rounds to ,89.
    EXPECT_EQ(TRANSFDEC(1234.5, "9,999,999.99", true), "    1.234,50");
    EXPECT_EQ(TRANSFDEC(1234.5, "9,999,999.99", false), "    1,234.50");
    EXPECT_EQ(TRANSFDEC(1234567.891, "9,999,999.99", true), "1.234.567,89");
    // The text is cut into pieces of 3, padded with blanks and filled up to 4 lines.
    EXPECT_EQ(LONG2SHORT("abcdefg", 3, 4), (std::vector<std::string>{"abc", "def", "g  ", "   "}));
    // True only for a string that has a non-blank character.
    EXPECT_TRUE(ISNECHAR(Value(" a ")));
    EXPECT_FALSE(ISNECHAR(Value("   ")));
    EXPECT_FALSE(ISNECHAR(Value(5)));

    const std::string exact(53, 'N');
    FormName n = form_name(exact);
    EXPECT_EQ(n.first, exact);
    EXPECT_EQ(n.rest, "");
    // Blank runs collapse and the ends are trimmed. The first part ends at the last blank that
    // keeps it within 53 characters: it has 46, and adding " Synowie\"" would make 55.
    n = form_name("Przedsiębiorstwo   Handlowo-Usługowe  \"Kowalski i Synowie\"   Spółka Jawna  ");
    EXPECT_EQ(n.full, "Przedsiębiorstwo Handlowo-Usługowe \"Kowalski i Synowie\" Spółka Jawna");
    EXPECT_EQ(n.first, "Przedsiębiorstwo Handlowo-Usługowe \"Kowalski i");
    EXPECT_EQ(n.rest, "Synowie\" Spółka Jawna");
    // No blank to cut at: cut at 53.
    n = form_name(std::string(60, 'x'));
    EXPECT_EQ(n.first, std::string(53, 'x'));
    EXPECT_EQ(n.rest, std::string(7, 'x'));
}

TEST(SerialOrder, SummaryAndAttachment) {
    const TransferRows group{transfer("102010", "Anna Nowak", 100.1),
                             transfer("102010", "Jan   Kowalski", 200.2),
                             transfer("102010", "Piotr Wiśniewski", 1000)};
    const Value serial = Value::make_array({Value(), Value(), Value(), "Wynagrodzenia 12/2026"});
    // A summary row comes first. It holds the count padded to five, the sum 100.1 + 200.2 + 1000 =
    // 1300.3, the first two groups of the payee account with a pointer to the attachment, and the
    // title from the serial array's fourth element, which is empty without an array.
    const TransferRows rows = PREPSERIAL(group, serial);
    ASSERT_EQ(rows.size(), 4u);
    const TransferRow& s = rows.front();
    EXPECT_EQ(s.payee_name, "Liczba przelewów:    3");
    EXPECT_DOUBLE_EQ(s.amount, 1300.3);
    EXPECT_EQ(s.payee_account, "20 1140     Według listy w załączniku");
    EXPECT_EQ(s.title, "Wynagrodzenia 12/2026");
    EXPECT_EQ(s.payee_address, "");
    EXPECT_EQ(PREPSERIAL(group, Value()).front().title, "");

    // Ten lines: three of heading, the column header, a rule of 115, the three transfers, a rule
    // of '=' and the total. Blank runs in names collapse, and amounts end at column 115.
    const std::vector<std::string> lines = attachment_lines(group, Value());
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Załącznik do przelewu");
    EXPECT_EQ(lines[1], "Bank Odbiorcy");
    EXPECT_EQ(lines[3].substr(0, 21), "  Lp Nazwisko i imię ");
    EXPECT_EQ(lines[4], std::string(115, '-'));
    EXPECT_EQ(lines[6].substr(0, 20), "   2 Jan Kowalski   ");
    EXPECT_EQ(lines[6].substr(98), "           200.20");
    EXPECT_EQ(lines[8], std::string(115, '='));
    // "Razem:" plus 101 blanks plus "1,300.30" is 115 wide.
    EXPECT_EQ(lines[9], "Razem:" + std::string(101, ' ') + "1,300.30");
}

TEST(OrderForm, FourCopiesArrangedByThePrintableWidth) {
    TransferRow r = transfer("10201026 0000", "Jan Kowalski", 1234.5);
    r.title = std::string(122, 't') + "DALEJ";
    TransferPrint o;
    o.comma = true;
    o.picture = "9,999,999.99";
    for (const int width : {80, 136, 260}) {
        SCOPED_TRACE(width);
        // Copies stand side by side as far as the width allows: four stacked at 80, two per row
        // from 130 (136 here), and all four in one row at 260. Each row of copies is 31 lines.
        const std::vector<std::string> lines = order_lines(r, o, width);
        const size_t rows = width >= 260 ? 1 : width >= 130 ? 2 : 4;
        ASSERT_EQ(lines.size(), 31 * rows);
        for (const std::string& l : lines) EXPECT_LE(l.size(), static_cast<size_t>(width));
        EXPECT_NE(lines[1].find("P O L E C E N I E    P R Z E L E W U            [A]"), std::string::npos);
        const size_t d_line = rows == 1 ? 1 : rows == 2 ? 31 + 1 : 31 * 3 + 1;
        EXPECT_NE(lines[d_line].find("[D]"), std::string::npos);
    }
    const std::vector<std::string> one = order_lines(r, o, 80);
    EXPECT_EQ(one[3], "│     W ciężar rachunku        │     Na dobro rachunku        │");
    EXPECT_EQ(one[5], "│Firma Sp. z o.o.              │Jan Kowalski                  │");
    EXPECT_EQ(one[17], "│" + std::string(31, ' ') + "Kwota:     1.234,50           │");
    EXPECT_EQ(one[18], "│Słownie złotych: jeden tysiąc dwieście trzydzieści cztery    │");
    EXPECT_EQ(one[19], "│50/100                                                       │");
    std::string date_line = "Data: " + text::dtoc(r.date);
    date_line.resize(61, ' ');
    EXPECT_EQ(one[21], "│" + date_line + "│");
    // The title wraps at 61 characters, the inner width of a copy, so its 122 t's fill two lines
    // and DALEJ starts the next.
    EXPECT_EQ(one[24].substr(0, 8), "│DALEJ  ");
    EXPECT_NE(one[26].find("miejsce na"), std::string::npos);

    // Without the address and the words: two lines fewer each.
    o.address = false;
    o.words = false;
    // Each copy then has 27 lines, and there are four copies.
    EXPECT_EQ(order_lines(r, o, 80).size(), 27u * 4);
}

// The amount in words stands whole, broken at blanks, on as many lines as it takes (two at least): the
// longest amounts grow the copy by the lines they need.
TEST(OrderForm, TheAmountInWordsIsPrintedWhole) {
    const struct {
        double amount;
        const char* picture;
        size_t lines;
    } cases[] = {
        {1234.5, "9,999,999.99", 2},
        {777777777.77, "999,999,999.99", 3},
        {2147483648.00, "9,999,999,999.99", 3},
        {999999999999.99, "999,999,999,999.99", 4},
    };
    // Comparing tokens ignores where the lines break and how many blanks join the words.
    const auto tokens = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string t; in >> t;) out.push_back(t);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        TransferPrint o;
        o.picture = c.picture;
        const std::vector<std::string> lines =
            order_lines(transfer("10201026", "Jan Kowalski", c.amount), o, 80);
        // Each copy has 29 fixed lines plus the lines the words take.
        ASSERT_EQ(lines.size(), 4 * (29 + c.lines));
        std::string words;
        for (size_t i = 18; i < 18 + c.lines; ++i) {
            ASSERT_EQ(lines[i].rfind("│", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].substr(1, 1), " ") << "no line starts with a blank: " << lines[i];
            // The 61 characters inside the frame of each words line are gathered.
            words += " " + lines[i].substr(1, 61);
        }
        EXPECT_EQ(lines[18 + c.lines].rfind("│─", 0), 0u) << "the divider follows: " << lines[18 + c.lines];
        EXPECT_EQ(tokens(words), tokens("Słownie złotych: " + slownie(c.amount).value_or("?")));
    }
}

class TransferOrders : public test::BankTables {
  protected:
    // These printer configuration slots are set before each test, and printed() reads the output
    // back from R.PRN.
    void SetUp() override {
        test::BankTables::SetUp();
        const std::pair<int, Value> printer[] = {{1, Value("R.PRN")}, {3, Value(200)},  {4, Value(80)},
                                                 {5, Value(true)},    {7, Value(true)}, {16, Value(10)},
                                                 {17, Value(false)},  {22, Value(0)}};
        for (const auto& [slot, value] : printer) printing::set_config_slot(slot, value);
    }
    void TearDown() override {
        term::print_close();
        test::BankTables::TearDown();
    }
    static std::string printed() {
        // The print stream is closed before the file is read, so the file holds the whole
        // printout.
        term::print_close();
        std::ifstream in(os::to_host("\\R.PRN"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // Searching again from at + 1 also counts occurrences that overlap.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(TransferOrders, ASerialOrderPrintsOneSummaryAndItsAttachment) {
    TransferRows rows{transfer("102010", "Anna Nowak", 100), transfer("102010", "Jan Kowalski", 200),
                      transfer("102010", "Piotr Wiśniewski", 300), transfer("105000", "Inny Płatnik", 5)};
    TransferPrint o;
    // Mode 1 groups rows by payer account: three on 102010 and one on 105000. That gives 2 orders,
    // each with a summary in four copies and an attachment.
    o.mode = 1;
    EXPECT_EQ(PRZDRUKINT(rows, o, ""), 2);
    const std::string out = printed();
    EXPECT_EQ(count(out, "[A]"), 2u) << "one order per payer account";
    EXPECT_EQ(count(out, "Liczba przelewów:    3"), 4u) << "the first group's summary, in its four copies";
    EXPECT_EQ(count(out, "Liczba przelewów:    1"), 4u);
    // The first payee's name appears twice, once as the attachment's name and once in the title
    // "Faktura <payee> ", and not on the order itself.
    EXPECT_EQ(count(out, "Anna Nowak"), 2u) << "the transfers only in the attachment: name and title";
    EXPECT_NE(out.find("   1 Anna Nowak"), std::string::npos);
    EXPECT_EQ(count(out, "Załącznik do przelewu"), 2u);
    EXPECT_EQ(count(out, "Razem:"), 2u);
    // The first group's sum: 100 + 200 + 300 = 600.00.
    EXPECT_NE(out.find("Kwota:         600.00"), std::string::npos);

    // One order per transfer otherwise.
    std::filesystem::remove(os::to_host("\\R.PRN"));
    o.mode = 0;
    // Mode 0 prints one order per transfer, so 4.
    EXPECT_EQ(PRZDRUKINT(rows, o, ""), 4);
    EXPECT_EQ(count(printed(), "[A]"), 4u);
}

TEST_F(TransferOrders, TheAccountOfADeskTheUserMayUse) {
    desk(true, "001", "ZLN");
    desk(false, "002", "ZLN");
    {
        // The first active, the second not.
        ASSERT_TRUE(tables::KORAOPEN(kDeskTable, {}, "AP"));
        dbf::go_to(1);
        ASSERT_TRUE(dbf::rlock());
        dbf::put("AKTYWNY", Value(true));
        dbf::commit();
        dbf::unlock();
        tables::KORACLOSE(kDeskTable);
    }
    std::string why;
    // An empty desk code is allowed and 001 is active. 003 is not in the table and 002 is
    // inactive, and each refusal leaves its own reason in why.
    EXPECT_TRUE(ALLOWKAMOD("", why));
    EXPECT_TRUE(ALLOWKAMOD("001", why)) << why;
    EXPECT_FALSE(ALLOWKAMOD("003", why));
    EXPECT_EQ(why, "Brak kasy w kartotece");
    EXPECT_FALSE(ALLOWKAMOD("002", why));
    EXPECT_EQ(why, "Nieaktywna kasa lub rachunek bankowy");
    // With this user number and rights string, the active desk 001 is refused for lack of rights.
    startup::current_user().number = " 7";
    startup::current_user().rights = std::string(25, '1');
    EXPECT_FALSE(ALLOWKAMOD("001", why));
    EXPECT_EQ(why, "Brak uprawnień do kasy");
    Value message;
    std::vector<Value> args{Value("003"), message};
    // By name, the reason comes back through the second argument.
    EXPECT_FALSE(registry().call("ALLOWKAMOD", Args(args)).logical());
    EXPECT_EQ(args[1].text_or(), "Brak kasy w kartotece");
}

TEST_F(TransferOrders, ExportHandsEachPayerAccountToItsBanksWriter) {
    ABANKINIT();
    // Each payer account is mapped to a writer, and 999999 is left out of the dictionary.
    ABANKPUT("102010", Value::make_array({"Multicash", ""}));
    ABANKPUT("105000", Value::make_array({"Zorba", ""}));
    ABANKPUT("109000", Value::make_array({"VeK Druk", ""}));
    std::vector<std::string> calls;
    // Writers standing in for the export: one writes every row, one fails after the first.
    registry().add("PRZELMTC", [&calls](Args a) {
        const TransferRows rows = rows_from_value(arg(a, 0));
        calls.push_back("MTC " + std::to_string(rows.size()) + " " + rows.front().payee_name);
        a[1] = Value(int_of(a[1]) + static_cast<int>(rows.size()));
        return Value(true);
    });
    registry().add("PRZELZORBA", [&calls](Args a) {
        calls.push_back("ZORBA");
        a[1] = Value(int_of(a[1]) + 1);
        return Value(false);
    });
    registry().add("VEKEKSPORT", [&calls](Args a) {
        calls.push_back("VEK mode " + std::to_string(int_of(arg(a, 2))) + " " + arg(a, 3).text_or());
        return Value(true);
    });
    TransferRows rows{transfer("102010", "Anna    Nowak  ", 1),
                      transfer("102010", "B", 2),
                      transfer("105000", "C", 3),
                      transfer("105000", "D", 4),
                      transfer("999999", "E", 5),
                      transfer("109000", "F", 6)};
    // Serial mode groups by payer account. 102010's two rows go to PRZELMTC, with the payee's
    // blanks collapsed. 105000 goes to PRZELZORBA, which counts one row and returns false. 999999
    // has no writer. 109000 goes to VEKEKSPORT with mode 1 and the serial text. That makes 2 + 1 +
    // 0 = 3, padded to five in the closing alert.
    EXPECT_EQ(PRZEKSPORT(rows, 1, Value("seria")), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"MTC 2 Anna Nowak", "ZORBA", "VEK mode 1 seria"}));
    EXPECT_EQ(
        alerts,
        (std::vector<std::string>{"Zakończono eksport przelewów.;Poprawnie przepisano     3 przelewów."}));

    // Not serial: one group, the first row's bank deciding.
    calls.clear();
    // Not serial: all six rows go in one group to the first row's writer.
    EXPECT_EQ(PRZEKSPORT(rows, 0), 6);
    EXPECT_EQ(calls, (std::vector<std::string>{"MTC 6 Anna Nowak"}));
}

TEST_F(TransferOrders, TheListOffersTheExportOnlyForADictionaryBank) {
    ABANKINIT();
    ABANKPUT("102010", Value::make_array({"Multicash", ""}));
    std::vector<std::string> payees;
    registry().add("PRZELMTC", [&payees](Args a) {
        for (const TransferRow& r : rows_from_value(arg(a, 0))) payees.push_back(r.payee_name);
        a[1] = Value(int_of(a[1]) + static_cast<int>(rows_from_value(arg(a, 0)).size()));
        return Value(true);
    });
    const std::string done = "Zakończono eksport przelewów.;Poprawnie przepisano     2 przelewów.";
    // The destination dialog's ninth choice is the export, its closing message, then Esc.
    answers = {9, 1, 0};
    PRZZAPIS({transfer("102010", "B", 1, "Bank 2"), transfer("102010", "A", 2, "Bank 1")}, TransferPrint{});
    // The writer gets A before B, because Bank 1 sorts before Bank 2.
    EXPECT_EQ(payees, (std::vector<std::string>{"A", "B"})) << "sorted by payer bank and account, payee bank";
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), done), alerts.end());

    payees.clear();
    alerts.clear();
    // 105000 has no dictionary entry, so no export is offered and choice 9 writes nothing.
    answers = {9, 0, 0};  // an export offered by mistake would take the first Esc
    PRZZAPIS({transfer("105000", "B", 1), transfer("105000", "A", 2)}, TransferPrint{});
    EXPECT_TRUE(payees.empty());
    EXPECT_EQ(std::find(alerts.begin(), alerts.end(), done), alerts.end());
    EXPECT_EQ(PRZODCZYT().size(), 0u);
}

TEST_F(TransferOrders, AnOrderFormOfTheFormsDirectoryIsFilledWithTheOrdersTexts) {
    tables::SetDescriptor set = tables::current_set();
    set.classes["ZR_FZA"] = {"\\FORMY\\", 1, "Formularze", "ZR_FZA"};
    tables::set_current_set(set);
    std::filesystem::create_directories(os::to_host("\\") / "FORMY");
    ASSERT_TRUE(dbf::create("\\FORMY\\{PRZ1.DBF",
                            {{"LINIA", 'C', 70, 0}, {"NRLINII", 'N', 3, 0}, {"ZNAKI", 'C', 42, 0}}));
    {
        dbf::AreaScope scope(dbf::first_free(20));
        ASSERT_TRUE(dbf::use("\\FORMY\\{PRZ1.DBF"));
        for (int n = 1; n <= 4; ++n) {
            dbf::append();
            dbf::put("LINIA", Value(n == 1 ? "Odbiorca:" : ""));
            dbf::put("NRLINII", Value(n));
        }
        dbf::close();
    }
    // NAZWAO on line 2, NAZWAOCD on line 3, KWOTA on line 4.
    const std::vector<mem::Entry> parameters{
        {"F_ZMMAX", Value("3")},         {"F_ZM", Value("NAZWAO\x01NAZWAOCD\x01KWOTA\x01")},
        {"F_PI", Value("\x01\x01\x01")}, {"F_WI", Value("002003004")},
        {"F_KO", Value("001001001")},    {"F_DR", Value("   ")}};
    std::ofstream(os::to_host("\\FORMY\\{PRZ1.mem"), std::ios::binary) << mem::encode(parameters);

    const std::string name53 = "Przedsiębiorstwo Handlowe Kowalski i Synowie Sp. jawn";
    ASSERT_EQ(name53.size(), 53u);
    TransferRows rows{transfer("102010", name53, 1234.5),
                      transfer("102010", name53 + " Oddział w Łodzi", 10)};
    TransferPrint o;
    o.comma = true;
    EXPECT_EQ(PRZDRUK(rows, o), 2);
    const std::string out = printed();
    EXPECT_EQ(count(out, "Odbiorca:"), 2u);
    EXPECT_NE(out.find(name53 + "\r\n\r\n      1.234,50"), std::string::npos) << out;
    // A longer name is cut at the blank at column 54.
    EXPECT_NE(out.find(name53 + "\r\nOddział w Łodzi\r\n"), std::string::npos) << out;
    // [A] never appears, so the drawn order form was not printed.
    EXPECT_EQ(out.find("[A]"), std::string::npos) << "not drawn";
}

}  // namespace
}  // namespace vk::bank
