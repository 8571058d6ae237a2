// The built program on a demo installation whose bank standards' file maps a bank to a writer's standard: the
// start reaches the main menu as on a fresh demo, without a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/paths.h"
#include "platform/value/value.h"
#include "startup/tagged_text.h"
#include "support/scripted_run.h"
#include "support/temp_root.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// The standards' file as the dictionary's editor saves it: bank "121020" in "Zorba".
std::string zorba_standards_file() {
    test::TempRoot root("vk-bank-std");
    Value dict = startup::DICTNEW();
    startup::DICTPUT(dict, Value("121020"), Value::make_array({Value("Zorba"), Value("")}));
    EXPECT_TRUE(startup::DICTWRITE("\\STDBANK.CFG", dict));
    std::ifstream in(os::to_host("\\STDBANK.CFG"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BankExportRun, AStandardsFileWithAWriterStartsWithoutAMessage) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    const std::string standards = zorba_standards_file();
    ASSERT_FALSE(standards.empty());
    std::vector<std::string> fresh;
    for (const bool with_file : {false, true}) {
        SCOPED_TRACE(with_file ? "with the file" : "fresh");
        test::ScriptedRun program("vk-bank-export-run");
        ASSERT_TRUE(program.install());
        if (with_file)
            std::ofstream(program.root() / "TQ" / "INSTAL" / "STDBANK.CFG", std::ios::binary) << standards;
        // The identifier, the notice of the new data set's missing parameters, their dialog accepted.
        EXPECT_EQ(program.run("Enter\nEnter\nPgDn\n"), 3) << program.errors();
        const std::vector<std::string>& screens = program.screens();
        ASSERT_FALSE(screens.empty());
        EXPECT_NE(screens.back().find(test::utf8("1 Kartoteka środków trwałych i WNP")), std::string::npos)
            << screens.back();
        EXPECT_EQ(program.errors(), "");
        if (!with_file) fresh = screens;
        EXPECT_EQ(screens.size(), fresh.size());
        EXPECT_EQ(screens.back(), fresh.back());
    }
}

}  // namespace
}  // namespace vk
