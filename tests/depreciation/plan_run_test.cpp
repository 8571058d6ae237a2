// The built program on the demo installation, driven by a key script: the plan register of the periodic
// operations generates the year's plan and shows it asset by asset on either side; the files of the plan open
// with the index rebuild and go with the plan's deletion.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/test_files.h"
#include "platform/text/cp852.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class PlanRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value("202601")}, {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")},
                                 {"ST_MCFIN", Value("01")}, {"ST_DOKAMPL", Value(true)}});
    }
    std::string run(const std::string& keys) {
        program_.run(keys);
        return program_.screens_text();
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }
    bool plan_files_present() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(program_.root()))
            if (text::upper(e.path().filename().string()).find("2026") != std::string::npos &&
                text::upper(e.path().filename().string()).rfind("PL", 0) == 0)
                return true;
        return false;
    }

    test::ScriptedRun program_{"vk-plan-run"};
};

TEST_F(PlanRun, GeneratedShownOnBothSidesReindexedAndDeleted) {
    // Periodic operations > plan: generated with the documents (OK), the next asset, the tax side.
    std::string screens = run("Enter\n\"7\"\n\"5\"\nF5\nEnter\nEnter\nCtrl+Down\nF8\nEsc\nEsc\n"
                              // Administration > file operations > indexing, the plan tables.
                              "\"A\"\n\"9\"\n\"1\"\n\"8\"\nEsc\nEsc\n"
                              // Administration > help functions > plan deletion, 2026, "Tak".
                              "\"8\"\n\"2\"\nEnter\nRight\nEnter\nEsc\nEsc\nEnter\n");
    const size_t first = screens.find(u8("BUDYNEK BIUROWY UL. POLNA 5"));
    ASSERT_NE(first, std::string::npos) << screens;
    const size_t asset_end = screens.find("\f", first);
    size_t amounts = 0;
    for (size_t at = screens.find("2,604.17", first); at < asset_end; at = screens.find("2,604.17", at + 1)) ++amounts;
    EXPECT_EQ(amounts, 12u) << screens.substr(first, asset_end - first);
    const size_t second = screens.find(u8("SERWER PLIKÓW"), asset_end);
    ASSERT_NE(second, std::string::npos) << screens;
    EXPECT_NE(screens.find("PODATKOWA:", second), std::string::npos);
    EXPECT_EQ(screens.find("Open error"), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Czy usunąć cały plan amortyzacji za rok 2026?")), std::string::npos) << screens;
    EXPECT_FALSE(plan_files_present());
}

}  // namespace
}  // namespace vk
