// The built program on the demo installation, driven by a key script: the first opening balance approved from
// the periodic operations, which then no longer offer it; the year closed and the close cancelled, the status
// text following the period; the verification of the yearly sums run from the help functions.
#include <gtest/gtest.h>

#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class YearCloseRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
        next_ = std::to_string(program_.today().year() + 1);
    }

    void parameters(const std::string& rm, bool opening_balance) {
        program_.set_parameters({{"ST_RM", Value(rm)}, {"ST_BO", Value(opening_balance)},
                                 {"ST_CZODPIS", Value("M")}, {"ST_MCFIN", Value("01")}});
    }
    Value stored(const char* name) { return test::mem_variables(program_.parameter_file()).at(name); }
    // Runs fn on the record of the card `number` in the card table (a number of the demo's, right-aligned), which
    // must be there once.
    template <class Fn>
    void on_card(const std::string& number, bool writing, Fn fn) {
        dbf::AreaScope area(200);
        os::set_root(program_.root());
        ASSERT_TRUE(dbf::use("\\TQ\\DANE\\ST\\KST.DBF", {writing, !writing, "K"}));
        const std::string key = std::string(11 - number.size(), ' ') + number;
        int found = 0;
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (dbf::get("NRINW").text_or() == key) {
                ++found;
                fn();
            }
        EXPECT_EQ(found, 1) << "card " << number;
        if (writing) dbf::commit();
        dbf::close();
    }

    std::string run(const std::string& keys) {
        program_.run(keys);
        return program_.screens_text();
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    test::ScriptedRun program_{"vk-year-close-run"};
    // The processing year, the runs' today's (the demo's yearly rows are of it), and the year after.
    std::string year_, next_;
};

TEST_F(YearCloseRun, OpeningBalanceApprovedOnce) {
    parameters(year_ + "01", false);
    // Periodic operations > the approval (Zatwierdzenie); the periodic operations again.
    const std::string screens = run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\n\"7\"\nEsc\nEsc\nEnter\n");
    const size_t asked = screens.find(u8("ZATWIERDZENIE PIERWSZEGO BILANSU OTWARCIA"));
    ASSERT_NE(asked, std::string::npos) << screens;
    EXPECT_LT(screens.find(u8("1 Zatwierdzenie pierwszego BO")), asked);
    // The menu without it, numbered again.
    EXPECT_EQ(screens.find(u8("1 Zamknięcie okresu")), screens.find(u8("1 Zamknięcie okresu"), asked));
    EXPECT_NE(screens.find(u8("1 Zamknięcie okresu"), asked), std::string::npos) << screens;
    EXPECT_TRUE(stored("ST_BO").logical_or(false));
}

TEST_F(YearCloseRun, YearClosedCancelledAndVerified) {
    parameters(year_ + "BZ", true);
    // Periodic operations > year close (Kontynuuj, NIE to the plan), its cancellation (Kontynuuj); then
    // administration > help functions > verification (Tak).
    const std::string screens = run(
        "Enter\n\"7\"\n\"3\"\nRight\nEnter\nEnter\n\"4\"\nRight\nEnter\nEsc\n\"A\"\n\"8\"\n\"1\"\nRight\nEnter\n"
        "Esc\nEsc\nEsc\nEnter\n");
    const size_t closed = screens.find("[" + next_ + "/01]");
    ASSERT_NE(closed, std::string::npos) << screens;
    EXPECT_LT(screens.find("[" + year_ + "/BZ]"), closed);
    const size_t cancelled = screens.find("[" + year_ + "/BZ]", closed);
    ASSERT_NE(cancelled, std::string::npos) << screens;
    const size_t verified = screens.find(u8("Czy naliczyć dane roczne za rok " + year_ + "?"), cancelled);
    ASSERT_NE(verified, std::string::npos) << screens;
    EXPECT_EQ(screens.find(u8("Naciśnij ENTER lub ESC"), verified), std::string::npos) << screens;
    EXPECT_EQ(stored("ST_RM").text_or(), year_ + "BZ");
}

// A card written off by a one-time premium: Esc in the follow-up form keeps the proposals (degressive, the
// card's rate, coefficient 2) and the year close goes on to its end.
TEST_F(YearCloseRun, EscInThePremiumFormKeepsTheProposals) {
    parameters(year_ + "BZ", true);
    on_card("2", true, [] {
        dbf::put("RODZAMK", Value("J"));
        dbf::put("STAWKAK", Value::number(50, 2));
    });
    const std::string screens = run("Enter\n\"7\"\n\"3\"\nRight\nEnter\nEsc\nEsc\nEsc\nEnter\n");
    EXPECT_NE(screens.find(u8("był amortyzowany jednorazową premią amortyzacyjną")), std::string::npos) << screens;
    EXPECT_NE(screens.find("[" + next_ + "/01]"), std::string::npos) << screens;
    EXPECT_EQ(stored("ST_RM").text_or(), next_ + "01");
    on_card("2", false, [] {
        EXPECT_EQ(dbf::get("RODZAMK").text_or(), "D");
        EXPECT_DOUBLE_EQ(dbf::get("STAWKAK").num_or(0), 50);
        EXPECT_DOUBLE_EQ(dbf::get("WSPOLCZK").num_or(0), 2);
    });
}

}  // namespace
}  // namespace vk
