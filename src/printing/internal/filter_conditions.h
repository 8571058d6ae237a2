// The most conditions a report's filter holds (internal to src/printing): the options dialog offers no more, and
// stored options with more are damaged.
#pragma once

#include <cstddef>

namespace vk::printing {

constexpr size_t kMaxConditions = 20;

}  // namespace vk::printing
