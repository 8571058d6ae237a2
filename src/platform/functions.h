// The platform's functions for by-name calls.
#pragma once

namespace vk {

// Enters the functions of the platform (the standard library of expressions, the table engine's and the file
// handles' functions) into the registry; the subsystems' functions are entered by register_all_functions.
void register_platform_functions();

}  // namespace vk
