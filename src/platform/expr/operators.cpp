// The operators of the language on values, with the run-time errors they raise.
#include <cmath>
#include <limits>

#include "platform/expr/internal/tree.h"
#include "platform/text/cp852.h"

namespace vk::expr {

namespace {
// Initialized before any dynamic initialization (constinit), so settings() can be used from other
// static initializers; its exact flag governs text comparison, and its decimals give the places of
// inexact quotients and powers.
constinit Settings the_settings;
}  // namespace

Settings& settings() { return the_settings; }

namespace detail {

// A NaN (the only value for which d == d is false) gives 0, and magnitudes at or past 9e18,
// infinities included, clamp to ±9e18, inside the long long range, so the cast never overflows;
// other values truncate toward zero, e.g. -2.7 gives -2.
long long to_ll(double d) {
    if (!(d == d)) return 0;
    constexpr double kMax = 9.0e18;
    if (d >= kMax) return static_cast<long long>(kMax);
    if (d <= -kMax) return -static_cast<long long>(kMax);
    return static_cast<long long>(d);
}

// Clamps through to_ll, so any double lands in int range: 3e9 gives INT_MAX, NaN gives 0.
int to_int(double d) {
    const long long v = to_ll(d);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The error may be answered with a default or a substitute; the value carried by the handler's
// answer becomes the failing operator's result.
Value fail(int gen_code, int sub_code, std::string_view operation, std::string_view description,
           std::vector<Value> args) {
    ErrorInfo e;
    e.gen_code = gen_code;
    e.sub_code = sub_code;
    e.operation = std::string(operation);
    e.description = std::string(description);
    e.can_default = true;
    e.can_substitute = true;
    e.args = std::move(args);
    return raise_error(std::move(e)).value;
}

Value arg_error(int sub_code, std::string_view operation, std::vector<Value> args) {
    return fail(gen::kArg, sub_code, operation, "Argument error", std::move(args));
}

namespace {

// Keeps a decimal count within 0 to 16: 20 gives 16, -1 gives 0.
int16_t clamp_decimals(int d) { return static_cast<int16_t>(d < 0 ? 0 : (d > 16 ? 16 : d)); }

Value number(double v, int decimals) { return Value::number(v, clamp_decimals(decimals)); }

int decimals_in(const Value& v) { return v.number_info().decimals; }

Value text_overflow(std::string_view op, const Value& a, const Value& b) {
    return fail(gen::kLimit, 1209, op, "String overflow", {a, b});
}

// Day arithmetic that stays within the calendar (years 1 to 9999).
Value date_plus(const Value& d, double days, std::string_view op, const Value& other) {
    // An empty date is returned unchanged, with no error.
    const Date date = d.date();
    if (date.empty()) return d;
    constexpr long long kFirst = 1721426, kLast = 5373484;
    // Days truncate toward zero, so +2.9 adds 2 days and -2.9 takes 2 away; to_ll keeps a huge
    // count from overflowing the sum.
    const long long jd = date.julian() + to_ll(std::trunc(days));
    if (jd < kFirst || jd > kLast) return fail(gen::kNumErr, 1081, op, "Date out of range", {d, other});
    return Value(Date::from_julian(static_cast<int32_t>(jd)));
}

// With exact set, both sides are right-trimmed and compared whole; otherwise a equals b when a
// starts with b: "ABC" = "AB" is true, "AB" = "ABC" is false, and an empty b matches any text.
bool text_equal(const std::string& a, const std::string& b) {
    if (settings().exact) return text::rtrim(a) == text::rtrim(b);
    return a.size() >= b.size() && a.compare(0, b.size(), b) == 0;
}

// Without exact, a is cut to b's length first, so "ABC" against "AB" orders as 0, consistent with
// text_equal.
int text_order(const std::string& a, const std::string& b) {
    if (settings().exact) return text::compare(text::rtrim(a), text::rtrim(b));
    return text::compare(std::string_view(a).substr(0, b.size()), b);
}

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

// Numbers keep the larger decimal count; a date plus a number works with either operand order;
// every other pairing raises argument error 1081.
Value op_add(Value a, const Value& b) {
    if (a.is_number() && b.is_number())
        return number(a.num() + b.num(), std::max(decimals_in(a), decimals_in(b)));
    if (a.is_text() && b.is_text()) {
        // A combined length equal to kMaxValueLength is still allowed; the check comes before the
        // append, so a is untouched on overflow.
        if (a.text().size() + b.text().size() > kMaxValueLength) return text_overflow("+", a, b);
        a.text() += b.text();
        return a;
    }
    if (a.is_date() && b.is_number()) return date_plus(a, b.num(), "+", b);
    if (a.is_number() && b.is_date()) return date_plus(b, a.num(), "+", a);
    return arg_error(1081, "+", {a, b});
}

Value op_sub(Value a, const Value& b) {
    if (a.is_number() && b.is_number())
        return number(a.num() - b.num(), std::max(decimals_in(a), decimals_in(b)));
    if (a.is_text() && b.is_text()) {
        // The left text's trailing blanks move to the end of the result.
        if (a.text().size() + b.text().size() > kMaxValueLength) return text_overflow("-", a, b);
        std::string& t = a.text();
        // Example: "AB  " - "CD" keeps 2 characters, holds 2 blanks, and gives "ABCD  ".
        const size_t kept = text::rtrim(t).size();
        const size_t blanks = t.size() - kept;
        t.resize(kept);
        t += b.text();
        t.append(blanks, ' ');
        return a;
    }
    if (a.is_date() && b.is_number()) return date_plus(a, -b.num(), "-", b);
    // Two dates give the difference of their Julian days, negative when a is earlier.
    if (a.is_date() && b.is_date()) return Value(a.date().julian() - b.date().julian());
    return arg_error(1082, "-", {a, b});
}

Value op_mul(const Value& a, const Value& b) {
    // Decimal counts add, then clamp to 16: 1.5 (1) * 2.25 (2) gives 3.375 with 3 decimals.
    if (a.is_number() && b.is_number()) return number(a.num() * b.num(), decimals_in(a) + decimals_in(b));
    return arg_error(1083, "*", {a, b});
}

// The zero check comes before dividing. An integral quotient carries 0 decimals (6 / 3 gives 2);
// any other takes settings().decimals (7 / 2 gives 3.5 shown with that many).
Value op_div(const Value& a, const Value& b) {
    if (!a.is_number() || !b.is_number()) return arg_error(1084, "/", {a, b});
    if (b.num() == 0) return fail(gen::kZeroDiv, 1340, "/", "Zero divisor", {a, b});
    const double r = a.num() / b.num();
    return number(r, r == std::trunc(r) ? 0 : settings().decimals);
}

// std::fmod takes the dividend's sign: -7 % 3 gives -1.
Value op_mod(const Value& a, const Value& b) {
    if (!a.is_number() || !b.is_number()) return arg_error(1085, "%", {a, b});
    if (b.num() == 0) return fail(gen::kZeroDiv, 1341, "%", "Zero divisor", {a, b});
    return number(std::fmod(a.num(), b.num()), std::max(decimals_in(a), decimals_in(b)));
}

// There is no domain check; an infinite result counts as integral (trunc leaves it equal) and gets
// 0 decimals, while NaN fails the test and gets settings().decimals, as 2 ** -1 = 0.5 does.
Value op_pow(const Value& a, const Value& b) {
    if (!a.is_number() || !b.is_number()) return arg_error(1088, "**", {a, b});
    const double r = std::pow(a.num(), b.num());
    return number(r, r == std::trunc(r) ? 0 : settings().decimals);
}

Value op_neg(const Value& a) {
    if (a.is_number()) return Value::number(-a.num(), a.number_info().decimals);
    return arg_error(1080, "-", {a});
}

// True when a occurs inside b; an empty a is found in any text.
Value op_contains(const Value& a, const Value& b) {
    if (a.is_text() && b.is_text()) return Value(b.text().find(a.text()) != std::string::npos);
    return arg_error(1109, "$", {a, b});
}

Value op_rel(Rel rel, const Value& a, const Value& b) {
    // Both tables are indexed by Rel's value, so their order must follow Eq, ExactEq, Ne, Lt, Le,
    // Gt, Ge as the switches use them.
    static constexpr const char* kNames[] = {"=", "==", "<>", "<", "<=", ">", ">="};
    static constexpr int kSub[] = {1071, 1070, 1072, 1073, 1074, 1075, 1076};
    const int i = static_cast<int>(rel);
    const bool equality = rel == Rel::Eq || rel == Rel::ExactEq || rel == Rel::Ne;
    if (a.type() != b.type()) {
        // Against NIL, = and == give false and <> gives true instead of raising an error.
        if (equality && (a.is_nil() || b.is_nil())) return Value(rel == Rel::Ne);
        return arg_error(kSub[i], kNames[i], {a, b});
    }
    int cmp = 0;
    switch (a.type()) {
        case Type::Text:
            // == compares texts whole, trailing blanks included, ignoring settings().exact.
            if (rel == Rel::ExactEq) return Value(a.text() == b.text());
            // <> is the negation of text_equal, so it shares its prefix rule.
            if (equality) return Value(text_equal(a.text(), b.text()) == (rel == Rel::Eq));
            cmp = text_order(a.text(), b.text());
            break;
        case Type::Number: cmp = sign(a.num() - b.num()); break;
        case Type::Date: cmp = a.date() < b.date() ? -1 : (b.date() < a.date() ? 1 : 0); break;
        case Type::Logical: cmp = static_cast<int>(a.logical()) - static_cast<int>(b.logical()); break;
        // Remaining types, NIL against NIL included, support only equality, decided by
        // exact_equal.
        default:
            if (!equality) return arg_error(kSub[i], kNames[i], {a, b});
            return Value(exact_equal(a, b) == (rel != Rel::Ne));
    }
    switch (rel) {
        case Rel::Eq:
        case Rel::ExactEq: return Value(cmp == 0);
        case Rel::Ne: return Value(cmp != 0);
        case Rel::Lt: return Value(cmp < 0);
        case Rel::Le: return Value(cmp <= 0);
        case Rel::Gt: return Value(cmp > 0);
        case Rel::Ge: return Value(cmp >= 0);
    }
    // Reached only for a Rel value outside the enumerators.
    return Value(false);
}

}  // namespace detail

// Like = but never raises: differing types give false, numbers compare exactly, texts use the same
// prefix or trimmed rule.
bool equal(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    if (a.is_text()) return detail::text_equal(a.text(), b.text());
    if (a.is_number()) return a.num() == b.num();
    return exact_equal(a, b);
}

// Differing types order by their Type value, so mixed values still sort consistently; types with
// no ordering compare as equal.
int order(const Value& a, const Value& b) {
    if (a.type() != b.type()) return a.type() < b.type() ? -1 : 1;
    switch (a.type()) {
        case Type::Text: return detail::text_order(a.text(), b.text());
        case Type::Number: return detail::sign(a.num() - b.num());
        case Type::Date: return a.date() < b.date() ? -1 : (b.date() < a.date() ? 1 : 0);
        case Type::Logical: return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
        default: return 0;
    }
}

}  // namespace vk::expr
