// The bank standards' dictionary: its file, its default entry, the lookups and the editor's browse.
#include "bank/bank_standards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "startup/tagged_text.h"

namespace vk::bank {
namespace {

namespace fs = std::filesystem;

// Helpers that flatten the dictionary into comparable text and build transfer rows. The root, the
// terminal and the captured dialog come from BankTables.
class BankStandardsDictionary : public test::BankTables {
  protected:
    // The dictionary as "bank=standard|directory" lines.
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        const Value dict = bank_dictionary();
        // Element 1 of each pair is the bank code, and element 2 holds the standard and the
        // directory at its elements 1 and 2. The default entry therefore reads "Bez
        // =konwersji|".
        for (const Value& pair : *dict.array())
            out.push_back(pair.at(1).text() + "=" + pair.at(2).at(1).text() + "|" + pair.at(2).at(2).text());
        return out;
    }
    // Only the payer account is set. This is the Value form that ISCONVER gets through
    // call_by_name.
    static std::vector<Value> rows(std::initializer_list<const char*> accounts) {
        std::vector<Value> out;
        for (const char* a : accounts) {
            TransferRow r;
            r.payer_account = a;
            out.push_back(r.to_value());
        }
        return out;
    }
};

TEST_F(BankStandardsDictionary, AMissingFileGivesTheDefaultEntryWithoutExport) {
    ABANKINIT();
    EXPECT_EQ(entries(), (std::vector<std::string>{"Bez   =konwersji|"}));
    EXPECT_EQ(ABANKSCAN("Bez   "), "konwersji");
    EXPECT_EQ(ABANKBLSCAN("Bez   "), std::nullopt) << "no writer: no conversion";
    // While only the default entry exists, a row is not converted, whatever bank its account
    // names.
    EXPECT_FALSE(ISCONVER({TransferRow::from_value(rows({"10201026 0000"})[0])}));
}

TEST_F(BankStandardsDictionary, TheFirstBankReplacesTheDefaultAndTheLastRemovedBringsItBack) {
    ABANKINIT();
    // The first real bank drops the default entry, and entries keep the order in which they were
    // put.
    ABANKPUT("102010", Value::make_array({"Multicash 1250", "/eksport"}));
    ABANKPUT("105000", Value::make_array({"WBK place   ", ""}));
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"102010=Multicash 1250|/eksport", "105000=WBK place   |"}));
    ABANKPUT("102010", Value::make_array({"BETA", "/b"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"102010=BETA|/b", "105000=WBK place   |"}))
        << "replaced in place";

    // The writer is found through the bank's standard: the padded "WBK place   " gives PRZELWBK.
    EXPECT_EQ(ABANKBLSCAN("105000"), "PRZELWBK");
    EXPECT_EQ(ABANKPATHSCAN("102010"), "/b");
    EXPECT_EQ(ABANKSCAN("999999"), std::nullopt);
    EXPECT_EQ(ABANKPATHSCAN("999999"), std::nullopt);
    // The full standard record is reachable through standard_of_bank, and for BETA it starts the
    // account at 3.
    EXPECT_EQ(standard_of_bank("102010")->account_from, 3);
    // Through the registry, a lookup that finds nothing comes back as Nil rather than an empty
    // text.
    EXPECT_EQ(call_by_name("ABANKBLSCAN", "999999").type(), Type::Nil);
    // This is true through the second row, whose account begins with 105000. The first row matches
    // no bank and does not stop it.
    EXPECT_TRUE(call_by_name("ISCONVER", Value::make_array(rows({"11111111", "10500099 1234"}))).logical());
    // This is false because "10201" is one digit short of 102010 and the empty account matches
    // nothing.
    EXPECT_FALSE(call_by_name("ISCONVER", Value::make_array(rows({"10201", ""}))).logical());

    ABANKREMOVE("102010");
    ABANKREMOVE("105000");
    // With both banks removed, the default entry returns, just as with a missing file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"Bez   =konwersji|"}));
}

TEST_F(BankStandardsDictionary, WrittenAndReadBackAndTheOldFormUpgraded) {
    ABANKINIT();
    ABANKPUT("102010", Value::make_array({"DefCOM2000 ", "C:\\EKSP"}));
    // Clearing memory after the write means that ABANKINIT can only get the entry back from the
    // file.
    ASSERT_TRUE(ABANKWRITE());
    reset_bank_dictionary();
    ABANKINIT();
    EXPECT_EQ(entries(), (std::vector<std::string>{"102010=DefCOM2000 |C:\\EKSP"}));

    // The old form: each value the standard's name alone.
    Value old = Value::make_array(
        {Value::make_array({"124000", "Zorba"}), Value::make_array({"116000", "Multicash"})});
    // The old form is written with DICTWRITE directly. ABANKINIT must then turn each bare name
    // into a name with an empty directory.
    ASSERT_TRUE(startup::DICTWRITE(std::string(kStandardsFile), old));
    ABANKINIT();
    EXPECT_EQ(entries(), (std::vector<std::string>{"124000=Zorba|", "116000=Multicash|"}));
    // The upgraded entry still finds its writer by the standard's name.
    EXPECT_EQ(ABANKBLSCAN("124000"), "PRZELZORBA");
}

