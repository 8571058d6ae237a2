// An amount refused on the card's entry screen and typed again, in the built program on the demo
// installation.
#include <gtest/gtest.h>

#include <string>

#include "support/scripted_run.h"
#include "test_files.h"

namespace vk {
namespace {

class AmountRetypeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value(std::to_string(program_.today().year()) + "01")}});
    }
    test::ScriptedRun program_{"vk-retype"};
};

// A new card's "Wartość początkowa" typed negative is refused; the amount typed after the message replaces
// it, and the card is saved with that amount, not with the two run together.
TEST_F(AmountRetypeRun, ARefusedInitialValueIsReplacedByTheAmountTypedAgain) {
    const std::string year = std::to_string(program_.today().year());
    const std::string add =
        "Enter\n\"1\"\n\"D\"\n\"77\"\nEnter\n\"NOWA KOPARKA\"\nEnter\n\"1010001\"\nEnter\n\"" + year +
        "0115\"\nEnter\nEnter\n\"PROD\"\nEnter\nTab\nEnter\nEnter\n"
        // the initial value: refused, the message answered, typed again
        "\"-2500\"\nEnter\nEnter\n\"25000\"\nEnter\n"
        "PgDn\n\"Opis\"\nCtrl+W\nPgDn\nEsc\nEsc\nEsc\nEnter\n";
    ASSERT_EQ(program_.run(test::utf8(add)), 0) << program_.errors() << program_.screens_text();
    EXPECT_TRUE(program_.shown("Wartość nie może być ujemna"));
    EXPECT_TRUE(program_.shown("Wartość BO                          25,000.00                25,000.00"))
        << program_.screens_text();
    EXPECT_FALSE(program_.shown("250,002,500.00"));
    const std::string cards = test::slurp(program_.root() / "TQ" / "DANE" / "ST" / "KST.DBF");
    EXPECT_NE(cards.find("NOWA KOPARKA"), std::string::npos);
    EXPECT_NE(cards.find("25000.00"), std::string::npos);
    EXPECT_EQ(cards.find("250002500"), std::string::npos);
}

}  // namespace
}  // namespace vk
