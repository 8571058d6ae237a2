// The built program on the demo installation, driven by key scripts: a contract added to the first card from the
// workspace's menu with its due date and instalment, the premium reminder switched on in the insurance
// parameters, and the reminder shown at the next start before the main menu.
#include <gtest/gtest.h>

#include "support/scripted_run.h"

namespace vk {
namespace {

TEST(InsuranceRun, ContractAddedAndItsPremiumRemindedAtTheNextStart) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-insurance-run");
    ASSERT_TRUE(program.install());
    // Login and the first-use parameters; "3 Kartoteki dodatkowe", "1 Ubezpieczenia", card 1; "Dopisz": cover
    // from today to today (the lookup key), number, kind, value, premium, the monthly mode, the rest as proposed;
    // the next new contract abandoned, back to the main menu; "A Administracja", "1 Parametry systemu ",
    // "4 Ubezpieczenia", "1 Sposoby przypominania": premiums in days, 10 of them, saved.
    const std::string keys =
        "Enter\nEnter\nPgDn\n"
        "\"3\"\n\"1\"\n\"1\"\nEnter\nEnter\n"
        "\"D\"\nTab\nEnter\nTab\nEnter\n\"PZ/1\"\nEnter\n\"OC\"\nEnter\n\"50000\"\nEnter\n\"1200\"\nEnter\n"
        "Enter\nEnter\nEnter\nEnter\nEsc\nEsc\nEsc\n"
        "\"A\"\n\"1\"\n\"4\"\n\"1\"\nDown\n\" \"\nUp\nEnter\nDown\n\"10\"\nPgDn\n";
    EXPECT_EQ(program.run(keys), 3) << program.errors();
    const auto& screens = program.screens();
    auto first_with = [&program](const char* cp852, size_t from = 0) { return program.first_showing(cp852, from); };
    const size_t reg = first_with("EWIDENCJA UBEZPIECZEŃ");
    ASSERT_LT(reg, screens.size()) << program.screens_text();
    EXPECT_NE(screens[reg].find(test::utf8("Nr inw.           1 Nazwa BUDYNEK BIUROWY UL. POLNA 5")),
              std::string::npos);
    // After the contract is written the register shows its instalment: a twelfth of the premium.
    const size_t added = first_with("100.00", reg);
    ASSERT_LT(added, screens.size()) << program.screens_text();
    EXPECT_NE(screens[added].find("PZ/1"), std::string::npos) << screens[added];
    EXPECT_LT(first_with("Okres przypominania o terminie składki: ", added), screens.size());

    // The next start: the reminder before the main menu.
    EXPECT_EQ(program.run("Enter\nEnter\n"), 3) << program.errors();
    const auto& next = program.screens();
    const size_t reminder = program.first_showing("UWAGA!!! Zbliża się termin płatności składki");
    ASSERT_LT(reminder, next.size()) << program.screens_text();
    EXPECT_NE(next[reminder].find("PZ/1"), std::string::npos) << next[reminder];
    EXPECT_NE(next[reminder].find("100.00"), std::string::npos);
    EXPECT_NE(next.back().find(test::utf8("Zakończenie pracy modułu")), std::string::npos) << next.back();
}

}  // namespace
}  // namespace vk
