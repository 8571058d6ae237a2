// The print-file key: Ctrl+P suspends every other key binding while the print-file manager runs, and the built
// program comes back to its menu from it.
#include <gtest/gtest.h>

#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "print_fixture.h"
#include "printing/print_files.h"
#include "printing/print_target.h"
#include "support/scripted_run.h"

namespace vk::test {
namespace {

using PrintKeyTest = PrintTest;

TEST_F(PrintKeyTest, ManagerRunsWithoutBindingsAndPutsThemBack) {
    term::bind_key(-9, Value("HASLO0"));
    term::bind_key(16, Value("FPRNVIEWPRN"));
    term::bind_key(300, Value("ALTX"));
    term::bind_key(500, Value("KEPT"));  // beyond the suspended codes
    // The manager sees the bindings suspended.
    struct Manager : printing::PrintViewers {
        void manage(const std::string& mask) override {
            ran = true;
            EXPECT_EQ(mask, "*.prn");
            EXPECT_TRUE(term::key_binding(-9).is_nil());
            EXPECT_TRUE(term::key_binding(16).is_nil());
            EXPECT_TRUE(term::key_binding(300).is_nil());
            EXPECT_EQ(term::key_binding(500).text_or(), "KEPT");
        }
        bool ran = false;
    } manager;
    printing::set_print_viewers(&manager);
    printing::FPRNVIEWPRN();
    printing::set_print_viewers(nullptr);
    EXPECT_TRUE(manager.ran);
    EXPECT_EQ(term::key_binding(-9).text_or(), "HASLO0");
    EXPECT_EQ(term::key_binding(16).text_or(), "FPRNVIEWPRN");
    EXPECT_EQ(term::key_binding(300).text_or(), "ALTX");
}

TEST(PrintKeyRun, CtrlPOnTheMainMenuReturnsToIt) {
    if (!ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    ScriptedRun program("vk-printkey");
    ASSERT_TRUE(program.install());
    program.set_parameters({{"ST_RM", Value("202403")}});
    // Log in, Ctrl+P twice (the binding is back after the first; with no print file the manager says so), then
    // leave the program.
    EXPECT_EQ(program.run("Enter\nCtrl+P\nEnter\nCtrl+P\nEnter\nEsc\nEnter\n"), 0) << program.errors();
    const std::vector<std::string>& screens = program.screens();
    ASSERT_GE(screens.size(), 4u);
    // The menu before the presses, after the first and after the second is the same; the manager said there
    // was no print file.
    ASSERT_GE(screens.size(), 7u);
    EXPECT_EQ(screens[1], screens[3]);
    EXPECT_EQ(screens[1], screens[5]);
    EXPECT_NE(screens[2].find("Brak zbior"), std::string::npos);
}

}  // namespace
}  // namespace vk::test
