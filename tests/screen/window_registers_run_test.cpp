// The built program on a fresh demo installation: no register runs in a window of its own, so the set choice
// and the end of work find none open, as a new user meets them.
#include <gtest/gtest.h>

#include <string>

#include "support/scripted_run.h"

namespace vk {
namespace {

class WindowRegistersRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }
    test::ScriptedRun program_{"vk-window-registers-run"};
};

TEST_F(WindowRegistersRun, TheSetChoiceAndTheEndOfWorkFindNoOpenWindowRegister) {
    // The identifier, the first-use parameters, "8 Wybór oddziału/zestawu danych", then "0 Zakończenie pracy
    // modułu" and "Tak".
    EXPECT_EQ(program_.run("Enter\nEnter\nPgDn\n\"8\"\n\"0\"\nEnter\n"), 0) << program_.errors();
    const std::string all = program_.screens_text();
    const size_t count = program_.screens().size();
    const size_t menu = program_.first_showing("8 Wybór oddziału/zestawu danych");
    ASSERT_LT(menu, count) << all;
    const size_t back = program_.first_showing("Zmiana oddziału lub zestawu danych", menu);
    ASSERT_LT(back, count) << all;
    EXPECT_LT(program_.first_showing("0 Zakończenie pracy modułu", back), count) << all;
    EXPECT_LT(program_.first_showing("Koniec pracy modułu VeK ST ?", back), count) << all;
    EXPECT_EQ(all.find("Przed zmianą zestawu należy zamknąć wszystkie ewidencje"), std::string::npos) << all;
    EXPECT_EQ(all.find("Przed wyjściem z programu należy zamknąć"), std::string::npos) << all;
}

}  // namespace
}  // namespace vk
