// The files of a year's depreciation plan in the data set's fixed-asset directory: whether another program
// holds them, and their deletion when the year close that made the year is cancelled.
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

}  // namespace vk::depreciation
