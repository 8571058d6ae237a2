// The platform's functions for by-name calls, and its state reset.
#pragma once

namespace vk {

// Enters the functions of the platform (the standard library of expressions, the table engine's and the file
// handles' functions) into the registry; the subsystems' functions are entered by register_all_functions.
void register_platform_functions();

// Puts the platform's state that lives for the whole run back as at the start: every work area closed, the first
// selected, variables released, the terminal's windows and key bindings cleared.
void reset_platform_state();

}  // namespace vk
