// What the finance-document operations share: a write of several tables as one journalled unit.
#pragma once

#include <functional>
#include <vector>

namespace vk::bank::internal {

// Runs `write` as one unit of the write journal over the tables of the areas (inside a unit already open, as
// part of it): a write cut short leaves all of them as they were. False when the unit could not be begun or
// written (the user is told), else what `write` gave.
bool journalled(const std::vector<int>& areas, const std::function<bool()>& write);

}  // namespace vk::bank::internal
