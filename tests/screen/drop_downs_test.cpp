/*
 * Tests drop-down lists built with the DDAR calls, combos over the REG table from RegisterTest,
 * the array combo seek and MYDBLIST lookups, driving keys through with_keys and checking screens
 * and bells. Held supplies the variable block each editor writes through and records the window
 * top at the moment of assignment. ComboTest gives the key, code and description blocks, which
 * read the current REG record. LookupTest builds a Lookup over that table.
 */
#include "screen/drop_downs.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "register_fixture.h"
#include "screen/form_reader.h"
#include "screen/lookups.h"

namespace vk::screen::test {
namespace {

using vk::test::u8;

using vk::test::shown;

// A value variable over a value held here; it notes the window depth and top when it is assigned.
struct Held {
    // Kept behind shared_ptr so the block that var() returns and the test see the same value, even
    // after copies.
    std::shared_ptr<Value> value = std::make_shared<Value>();
    // Stays -1 until a value is assigned.
    std::shared_ptr<int> top_when_set = std::make_shared<int>(-1);
    Value var() const {
        // With an argument the block stores it and notes the window top; either way it returns the
        // held value.
        return block_of([v = value, top = top_when_set](Args a) {
            if (!a.empty()) {
                *v = a[0];
                *top = term::window_top();
            }
            return *v;
        });
    }
};

Value kinds() {
    // The pairs are a label and a value, numbered from 1 in the order added, so "K" is position 3.
    Value list = DDARNEW();
    DDARADD(list, Value("Miesięcznie"), Value("M"));
    DDARADD(list, Value("Na koniec roku"), Value("R"));
    DDARADD(list, Value("Kwartalnie"), Value("K"));
    return list;
}

TEST(DropDown, FaceShowsTheLabelOrQuestionMarksAndTakesTheDefault) {
    Held held;
    const Value list = kinds();
    *held.value = Value("R");
    // The label is padded inside the brackets to the longest label, "Na koniec roku" (14). An
    // unknown value shows 14 '?' characters.
    EXPECT_EQ(DDARDISPLAY(list, held.var()), "[Na koniec roku]v");
    EXPECT_EQ(DDARDESC(list, Value("K")), " Kwartalnie      ");
    *held.value = Value("X");
    EXPECT_EQ(DDARDISPLAY(list, held.var()), "[??????????????]v");
    EXPECT_EQ(DDARPOSITION(Value("K"), list), 3);
    // With default 3 set, the unknown "X" shows Kwartalnie and "K" is written into the variable.
    DDARDEFAULT(list, Value(3));
    EXPECT_EQ(DDARDISPLAY(list, held.var()), "[Kwartalnie    ]v");
    EXPECT_EQ(held.value->text(), "K") << "the default is stored";
    // Default 7 lies beyond the three entries, so "X" is kept and no label is shown.
    DDARDEFAULT(list, Value(7));
    *held.value = Value("X");
    EXPECT_EQ(DDARDISPLAY(list, held.var()), "[??????????????]v") << "a default beyond the values";
}

TEST(DropDown, EditorOpensBelowOrAboveTheFieldAndStoresTheChoice) {
    struct Case {
        int row;
        int top;  // of the window
    } cases[] = {{5, 6}, {22, 17}};
    for (const Case& c : cases) {
        Held held;
        *held.value = Value("M");
        GetRef field = BUTTONNEW(Value("x"), {}, {}, c.row, 10, kButtonDropDown);
        const auto screens =
            vk::test::with_keys("Down\nEnter\n", [&] { DDAREDIT(field, kinds(), held.var()); });
        // Down moves from M to R, and Enter stores R both in the variable and in the kChosen slot.
        EXPECT_EQ(held.value->text(), "R") << c.row;
        EXPECT_EQ(field->slot(cargo::kChosen).text(), "R");
        EXPECT_EQ(*held.top_when_set, c.top) << c.row;
        EXPECT_EQ(term::window_depth(), 0);
    }
    // Esc leaves the value; an empty list only tones.
    Held held;
    *held.value = Value("M");
    GetRef field = BUTTONNEW(Value("x"), {}, {}, 5, 10, kButtonDropDown);
    vk::test::with_keys("Down\nEsc\n", [&] { DDAREDIT(field, kinds(), held.var()); });
    EXPECT_EQ(held.value->text(), "M");
    // An empty list sounds the bell once and returns without reading a key.
    const auto screens = vk::test::with_keys("", [&] { DDAREDIT(field, DDARNEW(), held.var()); });
    EXPECT_EQ(screens.bells, 1);
    EXPECT_FALSE(screens.keys_ran_out);
}

// Combos over REG: the code shown is KOD, the value GRUPA+KOD.
class ComboTest : public RegisterTest {
  protected:
    // A record's value joins GRUPA and KOD, so group "0001" with code "A03" gives "0001A03".
    Value key_block =
        block_of([](Args) { return Value(dbf::get("GRUPA").text_or() + dbf::get("KOD").text_or()); });
    Value display_block = block_of([](Args) { return dbf::get("KOD"); });
    Value desc_block = block_of([](Args) { return dbf::get("NAZWA"); });

