// Argument helpers of the start-up subsystem's by-name entries (internal to src/startup).
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/calls/registry.h"

namespace vk::startup {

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

// Calls a function of a later subsystem by name when it is registered; NIL when it is not.
template <class... A>
Value call_if_registered(std::string_view name, A&&... a) {
    if (!registry().exists(name)) return Value();
    return call_by_name(name, std::forward<A>(a)...);
}

}  // namespace vk::startup
