// Editing one field: the keys of the edit field and the pictures, through the reader on the scripted
// terminal.
#include "form_fixture.h"
#include "scripted.h"
#include "support/dialog_capture.h"

namespace vk::screen {
namespace {

class EditField : public FormTest {};

TEST_F(EditField, KeysEditTheValueThroughItsPicture) {
    struct Case {
        Value initial;
        const char* picture;
        const char* script;  // ends the form
        Value expected;
    } cases[] = {
        // overstrike from the first place; a filled field ends by itself (confirm off)
        {Value("abcde"), "", "\"xy\"\nEnter", Value("xycde")},
        {Value("abc"), "", "\"xyz\"", Value("xyz")},
        {Value("abcde"), "@!", "\"xy\"\nEnter", Value("XYCDE")},
        {Value("abcde"), "", "Ins\n\"x\"\nEnter", Value("xabcd")},
        {Value("abcde"), "", "Right\nDel\nEnter", Value("acde ")},
        {Value("abcde"), "", "End\nBackspace\nEnter", Value("abce ")},
        {Value("abcde"), "", "Right\nRight\nCtrl+Y\nEnter", Value("ab   ")},
        {Value("abcde"), "", "\"xy\"\nCtrl+U\nEnter", Value("abcde")},
        {Value("ab cd"), "", "Ctrl+Right\n\"X\"\nEnter", Value("ab Xd")},
        {Value("ab cd"), "", "End\nCtrl+Left\n\"X\"\nEnter", Value("ab Xd")},
        {Value("ab cd"), "", "Ctrl+Del\nEnter", Value("cd   ")},
        {Value("ab cd   "), "", "End\nCtrl+Backspace\nEnter", Value("ab      ")},
        {Value("hello"), "@K", "\"a\"\nEnter", Value("a    ")},
        {Value("hello"), "@K", "Right\n\"a\"\nEnter", Value("hallo")},
        {Value("12345"), "@R 99-999", "\"67\"\nEnter", Value("67345")},
        {Value("12345"), "@R 99-999", "\"a\"\nEnter", Value("12345")},
        {Value("abcdefghij"), "@S4", "End\nLeft\n\"X\"\nEnter", Value("abcdefghXj")},
        {Value("abcdefghi "), "@S4", "End\n\"X\"", Value("abcdefghiX")},
        // numbers: the first typed digit clears the field, "." and "," align to the point
        {Value::number(1234.5, 2, 10), "", "\"7\"\nEnter", Value(7)},
        {Value::number(1234.5, 2, 10), "", "\"12.5\"\nEnter", Value(12.5)},
        {Value::number(1234.5, 2, 10), "", "\"12,25\"", Value(12.25)},
        {Value::number(1234.5, 2, 10), "", "\"-3\"\nEnter", Value(-3)},
        {Value::number(1234.5, 2, 10), "", "Right\nEnter", Value(1234.5)},
        {Value::number(1234.5, 2, 10), "999,999.99", "\"123456\"\nEnter", Value(123456)},
        {Value::number(1234.5, 2, 10), "999,999.99", "\"8.75\"", Value(8.75)},
        {Value::number(5, 0, 3), "", "\"12x\"\nEnter", Value(12)},
        // dates and logicals
        {Value(Date()), "", "\"20241231\"", Value(Date::from_ymd(2024, 12, 31))},
        {Value(Date::from_ymd(2024, 3, 5)), "", "Right\nRight\nRight\nRight\n\"06\"\nEnter",
         Value(Date::from_ymd(2024, 6, 5))},
        {Value(true), "", "\"n\"", Value(false)},
        {Value(false), "Y", "\"t\"", Value(true)},
    };
    for (const Case& c : cases) {
        values_.clear();
        reader_settings() = ReaderSettings{};
        keys(c.script);
        const GetRef g = field(c.initial, 2, 5, c.picture);
        READMODAL(form_of({g}));
        EXPECT_TRUE(exact_equal(value(1), c.expected))
            << c.picture << " [" << c.script << "] gave " << text::transform(value(1), "");
        EXPECT_EQ(script_->left(), 0u) << c.script;
    }
}

TEST_F(EditField, NumberWithCommasIsEditedWithoutThemAndShownWithThemAgain) {
    keys("End\nEnter");
    const GetRef g = field(Value::number(1234.5, 2, 10), 3, 10, "999,999.99");
    uint8_t filler = 0;
    std::string while_editing;
    term::bind_key(term::key::End, block_of([&](Args) -> Value {
                       filler = term::cell_at(3, 10).ch;
                       while_editing = row_text(3).substr(13, 9);  // after the 3-byte filler
                       return Value();
                   }));
    READMODAL(form_of({g}));
    EXPECT_EQ(filler, 0xB1);
    EXPECT_EQ(while_editing, "  1234.50");
    EXPECT_EQ(g->picture, "999,999.99");
    EXPECT_EQ(row_text(3).substr(10, 10), "  1,234.50");
}

TEST_F(EditField, AnAmountBelowOneKeepsItsZeroWhileEditedAndAfter) {
    struct Case {
        Value initial;
        const char* picture;
        const char* script;
        const char* editing;  // the field's cells while the cursor is in it (after the filler of commas)
        const char* after;
        double stored;
    } cases[] = {
        {Value::number(-0.5, 2, 6), "", "End\nEnter", " -0.50", " -0.50", -0.5},
        {Value::number(-0.5, 2, 10), "999,999.99", "End\nEnter", "    -0.50", "     -0.50", -0.5},
        {Value::number(-0.25, 2, 6), "@E 999.99", "End\nEnter", " -0,25", " -0,25", -0.25},
        {Value::number(3, 2, 6), "999.99", "\"-.5\"\nEnter", "", " -0.50", -0.5},
        {Value::number(3, 2, 6), "999.99", "\"-0.75\"\nEnter", "", " -0.75", -0.75},
    };
    for (const Case& c : cases) {
        values_.clear();
        keys(c.script);
        const GetRef g = field(c.initial, 3, 10, c.picture);
        std::string while_editing;
        term::bind_key(term::key::End, block_of([&](Args) -> Value {
                           const std::string row = row_text(3);
                           // The comma filler is 3 bytes of UTF-8 a cell.
                           const size_t from =
                               std::string(c.picture).find(',') != std::string::npos ? 10 + 3 : 10;
                           while_editing = row.substr(from, std::string(c.editing).size());
                           return Value();
                       }));
        READMODAL(form_of({g}));
        term::clear_bindings();
        EXPECT_EQ(while_editing, c.editing) << c.picture << " [" << c.script << "]";
        EXPECT_EQ(row_text(3).substr(10, std::string(c.after).size()), c.after) << c.picture;
        EXPECT_EQ(value(1).num(), c.stored) << c.picture << " [" << c.script << "]";
    }
}

TEST_F(EditField, ABadDateKeepsTheCursorInTheField) {
    vk::test::AlertCapture alerts;
    keys("\"20241345\"\nHome\n\"20241231\"");
    const GetRef g = field(Value(Date()), 1, 1);
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).date(), Date::from_ymd(2024, 12, 31));
    EXPECT_EQ(script_->left(), 0u);
}

