// The data-set definition tables (internal to src/data_sets): their numbers, which are also their work areas,
// and a number field of the current record.
#pragma once

#include "platform/dbf/dbf.h"

namespace vk::data_sets {

constexpr int kHeads = 20, kItems = 21, kGroups = 22, kBranches = 23, kDepts = 24;

// A number field of the current record; 0 when it is not a number.
inline double field_num(const char* name) {
    return dbf::get(name).num_or(0);
}

}  // namespace vk::data_sets
