// The built program on the demo installation, driven by a key script: a value change entered in the register
// of all documents, shown in the list and on the card, and deleted again; a change of 0 and 0 refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class DocumentRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        char rm[8];
        const Date today = program_.today();
        std::snprintf(rm, sizeof rm, "%04d%02d", today.year(), today.month());
        program_.set_parameters({{"ST_RM", Value(rm)}, {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")},
                                 {"ST_MCFIN", Value("01")}, {"ST_DOKAMPL", Value(false)}});
    }

    // Runs the program with the keys (one a line); the screens of every wait for input, in UTF-8.
    std::string run(const std::string& keys) {
        status_ = program_.run(keys);
        return program_.screens_text();
    }
    // The increases of the asset's yearly row of this year (W_ZWK), read from the table.
    double increases(const char* number) {
        const std::string key = std::string(11 - std::strlen(number), ' ') + number;
        const std::string year = std::to_string(program_.today().year());
        dbf::AreaScope area(200);
        os::set_root(program_.root());
        EXPECT_TRUE(dbf::use("\\TQ\\DANE\\ST\\ROCZ.DBF", {false, true, "R"}));
        double value = -1;
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (dbf::get("NRINW").text_or() == key && dbf::get("ROK").text_or() == year) value = dbf::get("W_ZWK").num_or(0);
        dbf::close();
        return value;
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    test::ScriptedRun program_{"vk-document-run"};
    int status_ = 0;
};

