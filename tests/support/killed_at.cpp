#include "support/killed_at.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/io_faults.h"

namespace vk::test {

bool killed_at_step(int point, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        int seen = 0;
        os::set_io_fault([&seen, point](os::IoStep) {
            if (++seen == point) kill(getpid(), SIGKILL);
            return 0;
        });
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace vk::test
