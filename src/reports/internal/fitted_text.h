// A text laid into a report's column of a fixed width, as several reports' headings and cells are.
#pragma once

#include <cstddef>
#include <string>

namespace vk::reports {

// The text cut to the width, or padded with blanks to it.
std::string fitted(std::string text, size_t width);

}  // namespace vk::reports
