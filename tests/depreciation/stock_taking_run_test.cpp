// The built program on the demo installation, driven by a key script: a new inventory generated from the
// periodic-operations menu, a position counted, the count sheet printed into a print file, the inventory approved
// and an update refused afterwards.
#include <gtest/gtest.h>

#include "assets/test_files.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

TEST(StockTakingRun, InventoryGeneratedCountedPrintedAndApproved) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-stock-run");
    ASSERT_TRUE(program.install());
    // Login and the first-use parameters; "7 Operacje okresowe", "7 Inwentaryzacja"; F2: today, "01", the ranges
    // as they are; the first position counted (1, its remarks not asked); "Wydrukuj" into the print file "SPIS",
    // "Arkusz spisu z natury" with its range accepted, the destination dialog left; F4 "TAK"; "Aktualizuj".
    const std::string keys =
        "Enter\nEnter\nPgDn\n"
        "\"7\"\n\"7\"\n"
        "F2\nPgDn\n"
        "\"A\"\n\"1\"\nEnter\n"
        "\"W\"\nRight\nRight\nEnter\nCtrl+Y\n\"SPIS\"\nEnter\nEnter\nEnter\nPgDn\nEsc\n"
        "F4\nRight\nEnter\n"
        "\"A\"\nEnter\n";
    EXPECT_EQ(program.run(keys), 3) << program.errors();
    const auto& screens = program.screens();
    auto first_with = [&program](const char* cp852, size_t from = 0) { return program.first_showing(cp852, from); };
    const size_t listed = first_with("ZESTAW MEBLI BIUROWYCH");
    ASSERT_LT(listed, screens.size()) << program.screens_text();
    for (const char* name : {"BUDYNEK BIUROWY UL. POLNA 5", "SERWER PLIKÓW", "SAMOCHÓD OSOBOWY WX 12345"})
        EXPECT_NE(screens[listed].find(test::utf8(name)), std::string::npos) << name << "\n" << screens[listed];
    EXPECT_EQ(screens[listed].find("DRUKARKA LASEROWA"), std::string::npos);  // liquidated in a closed year
    EXPECT_NE(screens[listed].find("Niezatwierdzona"), std::string::npos);

    // The range dialog's order choice stands beside its label, not over it.
    const size_t range = first_with("Podaj zakres wydruku:", listed);
    ASSERT_LT(range, screens.size()) << program.screens_text();
    EXPECT_NE(screens[range].find(test::utf8("Uporządkowanie: ")), std::string::npos) << screens[range];
    EXPECT_EQ(screens[range].find(test::utf8("[Uporządkowanie")), std::string::npos) << screens[range];

    const std::string file = test::slurp(program.root() / "SPIS.PRN");
    for (const char* part : {"ARKUSZ SPISU Z NATURY", "Skład komisji", "BUDYNEK BIUROWY UL. POLNA 5"})
        EXPECT_NE(file.find(part), std::string::npos) << part << "\n" << file;

    const size_t approved = first_with("   Zatwierdzona", listed);
    ASSERT_LT(approved, screens.size()) << program.screens_text();
    EXPECT_LT(first_with("Inwentaryzacja zatwierdzona.", approved), screens.size()) << program.screens_text();
}

}  // namespace
}  // namespace vk
