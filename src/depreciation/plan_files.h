// The files of a year's depreciation plan in the data set's fixed-asset directory: whether another program
// holds them, their deletion when the year close that made the year is cancelled, and a table file whose making
// was broken off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::depreciation {

// Program paths of the plan files of a year (four digits), present or not: the two tables and their orders.
std::vector<std::string> plan_file_paths(std::string_view year);
// True when none of the year's plan tables is open elsewhere: each present one is opened exclusively for a
// moment.
bool plan_files_free(std::string_view year);
// Deletes the year's plan files that exist.
void delete_plan_files(std::string_view year);
// Whether a plan table's file (program path) is there but too short to be a table, a making broken off: it holds
// no plan.
bool plan_table_stub(const std::string& path);
// Removes such a file unless another program has it open (its making under way); true when it is gone.
bool remove_plan_stub(const std::string& path);

}  // namespace vk::depreciation