// A date that does not exist is refused at each Enter with a message naming it, never stored nor emptied; the
// field keeps the cursor until a real date is typed.
TEST_F(EditField, AnImpossibleDateIsRefusedEachTimeWithAMessage) {
    for (const char* typed : {"20260431", "20270229", "00000000"}) {
        vk::test::AlertCapture alerts;
        // The field filled ends it (confirm off), as Enter does.
        keys(std::string("\"") + typed + "\"\nEnter\nHome\n\"20260430\"");
        const GetRef g = field(Value(Date()), 1, 1);
        READMODAL(form_of({g}));
        EXPECT_EQ(value(1).date(), Date::from_ymd(2026, 4, 30)) << typed;
        EXPECT_EQ(script_->left(), 0u) << typed;
        const std::string shown = std::string(typed).substr(0, 4) + "." + std::string(typed).substr(4, 2) + "." +
                                  std::string(typed).substr(6);
        EXPECT_EQ(alerts.texts, std::vector<std::string>(2, "Data " + shown + " nie istnieje.")) << typed;
    }
}

// Typing on past the last place of a filled field (confirm on, so the field stays) keeps what is there and
// sounds the bell; the wider value's window scrolls to its end first.
TEST_F(EditField, AFullFieldIgnoresFurtherCharacters) {
    struct Case {
        Value initial;
        const char* picture;
        bool insert;
        const char* script;
        const char* expected;
        int bells;
    } cases[] = {
        {Value("      "), "@!", false, "\"ziel\"\n\"i\"\n\"\xE4ski\"\nEnter", "ZIELI\xE3", 3},
        {Value("      "), "@!", true, "\"zieli\xE4ski\"\nEnter", "ZIELI\xE3", 3},
        {Value("abc"), "", false, "End\n\"xyz\"\nEnter", "abx", 2},
        {Value(std::string(10, ' ')), "@S4", false, "\"0123456789ab\"\nEnter", "0123456789", 2},
        // Backspace at the end takes the last character; the place is free again.
        {Value("abc"), "", false, "\"abcd\"\nBackspace\n\"e\"\nEnter", "abe", 1},
    };
    for (const Case& c : cases) {
        values_.clear();
        reader_settings() = ReaderSettings{};
        reader_settings().confirm = true;
        reader_settings().insert = c.insert;
        keys(vk::test::u8(c.script));  // the script's own text is UTF-8
        const GetRef g = field(c.initial, 0, 0, c.picture);
        READMODAL(form_of({g}));
        EXPECT_EQ(value(1).text(), c.expected) << c.script;
        EXPECT_EQ(script_->bells(), c.bells) << c.script;
    }
}

