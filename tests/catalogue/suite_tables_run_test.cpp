// The built program on the demo installation: reindexing the code tables still reaches the classification table
// (104 belongs to this module while the invoice tables are not asked) and ends in the menu without a message.
#include <gtest/gtest.h>

#include "platform/text/cp852.h"
#include "support/scripted_run.h"

namespace vk::catalogue {
namespace {

TEST(SuiteTablesRun, ReindexingTheCodeTablesEndsInTheMenuWithoutAMessage) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-suite-run");
    ASSERT_TRUE(program.install());
    program.set_parameters({{"ST_RM", Value("202601")}});
    // Administracja > Operacje na zbiorach > Indeksowanie zbiorów > Tabele kodów.
    program.run("Enter\n\"A\"\n\"9\"\n\"1\"\n\"6\"\n");
    ASSERT_FALSE(program.screens().empty()) << program.errors();
    const std::string last = program.screens().back();
    EXPECT_NE(last.find(text::cp852_to_utf8("6 Tabele kod\xa2w")), std::string::npos) << last;
    for (const char* message : {"B\x88\xa5" "d", "Brak", "Nieaktualna"})
        EXPECT_EQ(last.find(text::cp852_to_utf8(message)), std::string::npos) << last;
    EXPECT_EQ(program.errors(), "");
}

}  // namespace
}  // namespace vk::catalogue
