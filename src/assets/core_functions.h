// Registration of the module's shared helpers called by name: numbers on the tables, form helpers, value
// formulas, field validators and the extra report filter.
#pragma once

namespace vk::assets {

void register_core_functions();

}  // namespace vk::assets
