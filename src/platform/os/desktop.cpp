#include "platform/os/desktop.h"

#include <fcntl.h>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/term/term.h"

extern char** environ;

namespace vk::os {
namespace {

bool g_tones = true;

}  // namespace

bool start_program(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The program is started by a short-lived child, so that it belongs to no one here when it ends and leaves no
    // zombie behind; the child's exit status tells whether it could be started.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
        ::_exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool open_file(const std::string& host_file, const std::string& program) {
    return start_program(program.empty() ? std::string("xdg-open") : program, {host_file});
}

void tone(double /*frequency*/, double ticks) {
    if (g_tones) term::bell();
    if (ticks <= 0) return;
    const double seconds = ticks / 18.2;
    timespec pause{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}

void set_tones(bool on) { g_tones = on; }

}  // namespace vk::os
