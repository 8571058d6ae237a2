// Creating the files of a catalogue table where they are missing: the table with the descriptor's fields and
// each of its index files. Used when an installation or a data group is set up.
#pragma once

#include <string>

namespace vk::tables {

// Creates table n (in the directory its descriptor resolves to, made when missing) and its indexes; files that
// exist are left as they are. False when the table is unknown, has no field list, takes a width from a field its
// list lacks (nothing is made then), or a file cannot be made.
bool create_table_files(int number);

}  // namespace vk::tables
