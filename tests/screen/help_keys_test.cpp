// F1 and Shift+F1 in menus, dialogs and forms reach the context help by its own names.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/calls/registry.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "screen/form_reader.h"
#include "screen/help_entry.h"
#include "scripted.h"

namespace vk {
namespace {

using test::arr;

// Stands in for the context help and records its calls ("EDITHELP H_A", "DISPHELPTEXT item:H_A" ...).
class HelpKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        test::with_keys("", [] {});  // the program's functions first, so that the stand-ins replace them
        // Each name's existing entry is saved before a recorder replaces it, so TearDown can put
        // it back.
        for (const char* name : kNames) {
            const FunctionEntry* e = registry().find(name);
            saved_.push_back(e ? std::optional<FunctionEntry>(*e) : std::nullopt);
            registry().add(name, [this, name](Args a) {
                const Value& v = arg(a, 0);
                // Records the call name with its argument: the text, "NIL" for nil, or "?" for a
                // value with no text.
                calls_.push_back(std::string(name) + " " + v.text_or(v.is_nil() ? "NIL" : "?"));
                // GETHELPITEM answers "item:<id>", so the DISPHELPLINE and DISPHELPTEXT records
                // show which item reached them.
                return std::string(name) == "GETHELPITEM" ? Value("item:" + v.text_or()) : Value(true);
            });
        }
        // The screen's own entries call the help directly: the same records through the seam.
        const auto record = [this](const char* name, const Value& v) {
            calls_.push_back(std::string(name) + " " + v.text_or(v.is_nil() ? "NIL" : "?"));
        };
        calls_seam_.item = [record](const std::string& id) {
            record("GETHELPITEM", Value(id));
            return Value("item:" + id);
        };
        calls_seam_.line = [record](const Value& item) { record("DISPHELPLINE", item); };
        calls_seam_.text = [record](const Value& item) { record("DISPHELPTEXT", item); };
        calls_seam_.edit = [record](const std::string& id) { record("EDITHELP", Value(id)); };
        // The screen's direct help calls now go to calls_seam_; TearDown detaches it before
        // restoring the registry.
        screen::set_help_calls(&calls_seam_);
    }
    void TearDown() override {
        screen::set_help_calls(nullptr);
        // saved_ lines up with kNames by index. A name that had no entry before the test is
        // removed, not left with its recorder.
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i])
                registry().add(saved_[i]->name, saved_[i]->fn, saved_[i]->trust);
            else
                registry().remove(kNames[i]);
        }
    }
    // Did these calls happen, in this order (others may come between)?
    ::testing::AssertionResult called_in_order(const std::vector<std::string>& expected) const {
        // next moves forward only on a match, so the expected calls must appear in order, with
        // other calls allowed between them.
        size_t next = 0;
        for (const std::string& c : calls_)
            if (next < expected.size() && c == expected[next]) ++next;
        if (next == expected.size()) return ::testing::AssertionSuccess();
        std::string all;
        for (const std::string& c : calls_) all += "\n  " + c;
        // Reports the first expected call that was not matched, followed by every recorded call.
        return ::testing::AssertionFailure() << "missing \"" << expected[next] << "\" in:" << all;
    }
    bool called(const std::string& call) const {
        // Needs an exact match, argument included: "EDITHELP " means EDITHELP with an empty
        // identifier.
        return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
    }

    static constexpr const char* kNames[] = {"GETHELPITEM", "DISPHELPLINE", "DISPHELPTEXT", "EDITHELP"};
    std::vector<std::optional<FunctionEntry>> saved_;
    std::vector<std::string> calls_;
    screen::HelpCalls calls_seam_;
};

using test::myalert;