// An amount typed with more whole digits than its field holds keeps the cursor on the last whole place and
// refuses the rest with the bell and the reason, rather than sliding them past the point into the decimals.
TEST_F(EditField, AnAmountRefusesWholeDigitsPastItsPlaces) {
    struct Case {
        const char* picture;
        const char* script;
        double stored;
        int bells;
    } cases[] = {
        {"", "\"123456789\"\nEnter", 1234567, 2},
        {"999,999,999.99", "\"123456789012345\"\nEnter", 123456789, 6},
        {"", "\"12345678.5\"\nEnter", 1234567.5, 1},
        {"", "\"1234567\"\nBackspace\n\"8\"\nEnter", 1234568, 0},
        {"", "\"1234567\"\nRight\n\"25\"", 1234567.25, 0},
    };
    for (const Case& c : cases) {
        values_.clear();
        reader_settings() = ReaderSettings{};
        vk::test::AlertCapture alerts;
        keys(c.script);
        const GetRef g = field(Value::number(0, 2, 10), 0, 0, c.picture);
        READMODAL(form_of({g}));
        EXPECT_EQ(value(1).num(), c.stored) << c.picture << " [" << c.script << "]";
        EXPECT_EQ(script_->bells(), c.bells) << c.script;
        // Each digit refused says why.
        EXPECT_EQ(alerts.texts,
                  std::vector<std::string>(static_cast<size_t>(c.bells), "Liczba nie mieści się w polu."))
            << c.script;
        EXPECT_EQ(script_->left(), 0u) << c.script;
    }
}

// A value the field's check refuses is replaced by the first character typed after it, as when the field is
// entered: in amounts, rates, counts and numbers, with validation on jump or without, in insert mode too.
// What is kept is what was typed the second time.
TEST_F(EditField, ARefusedNumberIsReplacedByWhatIsTypedNext) {
    struct Case {
        Value initial;
        const char* picture;
        double lowest, highest;  // what the field's check lets through
        const char* refused;
        const char* retyped;
        double kept;
    } cases[] = {
        {Value::number(0, 2, 14), "999,999,999.99", 0, 1e9, "-2500", "25000", 25000},
        {Value::number(0, 2, 14), "999,999,999.99", 0, 1e9, "-1112345.5", "12345.67", 12345.67},
        {Value::number(0, 2, 6), "999.99", 0, 100, "150", "12.5", 12.5},
        {Value::number(1, 0, 3), "999", 1, 999, "0", "7", 7},
        {Value::number(0, 0, 10), "", 1, 9e9, "-5", "1234", 1234},
    };
    for (const Case& c : cases) {
        for (const bool on_jump : {false, true}) {
            for (const bool insert : {false, true}) {
                SCOPED_TRACE(std::string(c.refused) + " then " + c.retyped + (on_jump ? ", on jump" : "") +
                             (insert ? ", insert" : ""));
                values_.clear();
                reader_settings() = ReaderSettings{};
                reader_settings().insert = insert;
                vk::test::AlertCapture alerts;
                keys("\"" + std::string(c.refused) + "\"\nEnter\n\"" + c.retyped + "\"\nEnter\nEnter");
                const double lowest = c.lowest, highest = c.highest;
                const GetRef g =
                    field(c.initial, 0, 0, c.picture, block_of([lowest, highest](Args a) -> Value {
                              const double v = get_of(arg(a, 0))->var_get().num();
                              if (v >= lowest && v <= highest) return Value(true);
                              alert("Wartość spoza zakresu");
                              return Value(false);
                          }));
                READMODAL(form_of({g}), 0, 0, {}, on_jump);
                EXPECT_EQ(value(1).num(), c.kept);
                EXPECT_EQ(alerts.texts, std::vector<std::string>{"Wartość spoza zakresu"});
            }
        }
    }
}