TEST_F(BankStandardsDictionary, AnUnreadableFileGivesTheDefaultWithoutAMessage) {
    // This entry is put before the load. ABANKINIT over the unreadable file replaces it with the
    // default rather than keeping it.
    ABANKPUT("102010", Value::make_array({"BETA", ""}));
    std::ofstream(os::to_host(kStandardsFile), std::ios::binary) << "A2 \x01garbage";
    ABANKINIT();
    EXPECT_EQ(entries(), (std::vector<std::string>{"Bez   =konwersji|"}));
    EXPECT_TRUE(alerts.empty());
    // The list of known standards is still whole after the failed load: 34 names, with the fourth
    // being MultiCash+"PL".
    EXPECT_EQ(APODPCNV().size(), 34u);
    EXPECT_EQ(APODPCNV()[3], "MultiCash+\"PL\"");
}

TEST_F(BankStandardsDictionary, EditedInTheBrowseAndSavedOnEnter) {
    ABANKPUT("102010", Value::make_array({"BETA", ""}));
    ABANKPUT("105000", Value::make_array({"Zorba", "/z"}));
    // Saved first, so that the browse opens over these two banks.
    ASSERT_TRUE(ABANKWRITE());
    forms_on_terminal();
    answers = {2, 1};  // "Rezygnacja", then "Zastąpienie"
    const std::string keys =
        // A known bank added again: refused, the form left; then replaced, with the second standard.
        "Ins\n\"105000\"\nEsc\n"
        "Ins\n\"105000\"\nSpace\nDown\nEnter\nPgDn\n"
        // Its standard and directory changed with Alt+P.
        "Alt+P\nSpace\nDown\nEnter\nDown\n\"/eksport\"\nPgDn\n"
        // The other bank removed, then the browse left with saving.
        "Up\nDel\nEnter\n";
    // The screens are those shown at each wait for input. The first one with the title is taken as
    // the browse before any change.
    const auto screens = with_keys(keys, [] { ABANKEWID(); });
    const auto shown = std::find_if(screens.begin(), screens.end(), [](const std::string& s) {
        return s.find("Standardy konwersji") != s.npos;
    });
    ASSERT_NE(shown, screens.end());
    const std::string& first = *shown;
    EXPECT_NE(first.find("Standardy konwersji"), std::string::npos) << first;
    EXPECT_NE(first.find("Ins-dopisanie Del-usunięcie Alt+P-zmiana   Enter-wyjście z zapisem"),
              std::string::npos);
    // The columns are matched with exact spacing, so a change of column width breaks these two
    // checks.
    EXPECT_NE(first.find("102010" + std::string(16, ' ') + "BETA"), std::string::npos) << first;
    EXPECT_NE(first.find("105000" + std::string(15, ' ') + "Zorba /z"), std::string::npos) << first;
    const std::string question =
        "Bank o numerze: 105000 ma już przypisany standard;standard konwersji: Zorba.;Kontynuacja spowoduje "
        "zastąpienie dotychczasowego;standardu nowym.";
    // The question comes once for each Ins of 105000. The answers 2 and then 1 decide first to
    // refuse and then to replace.
    EXPECT_EQ(alerts, (std::vector<std::string>{question, question}));
    // The reload from the file shows that Enter saved: 102010 was deleted, and 105000 has the
    // standard and directory set with Alt+P.
    reset_bank_dictionary();
    ABANKINIT();
    EXPECT_EQ(entries(), (std::vector<std::string>{"105000=Multicash 1250|/eksport"}));
}

TEST_F(BankStandardsDictionary, AFailedSaveIsReportedAndTheChangeKeptInMemory) {
    // The file's place is taken by a directory: it reads as missing and cannot be written.
    fs::create_directories(os::to_host(kStandardsFile));
    forms_on_terminal();
    // The form is accepted unchanged with PgDn, which yields Zorba for 102010. Enter then tries
    // the save.
    with_keys("Ins\n\"102010\"\nPgDn\nEnter\n", [] { ABANKEWID(); });
    EXPECT_EQ(
        alerts,
        (std::vector<std::string>{"Nie powiodło się zapisanie aktualnych;ustawień standardów konwersji,"}));
    // The write failed, yet the added entry stays in the dictionary in memory.
    EXPECT_EQ(entries(), (std::vector<std::string>{"102010=Zorba|"}));
}

}  // namespace
}  // namespace vk::bank
