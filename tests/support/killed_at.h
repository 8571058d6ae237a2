// A program killed part way through its work at a chosen write or sync, as a power cut or a kill would stop it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
// The same with one write or sync failing in turn (ENOSPC), in this process, without the kills.
bool failing_at_each_write(const std::function<void()>& before, const std::function<void()>& work,
                           const std::function<void(const std::string& stop)>& after);

// stopped_at_each_write, stopped only at the writes that change one of `files` (learnt on a whole run: the files
// changed between that write and the next step).
bool stopped_at_each_write_of(const std::vector<std::filesystem::path>& files, const std::function<void()>& before,
                              const std::function<void()>& work,
                              const std::function<void(const std::string& stop)>& after);

// A unit killed part way while another station holds a lock on one of its tables, so that its playback is still
// to come: in a child, `begin` opens the unit's tables (their areas put in `areas`) and begins the unit (null: it
// could not), the first record of each of those areas is locked and changed by `change` (given the area) and
// written, and the child is killed. Then this process, as the other station, opens the table `held` (a program
// path) in area `station` and locks its first record. False, with a failure, when any of it went otherwise.
bool unit_killed_while_held(const std::function<std::shared_ptr<void>(std::vector<int>& areas)>& begin,
                            const std::function<void(int area)>& change, const std::string& held, int station);

}  // namespace vk::test
