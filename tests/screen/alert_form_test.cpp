// The universal dialog's form mode: fields read in a dialog window under the message.
#include "app_init.h"
#include "form_fixture.h"
#include "platform/calls/registry.h"
#include "screen/dialog.h"

namespace vk::screen {
namespace {

// Calls MYALERT with a message and a form of Get fields built by FormTest, under scripted keys,
// and checks both the values read and the screen.
class AlertForm : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // The function-local static runs register_all_functions once per process, however many
        // tests set up.
        static const bool registered = (register_all_functions(), true);
        (void)registered;
    }
    int ask(const Value& fields) {
        // The semicolon splits the message into two lines, which the test finds separately on the
        // screen.
        std::vector<Value> args{Value("Podaj dane;do wydruku"), fields};
        // A result that is not a number comes back as -1.
        return static_cast<int>(MYALERT(Args(args)).num_or(-1));
    }
};

TEST_F(AlertForm, FieldsAreReadUnderTheMessageAndEnterAccepts) {
    std::string seen;
    // Key -1 is F2. The script presses it while the form is open, so the bound block captures the
    // screen with both fields visible.
    term::bind_key(-1, block_of([&](Args) -> Value {
        seen = term::screen_text();
        return Value();
    }));
    // The script types ab into the name, takes the snapshot with F2 and moves on with Enter. It
    // then types 7 into the count, and the last Enter accepts the form.
    keys("\"ab\"\nF2\nEnter\n\"7\"\nEnter");
    GetRef name = field(Value("    "), 0, 0);
    GetRef count = field(Value(0), 0, 0, "99");
    name->slot(cargo::kPrompt) = Value("Nazwa: ");
    count->slot(cargo::kPrompt) = Value("Ile: ");
    EXPECT_EQ(ask(form_of({name, count})), 1);
    // The name keeps its four-character width, so the typed "ab" is padded with blanks.
    EXPECT_EQ(value(1).text(), "ab  ");
    EXPECT_EQ(value(2).num(), 7);
    EXPECT_NE(seen.find("Podaj dane"), std::string::npos);
    EXPECT_NE(seen.find("do wydruku"), std::string::npos);
    EXPECT_NE(seen.find("Nazwa: ab"), std::string::npos);
    EXPECT_NE(seen.find("Ile:  0"), std::string::npos) << "the fields stand one per row";
    EXPECT_EQ(term::window_depth(), 0);
    EXPECT_EQ(term::screen_text().find("Podaj"), std::string::npos) << "the window is closed";
}

TEST_F(AlertForm, EscGivesZero) {
    keys("\"x\"\nEsc");
    GetRef name = field(Value("  "), 0, 0);
    EXPECT_EQ(ask(form_of({name})), 0);
    EXPECT_EQ(value(1).text(), "  ");
    // The typed x is thrown away by Esc, and every scripted key must have been used up.
    EXPECT_EQ(script_->left(), 0u);
}

}  // namespace
}  // namespace vk::screen
