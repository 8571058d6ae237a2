// The data-set definition tables (internal to src/data_sets): their numbers, which are also their work areas,
// and the number field of the current record they read.
#pragma once

#include "platform/dbf/fields.h"

namespace vk::data_sets {

constexpr int kHeads = 20, kItems = 21, kGroups = 22, kBranches = 23, kDepts = 24;

using dbf::number_field;

}  // namespace vk::data_sets
