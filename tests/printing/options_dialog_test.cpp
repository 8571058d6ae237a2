/*
 * Tests for the report options dialog that OBWYDR opens on a small table. Key scripts drive the
 * dialog through filter conditions, saved sets and leaving it. Each test then checks the table's
 * filter text, the rows that filter keeps, the lines JAKIFILTR returns, the messages shown and the
 * .DEW files left in the root. SetUp builds a three-row table and declares private arrays of field
 * names, headings, pictures, types and orderings while a variables frame is live. TearDown calls
 * JAKIFILTR with true before it drops that frame and the base fixture.
 */
#include <filesystem>

#include "platform/dbf/dbf.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/options_dialog.h"
#include "printing/report_filter.h"
#include "support/key_script.h"

namespace vk::test {
namespace {

// A report over names and amounts with two types and one ordering.
class OptionsDialogTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        ASSERT_TRUE(dbf::create("T.DBF", {{"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 10, 2}}));
        ASSERT_TRUE(dbf::use("T.DBF"));
        // Test one's two conditions keep only "alfabet": "Alfa" has an amount of 5, not above 10,
        // and "Beta" does not start with "a".
        const std::pair<const char*, double> rows[] = {{"Alfa", 5}, {"alfabet", 20}, {"Beta", 30}};
        for (const auto& [name, amount] : rows) {
            dbf::append();
            dbf::put("NAZWA", Value(name));
            dbf::put("KWOTA", Value::number(amount, 2));
        }
        dbf::commit();
        dbf::unlock();
        // The frame is made before the private declarations below, and it is reset in TearDown.
        frame_ = std::make_unique<Variables::Frame>();
        const auto list = [](std::vector<Value> v) { return Value::make_array(std::move(v)); };
        vars().declare_private("T", Value("D"));
        vars().declare_private("ZBS", Value("R"));
        vars().declare_private("TNAZ", list({Value("NAZWA"), Value("KWOTA")}));
        vars().declare_private("TNAE", list({Value("Nazwa"), Value("Kwota")}));
        vars().declare_private("TPIK", list({Value("@!"), Value("999.99")}));
        vars().declare_private("TTYP", list({Value("R1"), Value("R2")}));
        vars().declare_private("TOPTYP", list({Value("Pierwszy"), Value("Drugi")}));
        vars().declare_private("TINF", list({Value("opis 1"), Value("opis 2")}));
        vars().declare_private("TSORT", list({Value("Naturalnie")}));
    }
    void TearDown() override {
        printing::JAKIFILTR(Value(true));
        frame_.reset();
        PrintTest::TearDown();
    }
    std::vector<std::string> kept() {
        std::vector<std::string> names;
        // NAZWA is 10 wide and padded, so cutting it to 7 characters gives "Alfa   " for "Alfa".
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) names.emplace_back(dbf::get("NAZWA").text_or().substr(0, 7));
        return names;
    }
    std::unique_ptr<Variables::Frame> frame_;
};

TEST_F(OptionsDialogTest, BracketedConditionsFilterTheReport) {
    // Filtr; "(" and the first condition Nazwa = "a" joined by "&"; the second Kwota > 10 with ")"; End; Wykonaj.
    const KeyRun run = run_on_keys(
        "Right\nRight\nEnter\nRight\nEnter\nEnter\n\"a\"\nEnter\n\"(\"\n\"&\"\nDown\nRight\nDown\nEnter\nDown\nDown\n"
        "Enter\n\"10\"\nEnter\n\")\"\nEnd\nHome\nEnter\n",
        [] { printing::OBWYDR("RAP"); });
    EXPECT_FALSE(run.keys_ran_out);
    // The two conditions keep their brackets and are joined by .and., and the amount appears with
    // the field's two decimals.
    EXPECT_EQ(dbf::filter_text(), "(upper(NAZWA)=upper(\"a\").and.KWOTA>10.00)");
    EXPECT_EQ(kept(), std::vector<std::string>{"alfabet"});
    const Value lines = printing::JAKIFILTR();
    ASSERT_TRUE(lines.is_array());
    EXPECT_EQ(lines.at(1).text_or(), "( Nazwa = a I");
    EXPECT_TRUE(std::filesystem::exists(root() / "RAP.DEW"));
}

TEST_F(OptionsDialogTest, LeavingPutsTheCallersFilterBack) {
    dbf::set_filter(dbf::compile("KWOTA>10"));
    // The "(" is typed without a matching ")", so leaving the filter shows the bracket message.
    // Esc then goes back to the KWOTA>10 filter set before the dialog opened.
    const KeyRun run = run_on_keys("Right\nRight\nEnter\nRight\nEnter\nEnter\n\"a\"\nEnter\n\"(\"\nEnd\nEsc\nEsc\n", [] { printing::OBWYDR("RAP"); });
    EXPECT_FALSE(run.keys_ran_out);
    EXPECT_EQ(dbf::filter_text(), "KWOTA>10");
    EXPECT_EQ(texts, std::vector<std::string>{"Błędne ustawienie nawiasów !!"});
}

TEST_F(OptionsDialogTest, SetsAreSavedZeroedLoadedAndDeleted) {
    // Filtr: Nazwa = "a" with Shift+F6 and "( Lewy nawias", ")" ... removed again by "9"; Zapis as "A1";
    // Standard: "Zerowanie warunków"; Standard: A1 loaded; Wykonaj.
    const KeyRun run = run_on_keys(
        "Right\nRight\nEnter\nRight\nEnter\nEnter\n\"a\"\nEnter\nShift+F6\nDown\nDown\nEnter\n\"9\"\nEnd\n"
        "Right\nRight\nRight\nEnter\n\"a1\"\nEnter\n"
        "Left\nLeft\nLeft\nLeft\nEnter\nEnter\n"
        "Enter\nDown\nEnter\n"
        "Left\nEnter\n",
        [] { printing::OBWYDR("RAP"); });
    EXPECT_FALSE(run.keys_ran_out);
    // The set name "a1" is saved as the prefix RAP plus A1 in capitals.
    EXPECT_TRUE(std::filesystem::exists(root() / "RAPA1.DEW"));
    bool zeroed = false;
    for (const auto& s : run.screens) zeroed |= s.find("Zerowanie warunk") != std::string::npos;
    EXPECT_TRUE(zeroed);
    // The loaded set holds only the name condition, because "9" removed the brackets, so both
    // "Alfa" and "alfabet" pass.
    EXPECT_EQ(dbf::filter_text(), "upper(NAZWA)=upper(\"a\")");
    EXPECT_EQ(kept(), (std::vector<std::string>{"Alfa   ", "alfabet"}));

    // Del on a set asks, and "TAK" deletes it; a damaged set of the prefix loads as the defaults with a message.
    write("RAP.DEW", "\x1a");
    // Two answers of 1: one for the message about the damaged RAP.DEW, and one for the "Kasować?"
    // question.
    answers = {1, 1};
    const KeyRun second = run_on_keys("Right\nEnter\nDown\nDel\nEsc\n", [] { printing::OBWYDR("RAP"); });
    EXPECT_FALSE(second.keys_ran_out);
    EXPECT_FALSE(std::filesystem::exists(root() / "RAPA1.DEW"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("RAP.DEW"), std::string::npos);
    EXPECT_EQ(texts[1], "Kasować?");
}

}  // namespace
}  // namespace vk::test