TEST_F(DocumentRun, ValueChangeEnteredShownAndDeleted) {
    const double before = increases("2");
    std::string screens = run(
        "Enter\n\"4\"\n\"1\"\n"
        "\"D\"\n\"ZM01\"\nEnter\nEnter\n"
        "\"2\"\nEnter\nEnter\n\"100\"\nEnter\nEnter\n"
        "\"Podwyzka\"\nCtrl+W\n"
        "Esc\nF2\nEsc\nEsc\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("EWIDENCJA DOKUMENTÓW")), std::string::npos) << screens;
    // The list shows the document in full, the card's header its asset.
    const size_t shown = screens.rfind(u8("ZMIANA WARTOŚCI"));
    ASSERT_NE(shown, std::string::npos) << screens;
    EXPECT_NE(screens.find("Podwyzka", shown), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("SERWER PLIKÓW")), std::string::npos) << screens;
    EXPECT_DOUBLE_EQ(increases("2"), before + 100);
    // F2 shows the card of the document with the increase in its values.
    const size_t card = screens.find(u8("KARTOTEKA ŚRODKÓW TRWAŁYCH - EKRAN 1"), screens.find("Podwyzka"));
    ASSERT_NE(card, std::string::npos) << screens;
    const std::string card_screen = screens.substr(card, screens.find('\f', card) - card);
    EXPECT_NE(card_screen.find(u8("Nr inw.           2 Nazwa SERWER PLIKÓW")), std::string::npos) << card_screen;
    EXPECT_NE(card_screen.find("24,600.00         100.00           0.00           0.00       24,700.00"),
              std::string::npos)
        << card_screen;
    EXPECT_EQ(status_, 0) << program_.errors();

    // Deleted again: the yearly values are back.
    screens = run("Enter\n\"4\"\n\"1\"\n\"K\"\nUp\nEnter\nEsc\nEsc\nEsc\nEnter\n");
    EXPECT_DOUBLE_EQ(increases("2"), before);

    // A change of 0 and 0 is refused at the tax value.
    screens = run(
        "Enter\n\"4\"\n\"1\"\n"
        "\"D\"\n\"ZM01\"\nEnter\nEnter\n"
        "\"2\"\nEnter\nEnter\nEnter\nEnter\nEnter\nEsc\nEsc\nEsc\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("Wartość nie może być równa 0")), std::string::npos) << screens;
    EXPECT_DOUBLE_EQ(increases("2"), before);
}

// With the depreciation plan kept: a receipt saved and listed, a card renamed, and the program goes on to its
// ordinary end.
TEST_F(DocumentRun, ReceiptAndRenameWithThePlanKept) {
    char rm[8];
    const Date today = program_.today();
    std::snprintf(rm, sizeof rm, "%04d%02d", today.year(), today.month());
    program_.set_parameters({{"ST_RM", Value(rm)}, {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")},
                             {"ST_MCFIN", Value("01")}, {"ST_DOKAMPL", Value(true)}});
    const std::string receipt =
        "Enter\n\"4\"\n\"1\"\n\"D\"\n\"OT01\"\nEnter\nEnter\nEnter\nEnter\n\"Zakup\"\nCtrl+W\n"
        // the new card: number, name, group, both dates, department, person from its list, value; screen 2
        "Enter\n\"NOWA TOKARKA\"\nEnter\n\"1010001\"\nEnter\nEnter\nEnter\n\"PROD\"\nEnter\nTab\nEnter\nEnter\n"
        "\"5000\"\nEnter\nPgDn\n\"Opis\"\nCtrl+W\nPgDn\nEsc\n";
    const std::string rename = "Esc\nEsc\n\"1\"\nEnd\n\"A\"\nCtrl+Y\n\"TOKARKA CNC\"\nPgDn\n";
    const std::string screens = run(receipt + rename + "Esc\nEsc\nEnter\n");
    EXPECT_EQ(screens.find(u8("Operacja przerwana")), std::string::npos) << screens;
    // The register shows the saved receipt (its type with a colon, as the list writes it) on the new card.
    const size_t listed = screens.find("Typ:OT-01", screens.find("Nr inw.           6 Nazwa NOWA TOKARKA"));
    ASSERT_NE(listed, std::string::npos) << screens;
    EXPECT_NE(screens.find("Zakup", listed), std::string::npos) << screens;
    EXPECT_NE(screens.find("Nr inw.           6 Nazwa TOKARKA CNC"), std::string::npos) << screens;
    EXPECT_DOUBLE_EQ(increases("6"), 5000);
    EXPECT_EQ(status_, 0) << program_.errors();
}

// The forms draw each field whole when its value changes: a stored transfer's department changed to a shorter
// code leaves nothing of the name the view showed there; the data change's state shows the state of the card
// loaded into it.
TEST_F(DocumentRun, FormsDrawnWhole) {
    const std::string transfer =
        "Enter\n\"4\"\n\"1\"\n\"D\"\n\"MT01\"\nEnter\nEnter\n\"2\"\nEnter\nEnter\n\"PROD\"\nEnter\nEnter\n"
        "\"Przeniesienie\"\nCtrl+W\nEsc\n";
    const std::string update = "\"A\"\nEnter\nEnter\nCtrl+Y\n\"ADM\"\nEnter\nEnter\nCtrl+W\n";
    run(transfer + update + "Esc\nEsc\nEsc\nEnter\n");
    const auto& screens = program_.screens();
    const size_t edited = program_.first_showing("Dział                 ADM ");
    ASSERT_LT(edited, screens.size()) << program_.screens_text();
    for (size_t i = program_.first_showing("Esc- rezygnacja z aktualizacji"); i < screens.size(); ++i)
        EXPECT_EQ(screens[i].find(u8("Dział                 PROD  cja")), std::string::npos) << screens[i];
    EXPECT_NE(screens[edited].find(u8("Dział                 ADM                                       ║")),
              std::string::npos)
        << screens[edited];
    // Saved: the view names the new department.
    EXPECT_TRUE(program_.shown("Dział                 Administracja"));
    EXPECT_EQ(status_, 0) << program_.errors();

    // Card 1 loaded into a data change started on the document of card 2.
    run("Enter\n\"4\"\n\"1\"\n\"D\"\n\"DZ01\"\nEnter\nEnter\n\"1\"\nEnter\nEsc\nEsc\nEsc\nEsc\nEsc\nEnter\n");
    const size_t loaded = program_.first_showing("Nowy Nr inwent.           1");
    ASSERT_LT(loaded, screens.size()) << program_.screens_text();
    EXPECT_NE(screens[loaded].find(u8("Stan [Aktywny           ]v")), std::string::npos) << screens[loaded];
}

}  // namespace
}  // namespace vk
