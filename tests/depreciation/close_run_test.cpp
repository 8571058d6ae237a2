// The built program on the demo installation, driven by a key script: the close refused before the opening
// balance is approved; with it approved a month is closed and cancelled, the status text following the period.
#include <gtest/gtest.h>


#include "assets/test_files.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class CloseRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
    }

    void parameters(bool opening_balance) {
        // The demo's yearly values are those of the current year: a month of it books write-offs.
        program_.set_parameters({{"ST_RM", Value(year_ + "03")}, {"ST_ROK", Value(std::stoi(year_))}, {"ST_BO", Value(opening_balance)},
                                 {"ST_CZODPIS", Value("M")}, {"ST_MCFIN", Value("01")}});
    }
    std::string stored_period() { return test::mem_variables(program_.parameter_file()).at("ST_RM").text(); }

    // Runs the program with the keys (one a line); the screens of every wait for input, in UTF-8.
    std::string run(const std::string& keys) {
        program_.run(keys);
        return program_.screens_text();
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    test::ScriptedRun program_{"vk-close-run"};
    std::string year_;  // of the runs' today
};

TEST_F(CloseRun, RefusedThenClosedAndCancelled) {
    parameters(false);
    std::string screens = run("Enter\n\"7\"\n\"2\"\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("Pierwsze BO nie zatwierdzone")), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Funkcja Zamknięcie okresu niemożliwa")), std::string::npos);
    EXPECT_EQ(stored_period(), year_ + "03");

    parameters(true);
    // Periodic operations > close (Kontynuuj), then the cancellation (Kontynuuj).
    screens = run("Enter\n\"7\"\n\"1\"\nRight\nEnter\n\"2\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("Naliczenie odpisów amortyzacyjnych")), std::string::npos) << screens;
    EXPECT_NE(screens.find("[" + year_ + "/04]"), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Usunięcie odpisów amortyzacyjnych")), std::string::npos) << screens;
    EXPECT_NE(screens.rfind("[" + year_ + "/03]"), std::string::npos);
    EXPECT_GT(screens.rfind("[" + year_ + "/03]"), screens.find("[" + year_ + "/04]"));
    EXPECT_EQ(stored_period(), year_ + "03");
}

}  // namespace
}  // namespace vk