// An amount typed or pasted with separators of thousands, in either habit, is the amount it means; one that
// the field cannot hold as typed is refused with the reason: typed, the character that would change it is
// refused; pasted, the whole text, and the field keeps its value. Never another figure without a word.
// (Confirm is on, so that a field typed full waits for what comes next.)
TEST_F(EditField, AnAmountWithSeparatorsIsTheAmountItMeansOrIsRefused) {
    reader_settings().confirm = true;
    struct Case {
        int decimals;
        const char* text;
        double typed;         // the value after typing the text and Enter
        const char* refusal;  // the message of typing it, and of pasting it ("" for none)
    } cases[] = {
        {2, "1.234,56", 1234.56, ""},
        {2, "1,234.56", 1234.56, ""},
        {2, "-1.234.567,8", -1234567.8, ""},
        {2, "1,234,567", 1234567, ""},
        {2, "1.234", 1234, ""},
        {2, "12,5", 12.5, ""},
        {3, "1.234", 1.234, ""},
        {0, "12.345", 12345, ""},
        {2, "0.125", 0.12, "Za dużo cyfr po przecinku."},
        {2, "1234.567", 1234.56, "Za dużo cyfr po przecinku."},
        {2, "1.2345", 1234, "Niewłaściwy zapis liczby: 1.2345"},
        {2, "1.234,5,6", 1234.56, "Niewłaściwy zapis liczby: 1.234,5,"},
        {2, "12345678901", 1234567890, "Liczba nie mieści się w polu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Value initial = Value::number(7, c.decimals, c.decimals > 0 ? 11 + c.decimals : 10);
        const std::vector<std::string> refusals =
            *c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{};
        {
            values_.clear();
            vk::test::AlertCapture alerts;
            keys("\"" + std::string(c.text) + "\"\nEnter\nEnter");
            READMODAL(form_of({field(initial, 0, 0)}));
            EXPECT_EQ(value(1).num(), c.typed) << "typed";
            EXPECT_EQ(alerts.texts, refusals) << "typed";
        }
        {
            values_.clear();
            vk::test::AlertCapture alerts;
            term::set_clipboard(c.text);
            keys("Ctrl+V\nEnter\nEnter");
            READMODAL(form_of({field(initial, 0, 0)}));
            EXPECT_EQ(value(1).num(), *c.refusal ? 7.0 : c.typed) << "pasted";
            // A text refused whole is named whole.
            const std::string whole = std::string(c.refusal).rfind("Niew", 0) == 0
                                          ? "Niewłaściwy zapis liczby: " + std::string(c.text)
                                          : std::string(c.refusal);
            EXPECT_EQ(alerts.texts, *c.refusal ? std::vector<std::string>{whole} : refusals) << "pasted";
        }
    }
}

// A group of thousands left unfinished is refused when the field is left, and the field shows its value from
// before that typing, which the next character replaces; a digit inserted into a full part is refused, and a
// whole part with room in front makes it there.
TEST_F(EditField, AnUnfinishedAmountAndAnInsertedDigitAreRefusedWithTheReason) {
    {
        vk::test::AlertCapture alerts;
        keys("\"1.23\"\nEnter\nEnter");
        READMODAL(form_of({field(Value::number(7, 0, 6), 0, 0)}));
        EXPECT_EQ(value(1).num(), 7);
        EXPECT_EQ(alerts.texts, std::vector<std::string>{"Niewłaściwy zapis liczby: 1.23"});
    }
    {
        values_.clear();
        vk::test::AlertCapture alerts;
        keys("\"1.23\"\nEnter\n\"45\"\nEnter");
        READMODAL(form_of({field(Value::number(7, 0, 6), 0, 0)}), 0, 0, {}, true);
        EXPECT_EQ(value(1).num(), 45);
    }
    struct Case {
        double initial;
        const char* keys;
        double kept;
        const char* refusal;
    } cases[] = {
        {1234567, "Ins\nRight\n\"8\"\nEnter", 1234567, "Liczba nie mieści się w polu."},
        {1234567.25, "Ins\nEnd\n\"8\"\nEnter", 1234567.25, "Za dużo cyfr po przecinku."},
        {1234, "Ins\nEnd\nLeft\nLeft\nLeft\nLeft\n\"8\"\nEnter", 18234, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        values_.clear();
        reader_settings() = ReaderSettings{};
        vk::test::AlertCapture alerts;
        keys(c.keys);
        READMODAL(form_of({field(Value::number(c.initial, 2, 10), 0, 0)}));
        EXPECT_EQ(value(1).num(), c.kept);
        EXPECT_EQ(alerts.texts,
                  *c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
    }
}

TEST_F(EditField, KeyValidatorRejectsAKeystrokeWithATone) {
    keys("\"a1b\"\nEnter");
    const GetRef g = field(Value("    "), 0, 0);
    g->slot(cargo::kValidKey) = block_of([](Args a) -> Value {
        const GetRef f = get_of(arg(a, 0));
        return Value(f->var_get().text().find('1') == std::string::npos);
    });
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).text(), "ab  ");
    EXPECT_EQ(script_->bells(), 1);
}

TEST_F(EditField, SelectionCopiesCutsAndDeletes) {
    keys("Right\nShift+Right\nShift+Right\nCtrl+C\nEnter");
    GetRef g = field(Value("abcdef"), 0, 0);
    READMODAL(form_of({g}));
    EXPECT_EQ(term::clipboard(), "bc");

    values_.clear();
    keys("End\nShift+Left\nShift+Left\nDel\nEnter");
    g = field(Value("abcdef"), 0, 0);
    READMODAL(form_of({g}));
    // Selecting leftwards from the last place takes the character under the start and the one before.
    EXPECT_EQ(value(1).text(), "abcd  ");

    values_.clear();
    keys("Shift+Right\nRight\nDel\nEnter");
    g = field(Value("abcdef"), 0, 0);
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).text(), "abdef ") << "a plain key ends the selection";
}

