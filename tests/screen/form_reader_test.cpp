// The reader's moves between fields, its validation rules and its buttons, on the scripted terminal.
#include "form_fixture.h"
#include "screen/dialog.h"
#include "screen/field_validators.h"

namespace vk::screen {
namespace {

// three() makes fields 1-3 of values_. Tests that call it again first clear values_, so value(1)
// refers to the new fields and not the old ones.
class Reader : public FormTest {
  protected:
    // Three two-character fields on rows 1-3.
    Value three(Value pre2 = {}, Value post3 = {}) {
        // The first field's text is empty, so value(1) is empty; pre2 becomes the second field's
        // pre-block and post3 the third field's post-block.
        a_ = field(Value("  "), 1, 0);
        b_ = field(Value("  "), 2, 0, "", {}, pre2);
        c_ = field(Value("  "), 3, 0, "", post3);
        return form_of({a_, b_, c_});
    }
    // The first character of each field.
    std::string typed() const {
        return value(1).text().substr(0, 1) + value(2).text().substr(0, 1) + value(3).text().substr(0, 1);
    }
    GetRef a_, b_, c_;
};

TEST_F(Reader, TypingTheLastCharacterMovesOnUnlessConfirmIsOn) {
    // Each two-character string fills a field, and the reader moves on by itself. The last fill
    // ends the form with no Enter.
    keys("\"xa\"\n\"yb\"\n\"zc\"");
    EXPECT_TRUE(READMODAL(three()));
    EXPECT_EQ(value(1).text() + value(2).text() + value(3).text(), "xaybzc");
    EXPECT_EQ(script_->bells(), 0);

    values_.clear();
    // With the bell on, it rings once as each of the three fields fills.
    reader_settings().bell = true;
    keys("\"xa\"\n\"yb\"\n\"zc\"");
    READMODAL(three());
    EXPECT_EQ(script_->bells(), 3);

    values_.clear();
    reader_settings().confirm = true;
    // "xa" fills field 1, which then waits: "y" is refused with a bell, and Enter moves on. "z"
    // goes into field 2, Enter moves to field 3, and Enter on the last field ends the form.
    keys("\"xa\"\n\"y\"\nEnter\n\"z\"\nEnter\nEnter");
    READMODAL(three());
    // The filled field waits for Enter and takes nothing more meanwhile.
    EXPECT_EQ(value(1).text() + value(2).text() + value(3).text(), "xaz   ");
    EXPECT_EQ(script_->bells(), 1) << "the key refused";
}

TEST_F(Reader, MovesBetweenFieldsAndOffTheEnds) {
    struct Case {
        const char* script;
        bool exit_at_bounds;
        const char* typed;  // what each field holds afterwards
    } cases[] = {
        {"Down\nDown\nDown\n\"c\"\nUp\n\"b\"\nEnter\nEnter", false, " bc"},  // Down on the last stays
        {"Up\n\"a\"\nEnter\nEnter\nEnter", false, "a  "},                    // Up on the first stays
        {"Up", true, "   "},                                                 // ... unless exit on bounds
        {"Down\nDown\nDown", true, "   "},
        {"Ctrl+End\n\"c\"\nCtrl+Home\n\"a\"\nPgDn", false, "a c"},
        {"Enter\nEnter\nEnter", false, "   "},       // Enter on the last ends
        {"\"a\"\nEnter\n\"b\"\nEsc", false, "a  "},  // Esc undoes the current field only
    };
    // Each case starts from new fields and a fresh script. left() of 0 shows the form ended on
    // exactly the last scripted key.
    for (const Case& c : cases) {
        values_.clear();
        reader_settings().exit = c.exit_at_bounds;
        keys(c.script);
        READMODAL(three());
        EXPECT_EQ(typed(), c.typed) << c.script;
        EXPECT_EQ(script_->left(), 0u) << c.script;
    }
}

TEST_F(Reader, AFieldThatRefusesEntryIsSkippedInTheDirectionOfTravel) {
    int asked = 0;
    // The second field's pre-block always refuses. Enter from field 1 and Up from field 3 both
    // jump over it, and asked counts at least these three refusals.
    keys("\"a\"\nEnter\n\"c\"\nUp\n\"A\"\nEnter\n\"C\"\nEnter");
    READMODAL(three(counting(asked, Value(false))));
    EXPECT_EQ(typed(), "A C");
    EXPECT_EQ(script_->left(), 0u);
    EXPECT_GE(asked, 3);
}

TEST_F(Reader, EscUndoesTheCurrentFieldAndReportsNoUpdate) {
    // "x" overwrites "a", making "xb". Esc restores "ab", and READMODAL reports no update.
    keys("\"x\"\nLeft\nEsc");
    const GetRef g = field(Value("ab"), 0, 0);
    EXPECT_FALSE(READMODAL(form_of({g})));
    EXPECT_EQ(value(1).text(), "ab");

    values_.clear();
    reader_settings().escape = false;
    // With escape off the Esc is ignored, so "x" and Enter are taken and the form reports an
    // update.
    keys("Esc\n\"x\"\nEnter");
    EXPECT_TRUE(READMODAL(form_of({field(Value("ab"), 0, 0)})));
    EXPECT_EQ(value(1).text(), "xb") << "Esc with the escape setting off does nothing";
}

TEST_F(Reader, FailedValidationKeepsTheCursorOnceWithoutValidationOnJump) {
    int checks = 0;
    const Value refuse = counting(checks, Value(false));
    // "x" then Enter fails the check once. The second Enter leaves without checking again, and "y"
    // fills the one-character second field, which ends the form.
    keys("\"x\"\nEnter\nEnter\n\"y\"");
    const GetRef first = field(Value("  "), 0, 0, "", refuse);
    const GetRef second = field(Value(" "), 1, 0);
    READMODAL(form_of({first, second}));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(value(1).text(), "x ") << "the second Enter leaves and keeps what was typed";
    EXPECT_EQ(value(2).text(), "y");
}

TEST_F(Reader, WithValidationOnJumpAFailedFieldIsCheckedAgainOnlyAfterAChange) {
    int checks = 0;
    // The post-block gets the field as its first argument and passes only when the text is exactly
    // "ok".
    Value post = block_of([&checks](Args a) -> Value {
        ++checks;
        return Value(get_of(arg(a, 0))->var_get().text() == "ok");
    });
    keys("\"no\"\nEnter\n\"ok\"");
    const GetRef only = field(Value("  "), 0, 0, "", post);
    // The fifth argument turns on validation on jump.
    READMODAL(form_of({only}), 0, 0, {}, true);
    EXPECT_EQ(value(1).text(), "ok");
    // "no" fails; Enter without a change leaves unchecked, so the check of the whole form on ending fails and
    // comes back; "ok" passes, and so does the check on ending.
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(script_->left(), 0u);
}

TEST_F(Reader, PgDnWithValidationOnJumpGoesToTheFirstInvalidField) {
    Value post3 =
        block_of([](Args a) -> Value { return Value(get_of(arg(a, 0))->var_get().text() != "  "); });
    keys("PgDn\n\"z\"\nEnter");
    // PgDn would end the form, but field 3 is still invalid, so the cursor goes there. "z" and
    // Enter then end the form.
    READMODAL(three({}, post3), 0, 0, {}, true);
    EXPECT_EQ(value(3).text(), "z ");
    EXPECT_EQ(script_->left(), 0u);
}

TEST_F(Reader, MouseClickOnAnotherFieldJumpsThere) {
    keys("");
    // The click is queued before any key, so the reader starts on the third field at row 3.
    click(term::key::LeftDown, 3, 0);
    script_->add_keys("\"c\"\nUp\n\"b\"\nPgDn");
    READMODAL(three());
    EXPECT_EQ(typed(), " bc");
}

TEST_F(Reader, OffsetsAndPromptsPlaceTheFieldsAndAreTakenBackAfterwards) {
    keys("Enter");
    const GetRef g = field(Value("ab"), 1, 2);
    g->slot(cargo::kPrompt) = Value("Nazwa: ");
    g->slot(cargo::kDescription) = Value(" opis");
    // The offsets 3,4 move the field from row 1, column 2 to row 4, column 6, where the prompt,
    // the value and the description follow one another as 14 characters.
    READMODAL(form_of({g}), 3, 4);
    EXPECT_EQ(row_text(4).substr(6, 14), "Nazwa: ab opis");
    // The offsets apply only while the form is read; the field's own place is unchanged
    // afterwards.
    EXPECT_EQ(g->row, 1);
    EXPECT_EQ(g->col, 2);
}

TEST_F(Reader, KeyBindingsGetTheReadVariableAndNestedFormsKeepTheirOwnState) {
    std::string seen;
    const GetRef outer = field(Value("ab"), 0, 0);
    term::bind_key(-1, block_of([&](Args a) -> Value {
        // The third argument of a key binding is the name of the variable being read.
        seen = arg(a, 2).text_or();
        // The inner field is the second one made, so value(2) holds what it read.
        const GetRef inner = field(Value("  "), 5, 0);
        READMODAL(form_of({inner}));
        return Value();
    }));
    keys("\"x\"\nF2\n\"in\"\n\"y\"");
    EXPECT_TRUE(READMODAL(form_of({outer})));
    EXPECT_EQ(seen, "POLE1");
    EXPECT_EQ(value(2).text(), "in");
    EXPECT_EQ(value(1).text(), "xy") << "the outer field was assigned before the key and reads on";
    // READVAR is empty once no form is being read.
    EXPECT_EQ(READVAR(), "");
}

TEST_F(Reader, ReadKillEndsTheFormAsEsc) {
    term::bind_key(-1, block_of([](Args) -> Value {
        // READKILL(true) from inside a key binding ends the form like Esc; left() of 0 shows no
        // more keys were needed.
        READKILL(true);
        return Value();
    }));
    keys("F2");
    READMODAL(three());
    EXPECT_EQ(script_->left(), 0u);
    // Once the form has ended, READKILL(false) reports no kill.
    EXPECT_FALSE(READKILL(false)) << "the kill flag belongs to the form that ended";
}

TEST_F(Reader, ButtonsOfEveryKind) {
    bool checked = false;
    int actions = 0, posts = 0;
    const GetRef text = field(Value(" "), 0, 0);
    // The check button draws its own state through a block and toggles it in its action.
    const GetRef check = BUTTONNEW(block_of([&](Args) -> Value { return Value(checked ? "[X]" : "[ ]"); }),
                                   block_of([&](Args) -> Value {
                                       checked = !checked;
                                       return Value();
                                   }),
                                   {}, 1, 0, kButtonCheck, {}, counting(posts, Value(true)));
    const GetRef action = BUTTONNEW(Value("Licz"), counting(actions, Value()), {}, 2, 0);
    const GetRef label = BUTTONNEW(Value("Etykieta"), {}, {}, 3, 0, kButtonLabel);
    const GetRef ok = BUTTONOK({}, {}, 4, 0);
    // Down reaches the check, and three Spaces leave it ticked. Down goes to the action, where
    // Enter and Space run it twice. Down skips the label to OK, and Enter ends the form.
    keys("Down\nSpace\nSpace\nSpace\nDown\nEnter\nSpace\nDown\nEnter");
    // BUTTONNEW gives the check button a pre-block of its own.
    EXPECT_TRUE(check->pre_block.is_block());
    READMODAL(form_of({text, check, action, label, ok}));
    EXPECT_TRUE(checked);
    EXPECT_EQ(actions, 2);
    // The post-block runs on the Spaces and on leaving, so it runs at least three times.
    EXPECT_GE(posts, 3);
    EXPECT_EQ(row_text(1).substr(0, 3), "[X]");
    EXPECT_EQ(row_text(3).substr(0, 10), "[Etykieta]");
    EXPECT_EQ(row_text(4).substr(0, 4), "[OK]");
    EXPECT_EQ(script_->left(), 0u)
        << "Down from the action button skips the label to OK, whose Enter ends the form";
    EXPECT_EQ(term::last_key(), term::key::PgDn);
}

TEST_F(Reader, AButtonRunsItsPostBlockOnLeavingUnlessItRanInTheLastStep) {
    std::vector<bool> flags;  // the flag of each post-block run
    // The second argument of the post-block is recorded; it is false when a Space press runs the
    // block and true when leaving the button runs it.
    Value post = block_of([&](Args a) -> Value {
        flags.push_back(arg(a, 1).logical_or(false));
        return Value(true);
    });
    struct Case {
        const char* keys;
        std::vector<bool> runs;
    } cases[] = {
        {"Down\nEsc", {true}},
        {"Down\nUp\nEsc", {true}},
        {"Down\nSpace\nEsc", {false, true}},
        {"Down\nSpace\nSpace\nUp\nEsc", {false, false, true}},
    };
    for (const Case& c : cases) {
        flags.clear();
        values_.clear();
        keys(c.keys);
        // A new button in each case starts with no runs, and flags is cleared to match.
        const GetRef check = BUTTONNEW(Value("X"), {}, {}, 1, 0, kButtonCheck, {}, post);
        READMODAL(form_of({field(Value(" "), 0, 0), check}));
        EXPECT_EQ(flags, c.runs) << c.keys;
        EXPECT_EQ(script_->left(), 0u) << c.keys;
    }
    EXPECT_EQ(term::last_key(), term::key::Esc);

    // A post-block that asks the user something does not turn a dialog left with Esc into an accepted one.
    Value asks = block_of([](Args) -> Value {
        // The post-block reads the Enter itself, and that Enter must not replace the Esc as the
        // form's last key or make alert_form return an accepted result.
        term::next_event();
        return Value(false);
    });
    keys("Esc\nEnter");
    const Value form = form_of({BUTTONNEW(Value("X"), {}, {}, 0, 0, kButtonDropDown, {}, asks)});
    EXPECT_EQ(alert_form("Pytanie", form), 0);
    EXPECT_EQ(script_->left(), 0u);
    EXPECT_EQ(term::last_key(), term::key::Esc);
}

TEST_F(Reader, TheFormsOkAndCancelButtonsRunWhenTheFormEnds) {
    int ok_runs = 0;
    Value ok_action = counting(ok_runs, Value());
    // "x" fills the one-character field, and PgDn ends the form, which runs the OK button's action
    // once.
    keys("\"x\"\nPgDn");
    READMODAL(form_of({field(Value(" "), 0, 0), BUTTONOK(ok_action, {}, 2, 0), BUTTONCANCEL({}, {}, 2, 6)}));
    EXPECT_EQ(ok_runs, 1);
    EXPECT_EQ(script_->left(), 0u);

    // A Cancel whose action resets the exit state keeps the form open.
    int cancels = 0;
    Value keep_open = block_of([&](Args a) -> Value {
        // The first Cancel puts the exit state back to none, so the form goes on. "q" is typed,
        // and the second Esc runs the action again and ends the form.
        if (++cancels == 1) get_of(arg(a, 0))->exit_state = kExitNone;
        return Value();
    });
    values_.clear();
    keys("Esc\n\"q\"\nEsc");
    const GetRef f = field(Value(" "), 0, 0);
    READMODAL(form_of({f, BUTTONCANCEL(keep_open, {}, 2, 0)}));
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(script_->left(), 0u);
}

TEST_F(Reader, CancelButtonEndsWithEscAsTheLastKey) {
    keys("Down\nEnter");
    // Down reaches Cancel and Enter presses it. The form reports no update, and Esc is recorded as
    // the last key.
    EXPECT_FALSE(READMODAL(form_of({field(Value(" "), 0, 0), BUTTONCANCEL({}, {}, 2, 0)})));
    EXPECT_EQ(term::last_key(), term::key::Esc);
    EXPECT_EQ(script_->left(), 0u);
}

TEST_F(Reader, CmtCentresTheTextOnTheBottomRowAndKeepsTheCursor) {
    // CMT writes on row 24 and then puts the cursor back to where it was set here.
    term::set_cursor(3, 7);
    CMT("abc");
    EXPECT_EQ(row_text(24).substr(38, 3), "abc");
    EXPECT_EQ(term::cursor_row(), 3);
    EXPECT_EQ(term::cursor_col(), 7);
}

// The validators' messages are answered with Esc when the dialog is there.
class Validators : public FormTest {};

TEST_F(Validators, ForbiddenCharactersAreNamedInOrder) {
    // Four Esc keys answer the messages the NKONTRS and NKONTRW checks may show.
    keys("Esc\nEsc\nEsc\nEsc");
    struct Case {
        const char* text;
        const char* forbidden;
        char found;
    } cases[] = {
        {"ab?c", "", '?'},  {"a@b?", "", '@'}, {"a'b\"", "", '"'},
        {"a;b?", ";", ';'}, {"plain", "", 0},  {"a/b", "/\\", '/'},
    };
    // forbidden_char gives the first forbidden character in the text, or 0 for none. The second
    // argument adds characters to the set: the apostrophe in "a'b\"" is passed over and the quote
    // found, while ';' and '/' count only when listed.
    for (const Case& c : cases) EXPECT_EQ(forbidden_char(c.text, c.forbidden), c.found) << c.text;
    // The text is trimmed for the check, but the '?' inside still refuses it.
    EXPECT_FALSE(NKONTRS(Value("  co?  "), Value()));
    EXPECT_TRUE(NKONTRS(Value("  co  "), Value()));
}

TEST_F(Validators, FilledFieldCheck) {
    keys("Esc\nEsc\nEsc\nEsc");
    EXPECT_FALSE(NKONTRW(Value("   ")));
    EXPECT_TRUE(NKONTRW(Value("a")));
    // A block as the second argument decides: returning 0 refuses even a filled text, and
    // returning 1 accepts an empty one.
    EXPECT_FALSE(NKONTRW(Value("abc"), block_of([](Args) -> Value { return Value(0); })));
    EXPECT_TRUE(NKONTRW(Value(""), block_of([](Args) -> Value { return Value(1); })));
}

}  // namespace
}  // namespace vk::screen
