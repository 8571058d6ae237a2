// The standard library: registration, and the functions on values and evaluation.
#include "platform/expr/library.h"

#include <set>

#include "platform/expr/internal/lib_util.h"
#include "platform/text/cp852.h"

namespace vk::expr {
namespace {

// Kept as a function-local static so it exists before the first enter call, whatever the order of
// static start-up. It starts with IIF and IF, and the transparent less<> lets a string_view be
// looked up without building a string.
std::set<std::string, std::less<>>& standard_names() {
    static std::set<std::string, std::less<>> names{"IIF", "IF"};
    return names;
}

// Holds the function pointers entered through enter_pure; is_pure_function checks this set.
std::set<Value (*)(Args)>& pure_functions() {
    static std::set<Value (*)(Args)> fns;
    return fns;
}

Value DESCEND(Args a) {
    const Value& v = arg(a, 0);
    switch (v.type()) {
        case Type::Text: return Value(text::descend(v.text()));
        // Negation keeps the number's decimals.
        case Type::Number: return Value::number(-v.num(), v.number_info().decimals);
        case Type::Date: return Value(-static_cast<double>(v.date().julian()));
        case Type::Logical: return Value(!v.logical());
        case Type::Nil: return Value();
        default: return lib::bad_args("DESCEND", a);
    }
}

Value EMPTY(Args a) { return Value(arg(a, 0).empty()); }

Value VALTYPE(Args a) { return Value(std::string(1, arg(a, 0).type_letter())); }

Value EVAL(Args a) {
    if (a.empty()) return lib::bad_args("EVAL", a);
    // The first argument must be the block; every remaining argument is passed on to it as a
    // parameter.
    return eval_block(a[0], a.subspan(1));
}

// As a called function both results have already been evaluated by the time it runs; it only picks
// one of them. A non-logical condition is an argument error.
Value IIF(Args a) {
    const Value& c = arg(a, 0);
    if (!c.is_logical()) return lib::bad_args("IIF", a);
    return c.logical() ? arg(a, 1) : arg(a, 2);
}

Value TYPE(Args a) {
    const Value& t = arg(a, 0);
    if (!t.is_text()) return lib::bad_args("TYPE", a);
    // Compiling at the caller's trust means a user text cannot reach functions through TYPE that
    // it could not call itself.
    CompileResult compiled = compile(t.text(), current_trust());
    if (!compiled) return Value("UE");
    // A text that calls outside the library gives "UI" and is never run; an evaluation error is
    // caught by eval_protected and gives "U".
    if (compiled.code->calls_outside) return Value("UI");
    Outcome out = eval_protected(compiled.code);
    if (!out) return Value("U");
    return Value(std::string(1, out.value.type_letter()));
}

}  // namespace

bool is_standard_function(std::string_view upper_name) {
    const auto& names = standard_names();
    return names.find(upper_name) != names.end();
}

// A null pointer, such as a call not resolved at compile time, is never pure.
bool is_pure_function(Value (*fn)(Args)) { return fn && pure_functions().count(fn) != 0; }

namespace lib {

void enter(const char* name, Value (*fn)(Args)) {
    // Every library function is entered at Trust::User, so user texts may call it.
    registry().add(name, fn, Trust::User);
    standard_names().insert(name);
}

void enter_pure(const char* name, Value (*fn)(Args)) {
    enter(name, fn);
    pure_functions().insert(fn);
}

Value bad_args(const char* name, Args args) {
    return detail::arg_error(1099, name, std::vector<Value>(args.begin(), args.end()));
}

bool length_ok(const char* name, long long n, Args args, Value* failure) {
    // On success *failure is left untouched. Only a length above the limit writes the limit error
    // into it.
    if (n <= static_cast<long long>(kMaxValueLength)) return true;
    *failure = detail::fail(gen::kLimit, 1209, name, "String overflow", std::vector<Value>(args.begin(), args.end()));
    return false;
}

}  // namespace lib

// The value functions are entered first, then the text, number/date and array groups.
void register_standard_functions() {
    lib::enter_pure("DESCEND", &DESCEND);
    lib::enter("EMPTY", &EMPTY);
    lib::enter("EVAL", &EVAL);
    lib::enter("IIF", &IIF);
    lib::enter("IF", &IIF);
    lib::enter("TYPE", &TYPE);
    lib::enter("VALTYPE", &VALTYPE);
    lib::register_text();
    lib::register_numbers_dates();
    lib::register_arrays();
}

}  // namespace vk::expr
