// Setting up the program's by-name world before the entry procedure runs.
#pragma once

namespace vk {

// Enters every function the program calls by name into the registry.
void register_all_functions();

}  // namespace vk
