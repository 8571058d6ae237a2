/*
 * Checks that plain C++ functions registered under a name can be called through the registry with
 * a list of Values, and that results and errors come back as the tests expect. Arguments are
 * converted to the function's parameter types on the way in: optionals, references written back,
 * vectors, structs with to_value/from_value, and shared pointers of one Object class. Results are
 * converted back to Values on the way out. Failed lookups go to the innermost error handler, or to
 * run_protected's failure record, and each CallScope names one level of the call stack.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"

namespace vk {
namespace {

double add_scaled(double a, std::optional<double> scale, Value& out) {
    // A nil or absent scale counts as 1, so (3, nil) gives 3 and (2, 4) gives 8.
    const double r = a * scale.value_or(1);
    // The caller's own argument slot receives this, so args[2] reads "written" after the call.
    out = Value("written");
    return r;
}

struct Span {
    int from = 0;
    int to = 0;
    Value to_value() const { return Value::make_array({Value(from), Value(to)}); }
    static Span from_value(const Value& v) {
        if (!v.is_array() || v.size() < 2) return {};
        // Elements are numbered from 1. A non-array or one shorter than two becomes {0, 0}, which
        // widening by 3 turns into {-3, 3}.
        return {static_cast<int>(v.at(1).num_or(0)), static_cast<int>(v.at(2).num_or(0))};
    }
};

std::vector<Span> widen(const std::vector<Span>& spans, int by) {
    std::vector<Span> out;
    for (const Span& s : spans) out.push_back({s.from - by, s.to + by});
    return out;
}

std::optional<std::string> joined(std::vector<std::string> words) {
    // An empty vector gives back NIL. The test expects a nil element to add nothing, so {"a", nil,
    // "b"} joins to "ab".
    if (words.empty()) return std::nullopt;
    std::string all;
    for (const std::string& w : words) all += w;
    return all;
}

struct Counter : Object {
    std::string class_name() const override { return "COUNTER"; }
    int n = 0;
};
struct Other : Object {
    std::string class_name() const override { return "OTHER"; }
};

std::shared_ptr<Counter> bumped(std::shared_ptr<Counter> counter) {
    if (counter) ++counter->n;
    return counter;
}

std::string where_am_i() {
    CallScope scope("WHERE");
    // proc_name(0) is the innermost scope and proc_name(1) its caller, so this yields
    // "WHERE<WHERE_TEST".
    return std::string(proc_name(0)) + "<" + std::string(proc_name(1));
}

TEST(Registry, TypedFunctionsTakeOptionalAndByReferenceArguments) {
    register_function("ADDSCALED", &add_scaled);
    std::vector<Value> args{Value(3), Value(), Value()};
    // Lookup ignores case: "addScaled" finds ADDSCALED.
    EXPECT_EQ(registry().call("addScaled", Args(args)).num(), 3);
    EXPECT_EQ(args[2].text(), "written");
    // With only one argument, the optional scale and the output slot are left out, and the call
    // still returns 2.
    std::vector<Value> fewer{Value(2)};
    EXPECT_EQ(registry().call("ADDSCALED", Args(fewer)).num(), 2);
    EXPECT_EQ(call_by_name("ADDSCALED", 2, 4).num(), 8);
}

TEST(Registry, TypedFunctionsTakeAndGiveArraysAndStructs) {
    register_function("WIDEN", &widen);
    register_function("JOINED", &joined);
    const Value spans = Value::make_array({Value::make_array({Value(1), Value(2)}), Value("no span")});
    const Value wide = call_by_name("WIDEN", spans, 3);
    ASSERT_TRUE(wide.is_array());
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide.at(1).at(1).num(), -2);
    EXPECT_EQ(wide.at(1).at(2).num(), 5);
    EXPECT_EQ(wide.at(2).at(1).num(), -3);
    EXPECT_EQ(call_by_name("WIDEN", "not an array").size(), 0u);
    EXPECT_EQ(call_by_name("JOINED", Value::make_array({Value("a"), Value(), Value("b")})).text(), "ab");
    EXPECT_TRUE(call_by_name("JOINED", Value::make_array()).is_nil());
}

TEST(Registry, TypedFunctionsTakeAndGiveObjectsOfTheirClass) {
    register_function("BUMPED", &bumped);
    const auto counter = std::make_shared<Counter>();
    const Value same = call_by_name("BUMPED", Value(ObjectRef(counter)));
    EXPECT_EQ(counter->n, 1);
    ASSERT_TRUE(same.is_object());
    EXPECT_EQ(same.object(), counter);
    // An object of another class, or no object, is a null pointer, given back as NIL.
    EXPECT_TRUE(call_by_name("BUMPED", Value(ObjectRef(std::make_shared<Other>()))).is_nil());
    EXPECT_TRUE(call_by_name("BUMPED", "COUNTER").is_nil());
}

TEST(Registry, MissingNameRaisesAnErrorTheHandlerCanAnswer) {
    // Without a handler, the missing name is thrown as RuntimeError. With one, the value in the
    // handler's answer becomes the call's result.
    EXPECT_THROW(call_by_name("NO_SUCH_FUNCTION"), RuntimeError);
    ErrorHandlerScope handler([](ErrorInfo& e) {
        EXPECT_EQ(e.gen_code, gen::kNoFunc);
        EXPECT_EQ(e.operation, "NO_SUCH_FUNCTION");
        return ErrorAnswer{ErrorAnswer::Default, Value(7)};
    });
    EXPECT_EQ(call_by_name("no_such_function").num(), 7);
}

TEST(Registry, ProtectedRunTurnsErrorsIntoFailures) {
    ErrorInfo failure;
    bool handler_called = false;
    ErrorHandlerScope outer([&](ErrorInfo&) {
        handler_called = true;
        return ErrorAnswer{};
    });
    // The outer handler is not consulted; the error lands in failure instead.
    EXPECT_FALSE(run_protected([] { call_by_name("NO_SUCH_FUNCTION"); }, &failure));
    EXPECT_EQ(failure.gen_code, gen::kNoFunc);
    EXPECT_FALSE(handler_called);
}

TEST(CallStack, NamesTheCallers) {
    registry().add("WHERE_TEST", [](Args) { return Value(where_am_i()); });
    EXPECT_EQ(call_by_name("WHERE_TEST").text(), "WHERE<WHERE_TEST");
    // Each scope is gone once its call returns.
    EXPECT_EQ(call_depth(), 0u);
}

}  // namespace
}  // namespace vk
