// A text laid into a column of a fixed width, as screens, lists and printouts lay their cells and headings.
#pragma once

#include <string>
#include <string_view>

namespace vk::text {

// The text cut to `width` characters, or padded with blanks to exactly `width`.
inline std::string fitted(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace vk::text
