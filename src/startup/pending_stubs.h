// Stand-ins for by-name functions of subsystems not written yet; entered last, only where no real one exists.
#pragma once

namespace vk::startup {

void register_pending_stubs();

}  // namespace vk::startup
