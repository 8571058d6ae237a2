// The built program on a fresh demo installation: what a user reaches around the data sets, tried as a new user
// would (the administration registers are on no menu of this module).
#include <gtest/gtest.h>

#include <string>

#include "support/scripted_run.h"

namespace vk {
namespace {

class DataSetRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }
    test::ScriptedRun program_{"vk-data-set-run"};
};

TEST_F(DataSetRun, TheSetChoiceAndTheDocumentRegisterStayAsTheyWere) {
    // The identifier, the first-use parameters, "8 Wybór oddziału/zestawu danych", then "4 Obsługa dokumentów",
    // "2 Przychód" and back to the menu.
    EXPECT_EQ(program_.run("Enter\nEnter\nPgDn\n\"8\"\n\"4\"\n\"2\"\nEsc\nEsc\n"), 3)
        << program_.errors();
    const std::string all = program_.screens_text();
    // The only set the administrator may use is taken again without asking: the menu names it still.
    const size_t menu = program_.first_showing("8 Wybór oddziału/zestawu danych");
    ASSERT_LT(menu, program_.screens().size()) << all;
    const size_t after_choice = program_.first_showing("Zmiana oddziału lub zestawu danych", menu);
    ASSERT_LT(after_choice + 1, program_.screens().size()) << all;
    for (size_t i = after_choice; i <= after_choice + 1; ++i) {
        EXPECT_LT(program_.first_showing("Zestaw danych:Środki trwałe - demo", i), program_.screens().size());
        EXPECT_EQ(program_.first_showing("Oddział:DEMO", i), i) << all;
    }
    // The document register of receipts opens on the demo's receipt and goes back to the menus.
    const size_t documents = program_.first_showing("EWIDENCJA DOKUMENTÓW", after_choice);
    ASSERT_LT(documents, program_.screens().size()) << all;
    EXPECT_EQ(program_.first_showing("PRZYJĘCIE DO EKSPLOATACJI", documents), documents) << all;
    EXPECT_EQ(program_.first_showing("ZESTAW MEBLI BIUROWYCH", documents), documents) << all;
    EXPECT_EQ(program_.first_showing("0 Zakończenie pracy modułu", documents + 1), program_.screens().size() - 1)
        << all;
}

}  // namespace
}  // namespace vk
