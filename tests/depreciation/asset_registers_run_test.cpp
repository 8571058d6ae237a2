// The built program on the demo installation, driven by a key script: the write-off register and the yearly
// values of the first card from the workspace's menu, their views and movement, and the monthly write-off list
// from the print menu into a print file.
#include <gtest/gtest.h>

#include "assets/test_files.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

TEST(AssetRegistersRun, RegistersFromTheWorkspaceAndTheMonthlyListIntoAPrintFile) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-amort-run");
    ASSERT_TRUE(program.install());
    // Login and the first-use parameters; "3 Kartoteki dodatkowe", "3 Odpisy amortyzacyjne", card 1 found;
    // F8; Ctrl+Down; back to the menu; "4 Dane roczne", card 1; back to the main menu; "6 Wydruki",
    // "2 Zbiorcze zestawienia miesięczne", "2 Zestawienie odpisów amortyzacyjnych za miesiąc", the print file
    // "AM", the range with its periods cleared (the demo starts its work in the current year, so the default
    // range, the previous year's last period, is refused by the period check) accepted.
    const std::string keys =
        "Enter\nEnter\nPgDn\n"
        "\"3\"\n\"3\"\n\"1\"\nEnter\nEnter\nF8\nCtrl+Down\nEsc\n"
        "\"4\"\n\"1\"\nEnter\nEnter\nEsc\nEsc\n"
        "\"6\"\n\"2\"\n\"2\"\nRight\nRight\nEnter\nCtrl+Y\n\"AM\"\nEnter\nEnter\nEnter\nCtrl+Y\nEnter\nCtrl+Y\nPgDn\n";
    EXPECT_EQ(program.run(keys), 3) << program.errors();
    const auto& screens = program.screens();
    auto first_with = [&program](const char* cp852, size_t from = 0) { return program.first_showing(cp852, from); };
    const size_t writeoffs = first_with("EWIDENCJA ODPISÓW AMORTYZACYJNYCH");
    ASSERT_LT(writeoffs, screens.size()) << program.screens_text();
    EXPECT_NE(screens[writeoffs].find(test::utf8("Nr inw.           1 Nazwa BUDYNEK BIUROWY UL. POLNA 5")),
              std::string::npos);
    EXPECT_NE(screens[writeoffs].find("2,604.17"), std::string::npos) << screens[writeoffs];
    const size_t book = first_with("EWIDENCJA ODPISÓW AMORTYZACJI KSIĘGOWEJ", writeoffs);
    ASSERT_LT(book, screens.size());
    EXPECT_LT(first_with("Nr inw.           2 Nazwa SERWER PLIKÓW", book), screens.size());
    const size_t yearly = first_with("EWIDENCJA WARTOŚCI ROCZNYCH", book);
    ASSERT_LT(yearly, screens.size());
    EXPECT_NE(screens[yearly].find(test::utf8(" Wartość BO                             1,250,000.00")),
              std::string::npos)
        << screens[yearly];

    const std::string file = test::slurp(program.root() / "AM.PRN");
    for (const char* part : {"Odpisy amortyzacji księgowej i podatkowej", "BUDYNEK BIUROWY UL. POLNA 5", "OGÓŁEM:"})
        EXPECT_NE(file.find(part), std::string::npos) << part << "\n" << file;
}

}  // namespace
}  // namespace vk
