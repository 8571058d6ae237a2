// The built program on the demo installation: a line report's title block on the screen, twice from the
// destination dialog, with no filter description when no filter was chosen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace vk {
namespace {

// Rows 4-10 of a screen: the title block of the report in the viewer.
std::vector<std::string> title_block(const std::string& screen) {
    std::istringstream in(screen);
    std::vector<std::string> rows;
    std::string line;
    for (int row = 0; std::getline(in, line) && row <= 10; ++row)
        if (row >= 4) rows.push_back(line);
    return rows;
}

TEST(ReportFilterRun, OpeningBalanceTitleBlockStaysTheSameOnEachShow) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-filter-run");
    ASSERT_TRUE(program.install());
    // Login and first-use parameters; "6 Wydruki", "1 Wydruki z kartoteki ST", "1 Wydruk BO"; "Ekran" and the
    // range accepted; Esc back to the destination dialog, "Ekran" and the range again.
    const std::string keys = "Enter\nEnter\nPgDn\n\"6\"\n\"1\"\n\"1\"\nEnter\nPgDn\nEsc\nEnter\nPgDn\n";
    program.run(keys);
    const auto& screens = program.screens();
    const std::string viewer = "Przeglądanie zbioru";
    const size_t first = program.first_showing(viewer);
    ASSERT_LT(first, screens.size()) << program.errors();
    const size_t dialog = program.first_showing("Ekran  Drukarka  Zbiór", first);
    ASSERT_LT(dialog, screens.size());
    const size_t second = program.first_showing(viewer, dialog);
    ASSERT_LT(second, screens.size());
    const std::vector<std::string> block = title_block(screens[first]);
    ASSERT_EQ(block.size(), 7u);
    EXPECT_NE(block[0].find("DATA "), std::string::npos);
    EXPECT_NE(block[2].find("Wydruk BO za rok"), std::string::npos);
    // Three title lines and the rule under them: no filter description.
    EXPECT_NE(block[5].find("-----"), std::string::npos) << block[5];
    EXPECT_EQ(title_block(screens[second]), block);
}

}  // namespace
}  // namespace vk