TEST_F(HelpKeys, MenusShowAndEditTheCurrentEntrysHelp) {
    int result = -1;
    // Alfa shows H_A's line, and Down moves to Beta and shows H_B's. Shift+F1 edits H_B, and F1
    // fetches the item again and shows its line and full text. Enter picks the second entry.
    test::with_keys("Down\nShift+F1\nF1\nEnter\n", [&] {
        result = screen::vachoice(3, 10, {"Alfa", "Beta"}, 1, "", {"H_A", "H_B"});
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(called_in_order({"GETHELPITEM H_A", "DISPHELPLINE item:H_A", "GETHELPITEM H_B",
                                 "DISPHELPLINE item:H_B", "EDITHELP H_B", "GETHELPITEM H_B",
                                 "DISPHELPLINE item:H_B", "DISPHELPTEXT item:H_B"}));

    // An entry without a help identifier has no help to edit, and leaves the bottom row (and a message the
    // program wrote there) as it is.
    calls_.clear();
    test::with_keys("Shift+F1\nEnter\n", [&] {
        // No help identifiers are passed, so Shift+F1 has nothing to edit and no nil item reaches
        // the bottom row.
        result = screen::hachoice(0, 0, 1, {"Alfa", "Beta"}, 1, {});
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(called("EDITHELP "));
    EXPECT_FALSE(called("DISPHELPLINE NIL"));
}

TEST_F(HelpKeys, DialogsShowAndEditTheHelpOfTheirItems) {
    struct Case {
        const char* what;
        std::function<int()> run;
        const char* keys;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {"buttons: the dialog's help",
         [] {
             // The sixth argument is the dialog's help. Right moves between buttons but does not
             // change it, and Esc gives 0.
             return myalert({Value("Zapisać ?"), arr({"Tak", "Nie"}), {}, {}, {}, Value("H_Q")});
         },
         "Right\nShift+F1\nF1\nEsc\n",
         0,
         {"EDITHELP H_Q", "DISPHELPTEXT item:H_Q"}},
        {"choice list: the current item's help",
         [] {
             // The fifth argument makes this a choice list, and the help follows the current item:
             // Down moves to the second one, whose help is used, and Enter returns 2.
             return myalert({Value("Wybierz"), arr({"A", "B"}), {}, {}, Value(0), arr({"H_1", "H_2"})});
         },
         "Down\nShift+F1\nF1\nEnter\n",
         2,
         {"EDITHELP H_2", "GETHELPITEM H_2", "DISPHELPTEXT item:H_2"}},
        {"multi-selection: the list's own help",
         [] {
             // A multi-selection list uses the fixed help name ___CHOOSER rather than a help of
             // its items.
             std::vector<Value> a{Value("Zaznacz"), arr({arr({"Pierwszy", "K1"})}), {}, {}, Value("  ")};
             return static_cast<int>(screen::MYALERT(Args(a)).num_or(-1));
         },
         "Shift+F1\nF1\nEsc\n",
         0,
         {"EDITHELP ___CHOOSER", "DISPHELPTEXT item:___CHOOSER"}},
    };
    for (const Case& c : cases) {
        calls_.clear();
        int result = -1;
        const test::KeyRun s = test::with_keys(c.keys, [&] { result = c.run(); });
        // keys_ran_out false shows each dialog ended on its scripted keys and did not wait for
        // more.
        EXPECT_FALSE(s.keys_ran_out) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(called_in_order(c.calls)) << c.what;
    }
}

TEST_F(HelpKeys, ADialogFormsHelpServesItsFieldsAndButtonsWithoutTheirOwn) {
    auto first = screen::held_value(Value("ab")), second = screen::held_value(Value("cd"));
    test::with_keys("F1\nDown\nF1\nDown\nF1\nDown\nF1\nEsc\n", [&] {
        // The form's help H_FORM serves every field and button given no help of its own; only the
        // second entry, with H_OWN, shows something else.
        screen::DialogForm form("H_FORM");
        form.entry(0, 0, "Pierwsze: ", first, "");
        form.entry(1, 0, "Drugie: ", second, "", "H_OWN");
        form.buttons(3, 0, 10);
        form.run("Formularz");
    });
    EXPECT_TRUE(called_in_order({"DISPHELPTEXT item:H_FORM", "DISPHELPTEXT item:H_OWN", "DISPHELPTEXT item:H_FORM",
                                 "DISPHELPTEXT item:H_FORM"}));
    EXPECT_FALSE(called("GETHELPITEM X"));
}

TEST_F(HelpKeys, FormFieldsAndButtonsShowAndEditTheirHelp) {
    auto held = std::make_shared<Value>(Value("ab"));
    Value block = block_of([held](Args a) -> Value {
        if (!a.empty()) *held = a[0];
        return *held;
    });
    test::with_keys("Shift+F1\nF1\nDown\nShift+F1\nF1\nEsc\n", [&] {
        // The last argument gives the text field its help H_POLE, and the third argument of
        // BUTTONNEW gives the check button H_PRZYCISK.
        const screen::GetRef text = screen::ALERTGET(block, "POLE", "", {}, {}, {}, {}, Value("H_POLE"));
        const screen::GetRef check =
            screen::BUTTONNEW(Value("X"), {}, Value("H_PRZYCISK"), 1, 0, screen::kButtonCheck);
        screen::READMODAL(screen::form_of({text, check}));
    });
    EXPECT_TRUE(called_in_order({"GETHELPITEM H_POLE", "DISPHELPLINE item:H_POLE", "EDITHELP H_POLE",
                                 "GETHELPITEM H_POLE", "DISPHELPTEXT item:H_POLE", "GETHELPITEM H_PRZYCISK",
                                 "EDITHELP H_PRZYCISK", "DISPHELPTEXT item:H_PRZYCISK"}));
}

TEST_F(HelpKeys, TheColourPickerAndThePasswordBoxShowTheirHelp) {
    struct Case {
        const char* function;
        std::vector<Value> args;
        const char* help;
    } cases[] = {
        {"MYCOLOR", {Value(3), Value(0), Value("W/N"), Value("Tekst")}, "_COLORSELE"},
        {"H_GETBOXED", {Value("Podaj hasło"), {}, Value("_PASSCHECK")}, "_PASSCHECK"},
    };
    for (Case& c : cases) {
        calls_.clear();
        const test::KeyRun s =
            test::with_keys("F1\nEsc\n", [&] { registry().call(c.function, Args(c.args)); });
        EXPECT_FALSE(s.keys_ran_out) << c.function;
        const std::string item = std::string("item:") + c.help;
        EXPECT_TRUE(called_in_order(
            {std::string("GETHELPITEM ") + c.help, "DISPHELPLINE " + item, "DISPHELPTEXT " + item}))
            << c.function;
    }
}

}  // namespace
}  // namespace vk
