// Record helpers shared by the set choice and the set lists (internal to src/tables): the installation's set
// tables are small, so they are walked in record order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/dbf/fields.h"
#include "platform/value/value.h"

namespace vk::tables::set_records {

inline constexpr int kUsers = 3, kHeads = 20, kItems = 21, kClasses = 22, kBranches = 23, kDepts = 24;

using vk::trimmed;
using dbf::text_field;
using dbf::number_field;

// Opens a catalogue table in its own area unless it is open; closes one.
bool open_table(int number);
void close_table(int number);
int module_number();
// Positions an area on the first live record passing the test (natural order); false when none does.
bool locate(int area, const std::function<bool()>& test);
// Record numbers of an area passing the test, in the text order of the key.
std::vector<uint32_t> records(int area, const std::function<bool()>& test,
                              const std::function<std::string()>& key);
// Whether a number is among the keys of a selection text.
bool selected(const std::string& selection, double number);
// A filter running a code block (none for anything else).
std::function<bool()> filter_of(const Value& block);
// Positions the users table on the current user's record (active users only); false when he has none.
bool locate_current_user();

}  // namespace vk::tables::set_records
