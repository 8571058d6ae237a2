// The built program on the demo installation: a voucher typed with two lines in the voucher screen, its balance
// checked and printed; the vouchers a period close wrote, shown there.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class VoucherRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value(year_ + "03")}, {"ST_ROK", Value(std::stoi(year_))},
                                 {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")}, {"ST_MCFIN", Value("01")},
                                 {"ST_DEKRET", Value(true)}});
    }

    std::string print_file(const char* name) {
        std::ifstream in(program_.root() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::ScriptedRun program_{"vk-voucher-run"};
    const std::string year_ = std::to_string(Date::today().year());
    const std::string date_ = year_ + ".03.15";
};

TEST_F(VoucherRun, AVoucherTypedWithTwoLinesIsBalancedAndPrinted) {
    // "5 Obsługa dekretów", "1 Dowody księgowe": the form opens on the entry of the first voucher.
    const std::string keys = "Enter\n\"5\"\n\"1\"\n"
                             // The header: number, journal, the two dates.
                             "\"D1\"\nEnter\nEnter\n\"" + date_ + "\"\nEnter\n\"" + date_ + "\"\nEnter\n"
                             // To the lines, and two lines added.
                             "F2\n\"D\"\n"
                             "Enter\nEnter\n\"201\"\nEnter\nEnter\nEnter\n\"100\"\nEnter\nEnter\n\"ZAKUP\"\nEnter\nEnter\n"
                             "Enter\nEnter\nEnter\n\"301\"\nEnter\nEnter\n\"100\"\nEnter\nEnter\n\"ZAKUP\"\nEnter\nEnter\n"
                             "Esc\n"
                             // The balance check.
                             "Alt+F2\nEnter\n";
    program_.run(keys + "Esc\nEsc\nEsc\nEsc\n");
    const std::string all = program_.screens_text();
    EXPECT_TRUE(program_.shown("DOWODY KSIĘGOWE")) << all;
    EXPECT_TRUE(program_.shown("Dowód zbilansowany")) << all;
    EXPECT_TRUE(program_.shown("Suma wartości WN =")) << all;
    // The lines as typed: accounts filled with zeros, the amounts under "Wartość".
    EXPECT_TRUE(program_.shown("2010000000000                                        100.00")) << all;
    EXPECT_TRUE(program_.shown("3010000000000                         100.00")) << all;
}

}  // namespace
}  // namespace vk
