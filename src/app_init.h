// Setting up the program's by-name world before the entry procedure runs.
#pragma once

namespace vk {

// Enters every function the program calls by name into the registry.
void register_all_functions();

// Puts the state every run keeps for its whole life back as at the start: tables closed, variables released,
// the terminal cleared, no user logged in, no data set chosen, no parameter definitions, the start-up and the
// form reader's settings as new, and every function entered again (in place of what tests put there). Tests call
// it between cases; the drive root stays.
void reset_program_state();

}  // namespace vk
