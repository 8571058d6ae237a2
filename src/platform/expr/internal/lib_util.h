// Helpers shared by the files of the standard library. Internal.
#pragma once

#include <string>

#include "platform/calls/registry.h"
#include "platform/expr/internal/tree.h"

namespace vk::expr::lib {

inline constexpr size_t kMaxArrayLength = 1u << 20;

// Enters a standard function (safe for user texts) and records its name as part of the library.
void enter(const char* name, Value (*fn)(Args));
// Enters a standard function whose result depends on its arguments alone.
void enter_pure(const char* name, Value (*fn)(Args));

// The argument error of a library function, answered by the installed handler.
Value bad_args(const char* name, Args args);

// Argument readers: the argument when of that type, else the fallback (absent and NIL arguments too).
inline bool has(Args a, size_t i) { return i < a.size() && !a[i].is_nil(); }
inline double num(Args a, size_t i, double fallback = 0) { return i < a.size() ? a[i].num_or(fallback) : fallback; }
inline long long whole(Args a, size_t i, long long fallback = 0) {
    return has(a, i) && a[i].is_number() ? detail::to_ll(a[i].num()) : fallback;
}

// Text longer than the limit raises a limit error; true when n is allowed.
bool length_ok(const char* name, long long n, Args args, Value* failure);

void register_text();
void register_numbers_dates();
void register_arrays();

}  // namespace vk::expr::lib
