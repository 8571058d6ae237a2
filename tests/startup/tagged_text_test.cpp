/*
 * Tests the tagged text form of values, in which each value is a type letter, a decimal count and
 * a space for texts, numbers and arrays, and then the payload. Values are read back one at a time,
 * and the reader reports how many bytes it consumed. The fixture registers the tagged-text and
 * file functions once for the whole suite. After each case it releases declared variables and
 * removes the MYALERT and ZAPRZ registry entries, so no case sees another's. The cases cover
 * writing, round trips, number text, lenient reading of damaged input, the by-name S2A and A2S
 * calls, files holding several values, dictionaries kept as arrays of key/value pairs, and VARSAVE
 * with its retry dialog and change register.
 */
#include "startup/tagged_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/fixtures.h"

namespace fs = std::filesystem;

namespace vk::startup {
namespace {

// Deep equality of values as the typed text keeps them.
bool same(const Value& a, const Value& b) {
    // Two arrays match only when they have the same size and each pair of elements matches
    // recursively; indexes run from 1 because at() is 1-based.
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 1; i <= a.size(); ++i)
            if (!same(a.at(i), b.at(i))) return false;
        return true;
    }
    // Every other pairing, including an array against a non-array, is decided by exact_equal.
    return exact_equal(a, b);
}

// A code block made in C++: calls the function with the arguments.
Value block(std::function<Value(Args)> fn) { return block_of(std::move(fn)); }

// Args wraps the vector by reference, so a function called by name can change its arguments in
// place; the S2A case relies on this.
Value call(std::string_view name, std::vector<Value>& args) { return registry().call(name, Args(args)); }

class TaggedTextTest : public ::testing::Test {
protected:
    // The registry is shared by all cases, so registration is done once for the suite.
    static void SetUpTestSuite() {
        register_tagged_text();
        os::register_file_functions();
    }
    void TearDown() override {
        // Releases the private variables declared by the VARSAVE case so that later cases start
        // with none.
        vars().release_all();
        registry().remove("MYALERT");  // entered by the case that needs the dialog
        registry().remove("ZAPRZ");
    }
    // root_ is declared before dir_, so it is built first and dir_ binds to a path that already
    // exists.
    test::TempRoot root_;
    const fs::path& dir_ = root_.path();
};

TEST_F(TaggedTextTest, WritesEachTypeInItsForm) {
    struct Case {
        Value value;
        std::string text;
    } cases[] = {
        {Value(123), "N3 123"},
        {Value::number(-1.5, 1), "N4 -1.5"},
        {Value::number(1.5, 2), "N4 1.50"},
        {Value::number(123456789012345.25, 2), "N18 123456789012345.25"},  // never asterisks
        {Value("abc"), "C3 abc"},
        {Value(""), "C0 "},
        {Value(Date::from_ymd(2024, 1, 15)), "D2024.01.15"},
        {Value(Date()), "D    .  .  "},
        {Value(true), "LT"},
        {Value::make_array({Value(1), Value("x")}), "A2 N1 1C1 x"},
        {Value(), "U"},
        {block([](Args) { return Value(); }), "B"},
    };
    // The count is the payload's length in characters: "N4 -1.5" counts the four characters of
    // "-1.5", and "C0 " keeps its space even for empty text. Logicals, NIL and blocks carry no
    // count, and an empty date is "D" followed by blanks in the dotted pattern. For an array the
    // count is the number of elements, and the elements follow with no separator.
    for (const Case& c : cases) EXPECT_EQ(to_tagged(c.value), c.text);

    // An array that contains itself is written as NIL where it recurs.
    Value self = Value::make_array({Value(1)});
    // Pushing the array into itself makes a cycle; the writer stops at the repeat and writes "U"
    // there.
    self.push(self);
    EXPECT_EQ(to_tagged(self), "A2 N1 1U");
    // Empties the array, removing the element that refers back to it, before self goes out of
    // scope.
    self.array()->clear();
}

TEST_F(TaggedTextTest, ReadsBackWhatItWrote) {
    // The nested value includes a text that looks like tagged text and the bytes 0, 26 and 255, so
    // the reader must be bounded by the counts and not by the content.
    const Value nested = Value::make_array({Value::make_array({Value(1), Value("a b")}), Value(false), Value(),
                                            Value(Date::today()), Value("C3 N3 abc"), Value::number(-0.25, 2),
                                            Value(std::string("\0\x1A\xFF", 3))});
    const std::string text = to_tagged(nested);
    size_t consumed = 0;
    // "LT" is appended after the value, so the reader must stop after one value and report a
    // consumed count equal to the written text's length.
    const Value back = from_tagged(text + "LT", &consumed);
    EXPECT_TRUE(same(back, nested)) << text;
    EXPECT_EQ(consumed, text.size());  // one value at a time
    // What is left after the consumed part is empty, and an empty input reads as NIL.
    EXPECT_EQ(from_tagged(std::string_view(text).substr(consumed) , nullptr).type(), Type::Nil);
    // The sixth element was written as "N5 -0.25" and keeps its 2 decimals through the round trip.
    EXPECT_EQ(back.at(6).number_info().decimals, 2);
}

