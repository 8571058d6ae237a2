// A text padded with blanks to the width a dialog edits it in, never cut (internal to src/printing).
#pragma once

#include <cstddef>
#include <string>

namespace vk::printing {

std::string padded_text(std::string text, size_t width);

}  // namespace vk::printing
