/*
 * Checks the version texts kept by the startup code through calls made by name: the setter and
 * getter pairs for the module and library versions, the suffix that joins the full version, and
 * the about box that reports them. The fixture resets program state before and after each test, so
 * texts set in one test do not reach the next.
 */
#include "startup/versions.h"

#include <gtest/gtest.h>

#include "app_init.h"
#include "platform/calls/registry.h"
#include "startup/helpers.h"
#include "support/dialog_capture.h"

namespace vk {
namespace {

class VersionTexts : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

// Each setter hands back what it held; the full version joins the suffix only when there is one.
TEST_F(VersionTexts, SettersReturnThePreviousTextAndTheSuffixJoinsOnlyWhenSet) {
    // Each row names the four calls for one version (set, set suffix, get, full text), and the
    // loop runs the same steps over the module row and then the library row.
    struct Case {
        const char* set;
        const char* suffix;
        const char* get;
        const char* full;
    } cases[] = {{"SETMODVE", "SETMODVI", "GETMODVE", "GETMODV"},
                 {"SETMODVLE", "SETMODVLI", "GETMODVLE", "GETMODVL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(call_by_name(c.full).text(), "");
        EXPECT_EQ(call_by_name(c.set, "12.825").text(), "");
        EXPECT_EQ(call_by_name(c.full).text(), "12.825");  // no suffix: the version alone
        EXPECT_EQ(call_by_name(c.suffix, "0001").text(), "");
        EXPECT_EQ(call_by_name(c.full).text(), "12.825.0001");
        // Setting 13.0 hands back the 12.825 stored two steps earlier.
        EXPECT_EQ(call_by_name(c.set, "13.0").text(), "12.825");
        EXPECT_EQ(call_by_name(c.get).text(), "13.0");
        EXPECT_EQ(call_by_name(c.set).text(), "13.0");  // no text: only read
        // An empty suffix clears it and returns the old 0001, so the full text falls back to the
        // bare 13.0.
        EXPECT_EQ(call_by_name(c.suffix, "").text(), "0001");
        EXPECT_EQ(call_by_name(c.full).text(), "13.0");
    }
    // The module's and the library's texts are held apart.
    EXPECT_EQ(call_by_name("GETMODVI").text(), "");
    // Both rows end at 13.0, so this reads 13.0 behind its prefix.
    EXPECT_EQ(call_by_name("BCFGVERTXT").text(), "wersja 13.0");
}

TEST_F(VersionTexts, TheAboutBoxNamesTheModuleAndBothVersions) {
    startup::set_holder(startup::Holder::Nsss, "Środki Trwałe");
    call_by_name("SETMODVE", "12.825");
    call_by_name("SETMODVI", "0001");
    call_by_name("SETMODVLE", "3.1");
    test::AlertCapture dialog;
    call_by_name("BCFGINFO");
    // The about box is expected as one alert whose parts are joined by semicolons: module name, 30
    // copies of one byte, full module version, library version, and a fixed second library line.
    ASSERT_EQ(dialog.texts.size(), 1u);
    EXPECT_EQ(dialog.texts[0], "Moduł: Środki Trwałe;" + std::string(30, '\xC4') +
                                   ";wersja 12.825.0001;Wersja bibliotek (VeK): 3.1;"
                                   "Wersja bibliotek (KMW): 825.015 20.12.22 12:16");
}

}  // namespace
}  // namespace vk
