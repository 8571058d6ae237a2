// The built program on a demo installation, driven by key scripts: the stored processing period in the status
// text, a parameter changed by the administrator in the dialog and by a toggle, both found after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/mem/mem_file.h"
#include "platform/value/date.h"
#include "support/scripted_run.h"
#include "test_files.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

using test::slurp;

using test::utf8;

class ProgramRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }

    // Runs the program with the keys (one a line); the exit status and the screens of every wait for input.
    int run(const std::string& keys, std::vector<std::string>& screens) {
        const int status = program_.run(keys);
        screens = program_.screens();
        return status;
    }
    static bool shown(const std::vector<std::string>& screens, const std::string& cp852) {
        const std::string text = utf8(cp852);
        for (const std::string& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    fs::path parameter_file() const { return program_.parameter_file(); }
    std::map<std::string, Value> stored() const { return test::mem_variables(parameter_file()); }

    test::ScriptedRun program_{"vk-run"};
    const fs::path dir_ = program_.dir();
};

TEST_F(ProgramRun, AFreshDemoGoesFromTheIdentifierStraightToTheMainMenu) {
    std::vector<std::string> screens;
    // The identifier, the notice of the new data set's missing parameters, their dialog accepted; the keys run
    // out at the main menu.
    EXPECT_EQ(run("Enter\nEnter\nPgDn\n", screens), 3) << slurp(dir_ / "err");
    ASSERT_FALSE(screens.empty());
    EXPECT_FALSE(shown(screens, "Stworzyć brakujący zbiór"));
    EXPECT_NE(screens.back().find(utf8("1 Kartoteka środków trwałych i WNP")), std::string::npos)
        << screens.back();
}

TEST_F(ProgramRun, TheAdministratorChangesParametersThatOutliveARestart) {
    std::ofstream(parameter_file(), std::ios::binary) << mem::encode({{"ST_RM", Value("202403")}});
    std::vector<std::string> screens;
    // Log in as ADMIN, Administracja > Parametry systemu > Parametry przetwarzania: tick the cancellation
    // block and save; flip the inventory-number toggle; back out and leave.
    const std::string first =
        "Enter\n\"A\"\n\"1\"\n\"1\"\nDown\nDown\nSpace\nPgDn\n\"7\"\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(run(first, screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "[2024/03]"));
    EXPECT_TRUE(shown(screens, "Parametry przetwarzania"));
    EXPECT_TRUE(shown(screens, "Rok i miesiąc przetwarzania: 2024/03"));
    EXPECT_TRUE(shown(screens, "7 [ ] Numer inwentarzowy do prawej"));
    EXPECT_TRUE(stored().at("ST_BLANUL").logical());
    EXPECT_FALSE(stored().at("ST_RNRINW").logical());
    EXPECT_EQ(stored().at("ST_RM").text(), "202403");

    // After a restart the dialog and the menu show what was saved.
    const std::string second = "Enter\n\"A\"\n\"1\"\n\"1\"\nEsc\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(run(second, screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "[X] Blokada operacji Anulowania"));
    EXPECT_TRUE(shown(screens, "7 [ ] Numer inwentarzowy do prawej"));
    EXPECT_TRUE(shown(screens, "[2024/03]"));
}

// The drop-down of the one-time write-off term and the pick list of document types, on the real program.
TEST_F(ProgramRun, DropDownAndDocumentTypeListSetParameters) {
    std::ofstream(parameter_file(), std::ios::binary) << mem::encode({{"ST_UMJ", Value("B")}});
    std::vector<std::string> screens;
    // Parametry przetwarzania: Tab opens the term's list on "W bieżącym miesiącu"; Down, Enter, OK.
    const std::string first = "Enter\n\"A\"\n\"1\"\n\"1\"\nTab\nDown\nEnter\nPgDn\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(run(first, screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "Termin umorzenia jednorazowego: [W bieżącym miesiącu ]v"));
    EXPECT_EQ(stored().at("ST_UMJ").text(), "N");

    // After a restart: the term as saved; Parametry inwentaryzacji: Tab lists the types from OT01, Down
    // takes ZM01.
    const std::string second = "Enter\n\"A\"\n\"1\"\n\"3\"\nTab\nDown\nEnter\nPgDn\n\"1\"\nEsc\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(run(second, screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "Podpowiedź typów dokumentów"));
    EXPECT_TRUE(shown(screens, "ZM 01 ZW Zmiana wartości"));
    EXPECT_TRUE(shown(screens, "Termin umorzenia jednorazowego: [W następnym miesiącu]v"));
    EXPECT_EQ(stored().at("ST_INWP").text(), "ZM01");
    EXPECT_EQ(stored().at("ST_UMJ").text(), "N");
}

// "Sposób liczenia odpisów" is stored under its name cut to ten characters and still read back.
TEST_F(ProgramRun, InstalmentsChosenInTheDialogOutliveARestart) {
    std::ofstream(parameter_file(), std::ios::binary) << mem::encode({{"ST_RM", Value("202403")}});
    std::vector<std::string> screens;
    // Parametry przetwarzania: down to the instalments, Tab opens the list, Up takes "W równych ratach", OK.
    const std::string first = "Enter\n\"A\"\n\"1\"\n\"1\"\nDown\nTab\nUp\nEnter\nPgDn\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(run(first, screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "Sposób liczenia odpisów: [W równych ratach"));
    EXPECT_EQ(stored().at("ST_SPLODPI").text(), "R");

    const std::string second = "Enter\n\"A\"\n\"1\"\n\"1\"\nEsc\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(run(second, screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "Sposób liczenia odpisów: [W równych ratach"));
    EXPECT_FALSE(shown(screens, "Ostatnia rata dopełniająca"));
}

// The card register of the demo installation: active cards with their values and the status line, the card
// screens in turn, and the liquidated cards in their own register.
TEST_F(ProgramRun, CardRegistersShowTheDemoCards) {
    const std::string year = std::to_string(program_.today().year());
    std::ofstream(parameter_file(), std::ios::binary) << mem::encode({{"ST_RM", Value(year + "01")}});
    std::vector<std::string> screens;
    ASSERT_EQ(run("Enter\n\"1\"\nF8\nF8\nF8\nEsc\nEsc\nEnter\n", screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "KARTOTEKA ŚRODKÓW TRWAŁYCH - EKRAN 1"));
    EXPECT_TRUE(shown(screens, "Nazwa BUDYNEK BIUROWY UL. POLNA 5"));
    EXPECT_TRUE(shown(screens, "kolejność: numer inwentarzowy"));
    EXPECT_TRUE(shown(screens, "Stan: Aktywny"));
    EXPECT_TRUE(shown(screens, "Wartość Netto:     968,750.00"));
    EXPECT_TRUE(shown(screens, "(BO " + year + ")"));
    EXPECT_TRUE(shown(screens, "AMORTYZACJA PODATKOWA:"));
    EXPECT_TRUE(shown(screens, "KARTOTEKA ŚRODKÓW TRWAŁYCH - EKRAN 3"));
    EXPECT_TRUE(shown(screens, "DANE TECHNICZNE:"));
    EXPECT_FALSE(shown(screens, "DRUKARKA LASEROWA"));

    ASSERT_EQ(run("Enter\n\"2\"\nEsc\nEsc\nEnter\n", screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "KARTOTEKA ŚRODKÓW ZLIKWIDOWANYCH - EKRAN 1"));
    EXPECT_TRUE(shown(screens, "Nazwa DRUKARKA LASEROWA"));
    EXPECT_TRUE(shown(screens, "Stan: Zlikwidowany"));
}

// "Szukaj" by the beginning of a name shared by two demo cards: the browse of the matches, the second one
// chosen, and the register left on that card.
TEST_F(ProgramRun, ASearchByPartOfANameChoosesAmongTheMatches) {
    const std::string year = std::to_string(program_.today().year());
    std::ofstream(parameter_file(), std::ios::binary) << mem::encode({{"ST_RM", Value(year + "01")}});
    std::vector<std::string> screens;
    ASSERT_EQ(run(utf8("Enter\n\"1\"\n\"S\"\nDown\nDown\n\"S\"\nPgDn\nDown\nEnter\nEsc\nEsc\nEnter\n"), screens), 0)
        << slurp(dir_ / "err");
    const std::string browse = utf8("Wybierz pozycję");
    size_t at = screens.size();
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].find(browse) != std::string::npos) at = i;
    ASSERT_LT(at + 1, screens.size());
    // The browse's frame, drawn over the register's card.
    const size_t top = screens[at].find(browse);
    const std::string list = screens[at].substr(top, screens[at].find(utf8("└"), top) - top);
    for (const char* match : {"SERWER PLIKÓW", "SAMOCHÓD OSOBOWY WX 12345"})
        EXPECT_NE(list.find(utf8(match)), std::string::npos) << match << "\n" << screens[at];
    for (const char* other : {"BUDYNEK BIUROWY", "ZESTAW MEBLI", "DRUKARKA"})
        EXPECT_EQ(list.find(utf8(other)), std::string::npos) << other << "\n" << screens[at];
    EXPECT_NE(screens[at + 1].find(utf8("Nazwa SAMOCHÓD OSOBOWY WX 12345")), std::string::npos) << screens[at + 1];
    EXPECT_EQ(screens[at + 1].find(browse), std::string::npos) << screens[at + 1];
}

// A card added through both entry screens with its description, found by its name through the search dialog,
// renamed on screen 1 and deleted, on the demo installation: the card and its yearly row are there after the
// adding and gone after the deletion.
TEST_F(ProgramRun, ACardIsAddedRenamedAndDeleted) {
    const std::string year = std::to_string(program_.today().year());
    std::ofstream(parameter_file(), std::ios::binary) << mem::encode({{"ST_RM", Value(year + "01")}});
    const std::string add =
        "Enter\n\"1\"\n\"D\"\n\"77\"\nEnter\n\"NOWA KOPARKA\"\nEnter\n"
        // group, acquisition date (copied to the receipt date), department, person from its list, value
        "\"1010001\"\nEnter\n\"" + year + "0115\"\nEnter\nEnter\n\"PROD\"\nEnter\nTab\nEnter\nEnter\n\"5000\"\nEnter\n"
        // the form ends, the description is written and saved, screen 2 is accepted; no second card
        "PgDn\n\"Opis testowy\"\nCtrl+W\nPgDn\nEsc\n";
    // back to the first card; "Szukaj" by the name (the third field), accepted
    const std::string find = "Home\n\"S\"\nDown\nDown\n\"NOWA KOPARKA\"\nPgDn\n";
    const std::string rename = "End\n\"A\"\nCtrl+Y\n\"KOPARKA GĄSIENICOWA\"\nPgDn\n";
    const std::string remove = "\"K\"\nUp\nEnter\nEsc\nEsc\nEnter\n";
    std::vector<std::string> screens;
    ASSERT_EQ(run(utf8(add + find + rename + remove), screens), 0) << slurp(dir_ / "err");
    EXPECT_TRUE(shown(screens, "DOPISYWANIE ŚRODKA TRWAŁEGO EKRAN 1"));
    EXPECT_TRUE(shown(screens, "Podpowiedź dla pola Nr ewidencyjny:"));
    EXPECT_TRUE(shown(screens, "Opis testowy"));
    EXPECT_TRUE(shown(screens, "DOPISYWANIE ŚRODKA TRWAŁEGO EKRAN 2"));
    EXPECT_TRUE(shown(screens, "Wartość BO                           5,000.00                 5,000.00"));
    EXPECT_TRUE(shown(screens, "Nr inw.          77 Nazwa NOWA KOPARKA"));
    EXPECT_TRUE(shown(screens, "Dział Produkcja                Os.odp. Kowalski Jan"));
    // The search dialog is shown over the first card and leaves the register on the card found.
    const std::string dialog = utf8("Podaj parametry wyszukiwania."), found = utf8("Nr inw.          77 Nazwa NOWA KOPARKA");
    size_t first = screens.size(), last = screens.size();
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].find(dialog) != std::string::npos) (first == screens.size() ? first : last) = i;
    if (last == screens.size()) last = first;
    ASSERT_LT(last + 1, screens.size());
    EXPECT_EQ(screens[first].find(found), std::string::npos) << screens[first];
    EXPECT_NE(screens[last + 1].find(found), std::string::npos) << screens[last + 1];
    EXPECT_TRUE(shown(screens, "Nr inw.          77 Nazwa KOPARKA GĄSIENICOWA"));
    EXPECT_TRUE(shown(screens, "Kasowanie"));
    // Deleted: the card and its yearly row are blank deleted records, and no unit of changes is left open.
    const fs::path data = dir_ / "root" / "TQ" / "DANE" / "ST";
    for (const char* table : {"KST.DBF", "ROCZ.DBF"}) {
        const std::string bytes = slurp(data / table);
        EXPECT_EQ(bytes.find("KOPARKA"), std::string::npos) << table;
        EXPECT_EQ(bytes.find("        77"), std::string::npos) << table;
    }
    for (const auto& e : fs::directory_iterator(data)) EXPECT_NE(e.path().extension(), ".VKJ");
}

