#include "platform/os/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/os/paths.h"

namespace vk::os {

namespace fs = std::filesystem;

namespace {

struct TempState {
    std::mutex lock;
    fs::path root;                  // the root the current directory was made under
    fs::path dir;                   // the current directory (host path)
    std::vector<fs::path> made;     // every directory made, removed at exit
    std::vector<int> held;          // each made directory open and locked while this process lives
    unsigned long counter = 0;
    pid_t owner = 0;                // the process that made them
};

TempState& temp_state() {
    static TempState* s = new TempState;  // outlives static destructors run before the exit handler
    return *s;
}

void remove_all_made() {
    TempState& s = temp_state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owner != ::getpid()) return;  // a forked child leaves the parent's directories alone
    for (const fs::path& dir : s.made) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    s.made.clear();
}

constexpr std::string_view kPrefix = "VKTMP-";

// Whether the directory open at fd is the one the name stands for now.
bool still_named(int fd, const fs::path& name) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Makes a directory under the template and holds it locked (-1 when it cannot be made): a directory nobody holds
// was left by a program that ended without removing it. One removed as left behind between its making and its
// lock (by another program's sweep) is made anew.
int make_locked(std::string& tmpl) {
    const std::string pattern = tmpl;
    for (;;) {
        tmpl = pattern;
        if (::mkdtemp(tmpl.data()) == nullptr) return -1;  // mkdtemp makes it 0700
        const int fd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (still_named(fd, tmpl)) return fd;
        ::close(fd);
    }
}

// The current directory, made anew when missing; call with the lock held.
const fs::path& current_temp_dir(TempState& s) {
    std::error_code ec;
    const bool ours = s.owner == ::getpid();  // a forked child makes its own
    if (ours && !s.dir.empty() && s.root == root() && fs::is_directory(s.dir, ec)) return s.dir;
    s.dir.clear();
    s.root = root();
    std::string tmpl = (s.root / (std::string(kPrefix) + "XXXXXX")).string();
    const int fd = make_locked(tmpl);
    if (fd < 0) return s.dir;
    if (!ours) {
        if (s.owner == 0) std::atexit(remove_all_made);
        s.made.clear();
        s.held.clear();  // the parent's: the child keeps them open (a shared hold) but does not count them
        s.owner = ::getpid();
    }
    s.dir = tmpl;
    s.made.push_back(s.dir);
    s.held.push_back(fd);
    return s.dir;
}

// A fresh name in the directory (host path); empty when there is none.
fs::path next_name(TempState& s, std::string_view stem, std::string_view extension) {
    const fs::path& dir = current_temp_dir(s);
    if (dir.empty()) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%06lu", ++s.counter % 1000000);
    std::string name(stem.substr(0, 4));
    name += number;
    if (!extension.empty()) (name += '.') += extension;
    return dir / host_name(name);
}

}  // namespace

fs::path private_temp_dir() {
    TempState& s = temp_state();
    std::lock_guard<std::mutex> guard(s.lock);
    return current_temp_dir(s);
}

bool in_private_temp_dir(const fs::path& host) {
    TempState& s = temp_state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owner != ::getpid()) return false;
    for (const fs::path& dir : s.made) {
        std::error_code ec;
        if (fs::equivalent(host.parent_path(), dir, ec)) return true;
    }
    return false;
}

std::string shown_file_name(const fs::path& host) {
    return in_private_temp_dir(host) ? program_name(host.filename().string()) : from_host(host);
}

std::string temp_name(std::string_view stem, std::string_view extension) {
    TempState& s = temp_state();
    std::lock_guard<std::mutex> guard(s.lock);
    const fs::path host = next_name(s, stem, extension);
    return host.empty() ? std::string() : from_host(host);
}

int remove_abandoned_temp_dirs() {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root(), ec)) {
        const fs::path path = entry.path();
        if (!path.filename().string().starts_with(kPrefix)) continue;
        // Only a directory nobody holds: a live program (this one too) keeps its own locked, whichever station
        // runs it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        std::error_code removing;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path) && fs::remove_all(path, removing) > 0 &&
            !removing)
            ++removed;
        ::close(fd);
    }
    return removed;
}

std::string create_temp_file(std::string_view stem, std::string_view extension) {
    TempState& s = temp_state();
    std::lock_guard<std::mutex> guard(s.lock);
    // The counter wraps after a million names: skip any still taken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path host = next_name(s, stem, extension);
        if (host.empty()) return {};
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return from_host(host);
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace vk::os
