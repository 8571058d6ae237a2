// The print pipeline's by-name functions.
#pragma once

namespace vk::printing {

void register_printing_functions();

}  // namespace vk::printing