// A number's text read and written again is the same text, however many digits it holds (or, where two texts
// read as one number, the one nearest to it, from then on): the text written is the nearest to the number for
// the decimals kept, rounded half away from zero only past the digits that tell the number.
TEST_F(TaggedTextTest, ANumberReadFromItsTextWritesTheSameText) {
    // Each pair is the text read and the text expected when written. In the first pair the leading
    // "." is written as "0.", which raises the count from 17 to 18.
    const std::pair<const char*, const char*> read_written[] = {
        {"N17 .6333336333333633", "N18 0.6333336333333633"},
        {"N18 0.6333336333333633", "N18 0.6333336333333633"},
        {"N17 9.999999999999999",
         "N17 9.999999999999998"},  // one number for both texts: its nearest   {"N19 -0.1234567890123457",
                                    // "N19 -0.1234567890123457"},
        {"N17 12345678.12345678", "N17 12345678.12345678"},
        {"N4 0.10", "N4 0.10"},
        {"N5 -2.50", "N5 -2.50"},
    };
    // Writing, reading and writing again must give the same text, so the first write is already
    // stable.
    for (const auto& [read, written] : read_written) {
        const Value once = from_tagged(read, nullptr);
        EXPECT_EQ(to_tagged(once), written) << read;
        EXPECT_EQ(to_tagged(from_tagged(to_tagged(once), nullptr)), written) << read;
    }
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value::number(2.675, 2), "N4 2.68"},  // 2.67499999... in binary, written as the 2.675 it was given
                                               // as
        {Value::number(-2.675, 2), "N5 -2.68"}, {Value::number(0.995, 2), "N4 1.00"},
        {Value::number(-0.001, 2), "N4 0.00"},  {Value::number(1.0 / 3.0, 4), "N6 0.3333"},
    };
    // With 2 decimals, 0.995 rounds up into the integer part and gives "1.00", and -0.001 rounds
    // to "0.00" with no minus sign. With 4 decimals, 1/3 is cut to "0.3333", which makes the count
    // 6.
    for (const Case& c : cases) EXPECT_EQ(to_tagged(c.value), c.text) << c.text;
}

