// The card register limited to one department ("Różne" > "Ograniczenie na dział"), on the demo installation:
// cards are saved under the limit as without it, and the limited view follows the saved card.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_files.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

using test::utf8;

// The limit to the department HAN of the demo (cards 3 and 4), from the register's first card.
const std::string kLimitToHan = "\"R\"\nRight\nEnter\n\"HAN\"\nEnter\n";

class CardLimitRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    }

    // A fresh demo installation in its first processing month.
    void install(bool balance_approved) {
        fs::remove_all(program_.root());
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value(std::to_string(program_.today().year()) + "01")},
                                 {"ST_BO", Value(balance_approved)}});
    }

    // Runs the register with the keys between opening it and leaving the program; the run must end by itself.
    void run_register(const std::string& keys) {
        ASSERT_EQ(program_.run(utf8("Enter\n\"1\"\n" + keys + "Esc\nEsc\nEnter\n")), 0)
            << program_.errors() << program_.screens_text();
    }

    // Of the screens from `from` on: whether one shows the card with this number and name under the limit.
    bool shown_limited(size_t from, const std::string& number_and_name) const {
        const std::string card = utf8("Nr inw. " + number_and_name), mark = utf8("(jest ograniczenie)");
        for (size_t i = from; i < program_.screens().size(); ++i)
            if (program_.screens()[i].find(card) != std::string::npos &&
                program_.screens()[i].find(mark) != std::string::npos)
                return true;
        return false;
    }

    std::string table(const char* name) const {
        return test::slurp(program_.root() / "TQ" / "DANE" / "ST" / name);
    }

    test::ScriptedRun program_{"vk-limit"};
};

// Card 3 renamed and, before the opening balance's approval, card 77 added through both entry screens: with
// and without the limit, before and after the approval (which switches adding off), the card table holds
// both, no unit is left open, and under the limit the register shows them with the limit's mark and no card
// of another department.
TEST_F(CardLimitRun, ACardIsUpdatedAndAddedUnderTheLimitAsWithoutIt) {
    const std::string year = std::to_string(program_.today().year());
    const std::string rename = "\"A\"\nCtrl+Y\n\"AUTO SLUZBOWE\"\nPgDn\n";
    const std::string add = "\"D\"\n\"77\"\nEnter\n\"NOWA KOPARKA\"\nEnter\n\"1010001\"\nEnter\n\"" + year +
                            "0115\"\nEnter\nEnter\n\"HAN\"\nEnter\nTab\nEnter\nEnter\n\"5000\"\nEnter\n"
                            "PgDn\n\"Opis\"\nCtrl+W\nPgDn\nEsc\n";
    struct Case {
        bool limited, approved;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.limited ? "limited" : "not limited") + (c.approved ? ", approved" : ""));
        install(c.approved);
        // Then from the first card of the view each card of it in turn: two, or three with the one added.
        run_register((c.limited ? kLimitToHan : "Down\nDown\n") + rename + (c.approved ? "" : add) +
                     "Home\nDown\n" + (c.approved ? "" : "Down\n"));
        EXPECT_FALSE(program_.shown(utf8("Nie można założyć dziennika zmian")));
        EXPECT_FALSE(program_.shown(utf8("Zmiany nie zostały zapisane.")));
        const std::string cards = table("KST.DBF");
        EXPECT_NE(cards.find("AUTO SLUZBOWE"), std::string::npos);
        EXPECT_EQ(cards.find("SAMOCH"), std::string::npos);
        EXPECT_EQ(cards.find("NOWA KOPARKA") != std::string::npos, !c.approved);
        EXPECT_EQ(table("ROCZ.DBF").find("        77") != std::string::npos, !c.approved);
        for (const auto& e : fs::directory_iterator(program_.root() / "TQ" / "DANE" / "ST"))
            EXPECT_NE(e.path().extension(), ".VKJ") << e.path();
        if (!c.limited) continue;
        const size_t limited = program_.first_showing(utf8("(jest ograniczenie)"));
        EXPECT_TRUE(shown_limited(limited, "          3 Nazwa AUTO SLUZBOWE"));
        EXPECT_TRUE(shown_limited(limited, "          4 Nazwa ZESTAW MEBLI BIUROWYCH"));
        EXPECT_EQ(shown_limited(limited, "         77 Nazwa NOWA KOPARKA"), !c.approved);
        for (const char* other : {"BUDYNEK BIUROWY", "SERWER PLIK"})
            EXPECT_EQ(program_.first_showing(utf8(other), limited), program_.screens().size()) << other;
    }
}

// A card saved under the limit with another department gives its place to the next card of the view (the last
// one when none follows): card 3 moved to ADM leaves card 4, and card 77 added in PROD leaves card 4 too.
TEST_F(CardLimitRun, ACardThatLeavesTheLimitGivesItsPlaceToTheNextOne) {
    const std::string year = std::to_string(program_.today().year());
    // Name, group and date kept; the department changed; the form accepted.
    const std::string move = "\"A\"\nEnter\nEnter\nEnter\nCtrl+Y\n\"ADM\"\nEnter\nPgDn\n";
    // The warning that the card will leave the view is answered "Zmień dział".
    const std::string add =
        "\"D\"\n\"77\"\nEnter\n\"NOWA KOPARKA\"\nEnter\n\"1010001\"\nEnter\n\"" + year +
        "0115\"\nEnter\nEnter\n\"PROD\"\nEnter\nEnter\nTab\nEnter\nEnter\n\"5000\"\nEnter\n"
        "PgDn\n\"Opis\"\nCtrl+W\nPgDn\nEsc\n";
    struct Case {
        const char* what;
        std::string keys;
        const char* name;        // the card's name in the card table
        const char* department;  // and its department there, after the name's 55 characters
    };
    const Case cases[] = {{"moved", move, "SAMOCH", "ADM   "}, {"added", add, "NOWA KOPARKA", "PROD  "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install(false);
        ASSERT_EQ(program_.run(utf8("Enter\n\"1\"\n" + kLimitToHan + c.keys)), 3) << program_.errors();
        const std::string cards = table("KST.DBF");
        const size_t at = cards.find(c.name);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(cards.substr(at + 55, 6), c.department);
        const std::string& last = program_.screens().back();
        EXPECT_NE(last.find(utf8("Nr inw.           4 Nazwa ZESTAW MEBLI BIUROWYCH")), std::string::npos)
            << last;
        EXPECT_NE(last.find(utf8("(jest ograniczenie)")), std::string::npos) << last;
    }
}

}  // namespace
}  // namespace vk
