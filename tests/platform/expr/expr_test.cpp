/*
 * Tests of the expression language: texts are compiled at a trust level and evaluated, and results
 * are compared in the short type-and-text form that show gives. The fixture registers the platform
 * functions once for the suite, gives each test its own frame of memory variables and puts the
 * evaluator settings back after each test. MemoryFields provides areas and fields in memory where
 * names must resolve to fields. The tests cover precedence, comparison under the exact setting,
 * compile errors and limits, code blocks and by-reference arguments, name resolution and field
 * caching, run-time errors and the handler, trust, the function library, and which fields an
 * expression reads.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "memory_fields.h"
#include "platform/calls/adapt.h"
#include "platform/expr/expr.h"
#include "platform/functions.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "support/fixed_clock.h"

namespace vk::expr {
namespace {

using testing::MemoryFields;

// The value as type letter and text, numbers with their decimals: "N:3.50", "C:ab", "L:T", "D:20240131".
std::string show(const Value& v) {
    switch (v.type()) {
        case Type::Text: return "C:" + v.text();
        // Numbers print with the decimals they carry, so 10 / 4 shows as N:2.50 and 10 / 5 as N:2.
        case Type::Number: return "N:" + text::format_fixed(v.num(), v.number_info().decimals);
        case Type::Logical: return v.logical() ? "L:T" : "L:F";
        case Type::Date: return "D:" + v.date().dtos();
        case Type::Array: return "A:" + std::to_string(v.size());
        // Other types print their letter alone: NIL as "U", a block as "B".
        default: return std::string(1, v.type_letter());
    }
}

class Expr : public ::testing::Test {
protected:
    // Runs once before the suite's first test; functions added later by tests go into the same
    // global registry.
    static void SetUpTestSuite() { register_platform_functions(); }
    // Restores the evaluator settings, so an exact switch made by one test does not leak into the
    // next.
    void TearDown() override { settings() = Settings{}; }

    // A compile failure fails the test with its message and position, and NIL is returned so the
    // test goes on.
    Value run(std::string_view text, Trust trust = Trust::Program) {
        CompileResult r = compile(text, trust);
        EXPECT_TRUE(r) << text << ": " << r.error << " at " << r.position;
        return r ? eval(r.code) : Value();
    }
    // Expects the text not to compile and returns the error message for comparison.
    std::string error_of(std::string_view text, Trust trust = Trust::Program) {
        CompileResult r = compile(text, trust);
        EXPECT_FALSE(r) << text;
        return r.error;
    }

    Variables::Frame frame_;  // memory variables made by a test vanish with it
};

struct Case {
    const char* text;
    const char* expected;
};

TEST_F(Expr, LiteralsOperatorsAndPrecedence) {
    // Worked: 2 ** 3 ** 2 is (2 ** 3) ** 2 = 64, not 2 ** 9; -2 ** 2 is (-2) ** 2 = 4; -7 % 3
    // keeps the dividend's sign; 'ab  ' - 'cd' moves the left text's trailing spaces to the end;
    // 20240301 - 20240101 is 31 + 29 = 60 days; y++ + y reads 1, then 2; a parenthesised list
    // gives its last value.
    const Case cases[] = {
        {"1 + 2 * 3", "N:7"},
        {"(1 + 2) * 3", "N:9"},
        {"2 ** 3 ** 2", "N:64"},  // left to right
        {"2 ^ 10", "N:1024"},
        {"-2 ** 2", "N:4"},        // unary minus binds tighter
        {"7 % 3", "N:1"},
        {"-7 % 3", "N:-1"},
        {"10 / 4", "N:2.50"},      // division results get the decimals setting
        {"10 / 5", "N:2"},
        {"1.5 + 1.25", "N:2.75"},  // the wider decimals
        {"1.5 * 1.25", "N:1.875"},
        {"'ab' + \"cd\" + [ef]", "C:abcdef"},
        {"'ab  ' - 'cd'", "C:abcd  "},
        {".t. .and. .F.", "L:F"},
        {".T. .OR. .F. .AND. .F.", "L:T"},  // .AND. before .OR.
        {".NOT. 1 = 2", "L:T"},             // .NOT. after comparisons
        {"!.F. .AND. .T.", "L:T"},
        {"1 < 2 .and. 'b' > 'a'", "L:T"},
        {"3 >= 3 .AND. 3 <= 2", "L:F"},
        {"1 <> 2 .and. 1 # 2 .and. 1 != 2", "L:T"},
        {"NIL == NIL", "L:T"},
        {"NIL = 1", "L:F"},
        {"{1, 'a', {2}}[3][1]", "N:2"},
        {"{{1, 2}, {3, 4}}[2, 1]", "N:3"},
        {"{}", "A:0"},
        {"LEN({1,,3})", "N:3"},
        {"(1, 2, 3)", "N:3"},
        {"STOD('20240131') + 1", "D:20240201"},
        {"1 + STOD('20240301')", "D:20240302"},
        {"STOD('20240301') - 1", "D:20240229"},
        {"STOD('20240301') - STOD('20240101')", "N:60"},
        {"STOD('') + 5", "D:        "},
        {"STOD('20240101') < STOD('20240102')", "L:T"},
        {"'ab' $ 'xaby'", "L:T"},
        {"'ba' $ 'xaby'", "L:F"},
        {"'' $ 'x'", "L:T"},
        {"IIF(1 > 2, 'y', 'n')", "C:n"},
        {"IF(.T., 1, 1/0)", "N:1"},  // only the chosen branch runs
        {".F. .AND. 1/0 = 0", "L:F"},  // short circuit
        {"x := 5, x += 2, x", "N:7"},
        {"y := 1, y++ + y", "N:3"},
        {"z := 1, ++z * 10", "N:20"},
        {"a := {1, 2}, a[2] := 'b', a[2]", "C:b"},
        {"nil", "U"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(run(c.text)), c.expected) << c.text;
}

TEST_F(Expr, EqualsFollowsThePrefixRuleWhileExactComparisonIsOff) {
    struct Row {
        const char* text;
        bool off, on;
    };
    // With exact off, = compares only as far as the right text goes, so 'ABC' = 'AB' and 'ABC' =
    // '' hold but 'AB' = 'ABC' does not; with exact on, trailing spaces are ignored on either
    // side. == ignores the setting and needs the same text, spaces included. Ł sorts between L and
    // M, and lower case after upper.
    const Row rows[] = {
        {"'ABC' = 'AB'", true, false},   {"'AB' = 'ABC'", false, false}, {"'ABC' = ''", true, false},
        {"'AB ' = 'AB'", true, true},    {"'AB' = 'AB  '", false, true}, {"'ABC' == 'AB'", false, false},
        {"'AB' == 'AB '", false, false}, {"'ABC' != 'AB'", false, true}, {"'ABC' <> 'ABD'", true, true},
        {"'ABC' <= 'AB'", true, false},  {"'ABC' > 'AB'", false, true},  {"'Ł' > 'L'", true, true},
        {"'Ł' < 'M'", true, true},       {"'a' > 'Z'", true, true},
    };
    for (bool exact : {false, true}) {
        // The setting is global; TearDown restores it.
        settings().exact = exact;
        for (const auto& r : rows) EXPECT_EQ(show(run(r.text)), (exact ? r.on : r.off) ? "L:T" : "L:F")
                                        << r.text << (exact ? " exact" : "");
    }
}

TEST_F(Expr, CompileErrorsSayWhatAndWhere) {
    struct Row {
        const char* text;
        const char* message;
        size_t position;
    };
    // Positions are character offsets into the text: 3 in "1 +" is its end, 2 in "1 2" is the
    // second number, 5 in "{|a, a| a}" is the repeated parameter.
    const Row rows[] = {
        {"", "Nieoczekiwany koniec wyrażenia", 0},
        {"1 +", "Nieoczekiwany koniec wyrażenia", 3},
        {"(1", "Oczekiwano ')' zamiast: koniec wyrażenia", 2},
        {"'abc", "Niezakończony tekst", 0},
        {"1 2", "Nieoczekiwany element: liczba", 2},
        {"a ? b", "Niedozwolony znak", 2},
        {"1 := 2", "Tu nie można przypisać wartości", 2},
        {"f(@1)", "Przez referencję można przekazać tylko zmienną", 2},
        {"{|a, a| a}", "Parametr A podany dwukrotnie", 5},
        {"IIF(.T.)", "IIF wymaga warunku i dwóch wartości", 0},
        {"x.z", "Nieoczekiwana kropka", 1},
        {"FIELD->", "Oczekiwano nazwy pola po '->'", 7},
    };
    for (const auto& r : rows) {
        CompileResult c = compile(r.text);
        EXPECT_FALSE(c) << r.text;
        EXPECT_EQ(c.error, r.message) << r.text;
        EXPECT_EQ(c.position, r.position) << r.text;
    }
}

TEST_F(Expr, HugeOrDeepTextsAreCompileErrors) {
    // Text one character over kMaxTextLength is refused, though it is only spaces.
    EXPECT_EQ(error_of(std::string(kMaxTextLength + 1, ' ')), "Wyrażenie zbyt długie");
    EXPECT_EQ(error_of(std::string(300, '(') + "1" + std::string(300, ')')), "Wyrażenie zagnieżdżone zbyt głęboko");
    // Three hundred unary minus signs hit the same nesting limit as 300 parentheses.
    EXPECT_EQ(error_of([] { std::string s; for (int i = 0; i < 300; ++i) s += "- "; return s + "1"; }()), "Wyrażenie zagnieżdżone zbyt głęboko");
    std::string chain = "1";
    for (int i = 0; i < 2000; ++i) chain += "+1";
    // A chain of 2001 terms is refused while one of 301 terms compiles and sums to 301, so the
    // limit lies between them.
    EXPECT_EQ(error_of(chain), "Wyrażenie zbyt złożone");
    std::string fine = "1";
    for (int i = 0; i < 300; ++i) fine += "+1";
    EXPECT_EQ(show(run(fine)), "N:301");
}

TEST_F(Expr, BlocksTakeArgumentsAndPassThemBackByReference) {
    // Called with a = 5, the block assigns b := 10 and returns 5 + 1 = 6.
    Value block = run("{|a, b| b := a * 2, a + 1}");
    ASSERT_TRUE(block.is_block());
    std::vector<Value> slots{Value(5), Value()};
    EXPECT_EQ(show(block.block()->call(Args(slots))), "N:6");
    EXPECT_EQ(show(slots[1]), "N:10");  // the callee's change reaches the caller's slot
    // The block keeps its source text as written.
    EXPECT_EQ(block.block()->text(), "{|a, b| b := a * 2, a + 1}");

    // A function called with @x changes x; without @ it does not.
    registry().add("BUMP_TEST", [](Args a) {
        // The function writes the incremented value into its argument slot.
        a[0] = Value(a[0].num_or(0) + 1);
        return Value(true);
    });
    // n starts at 1; BUMP_TEST(@n) makes it 2, and BUMP_TEST(n) changes only a copy, so n stays 2.
    EXPECT_EQ(show(run("n := 1, BUMP_TEST(@n), BUMP_TEST(n), n")), "N:2");
    // The handler call of the register engine: by-reference through a block parameter.
    Value handler = run("{|a, b, c, d| BUMP_TEST(@d) }");
    std::vector<Value> four{Value(), Value(), Value(), Value(41)};
    // d arrives by reference from slot four and is passed on with @, so 41 becomes 42 in the
    // caller's vector.
    handler.block()->call(Args(four));
    EXPECT_EQ(show(four[3]), "N:42");
    // EVAL passes its extra arguments on by reference too.
    EXPECT_EQ(show(run("m := 1, EVAL({|v| v := v + 10}, @m), m")), "N:11");
    // Blocks keep the parameters of the block that made them.
    EXPECT_EQ(show(run("EVAL(EVAL({|x| {|y| x + y}}, 10), 5)")), "N:15");
    // The captured n lives on between calls: the three EVALs return 1, 2 and 3, and the list gives
    // the last.
    EXPECT_EQ(show(run("c := EVAL({|n| {|| n++}}, 1), EVAL(c), EVAL(c), EVAL(c)")), "N:3");
    // Fewer arguments than parameters leave NIL; an empty block gives NIL.
    EXPECT_EQ(show(run("EVAL({|a, b| VALTYPE(b)}, 1)")), "C:U");
    EXPECT_EQ(show(run("EVAL({|| })")), "U");
}

TEST_F(Expr, NamesResolveToBlockParametersThenFieldsThenVariables) {
    MemoryFields fields;
    vars().set("NAZWA", Value("variable"));
    vars().set("ONLYVAR", Value(7));
    // Before any area is open, the name reaches the memory variable.
    EXPECT_EQ(show(run("nazwa")), "C:variable");  // no area in use
    fields.open(1, "KARTY", {{"NAZWA", Value("field")}, {"WARTOSC", Value::number(12.5, 2, 12)}});
    fields.open(2, "DOKUM", {{"NAZWA", Value("other area")}});
    fields.select(1);
    // With area 1 selected, the field hides the variable of the same name; M-> and MEMVAR-> reach
    // the variable.
    EXPECT_EQ(show(run("Nazwa")), "C:field");
    EXPECT_EQ(show(run("M->NAZWA")), "C:variable");
    EXPECT_EQ(show(run("MEMVAR->nazwa")), "C:variable");
    EXPECT_EQ(show(run("FIELD->NAZWA + _FIELD->nazwa")), "C:fieldfield");
    // An alias reads the field of the area opened under that name, here area 2, while area 1 stays
    // selected.
    EXPECT_EQ(show(run("dokum->NAZWA")), "C:other area");
    // A name that no field has falls through to the variable.
    EXPECT_EQ(show(run("ONLYVAR")), "N:7");
    // A block parameter hides both field and variable.
    EXPECT_EQ(show(run("{|nazwa| nazwa}")).substr(0, 1), "B");
    EXPECT_EQ(show(run("EVAL({|nazwa| nazwa}, 'param')")), "C:param");

    // Assignment: to the field when the current area has it, else to a variable.
    run("NAZWA := 'new', FIELD->WARTOSC := 3");
    // Assignment went to the field of the current area; the variable of the same name is
    // untouched.
    EXPECT_EQ(show(fields.field(1, "NAZWA")), "C:new");
    EXPECT_EQ(show(fields.field(1, "WARTOSC")), "N:3");
    EXPECT_EQ(show(vars().get("NAZWA")), "C:variable");
    run("KARTY->NAZWA := 'via alias'");
    EXPECT_EQ(show(fields.field(1, "NAZWA")), "C:via alias");
}

TEST_F(Expr, FieldPositionsAreCachedUntilTheAreaChanges) {
    MemoryFields fields;
    fields.open(1, "T", {{"A", Value("a1")}, {"B", Value("b1")}});
    // Compiled once; every evaluation below reuses this code and its cached positions.
    CompileResult key = compile("FIELD->B + T->A");
    ASSERT_TRUE(key);
    EXPECT_EQ(show(eval(key.code)), "C:b1a1");
    const int lookups = fields.lookups;
    fields.field(1, "B") = Value("b2");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(show(eval(key.code)), "C:b2a1");
    // Changing a field's value needs no new lookup: the five evaluations add none.
    EXPECT_EQ(fields.lookups, lookups);
    // Another table in the area: fields in other places.
    fields.open(1, "T", {{"B", Value("x")}, {"C", Value()}, {"A", Value("y")}});
    EXPECT_EQ(show(eval(key.code)), "C:xy");
    EXPECT_GT(fields.lookups, lookups);
    // The alias moves to another area.
    fields.close(1);
    fields.open(3, "T", {{"A", Value("moved")}, {"B", Value("b")}});
    // After the alias moves to area 3, both parts read area 3, giving "b" and "moved".
    EXPECT_EQ(show(eval(key.code)), "C:bmoved");
}

TEST_F(Expr, RunTimeErrorsGoToTheHandlerWhoseAnswerIsTheValue) {
    MemoryFields fields;
    std::vector<ErrorInfo> seen;
    // The handler records every error and answers Default with 0 for a zero division and "?"
    // otherwise; the answer becomes the failed operation's value.
    ErrorHandlerScope handler([&](ErrorInfo& e) {
        seen.push_back(e);
        return ErrorAnswer{ErrorAnswer::Default, e.gen_code == gen::kZeroDiv ? Value(0) : Value("?")};
    });
    // 1 / 0 becomes 0, so 10 + 0 = 10.
    EXPECT_EQ(show(run("10 + 1 / 0")), "N:10");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].gen_code, gen::kZeroDiv);
    EXPECT_EQ(seen[0].operation, "/");
    EXPECT_EQ(seen[0].subsystem, "BASE");
    EXPECT_TRUE(seen[0].can_default);
    ASSERT_EQ(seen[0].args.size(), 2u);
    // The arguments are the operands of the failed division, 1 and 0.
    EXPECT_EQ(show(seen[0].args[0]), "N:1");

    struct Row {
        const char* text;
        int gen_code;
        const char* operation;
    };
    // Each row raises exactly one error; the operation names the failing operator, variable, alias
    // or function, or "array access" for a bad subscript.
    const Row rows[] = {
        {"1 + 'a'", gen::kArg, "+"},
        {"'a' < 1", gen::kArg, "<"},
        {"NO_SUCH_VARIABLE", gen::kNoVar, "NO_SUCH_VARIABLE"},
        {"M->NOTHERE", gen::kNoVar, "NOTHERE"},
        {"FIELD->X", gen::kNoTable, "X"},
        {"NOALIAS->X", gen::kNoTable, "NOALIAS"},
        {"{1}[2]", gen::kBound, "array access"},
        {"NO_SUCH_FUNCTION_X(1)", gen::kNoFunc, "NO_SUCH_FUNCTION_X"},
        {"1 .AND. .T.", gen::kArg, ".AND."},
        {"SUBSTR(1, 2)", gen::kArg, "SUBSTR"},
        {"EVAL(1)", gen::kArg, "EVAL"},
        {"REPLICATE('ab', 100000000)", gen::kLimit, "REPLICATE"},
        {"STOD('20240101') + 1000000000000", gen::kNumErr, "+"},
    };
    for (const auto& r : rows) {
        seen.clear();
        // The value is ignored; only the error the handler saw is checked.
        run(r.text);
        ASSERT_EQ(seen.size(), 1u) << r.text;
        EXPECT_EQ(seen[0].gen_code, r.gen_code) << r.text;
        EXPECT_EQ(seen[0].operation, r.operation) << r.text;
    }
    // With an area open, FIELD-> finds a table, so the missing field gets its own description
    // instead of kNoTable.
    fields.open(1, "T", {{"A", Value(1)}});
    seen.clear();
    run("FIELD->NOFIELD");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].description, "Field does not exist");
}

// With no handler in scope, the error escapes as RuntimeError.
TEST_F(Expr, WithoutAHandlerAnErrorIsThrown) { EXPECT_THROW(run("1 / 0"), RuntimeError); }

TEST_F(Expr, ProtectedEvaluationReturnsCompileAndRunTimeErrors) {
    bool handler_called = false;
    ErrorHandlerScope handler([&](ErrorInfo&) {
        handler_called = true;
        return ErrorAnswer{};
    });
    // eval_protected compiles and evaluates in one call, and the Outcome tests true on success.
    Outcome ok = eval_protected("2 * 21", Trust::User);
    EXPECT_TRUE(ok);
    EXPECT_EQ(show(ok.value), "N:42");

    // A compile error comes back as kSyntax, with the compiler's message as description, the
    // source text as operation and NIL as value.
    Outcome bad = eval_protected("1 +", Trust::Program);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error.gen_code, gen::kSyntax);
    EXPECT_EQ(bad.error.description, "Nieoczekiwany koniec wyrażenia");
    EXPECT_EQ(bad.error.operation, "1 +");
    EXPECT_TRUE(bad.value.is_nil());

    Outcome fails = eval_protected("'a' + 1 + 1/0", Trust::Program);
    EXPECT_FALSE(fails);
    EXPECT_EQ(fails.error.gen_code, gen::kArg);  // the first error ends the evaluation
    // Protected evaluation keeps its errors from the handler installed above.
    EXPECT_FALSE(handler_called);

    // A block compiled from program text, called with a value the user typed: the value is data, not text.
    CompileResult search = compile("{|v| FIELD->NAZWA = v}");
    ASSERT_TRUE(search);
    MemoryFields fields;
    fields.open(1, "K", {{"NAZWA", Value("Kowalski")}});
    // The typed text holds quotes and a call, but as a block argument it is compared as a value:
    // "Kowalski" does not start with it, so the result is false, while "Kow" is a prefix and gives
    // true.
    std::vector<Value> typed{Value("Kow' + FERASE('x') + '")};
    EXPECT_EQ(show(eval_block(eval(search.code), Args(typed))), "L:F");
    typed = {Value("Kow")};
    EXPECT_EQ(show(eval_block(eval(search.code), Args(typed))), "L:T");
}

TEST_F(Expr, UserTextsMayCallOnlyFunctionsMarkedSafe) {
    // A function registered at program trust may be called only from program texts; the next one
    // is registered for user texts too.
    registry().add("WRITES_FILES_TEST", [](Args) { return Value(1); }, Trust::Program);
    registry().add("SAFE_TEST", [](Args) { return Value(2); }, Trust::User);
    EXPECT_EQ(show(run("WRITES_FILES_TEST() + SAFE_TEST()")), "N:3");
    // LEN and UPPER, registered by the platform, are callable from user texts.
    EXPECT_EQ(show(run("SAFE_TEST() + LEN(UPPER('a'))", Trust::User)), "N:3");
    // The check is made when compiling, with the name upper-cased in the message, and it reaches
    // inside blocks as well.
    EXPECT_EQ(error_of("1 + writes_files_test()", Trust::User),
              "Funkcja WRITES_FILES_TEST nie może być wywołana w wyrażeniu użytkownika");
    EXPECT_EQ(error_of("{|| WRITES_FILES_TEST()}", Trust::User),
              "Funkcja WRITES_FILES_TEST nie może być wywołana w wyrażeniu użytkownika");
    // At user trust an unknown function is a compile error; at program trust it compiles and is
    // looked up when run.
    EXPECT_EQ(error_of("NOT_REGISTERED_TEST()", Trust::User), "Nieznana funkcja NOT_REGISTERED_TEST");
    EXPECT_TRUE(compile("NOT_REGISTERED_TEST()", Trust::Program));  // may be entered later

    MemoryFields fields;
    fields.open(1, "K", {{"NAZWA", Value("x")}});
    EXPECT_EQ(error_of("FIELD->NAZWA := 'y'", Trust::User), "W wyrażeniu użytkownika nie wolno przypisywać wartości polom");
    ErrorInfo failure;
    // A bare name might be a variable, so it compiles at user trust, but assigning the field fails
    // when run and the field keeps its value.
    EXPECT_FALSE(run_protected([&] { run("NAZWA := 'y'", Trust::User); }, &failure));
    EXPECT_EQ(show(fields.field(1, "NAZWA")), "C:x");
    EXPECT_TRUE(run_protected([&] { run("v := 'y'", Trust::User); }, &failure));  // variables are fine

    // Program texts may name a function entered after they were compiled.
    CompileResult late = compile("LATE_TEST(1)");
    ASSERT_TRUE(late);
    // Registered only after compiling; the call still resolves when evaluated.
    registry().add("LATE_TEST", [](Args a) { return Value(a[0].num() + 1); });
    EXPECT_EQ(show(eval(late.code)), "N:2");
    // TYPE compiles its text at the caller's trust.
    EXPECT_EQ(show(run("TYPE('WRITES_FILES_TEST()')", Trust::User)), "C:UE");
    EXPECT_EQ(show(run("TYPE('WRITES_FILES_TEST()')")), "C:UI");
}

TEST_F(Expr, StrOfAFieldUsesTheFieldWidth) {
    MemoryFields fields;
    fields.open(1, "S", {{"STID", Value::number(42, 0, 12)}, {"KWOTA", Value::number(-1234.5, 2, 13)}});
    // A field read directly keeps its width: STID gives 12 characters. A computed number takes the
    // default width of 10, and 3.14159 adds its point and 5 decimals for 16. STR(KWOTA, 8) rounds
    // -1234.5 to -1235 in 8 characters; too narrow a width gives asterisks.
    const Case cases[] = {
        {"STR(FIELD->STID)", "C:          42"},
        {"STR(FIELD->KWOTA)", "C:     -1234.50"},
        {"STR(FIELD->KWOTA, 13, 2)", "C:     -1234.50"},
        {"STR(FIELD->KWOTA, 8)", "C:   -1235"},
        {"STR(FIELD->STID + 1)", "C:        43"},  // computed: the default width
        {"STR(3.14159)", "C:         3.14159"},
        {"STR(1.5, 6, 2)", "C:  1.50"},
        {"STR(123456, 3)", "C:***"},
        {"STRZERO(42, 5)", "C:00042"},
        {"STRZERO(-42, 5)", "C:-0042"},
        {"LEN(STR(FIELD->STID, 2, 0) + 'x')", "N:3"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(run(c.text)), c.expected) << c.text;
}

TEST_F(Expr, DescendKeysSortInReverse) {
    // Polish letters, the empty text, a prefix of another word and both cases of one letter.
    const std::vector<std::string> words{"Zebra", "Łoś", "Lis", "", "Lisy", "Ąb", "A", "a"};
    std::vector<std::string> ascending = words, descending = words;
    std::sort(ascending.begin(), ascending.end(), [](auto& x, auto& y) { return text::compare(x, y) < 0; });
    // Sorting by plain byte order of the DESCEND keys and then reversing must give the same order
    // text::compare gives ascending.
    std::sort(descending.begin(), descending.end(), [&](auto& x, auto& y) {
        vars().set("P", Value(x));
        vars().set("Q", Value(y));
        // Keys of equal length, as index keys are.
        return run("DESCEND(PADR(P, 6))").text() < run("DESCEND(PADR(Q, 6))").text();
    });
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ascending, descending);
    // A number's descend key is its negation.
    EXPECT_EQ(show(run("DESCEND(12.5)")), "N:-12.5");
    EXPECT_EQ(show(run("DESCEND(STOD('20240102')) < DESCEND(STOD('20240101'))")), "L:T");
    // The empty date comes after every real date in descending order.
    EXPECT_EQ(show(run("DESCEND(STOD('20240102')) < DESCEND(STOD(''))")), "L:T");  // empty date last
    // DESCEND applied twice gives the text back.
    EXPECT_EQ(show(run("DESCEND(DESCEND('Żółw'))")), "C:Żółw");
}

TEST_F(Expr, StandardLibrary) {
    MemoryFields fields;
    // DTOC and CTOD below follow this format; it is restored at the end, since TearDown resets
    // only the evaluator settings.
    text::date_settings().format = "yyyy.mm.dd";
    // Worked: AT and RAT give 2 + 4, AT of an empty or absent text 0, so 6; MOD takes the
    // divisor's sign, 1 + 2 * 10 - 2 * 100 = -179; INT truncates toward zero, -3 + 3 = 0;
    // ROUND(-2.5, 0) goes away from zero; 2024 + 3 + 5 = 2032; STRTRAN from the second occurrence
    // replaces two, giving abba; TIME and DTOS give 8 characters each.
    const Case cases[] = {
        {"SUBSTR('abcdef', 2, 3)", "C:bcd"},
        {"SUBSTR('abcdef', -2)", "C:ef"},
        {"SUBSTR('abc', 5)", "C:"},
        {"SUBSTR('abc', 2, -1)", "C:"},
        {"LEFT('abc', 2) + RIGHT('abc', 2) + LEFT('ab', 9)", "C:abbcab"},
        {"PADR('ab', 4) + '|' + PADL('ab', 4, '*') + '|' + PADC('ab', 5)", "C:ab  |**ab| ab  "},
        {"PADR('abcdef', 3) + PADL('abcdef', 3)", "C:abcdef"},
        {"PADL(12, 4)", "C:  12"},
        {"'[' + ALLTRIM('  a b  ') + '|' + LTRIM(' a ') + '|' + RTRIM(' a ') + '|' + TRIM('a  ') + ']'",
         "C:[a b|a | a|a]"},
        {"UPPER('zażółć') + LOWER('ĄĘ')", "C:ZAŻÓŁĆąę"},
        {"AT('b', 'abcb') + RAT('b', 'abcb') + AT('', 'a') + AT('x', 'a')", "N:6"},
        {"LEN('abc') + LEN({1, 2})", "N:5"},
        {"EMPTY('  ') .AND. EMPTY(0) .AND. EMPTY(STOD('')) .AND. !EMPTY('a') .AND. EMPTY({})", "L:T"},
        {"REPLICATE('ab', 3) + SPACE(2) + 'x'", "C:ababab  x"},
        {"CHR(65) + STR(ASC('a'), 3) + STR(ASC(''), 2)", "C:A 97 0"},
        {"VAL('  12.50xyz')", "N:12.50"},
        {"VAL('abc')", "N:0"},
        {"STRTRAN('a.b.c', '.', '->')", "C:a->b->c"},
        {"STRTRAN('aaaa', 'a', 'b', 2, 2)", "C:abba"},
        {"STUFF('abcdef', 2, 3, 'XY')", "C:aXYef"},
        {"ISDIGIT('1a') .AND. ISALPHA('ża') .AND. ISUPPER('Ł') .AND. ISLOWER('ł') .AND. !ISDIGIT('')", "L:T"},
        {"INT(-3.7) + INT(3.7)", "N:0"},
        {"ROUND(2.675, 2)", "N:2.68"},
        {"ROUND(-2.5, 0)", "N:-3"},
        {"ROUND(1250, -2)", "N:1300"},
        {"ABS(-1.25)", "N:1.25"},
        {"MIN(3, 2) + MAX(3, 2)", "N:5"},
        {"DTOS(MAX(STOD('20240101'), STOD('20230101')))", "C:20240101"},
        {"MOD(7, 3) + MOD(-1, 3) * 10 + MOD(1, -3) * 100", "N:-179"},
        {"SQRT(16)", "N:4.00"},
        {"DTOS(STOD('20240229'))", "C:20240229"},
        {"DTOC(STOD('20240305'))", "C:2024.03.05"},
        {"DTOS(CTOD('2024.03.05'))", "C:20240305"},
        {"YEAR(STOD('20240305')) + MONTH(STOD('20240305')) + DAY(STOD('20240305'))", "N:2032"},
        {"DOW(STOD('20190102'))", "N:4"},
        {"YEAR(STOD(''))", "N:0"},
        {"CMONTH(STOD('20240305')) + CDOW(STOD('20240305'))", "C:MarzecWtorek"},
        {"LEN(TIME()) + LEN(DTOS(DATE()))", "N:16"},
        {"SECONDS() >= 0 .AND. SECONDS() < 86400", "L:T"},
        {"TRANSFORM(1234.5, '999,999.99')", "C:  1,234.50"},
        {"TRANSFORM(-12.5, '9999.99')", "C: -12.50"},
        {"TRANSFORM(0.5, '999.99')", "C:  0.50"},
        {"TRANSFORM(123456, '999')", "C:***"},
        {"TRANSFORM(0, '@Z 999')", "C:   "},
        {"TRANSFORM(1234.5, '@E 999,999.99')", "C:  1.234,50"},
        {"TRANSFORM('abc', '@!')", "C:ABC"},
        {"TRANSFORM('12345', '@R 99-999')", "C:12-345"},
        {"TRANSFORM('abcd', '!X!')", "C:AbC"},
        {"TRANSFORM(.T., 'Y')", "C:Y"},
        {"TRANSFORM(STOD('20240305'), '')", "C:2024.03.05"},
        {"VALTYPE(1) + VALTYPE('') + VALTYPE(NIL) + VALTYPE({}) + VALTYPE({|| 1}) + VALTYPE(.T.)", "C:NCUABL"},
        {"TYPE('1 + 1') + TYPE('UNDEFINED_VAR') + TYPE('1 +') + TYPE('SUBSTR(\"a\", 1)')", "C:NUUEC"},
        {"EVAL({|a, b| a * b}, 6, 7)", "N:42"},
        {"IIF(.F., 1, 2) + IF(.T., 10, 20)", "N:12"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(run(c.text)), c.expected) << c.text;
    text::date_settings() = text::DateSettings{};
}

TEST_F(Expr, DateTimeAndSecondsReadTheProgramsClock) {
    // 3723.45 seconds is 1 hour, 2 minutes and 3.45 seconds, so TIME shows 01:02:03; DATE and
    // SECONDS read the same fixed clock.
    const vk::test::FixedClock clock(Date::from_ymd(2024, 2, 29), 3723.45);
    const Case cases[] = {{"DTOS(DATE())", "C:20240229"}, {"TIME()", "C:01:02:03"}, {"SECONDS()", "N:3723.45"}};
    for (const auto& c : cases) EXPECT_EQ(show(run(c.text)), c.expected) << c.text;
}

TEST_F(Expr, ArrayFunctions) {
    // Worked: AEVAL passes value and index, 1*1 + 2*2 + 3*3 = 14, and with start 2 and count 1
    // adds only 2; ACOPY copies elements 2 and 3 into places 2 and 3, leaving place 1 NIL; ADEL
    // shifts left and leaves NIL at the end, AINS shifts right and leaves NIL at the start; ASORT
    // from 2 with a count of 2 sorts only elements 2 and 3.
    const Case cases[] = {
        {"a := {}, AADD(a, 1), AADD(a, 2), LEN(a)", "N:2"},
        {"a := {1, 2, 3}, ASIZE(a, 5), VALTYPE(a[5]) + STR(LEN(a), 1)", "C:U5"},
        {"a := {3, 1, 2}, ASORT(a), STR(a[1], 1) + STR(a[2], 1) + STR(a[3], 1)", "C:123"},
        {"a := {'b', 'Ł', 'a', 'M'}, ASORT(a), a[1] + a[2] + a[3] + a[4]", "C:ŁMab"},  // capitals first
        {"a := {1, 3, 2}, ASORT(a,,, {|x, y| x > y}), STR(a[1], 1) + STR(a[3], 1)", "C:31"},
        {"a := {1, 2, 3, 4}, ASORT(a, 2, 2, {|x, y| x > y}), STR(a[2], 1) + STR(a[3], 1)", "C:32"},
        {"ASCAN({'x', 'abc', 'y'}, 'ab')", "N:2"},  // the prefix rule of "="
        {"ASCAN({1, 2, 3}, {|v| v > 1})", "N:2"},
        {"ASCAN({1, 2, 3}, 1, 2)", "N:0"},
        {"ASCAN({1, 2, 3}, 9)", "N:0"},
        {"s := 0, AEVAL({1, 2, 3}, {|v, i| s := s + v * i}), s", "N:14"},
        {"s := 0, AEVAL({1, 2, 3}, {|v| s := s + v}, 2, 1), s", "N:2"},
        {"a := ACOPY({1, 2, 3}, ARRAY(4), 2, 2, 2), VALTYPE(a[1]) + STR(a[2], 1) + STR(a[3], 1)", "C:U23"},
        {"a := {1, 2, 3}, ADEL(a, 1), STR(a[1], 1) + VALTYPE(a[3])", "C:2U"},
        {"a := {1, 2, 3}, AINS(a, 1), VALTYPE(a[1]) + STR(a[2], 1) + STR(LEN(a), 1)", "C:U13"},
        {"a := AFILL(ARRAY(3), 7), a[1] + a[3]", "N:14"},
        {"a := {{1}}, b := ACLONE(a), b[1][1] := 2, a[1][1]", "N:1"},
        {"a := ARRAY(2, 3), a[1][1] := 1, VALTYPE(a[2][1])", "C:U"},  // rows are not shared
        {"LEN(ARRAY(2, 3)[2])", "N:3"},
        {"ATAIL({1, 2})", "N:2"},
        {"a := {1, 2, 3}, AEVAL(a, {|| ASIZE(a, 1)}), LEN(a)", "N:1"},  // a block that shrinks the array
    };
    for (const auto& c : cases) {
        // Each case runs protected, so an unexpected run-time error fails the test with its
        // description instead of throwing.
        ErrorInfo failure;
        EXPECT_TRUE(run_protected([&] { EXPECT_EQ(show(run(c.text)), c.expected) << c.text; }, &failure))
            << c.text << ": " << failure.description;
    }
}

TEST_F(Expr, FieldsReadAreKnownOnlyForFieldsOperatorsAndPureFunctions) {
    // The fields, comma-separated, or "?" when the value may depend on anything else.
    const Case cases[] = {
        {"CODE", "CODE"},
        {"FIELD->CODE + 'x'", "CODE"},
        {"KIND + UPPER(NAME)", "KIND,NAME"},
        {"STR(SUM, 10, 2) + DTOS(DAY) + STRZERO(N, 5)", "SUM,DAY,N"},
        {"IIF(SUM >= 0 .AND. !DONE, LEFT(NAME, 2), SUBSTR(ALLTRIM(NAME), 2))", "SUM,DONE,NAME,NAME"},
        {"DESCEND(VAL(RIGHT(TRIM(LTRIM(RTRIM(C))), 3))) * -2", "C"},
        {"1 + 2", ""},
        {"DTOC(DAY)", "?"},
        {"PADR(NAME, 12)", "?"},
        {"LOWER(NAME)", "?"},
        {"DATE() - DAY", "?"},
        {"OTHER->NAME", "?"},
        {"M->LIMIT < SUM", "?"},
        {"RECNO()", "?"},
        {"UPPER(NAME) + DELETED()", "?"},
        {"(X := 1, NAME)", "?"},
    };
    // Fields come in order of appearance, repeats kept (NAME twice); an expression with no fields
    // gives an empty list, and nullopt, shown as "?", marks values that may depend on variables,
    // other areas, the record, an assignment, or on DTOC, PADR and LOWER.
    for (const auto& c : cases) {
        CompileResult r = compile(c.text);
        ASSERT_TRUE(r) << c.text;
        const auto fields = fields_read(r.code);
        std::string got = "?";
        if (fields) {
            got.clear();
            for (const auto& f : *fields) got += (got.empty() ? "" : ",") + f;
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

// Only fields of the current area, or DTOS of one, joined by + qualify; parentheses are flattened
// and names upper-cased, while a literal, another operator or another function gives nullopt.
TEST_F(Expr, KeyPartsAreKnownOnlyForFieldsJoinedWithPlus) {
    // The parts, comma-separated (DTOS marked "D:"), or "?" for any other code.
    const Case cases[] = {
        {"CODE", "CODE"},
        {"FIELD->NRINW+FIELD->RRRRMM", "NRINW,RRRRMM"},
        {"ARCHIWUM + DTOS(FIELD->DATAP) + nrinw", "ARCHIWUM,D:DATAP,NRINW"},
        {"(A + B) + C", "A,B,C"},
        {"A + 'x'", "?"},
        {"A - B", "?"},
        {"UPPER(A) + B", "?"},
        {"DTOS(DATE())", "?"},
        {"OTHER->A + B", "?"},
        {"STR(N, 5) + A", "?"},
    };
    for (const auto& c : cases) {
        CompileResult r = compile(c.text);
        ASSERT_TRUE(r) << c.text;
        const auto parts = key_parts(r.code);
        std::string got = "?";
        if (parts) {
            got.clear();
            for (const auto& p : *parts) got += (got.empty() ? "" : ",") + std::string(p.dtos ? "D:" : "") + p.name;
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST_F(Expr, RunawayRecursionIsAnErrorNotACrash) {
    ErrorInfo failure;
    // The block calls itself without end; evaluation stops with a kLimit error, caught by
    // run_protected.
    EXPECT_FALSE(run_protected([&] { run("b := {|| EVAL(b)}, EVAL(b)"); }, &failure));
    EXPECT_EQ(failure.gen_code, gen::kLimit);
}

}  // namespace
}  // namespace vk::expr
