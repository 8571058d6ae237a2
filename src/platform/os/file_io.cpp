#include "platform/os/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/io_faults.h"
#include "platform/os/paths.h"

namespace vk::os {

int read_file(std::string_view program_path, std::string& out) {
    out.clear();
    const std::string host = to_host(program_path).string();
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return dos_error(errno);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return dos_error(e);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

int check_writable(const std::filesystem::path& host) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return dos_error(errno);
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return 5;
    return ::access(host.c_str(), W_OK) == 0 ? 0 : dos_error(errno);
}

int probe_create(std::string_view program_path, bool keep) {
    const std::filesystem::path host = to_host(program_path);
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0) return check_writable(host);
    if (errno != ENOENT) return dos_error(errno);
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return dos_error(errno);
    ::close(fd);
    if (!keep && ::unlink(host.c_str()) != 0) return dos_error(errno);
    return 0;
}

int count_openable(int max) {
    std::vector<int> handles;
    while (static_cast<int>(handles.size()) < max) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        handles.push_back(fd);
    }
    for (int fd : handles) ::close(fd);
    return static_cast<int>(handles.size());
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether fd is the file the name stands for now (a copy found stale and removed is one no longer).
bool still_named(int fd, const std::string& name) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(name.c_str(), &named) == 0 && same_file(opened, named);
}

// Creates (or empties) the copy and holds it locked while it is written: a copy nobody holds was left by a
// program killed on the way. A copy removed as stale between its opening and its lock (by another station, whose
// check of this process cannot see it) is made anew. A link found at the copy's name is taken away, never
// written through. -1 with errno on failure.
int open_locked_copy(const std::string& temp, mode_t mode) {
    for (;;) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        if (fd < 0 && errno != ELOOP) return -1;
        if (fd >= 0) {
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat st {};
            if (!still_named(fd, temp)) {
                ::close(fd);
                continue;
            }
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
                if (::ftruncate(fd, 0) == 0) return fd;
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            ::close(fd);
        }
        if (::unlink(temp.c_str()) != 0) return -1;
    }
}

// Whether the process of a copy's number is gone from this machine (one of another user still counts as there).
bool process_gone(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return false;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

Permissions permissions_of(const std::filesystem::path& host) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return {};
    return {true, static_cast<mode_t>(st.st_mode & 07777), st.st_gid};
}

int give_permissions(int fd, const Permissions& p) {
    if (!p.known) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    // The group first: changing it may clear the set-group bit the mode then gives back. A group this user is
    // not a member of stays the user's own.
    if (st.st_gid != p.group) (void)::fchown(fd, static_cast<uid_t>(-1), p.group);
    return ::fchmod(fd, p.mode) == 0 ? 0 : errno;
}

int give_permissions(const std::filesystem::path& host, const Permissions& p) {
    if (!p.known) return 0;
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = give_permissions(fd, p);
    ::close(fd);
    return error;
}

int replace_file(std::string_view program_path, std::string_view bytes) {
    return replace_host_file(to_host(program_path), bytes);
}

int replace_host_file(const std::filesystem::path& host, std::string_view bytes, mode_t new_mode) {
    WholeFile file;
    if (const int error = file.open(host, new_mode)) return error;
    if (const int error = file.write(bytes)) return error;
    return file.commit();
}

int WholeFile::open(const std::filesystem::path& host, mode_t new_mode) {
    abandon();
    const Permissions old = permissions_of(host);
    if (old.known) {
        if (const int error = check_writable(host)) return error;
    } else if (errno != ENOENT) {
        return dos_error(errno);
    }
    std::string temp = host.string() + ".~" + std::to_string(::getpid());
    const int fd = open_locked_copy(temp, new_mode);
    if (fd < 0) return dos_error(errno);
    // The new file takes the old one's place with its permissions.
    int error = give_permissions(fd, old);
    if (error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return dos_error(error);
    }
    host_ = host;
    temp_ = std::move(temp);
    fd_ = fd;
    return 0;
}

int WholeFile::write(std::string_view bytes, size_t* written) {
    if (written) *written = 0;
    if (fd_ < 0) return 6;
    int error = io_fault(IoStep::FileWrite);
    for (size_t done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<size_t>(n);
        if (written) *written = done;
    }
    return error ? dos_error(error) : 0;
}

int WholeFile::commit() {
    if (fd_ < 0) return 6;
    int error = io_fault(IoStep::FileSync);
    if (!error && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && !error) error = errno;
    fd_ = -1;
    if (!error && std::rename(temp_.c_str(), host_.c_str()) != 0) error = errno;
    if (error) ::unlink(temp_.c_str());
    temp_.clear();
    return error ? dos_error(error) : 0;
}

void WholeFile::abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
    temp_.clear();
}

int remove_unfinished_copies(const std::filesystem::path& host) {
    const std::string prefix = host.filename().string() + ".~";
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(host.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        // The process that made it must be gone, and nobody may hold it (a program of another station writes
        // one under its lock; this machine cannot see its process).
        if (!process_gone(std::string_view(name).substr(prefix.size()))) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            still_named(fd, entry.path().string()) && ::unlink(entry.path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace vk::os