    // Fills in the typed buffer and the exit state that CBDBEDIT reads, without running a form.
    GetRef combo(const std::string& buffer, int exit_state) {
        GetRef g = BUTTONNEW(Value("x"), {}, {}, 5, 10, kButtonCombo);
        g->buffer = buffer;
        g->exit_state = exit_state;
        return g;
    }
};

TEST_F(ComboTest, ATypedCodeIsLookedUpAndAStrictComboRefusesAnUnknownOne) {
    Held held;
    GetRef g = combo("A03\xAF", kExitDown);
    // "A03" is found under strict mode, so the value becomes the full key and the buffer is
    // rewritten as the code, the mark byte and the description.
    EXPECT_TRUE(CBDBEDIT(g, held.var(), key_block, display_block, {}, 1, 0, "", true, {}, desc_block, false));
    EXPECT_EQ(held.value->text(), "0001A03");
    EXPECT_EQ(g->buffer, "A03\xAF Nazwa A03 ");

    g = combo("ZZZ\xAF", kExitDown);
    bool ok = true;
    // The strict combo refuses "ZZZ" with a message, which Enter closes.
    const auto screens = vk::test::with_keys("Enter\n", [&] {
        ok = CBDBEDIT(g, held.var(), key_block, display_block, {}, 1, 0, "", true, {}, desc_block, false);
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(shown(screens, "Wartość spoza listy"));
    EXPECT_EQ(held.value->text(), "0001A03") << "the value stays";

    // Not strict: the typed code becomes the value.
    EXPECT_TRUE(
        CBDBEDIT(g, held.var(), key_block, display_block, {}, 1, 0, "", false, {}, desc_block, false));
    EXPECT_EQ(held.value->text(), "ZZZ");
    // With the prefix order the code is sought under the prefix.
    g = combo("B02\xAF", kExitDown);
    // Passing 1 and the prefix "0002" instead of 0 and "" seeks B02 under that prefix, which gives
    // "0002B02".
    EXPECT_TRUE(CBDBEDIT(g, held.var(), key_block, display_block, {}, 1, 1, "0002", true, {}, {}, true));
    EXPECT_EQ(held.value->text(), "0002B02");
}

TEST_F(ComboTest, FaceShowsTheCodeAndDescriptionOfTheValue) {
    Held held;
    *held.value = Value("0001A05");
    EXPECT_EQ(CBDBDISPLAY(held.var(), key_block, display_block, 1, 1, "", true, desc_block, ""),
              "A05\xAF Nazwa A05 ");
    *held.value = Value("XY");
    // "XY" matches no record; the face shows the value, a blank, the mark byte and 11 blanks, and
    // the value stays as it was.
    EXPECT_EQ(CBDBDISPLAY(held.var(), key_block, display_block, 1, 1, "", false, desc_block, ""),
              "XY \xAF" + std::string(11, ' '));
    EXPECT_EQ(held.value->text(), "XY");
}

TEST_F(ComboTest, KeysEditOnlyTheCodeAndTheMarkIsRefused) {
    const auto screens = vk::test::with_keys("", [&] {
        // Only the part before the mark byte is code. Overtyping at 0 writes B, typing the mark
        // byte is refused with the one bell, and Backspace removes the B with a blank padding the
        // code part. A buffer without the mark is all code, and the mark is appended after an
        // edit.
        GetRef g = combo("A03\xAF Nazwa", kExitNone);
        g->pos = 0;
        CBDBAPPLYKEY(g, 'B');
        EXPECT_EQ(g->buffer, "B03\xAF Nazwa");
        CBDBAPPLYKEY(g, 0xAF);
        EXPECT_EQ(g->buffer, "B03\xAF Nazwa") << "a typed mark is refused";
        CBDBAPPLYKEY(g, term::key::Backspace);
        EXPECT_EQ(g->buffer, "03 \xAF Nazwa");
        g->buffer = "AB";  // no mark: all code
        g->pos = 1;
        CBDBAPPLYKEY(g, 'X');
        EXPECT_EQ(g->buffer, "AX\xAF");
    });
    EXPECT_EQ(screens.bells, 1);
}

// CBARSEEK returns the 1-based first row whose given column begins with the value, or 0 if none
// does. "02" stops on row 2 before "021", and "" matches row 1.
TEST(ArrayCombo, SeekFindsTheFirstRowBeginningWithTheValue) {
    const Value rows = Value::make_array({Value::make_array({Value("01"), Value("Gotówka")}),
                                          Value::make_array({Value("02"), Value("Przelew")}),
                                          Value::make_array({Value("021"), Value("Kompensata")})});
    struct Case {
        Value value;
        int column;
        int found;
    } cases[] = {{Value("02"), 1, 2},
                 {Value("021"), 1, 3},
                 {Value(""), 1, 1},
                 {Value("Prz"), 2, 2},
                 {Value("9"), 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CBARSEEK(c.value, Value(c.column), rows), c.found) << c.value.text_or();
}

// MYDBLIST over REG's groups: its results with the order and record put back.
class LookupTest : public RegisterTest {
  protected:
    // The key is the prefix sought under order 1. The line block shows KOD and NAZWA, and that
    // text appears under the heading.
    Lookup lookup(const std::string& key, int search_len = 0) {
        Lookup l;
        l.line_block = block_of(
            [](Args) { return Value(dbf::get("KOD").text_or() + " " + dbf::get("NAZWA").text_or()); });
        l.heading = "Kod Nazwa";
        l.order = 1;
        l.key = Value(key);
        l.title = "Wybierz";
        l.search_len = search_len;
        return l;
    }
};

// Starting on order 0 and record 1: a key with no records answers none, and a key matching one
// record answers only-one and stays on that record, neither showing the list. With several
// records, Enter chooses and Esc cancels, and a cancel returns to record 1. The order is always
// restored to 0.
TEST_F(LookupTest, ResultsLeaveTheTableOnTheChoiceOrWhereItWas) {
    dbf::select(kRegArea);
    dbf::set_order(0);
    dbf::go_to(1);
    struct Case {
        const char* key;
        const char* keys;
        int result;
        const char* record;  // lit or left on; empty: the record current before
        bool list;
    } cases[] = {{"0003", "", kLookupNone, "", false},
                 {"0000K02", "", kLookupOnlyOne, "0000K02", false},
                 {"0002", "Down\nEnter\n", kLookupChosen, "0002B02", true},
                 {"0002", "Down\nEsc\n", kLookupCancelled, "", true}};
    for (const Case& c : cases) {
        int result = -1;
        const auto screens = vk::test::with_keys(c.keys, [&] { result = MYDBLIST(lookup(c.key)); });
        EXPECT_EQ(result, c.result) << c.key << " " << c.keys;
        EXPECT_EQ(dbf::order(), 0) << c.key;
        // An empty record text stands for record 1, where each case starts.
        const uint32_t expected = *c.record ? record_of(c.record) : 1u;
        EXPECT_EQ(dbf::recno(), expected) << c.key << " " << c.keys;
        EXPECT_EQ(shown(screens, " Kod Nazwa"), c.list) << c.key;
        dbf::go_to(1);
    }
}

// Up to 8 characters are typed into the seek. After "0001A0", the 9 gives a prefix no record has,
// so it is refused with a bell; the 5 finds 0001A05, and the second 5 is refused as well, for two
// bells.
TEST_F(LookupTest, TypingSeeksThePrefixAndATypedKeyNoRecordHasTones) {
    dbf::select(kRegArea);
    dbf::go_to(1);
    int result = -1;
    const auto screens = vk::test::with_keys("\"0001A0\"\n\"9\"\n\"5\"\n\"5\"\nEnter\n",
                                             [&] { result = MYDBLIST(lookup("", 8)); });
    EXPECT_EQ(result, kLookupChosen);
    EXPECT_EQ(dbf::recno(), record_of("0001A05")) << "the 9 and the second 5 were refused";
    EXPECT_EQ(screens.bells, 2);
}

}  // namespace
}  // namespace vk::screen::test