// The documents tab opens the documents of the card the user stands on, not of the card the register began on.
TEST_F(ProgramRun, TheDocumentsTabActsOnTheCardStoodOn) {
    std::vector<std::string> screens;
    run("Enter\nEnter\nPgDn\n\"1\"\nDown\nDown\nF4\nEsc\nEsc\nEsc\nEnter\n", screens);
    size_t documents = screens.size();
    for (size_t i = 0; i < screens.size() && documents == screens.size(); ++i)
        if (screens[i].find(utf8("EWIDENCJA DOKUMENTÓW")) != std::string::npos) documents = i;
    ASSERT_LT(documents, screens.size());
    EXPECT_NE(screens[documents].find(utf8("Nr inw.           3 Nazwa SAMOCHÓD OSOBOWY")), std::string::npos)
        << screens[documents];
}

// A new user looks up the module's versions: Administracja, Informacja o module.
TEST_F(ProgramRun, TheAboutBoxShowsTheVersions) {
    std::vector<std::string> screens;
    EXPECT_EQ(run("Enter\nEnter\nPgDn\n\"A\"\n\"I\"\n", screens), 3) << slurp(dir_ / "err");
    ASSERT_FALSE(screens.empty());
    for (const char* line :
         {"Moduł: Środki Trwałe", "wersja 12.825.0001", "Wersja bibliotek (KMW): 825.015 20.12.22 12:16"})
        EXPECT_NE(screens.back().find(utf8(line)), std::string::npos) << line << "\n" << screens.back();
}

}  // namespace
}  // namespace vk
