// The built program on the demo installation, driven by a key script: every item of "Kody systemu" opens its
// register; a department is added, renamed and deleted with the list showing each step; the classification
// groups are printed into a print file through the destination dialog and the range dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/cp852.h"
#include "support/scripted_run.h"
#include "test_files.h"

namespace vk {
namespace {

class CodeRegistersRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value("202601")}, {"ST_FUND", Value(true)}});
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }
    // The first screen from `from` on that shows the text; npos when none.
    size_t screen_with(const std::string& cp852, size_t from = 0) const {
        const auto& screens = program_.screens();
        for (size_t i = from; i < screens.size(); ++i)
            if (screens[i].find(u8(cp852)) != std::string::npos) return i;
        return std::string::npos;
    }

    test::ScriptedRun program_{"vk-codes-run"};
};

TEST_F(CodeRegistersRun, EveryItemOpensItsRegisterADepartmentGoesThroughAndGroupsArePrinted) {
    const std::string keys =
        // Administracja > Tabele pomocnicze: the groups, the departments.
        "Enter\n\"A\"\n\"7\"\n\"1\"\nEsc\n\"2\"\n"
        // A department added (the form starts empty), renamed, deleted.
        "\"D\"\nCtrl+Y\n\"TEST\"\nEnter\nCtrl+Y\n\"Dzial testowy\"\nEnter\nEnter\nEsc\n"
        "\"A\"\nEnter\nCtrl+Y\n\"Nowa nazwa\"\nEnter\nEnter\n"
        "\"K\"\nEnter\nHome\nEsc\n"
        // Persons, funds, document types.
        "\"3\"\nEsc\n\"4\"\nEsc\n\"5\"\nEsc\n"
        // The groups printed into the file KRST, the whole range.
        "\"1\"\n\"W\"\nRight\nRight\nEnter\nCtrl+Y\n\"KRST\"\nEnter\nEnter\nEnter\nEnter\nEsc\nEsc\n";
    program_.run(keys);
    ASSERT_NE(screen_with("Kody systemu"), std::string::npos) << program_.errors();
    for (const char* title :
         {"KARTOTEKA RODZAJOWA ST", "KARTOTEKA DZIAŁÓW", "EWIDENCJA OSÓB ODPOWIEDZIALNYCH",
          "KARTOTEKA FUNDUSZY DZIAŁALNOŚCI", "KARTOTEKA TYPÓW DOKUMENTÓW"})
        EXPECT_NE(screen_with(title), std::string::npos) << title;
    const size_t types = screen_with("KARTOTEKA TYPÓW DOKUMENTÓW");
    ASSERT_NE(types, std::string::npos);
    for (const char* type : {"DZ  01", "KB  01", "KU  01", "LT  01", "MT  01", "OT  01", "ZM  01"})
        EXPECT_NE(program_.screens()[types].find(type), std::string::npos) << type;
    EXPECT_NE(screen_with("FUNDUSZ PODSTAWOWY"), std::string::npos);

    const size_t added = screen_with("TEST    DZIAL TESTOWY");
    ASSERT_NE(added, std::string::npos) << program_.screens_text();
    const size_t renamed = screen_with("TEST    NOWA NAZWA", added);
    ASSERT_NE(renamed, std::string::npos);
    const size_t asked = screen_with("Kasowanie", renamed);
    ASSERT_NE(asked, std::string::npos);
    // The one before stands current; from the top the list holds the three of the demo.
    EXPECT_NE(program_.screens()[asked + 1].find(">PROD"), std::string::npos)
        << program_.screens()[asked + 1];
    const size_t top = screen_with(">ADM", asked);
    ASSERT_NE(top, std::string::npos);
    const std::string& after = program_.screens()[top];
    for (const char* kept : {"HAN", "PROD"}) EXPECT_NE(after.find(kept), std::string::npos) << after;
    EXPECT_EQ(after.find("TEST"), std::string::npos) << after;

    const std::string printed = test::slurp(program_.root() / "KRST.PRN");
    EXPECT_NE(printed.find("Klasyfikacja Środków Trwałych"), std::string::npos) << printed;
    EXPECT_NE(printed.find("101-000 Budynki biurowe"), std::string::npos) << printed;
}

}  // namespace
}  // namespace vk