TEST_F(EditField, CtrlVPastesTheClipboardAsTypedKeysAndInsIsInsertMode) {
    term::set_clipboard("xy");
    keys("Ctrl+V\nEnter");
    GetRef g = field(Value("abcd"), 0, 0);
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).text(), "xycd");
    EXPECT_TRUE(term::key_binding(22).is_nil()) << "the paste binding goes with the form";

    values_.clear();
    keys("Ins\nCtrl+V\nEnter");
    g = field(Value("abcd"), 0, 0);
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).text(), "xyab");
    EXPECT_TRUE(reader_settings().insert);

    // Lines copied in the text editor paste as one line: line ends become blanks, other controls go.
    values_.clear();
    reader_settings().insert = false;
    term::set_clipboard("x\r\ny\x01");
    keys("Ctrl+V\nEnter");
    g = field(Value("abcd"), 0, 0);
    READMODAL(form_of({g}));
    EXPECT_EQ(value(1).text(), "x yd");
}

TEST_F(EditField, PutValueAndPutDefaultKeys) {
    keys("Tab\nEnter");
    GetRef g = field(Value("abc"), 0, 0);
    g->slot(cargo::kValue) = block_of([](Args a) -> Value {
        get_of(arg(a, 0))->var_put(Value(arg(a, 1).logical() ? "DEF" : "PRO"));
        return Value();
    });
    EXPECT_TRUE(READMODAL(form_of({g})));
    EXPECT_EQ(value(1).text(), "PRO");

    keys("Ctrl+F1\nEnter");
    EXPECT_TRUE(READMODAL(form_of({g})));
    EXPECT_EQ(value(1).text(), "DEF");

    values_.clear();
    keys("\"xy\"\nCtrl+F1\nEnter");
    g = field(Value("abc"), 0, 0);
    EXPECT_FALSE(READMODAL(form_of({g}))) << "without a value callback Ctrl+F1 undoes";
    EXPECT_EQ(value(1).text(), "abc");
}

}  // namespace
}  // namespace vk::screen