TEST_F(TaggedTextTest, ReadsDamagedTextLeniently) {
    struct Case {
        std::string text;
        Value expected;
        size_t consumed;
    } cases[] = {
        {"X", Value(), 1},
        {"", Value(), 0},
        {"C5 ab", Value("ab"), 5},
        {"C", Value(), 1},        // no count
        {"C ", Value(), 2},       // empty count
        {"C-3 abc", Value(), 4},  // negative count
        {"N2 1", Value(1), 4},
        {"A99999999999 N1 1", Value(), 13},  // more elements than characters
        {"A3 N1 1XLT", Value::make_array({Value(1), Value(), Value(true)}), 10},
        {"LQ", Value(false), 2},
        {"D2024.02.30", Value(Date()), 11},
    };
    // consumed is preset to 99 so that a call which never sets it cannot pass.
    for (const Case& c : cases) {
        size_t consumed = 99;
        const Value v = from_tagged(c.text, &consumed);
        // For example, "C5 ab" yields "ab" after consuming all 5 bytes, while "C-3 abc" yields NIL
        // after consuming only the 4 bytes "C-3 ". In "A3 N1 1XLT" the unknown letter X takes one
        // byte and becomes a NIL element. In "LQ" any letter other than T reads as false. The
        // impossible date in "D2024.02.30" reads as an empty date after all 11 bytes.
        EXPECT_TRUE(same(v, c.expected)) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    std::string deep;
    // Builds 100000 nested array headers of one element each, with no element at the bottom.
    for (int i = 0; i < 100000; ++i) deep += "A1 ";
    EXPECT_TRUE(from_tagged(deep).is_nil());  // nesting past reason is damage, not a stack overflow
}

TEST_F(TaggedTextTest, ByNameS2AShortensATextPassedByReference) {
    // S2A reads the first value from its text argument and leaves the rest of the text in args[0].
    // Two calls therefore give 5 and then "ok", leaving "LT".
    std::vector<Value> args{Value("N1 5C2 okLT")};
    EXPECT_EQ(call("S2A", args).num(), 5);
    EXPECT_EQ(call("S2A", args).text(), "ok");
    EXPECT_EQ(args[0].text(), "LT");
    int progress = 0;
    std::vector<Value> a2s{Value::make_array({Value(1), Value(2)}), block([&](Args) { ++progress; return Value(); })};
    EXPECT_EQ(call("A2S", a2s).text(), "A2 N1 1N1 2");
    // The block is called three times while this two-element array is written.
    EXPECT_EQ(progress, 3);
}

TEST_F(TaggedTextTest, FilesHoldValuesOneAfterAnother) {
    const Value first = Value::make_array({Value("x"), Value(Date::from_ymd(1999, 12, 31))});
    int h = os::file_create("\\T.CFG");
    ASSERT_GE(h, 0);
    // A2F and A2F append each value after the previous one and return 0 when they succeed.
    EXPECT_EQ(A2F(h, first), 0);
    EXPECT_EQ(A2F(h, Value(7)), 0);
    // Rewinding to the start lets F2A read the two values back in the order they were written.
    os::file_seek(h, 0);
    Value a, b;
    EXPECT_EQ(F2A(h, a), 0);
    EXPECT_EQ(F2A(h, b), 0);
    EXPECT_TRUE(same(a, first));
    EXPECT_EQ(b.num(), 7);
    os::file_close(h);

    Value v;
    ASSERT_TRUE(WRITEARRAY("\\tq\\instal\\W.CFG", first));
    // The backslash path lands under the temporary root in the directories TQ/INSTAL, and the file
    // holds exactly the tagged text of the value.
    EXPECT_EQ(test::read_file(dir_ / "TQ/INSTAL/W.CFG"), to_tagged(first));
    // The name is matched without regard to case, so "w.cfg" finds the file written as "W.CFG".
    EXPECT_TRUE(READARRAY("\\TQ\\INSTAL\\w.cfg", v));
    EXPECT_TRUE(same(v, first));
    EXPECT_FALSE(READARRAY("\\BRAK.CFG", v));
    // Writing into a directory that does not exist fails; it does not create the directory.
    EXPECT_FALSE(WRITEARRAY("\\NIE\\MA\\X.CFG", first));
}

TEST_F(TaggedTextTest, DamagedFilesGiveNil) {
    struct Case {
        const char* bytes;
        bool ok;
        Value expected;
    } cases[] = {
        {"", true, Value()},
        {"A3 N1 1XLT", true, Value::make_array({Value(1), Value(), Value(true)})},  // unknown letter: that element
        {"A2 N1 1", true, Value()},                                                  // ends inside the array
        {"C10 abc", true, Value()},                                                  // short text
        {"A", true, Value()},                                                        // no count
    };
    for (const Case& c : cases) {
        test::write_file(dir_ / "D.CFG", c.bytes);
        Value v = Value("before");
        // READARRAY returns true for each of these texts, including the damaged ones. v is preset
        // to "before" to show that it is always overwritten, with NIL where the text is damaged.
        EXPECT_EQ(READARRAY("\\D.CFG", v), c.ok) << c.bytes;
        EXPECT_TRUE(same(v, c.expected)) << c.bytes;
    }
    test::write_file(dir_ / "D.CFG", "");
    Value d = DICTNEW();
    // DICTREAD refuses an empty file and leaves d as the array DICTNEW made.
    EXPECT_FALSE(DICTREAD("\\D.CFG", d));  // an empty file holds no array
    EXPECT_TRUE(d.is_array());
}

TEST_F(TaggedTextTest, DictionaryKeepsCopiesInInsertionOrder) {
    Value d = DICTNEW();
    Value list = Value::make_array({Value(1)});
    // DICTPUT returns the pair that was there before, and NIL for a new key.
    EXPECT_TRUE(DICTPUT(d, Value("a"), list).is_nil());
    DICTPUT(d, Value("b"), Value(2));
    list.at(1) = Value(99);  // the dictionary holds its own copy
    EXPECT_EQ(DICTSCAN(d, Value("a")).at(1).num(), 1);
    DICTSCAN(d, Value("a")).at(1) = Value(5);  // and hands out copies
    EXPECT_EQ(DICTSCAN(d, Value("a")).at(1).num(), 1);
    EXPECT_TRUE(DICTSCAN(d, Value("A")).is_nil());  // keys match exactly

    const Value old = DICTPUT(d, Value("a"), Value("new"));
    // When the key already exists, DICTPUT returns the old key/value pair: its second element is
    // the copied list that still holds 1.
    EXPECT_EQ(old.at(2).at(1).num(), 1);
    // The pair keeps its first position, so insertion order is not changed by a replacement.
    EXPECT_EQ(d.at(1).at(2).text(), "new");  // replaced in place

    // DICTCHANGE takes the dictionary, the old key, the new key and the new value. An unknown old
    // key such as "zz" returns NIL and adds nothing.
    std::vector<Value> change{d, Value("zz"), Value("k"), Value(0)};
    EXPECT_TRUE(call("DICTCHANGE", change).is_nil());
    EXPECT_EQ(d.size(), 2u);
    std::vector<Value> change_b{d, Value("b"), Value("c"), Value(3)};
    // DICTCHANGE returns the old pair and renames the key in place at position 2.
    EXPECT_EQ(call("DICTCHANGE", change_b).at(2).num(), 2);
    EXPECT_EQ(d.at(2).at(1).text(), "c");

    // The block receives each value as argument 0, and DICTSCANKEY returns the key of the first
    // pair for which the block returns true. Key a holds text and key c holds 3, so the result is
    // "c".
    std::vector<Value> scan{d, block([](Args a) { return Value(arg(a, 0).is_number()); })};
    EXPECT_EQ(call("DICTSCANKEY", scan).text(), "c");
    std::string seen;
    std::vector<Value> each{d, block([&](Args a) {
                                // DICTEVAL passes the value as argument 0 and the key as argument
                                // 1, visiting the pairs in insertion order.
                                seen += arg(a, 1).text() + "=" + to_tagged(arg(a, 0)) + ";";
                                return Value();
                            })};
    call("DICTEVAL", each);
    EXPECT_EQ(seen, "a=C3 new;c=N1 3;");

    // DICTREMOVE returns the removed pair.
    EXPECT_EQ(DICTREMOVE(d, Value("a")).at(1).text(), "a");
    EXPECT_EQ(d.size(), 1u);
    ASSERT_TRUE(DICTWRITE("\\DICT.CFG", d));
    Value back;
    EXPECT_TRUE(DICTREAD("\\DICT.CFG", back));
    EXPECT_TRUE(same(back, d));
}

TEST_F(TaggedTextTest, VarsaveRetriesOnRequestAndNotesTheChange) {
    vars().declare_private("ST_BO", Value(true));
    vars().declare_private("INNA", Value(1));
    screen::register_dialog_functions();
    // The captured dialog answers 1 and then 2, so the failed save is offered for retry twice.
    test::AlertCapture dialog({1, 2});  // "Powtórz" once, then "Zaniechaj"
    dialog.on_call = [](Args a) { EXPECT_EQ(arg(a, 1).at(1).text(), "Powtórz"); };
    const std::vector<std::string>& questions = dialog.texts;
    // Saving into a missing directory fails after both questions, and each question names the
    // file.
    EXPECT_FALSE(VARSAVE("\\NIE\\MA\\X.MEM"));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[0].find("\\NIE\\MA\\X.MEM"), std::string::npos);
    EXPECT_NE(questions[0].find("(DOS 2)"), std::string::npos);

    std::vector<Value> rows;
    registry().add("ZAPRZ", [&](Args a) {
        rows.assign(a.begin(), a.end());
        return Value();
    });
    ASSERT_TRUE(VARSAVE("\\PARAM.MEM", ""));
    // Without the REJZMIA.dbf file in TQ/INSTAL, VARSAVE does not call ZAPRZ at all.
    EXPECT_TRUE(rows.empty());  // no change register table
    // Creating an empty REJZMIA.dbf makes the next save call ZAPRZ with 7 arguments.
    test::write_file(dir_ / "TQ/INSTAL/REJZMIA.dbf", "");
    std::vector<Value> args{Value("\\TQ\\PARAM.MEM"), Value("ST_*")};
    ASSERT_TRUE(call("VARSAVE", args).logical());
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].at(1).at(1).text(), "Zapisano parametry");
    EXPECT_EQ(rows[1].text(), "PARAM");
    EXPECT_EQ(rows[2].text(), "\\TQ\\PARAM.MEM");
    EXPECT_EQ(rows[6].num(), 0);

    // The mask "" saved both variables, "ST_*" only one.
    EXPECT_NE(test::read_file(dir_ / "PARAM.MEM").find("INNA"), std::string::npos);
    EXPECT_EQ(test::read_file(dir_ / "TQ/PARAM.MEM").find("INNA"), std::string::npos);
}

}  // namespace
}  // namespace vk::startup
