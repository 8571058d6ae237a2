/*
 * Reads facts about this machine's processes from /proc and adjusts them through the POSIX process
 * calls, with no shared state. The functions that take a pid answer -1, an empty string or false
 * for a pid of zero or less, or for a process that cannot be read.
 */
#include "platform/os/processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vk::os {

int own_pid() { return static_cast<int>(::getpid()); }

std::string station_name() {
    if (const char* env = std::getenv("COMPUTERNAME"); env && *env) return env;
    // One byte is held back from a zeroed buffer, so the name stays terminated even when
    // gethostname truncates it.
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 ? host : "";
}

int parent_pid(int pid) {
    if (pid <= 0) return -1;
    // A missing process leaves the stream empty, so rfind finds no ")" and the result is -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so look after the last ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = -1;
    if (!(rest >> state >> ppid)) return -1;
    return ppid;
}

std::string executable_path(int pid) {
    if (pid <= 0) return {};
    char buf[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    // readlink neither terminates nor reports truncation; a result that fills the whole buffer may
    // be cut short, so it counts as unreadable.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string process_name(int pid) {
    const std::string exe = executable_path(pid);
    // When there is no "/", rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    if (!exe.empty()) return exe.substr(exe.rfind('/') + 1);
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::vector<int> process_ids() {
    std::vector<int> ids;
    DIR* dir = ::opendir("/proc");
    if (!dir) return ids;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(e->d_name, &end, 10);
        // Only all-digit entries are processes: "123" gives 123, while "self" or "1x" stop strtol
        // before the terminator and are skipped.
        if (*e->d_name && *end == 0 && id > 0) ids.push_back(static_cast<int>(id));
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool kill_process(int pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

bool set_nice(int pid, int nice) {
    return pid > 0 && ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice) == 0;
}

bool get_nice(int pid, int& nice) {
    if (pid <= 0) return false;
    // -1 is a valid nice value, so errno is cleared first and only -1 with errno set counts as
    // failure.
    errno = 0;
    const int v = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (v == -1 && errno != 0) return false;
    nice = v;
    return true;
}

// With SIGXFSZ ignored, such a write fails with EFBIG instead of ending the process.
void fail_writes_past_file_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace vk::os
