// Text columns of the data-set screens, registers, printouts and archive reports (internal to src/data_sets).
#pragma once

#include <string>

namespace vk::data_sets {

// The text padded with blanks, or cut, to exactly `width` characters.
inline std::string pad(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

}  // namespace vk::data_sets
