#include <gtest/gtest.h>

#include <optional>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"

namespace vk {
namespace {

double add_scaled(double a, std::optional<double> scale, Value& out) {
    const double r = a * scale.value_or(1);
    out = Value("written");
    return r;
}

std::string where_am_i() {
    CallScope scope("WHERE");
    return std::string(proc_name(0)) + "<" + std::string(proc_name(1));
}

TEST(Registry, TypedFunctionsTakeOptionalAndByReferenceArguments) {
    register_function("ADDSCALED", &add_scaled);
    std::vector<Value> args{Value(3), Value(), Value()};
    EXPECT_EQ(registry().call("addScaled", Args(args)).num(), 3);
    EXPECT_EQ(args[2].text(), "written");
    std::vector<Value> fewer{Value(2)};
    EXPECT_EQ(registry().call("ADDSCALED", Args(fewer)).num(), 2);
    EXPECT_EQ(call_by_name("ADDSCALED", 2, 4).num(), 8);
}

TEST(Registry, MissingNameRaisesAnErrorTheHandlerCanAnswer) {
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
    EXPECT_FALSE(run_protected([] { call_by_name("NO_SUCH_FUNCTION"); }, &failure));
    EXPECT_EQ(failure.gen_code, gen::kNoFunc);
    EXPECT_FALSE(handler_called);
}

TEST(CallStack, NamesTheCallers) {
    registry().add("WHERE_TEST", [](Args) { return Value(where_am_i()); });
    EXPECT_EQ(call_by_name("WHERE_TEST").text(), "WHERE<WHERE_TEST");
    EXPECT_EQ(call_depth(), 0u);
}

}  // namespace
}  // namespace vk
