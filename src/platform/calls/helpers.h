// Helpers of by-name entries and calls: arguments as C++ values, and calls of functions that a higher layer
// registers (or that are not built yet).
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calls/registry.h"

namespace vk {

// A number argument as an int, clamped to the int range (NaN and non-numbers give the fallback).
inline int int_of(const Value& v, int fallback = 0) {
    if (!v.is_number() || std::isnan(v.num())) return fallback;
    const double d = std::trunc(v.num());
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

// A bit set argument: a non-negative integer of 32 bits (anything else counts as 0).
inline uint32_t bits_of(const Value& v) {
    if (!v.is_number() || !(v.num() >= 0)) return 0;
    return v.num() >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v.num());
}

// A text value without its leading and trailing blanks; anything else gives an empty text.
std::string trimmed(const Value& v);

// Calls a function by name when it is registered; NIL when it is not.
Value call_if_registered(std::string_view name, std::vector<Value> args);
template <class... A>
    requires(std::constructible_from<Value, A> && ...)
Value call_if_registered(std::string_view name, A&&... a) {
    return call_if_registered(name, std::vector<Value>{Value(std::forward<A>(a))...});
}

}  // namespace vk
