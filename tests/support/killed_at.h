// A program killed part way through its work at a chosen write or sync, as a power cut or a kill would stop it.
#pragma once

#include <functional>
#include <string>

namespace vk::test {

// Runs `work` in a child process that kills itself (SIGKILL) at the point-th write or sync the file layer's fault
// seam sees (journal and file writes and syncs, counted from 1). True when the child died so: the point was
// reached.
bool killed_at_step(int point, const std::function<void()>& work);

// `work` stopped at each of its writes and syncs in turn (as killed_at_step counts them): killed there, then
// failing there once with a full disk (ENOSPC; in this process, the later writes done). `before` puts the files
// back before each run, `after` looks at what the stop left (told how and where the run was stopped). The
// writes are counted on a whole run first; false when it made none.
bool stopped_at_each_write(const std::function<void()>& before, const std::function<void()>& work,
                           const std::function<void(const std::string& stop)>& after);

}  // namespace vk::test
