// Small things several files of src/screen share (internal to the folder): the screen's size, the message of a
// browse with nothing to show, and the readers of a coordinate argument and of an array's slot.
#pragma once

#include <cstddef>

#include "platform/value/value.h"

namespace vk::screen {

inline constexpr int kScreenWidth = 80, kScreenHeight = 25;
inline constexpr const char* kNoRecords = "Brak rekordów spełniających warunki.";

// A coordinate argument: a number, else -1 (computed).
inline int coord(const Value& v) {
    return v.is_number() ? static_cast<int>(v.num()) : -1;
}

// Slot n (1-based) of an array, NIL when it has fewer.
inline Value slot_of(const Value& a, size_t n) {
    return a.is_array() && a.size() >= n ? a.at(n) : Value();
}

}  // namespace vk::screen
