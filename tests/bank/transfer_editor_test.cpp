// The transfer order editor on the scripted terminal.
#include "bank/transfer_editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bank/cash_desks.h"
#include "bank_tables.h"
#include "platform/dbf/dbf.h"
#include "tables/opener.h"

namespace vk::bank {
namespace {

using test::ymd;

class TransferEditor : public test::BankTables {
  protected:
    // Each test gets a TransferEdit made of line arrays: six name lines, four bank lines whose
    // third and fourth are the two halves of the account, and eight title lines, plus an amount
    // and a date.
    TransferEdit edit() {
        TransferEdit e;
        e.payer_name = {"Firma Sp. z o.o.", "", "", "", "ul. Polna 1", "Łódź"};
        e.payer_bank = {"Bank Płatnika", "", "10201026", "00001234"};
        e.payee_name = {"Jan Kowalski", "", "", "", "", ""};
        e.payee_bank = {"Bank Odbiorcy", "", "20114020", "04000030"};
        e.title = {"Faktura FV 1/2026", "", "", "", "", "", "", ""};
        e.amount = 1234.56;
        e.date = ymd(2026, 12, 15);
        return e;
    }
};

// Each key is followed by a newline, the form in which with_keys reads its script.
std::string times(const std::string& key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key + "\n";
    return out;
}

TEST_F(TransferEditor, ANewAmountIsWrittenInWordsAndRebuildsTheRow) {
    // Answer 1 confirms the question about changing the transfer, which comes before the form.
    forms_on_terminal();
    answers = {1};  // "Tak": the form
    TransferEdit e = edit();
    // Enter opens the form, 21 Downs reach the amount, "2" is typed, and Enter and PgDn accept it.
    bool ok = false;
    // A document transfer; the amount is the 22nd field.
    const auto screens =
        with_keys("Enter\n" + times("Down", 21) + "\"2\"\nEnter\nPgDn\n", [&] { ok = PPMODIFY(e); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Czy chcesz zmienić zawartość przelewu?"}));
    // The words for the old amount appear on one screen and the words for 2 on a later one, so the
    // text is rewritten after the edit.
    const auto before = std::find_if(screens.begin(), screens.end(), [](const std::string& s) {
        return s.find("Słownie: jeden tysiąc dwieście trzydzieści cztery    56/100") != s.npos;
    });
    ASSERT_NE(before, screens.end());
    EXPECT_TRUE(std::any_of(before, screens.end(),
                            [](const std::string& s) { return s.find("Słownie: dwa    00/100") != s.npos; }));
    EXPECT_DOUBLE_EQ(e.amount, 2);
    EXPECT_DOUBLE_EQ(e.row.amount, 2);
    // Each part is padded to its width: the 12-character name plus 108 blanks makes 120, and each
    // account half is padded to 30.
    EXPECT_EQ(e.row.payee_name, "Jan Kowalski" + std::string(18 + 90, ' '));
    EXPECT_EQ(e.row.payer_account, "10201026" + std::string(22, ' ') + "00001234" + std::string(22, ' '));
    EXPECT_FALSE(e.row.split) << "no invoice, tax number or VAT";
    // A document transfer's message width is 53; the tax transfer fields below give 71.
    EXPECT_EQ(e.row.message_width, 53);
}

// "Kwota złotych" takes no amount of zero or less; the words of the longest amounts of the picture stand
// whole on the form's lines.
TEST_F(TransferEditor, TheAmountIsAboveZeroAndItsWordsStandWhole) {
    forms_on_terminal();
    // 0 and -1 are refused with an alert, Esc then leaves the form, and the amount keeps its old
    // value.
    for (const char* typed : {"0", "-1"}) {
        SCOPED_TRACE(typed);
        alerts.clear();
        answers = {1};
        TransferEdit e = edit();
        bool ok = false;
        with_keys("Enter\n" + times("Down", 21) + "\"" + typed + "\"\nEnter\nEsc\n",
                  [&] { ok = PPMODIFY(e); });
        EXPECT_FALSE(ok);
        EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Kwota przelewu musi być większa od zera."),
                  alerts.end());
        EXPECT_DOUBLE_EQ(e.amount, 1234.56);
    }

    answers = {1};
    TransferEdit e = edit();
    // The words for the longest amount take three form lines, and each continuation line starts
    // with nine blanks, under the text that follows "Słownie: ".
    e.amount = 777777777.77;
    bool ok = false;
    const auto screens = with_keys("Enter\nPgDn\n", [&] { ok = PPMODIFY(e); });
    EXPECT_TRUE(ok);
    ASSERT_FALSE(screens.empty());
    const std::string& form = screens.back();
    for (const char* line :
         {"Słownie: siedemset siedemdziesiąt siedem milionów siedemset ",
          "         siedemdziesiąt siedem tysięcy siedemset ", "         siedemdziesiąt siedem    77/100 "})
        EXPECT_NE(form.find(line), std::string::npos) << line << "\n" << form;
    EXPECT_NE(form.find("OK"), std::string::npos) << "the buttons keep their row";
}

TEST_F(TransferEditor, TheTaxTransferFieldsAreRequired) {
    struct Case {
        const char* keys;
        bool accepted;
        const char* message;
    } cases[] = {
        // Accepting with the fields empty keeps the form; Esc then leaves it, the row without tax data.
        {"PgDn\nEsc\n", false, "/VAT/0.00/IDC//INV//TXT/Faktura FV 1/2026"},
        {"PgDn\n\"1234567890\"\nEnter\n\"26M12\"\nEnter\n\"PIT4\"\nEnter\nPgDn\n", true,
         "/TI/1234567890/OKR/26M12/SFP/PIT4/TXT/Faktura FV 1/2026"},
    };
    forms_on_terminal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        answers = {1};
        TransferEdit e = edit();
        // ok starts opposite to the expected value, so the check proves that PPMODIFY assigned it.
        bool ok = !c.accepted;
        // In the second case, the typed values become the /TI/, /OKR/ and /SFP/ parts of the
        // message.
        with_keys(std::string("Down\nDown\nEnter\n") + c.keys, [&] { ok = PPMODIFY(e); });
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(e.row.bank_message, c.message);
        // Both cases give width 71, including the one left without tax data.
        EXPECT_EQ(e.row.message_width, 71);
    }
}

TEST_F(TransferEditor, NotAskedOrAnsweredNoTheRowIsRebuiltAsItWas) {
    // With ask false, no form or question is shown. PPMODIFY returns true and rebuilds the row
    // from the lines, carrying the foreign amount, currency and VAT over from the old row.
    TransferEdit e = edit();
    e.split_data = false;
    e.ask = false;
    e.row.foreign_amount = 10;
    e.row.foreign_currency = "EUR";
    e.row.document_vat = 5;
    EXPECT_TRUE(PPMODIFY(e));
    EXPECT_EQ(e.row.payer_bank, "Bank Płatnika");
    EXPECT_EQ(e.row.title, "Faktura FV 1/2026        ");
    EXPECT_DOUBLE_EQ(e.row.foreign_amount, 10) << "carried back";
    EXPECT_EQ(e.row.foreign_currency, "EUR");
    EXPECT_DOUBLE_EQ(e.row.document_vat, 5);
    EXPECT_FALSE(e.row.split);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(TransferEditor, TheCompanysBankAccountFillsItsBankLines) {
    // Two desks are created, and only the first is then made active, with a bank name and an
    // account.
    desk(true, "001", "ZLN");
    desk(true, "002", "ZLN");  // not active: not offered
    {
        ASSERT_TRUE(tables::KORAOPEN(kDeskTable, {}, "AP"));
        dbf::go_to(1);
        ASSERT_TRUE(dbf::rlock());
        dbf::put("AKTYWNY", Value(true));
        dbf::put("NAZWA", Value("PKO Bank Polski"));
        dbf::put("NRRACHB", Value("10 1020 1026 0000 1234 5678 9012"));
        dbf::commit();
        dbf::unlock();
        tables::KORACLOSE(kDeskTable);
    }
    forms_on_terminal();
    answers = {1};
    TransferEdit e = edit();
    bool ok = false;
    // Twelve Downs reach the payer's bank lines, Tab opens the account list, and Enter takes its
    // single offered entry.
    const auto screens =
        with_keys("Enter\n" + times("Down", 12) + "Tab\nEnter\nPgDn\n", [&] { ok = PPMODIFY(e); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [](const std::string& s) {
        return s.find("Wybierz rachunek bankowy:") != s.npos && s.find("PKO Bank Polski") != s.npos;
    }));
    // Both come back padded to 60: 15 characters plus 45 blanks, and 32 plus 28.
    EXPECT_EQ(e.row.payer_bank, "PKO Bank Polski" + std::string(45, ' '));
    EXPECT_EQ(e.row.payer_account, "10 1020 1026 0000 1234 5678 9012" + std::string(28, ' '));
}

TEST_F(TransferEditor, AClientOfTheListFillsThePayeesNameAndBankLines) {
    // The clients table open already (as the finance module keeps it).
    const std::string clients = std::string(kPayments) + "KLIENCI.DBF";
    make_table(clients,
               {{"KLIENT", 'C', 15, 0},
                {"NAZWA1", 'C', 45, 0},
                {"NAZWA2", 'C', 45, 0},
                {"NAZWA3", 'C', 45, 0},
                {"KONTO", 'C', 80, 0},
                {"NRRACHBANK", 'C', 80, 0}},
               {{{"KLIENT", Value("NOWAK")},
                 {"NAZWA1", Value("Anna Nowak")},
                 {"NAZWA2", Value("Usługi Remontowe")},
                 {"KONTO", Value("Bank Spółdzielczy 12-3456-7890")},
                 {"NRRACHBANK", Value("12-3456-7890")}}});
    // The clients table is opened under alias KL in a free area before the editor runs.
    dbf::AreaScope area(dbf::first_free(100));
    ASSERT_TRUE(dbf::use(clients, {.alias = "KL"}));
    forms_on_terminal();
    answers = {1};
    TransferEdit e = edit();
    bool ok = false;
    // The payee's first name line, its lookup, the client chosen.
    const auto screens = with_keys("Enter\nDown\nTab\nEnter\nPgDn\n", [&] { ok = PPMODIFY(e); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(),
                            [](const std::string& s) { return s.find("Wykaz kontrahentów") != s.npos; }));
    // Widths count characters, not bytes. The joined name is NAZWA1 and NAZWA2 with a blank
    // between them, 27 characters padded to 120; the bank is KONTO without its account, 17
    // characters padded to 60.
    EXPECT_EQ(e.row.payee_name, "Anna Nowak Usługi Remontowe" + std::string(120 - 27, ' '));
    EXPECT_EQ(e.row.payee_bank, "Bank Spółdzielczy" + std::string(60 - 17, ' '));
    EXPECT_EQ(e.row.payee_account, "12-3456-7890" + std::string(60 - 12, ' '));
}

}  // namespace
}  // namespace vk::bank
