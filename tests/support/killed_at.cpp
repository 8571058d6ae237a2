#include "support/killed_at.h"

#include <sys/wait.h>

#include <cerrno>

#include "platform/os/io_faults.h"
#include "support/child_process.h"

namespace vk::test {

bool killed_at_step(int point, const std::function<void()>& work) {
    const pid_t child = fork_child();
    if (child == 0) {
        int seen = 0;
        os::set_io_fault([&seen, point](os::IoStep) {
            if (++seen == point) kill_child();
            return 0;
        });
        work();
        end_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that failed a check of its own ends with kChildCheckFailed, never by the kill: that fails here too.
    const ::testing::AssertionResult killed = killed_by(status, SIGKILL);
    if (!killed) ADD_FAILURE() << killed.message();
    return static_cast<bool>(killed);
}

bool stopped_at_each_write(const std::function<void()>& before, const std::function<void()>& work,
                           const std::function<void(const std::string& stop)>& after) {
    before();
    int steps = 0;
    os::set_io_fault([&steps](os::IoStep) {
        ++steps;
        return 0;
    });
    work();
    os::set_io_fault({});
    for (int point = 1; point <= steps; ++point) {
        before();
        if (!killed_at_step(point, work)) return false;
        after("killed at write " + std::to_string(point) + " of " + std::to_string(steps));
    }
    for (int point = 1; point <= steps; ++point) {
        before();
        int seen = 0;
        os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
        work();
        os::set_io_fault({});
        after("write " + std::to_string(point) + " of " + std::to_string(steps) + " failing");
    }
    return steps > 0;
}

}  // namespace vk::test
