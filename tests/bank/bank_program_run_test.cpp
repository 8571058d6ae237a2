// The built program on a demo installation: the bank standards' dictionary loaded at start, also from a
// damaged file, without a word to the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text/cp852.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

TEST(BankProgramRun, AnUnreadableStandardsFileChangesNothingAtStart) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
    } cases[] = {{"fresh", nullptr}, {"damaged", "A9 C3 1\x01\x02"}, {"a directory", ""}};
    std::vector<std::string> fresh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedRun program("vk-bank-run");
        ASSERT_TRUE(program.install());
        const fs::path file = program.root() / "TQ" / "INSTAL" / "STDBANK.CFG";
        if (c.content && *c.content) std::ofstream(file, std::ios::binary) << c.content;
        if (c.content && !*c.content) fs::create_directories(file);
        // The identifier, the notice of the new data set's missing parameters, their dialog accepted.
        EXPECT_EQ(program.run("Enter\nEnter\nPgDn\n"), 3) << program.errors();
        const std::vector<std::string>& screens = program.screens();
        ASSERT_FALSE(screens.empty());
        EXPECT_NE(screens.back().find(test::utf8("1 Kartoteka środków trwałych i WNP")), std::string::npos)
            << screens.back();
        EXPECT_EQ(program.errors(), "");
        if (!c.content) fresh = screens;
        // The same waits for input as on a fresh demo: no message came between.
        EXPECT_EQ(screens.size(), fresh.size());
        EXPECT_EQ(screens.back(), fresh.back());
    }
}

}  // namespace
}  // namespace vk
