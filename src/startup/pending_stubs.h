// Stand-ins for by-name functions of subsystems not written yet; entered last, only where no real one exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::startup {

void register_pending_stubs();

// Whether the function of that name is a stand-in (or not registered at all): not built yet.
bool is_pending(std::string_view name);
// The names standing in, in upper case and in order.
std::vector<std::string> pending_names();

}  // namespace vk::startup
