// Repair of a table whose structure repeats a column name.
#pragma once

#include <string>
#include <string_view>

namespace vk::tables {

// Looks for repeated column names in the current table, or in `table` opened exclusively under the alias
// SOURCE when open is set. For each the user picks the column to drop; the table is rebuilt without it, the
// damaged one (with its memo file) kept as name + ".BAK" until the user lets it go. 0 repaired or nothing to
// repair, 1 given up, -1 failed. Only a table held exclusively is rebuilt.
int CHKDUPLSTR(std::string_view table = {}, bool open = false);

// Before a table written anew and its memo file take the places of the old ones (program paths): each new file
// gets the mode and group of the file it replaces, a memo with none before it the table's.
void give_old_permissions(const std::string& table, const std::string& new_table, const std::string& memo,
                          const std::string& new_memo);

void register_table_repair_functions();

}  // namespace vk::tables
