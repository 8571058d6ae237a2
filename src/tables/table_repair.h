// Repair of a table whose structure repeats a column name.
#pragma once

#include <string_view>

namespace vk::tables {

// Looks for repeated column names in the current table, or in `table` opened exclusively under the alias
// SOURCE when open is set. For each the user picks the column to drop; the table is rebuilt without it, the
// damaged one (with its memo file) kept as name + ".BAK" until the user lets it go. 0 repaired or nothing to
// repair, 1 given up, -1 failed. Only a table held exclusively is rebuilt.
int CHKDUPLSTR(std::string_view table = {}, bool open = false);

void register_table_repair_functions();

}  // namespace vk::tables
