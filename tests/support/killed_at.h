// A program killed part way through its work at a chosen write or sync, as a power cut or a kill would stop it.
#pragma once

#include <functional>

namespace vk::test {

// Runs `work` in a child process that kills itself (SIGKILL) at the point-th write or sync the file layer's fault
// seam sees (journal and file writes and syncs, counted from 1). True when the child died so: the point was
// reached.
bool killed_at_step(int point, const std::function<void()>& work);

}  // namespace vk::test
