// The public variables the line, screen and form reports keep their counters in (internal to src/printing).
#pragma once

#include <string_view>

#include "platform/value/value.h"

namespace vk::printing {

// The variable's number cut to a whole number; the fallback when it does not exist or is not a number.
int ivar(std::string_view name, int fallback = 0);
void set_var(std::string_view name, Value value);

}  // namespace vk::printing
