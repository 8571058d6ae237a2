// A text padded or cut to a width (internal to src/documents): the key parts of the algorithm tables and the
// lists of the posting generator.
#pragma once

#include <cstddef>
#include <string>

namespace vk::documents {

// The text padded with blanks, or cut, to exactly `n` characters.
inline std::string padded(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

}  // namespace vk::documents
