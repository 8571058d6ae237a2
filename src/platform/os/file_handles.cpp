/*
 * Keeps a process-wide table of the POSIX descriptors opened through it, so a handle number from
 * the program is checked before any read, write, seek or close, and records each operation's
 * result as a DOS error number that file_error returns. Opening converts the program path with
 * to_host and sets close-on-exec on the descriptor. Reads and writes loop until the count is met,
 * retrying interrupted calls. register_file_functions wraps these for by-name calls, turning
 * argument values into handles, counts and origins; out-of-range values become -1 or 0.
 */
#include "platform/os/file_handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"

namespace vk::os {
namespace {

struct State {
    std::set<int> open;  // handles are the descriptors this table opened; no other descriptor is reachable
    // DOS error of the latest operation: 0 after a success, 6 after an unknown handle.
    int error = 0;
};

State& handles() {
    static State s;
    return s;
}

// Records the errno as its DOS number and returns -1; callers that return a size or a bool discard
// that -1 with the comma operator.
int fail(int e) {
    handles().error = dos_error(e);
    return -1;
}

// Any number not in the table, such as -1 from a bad argument or a handle already closed, fails
// with error 6 and the descriptor is never touched.
bool valid(int handle) {
    if (handles().open.count(handle)) return true;
    handles().error = 6;  // invalid handle
    return false;
}

int open_host(std::string_view program_path, int flags) {
    const std::string host = to_host(program_path).string();
    // Mode 0666 matters only with O_CREAT and is reduced by the umask; O_CLOEXEC keeps the
    // descriptor out of started programs.
    const int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    handles().open.insert(fd);
    handles().error = 0;
    return fd;
}

}  // namespace

int file_open(std::string_view program_path, int mode) {
    // Only the low two bits choose access, and 3 falls to read-only like 0. Example: mode 66 gives
    // 66 & 3 = 2, read and write.
    const int access = mode & 3;
    return open_host(program_path, access == kOpenWrite ? O_WRONLY : access == kOpenReadWrite ? O_RDWR : O_RDONLY);
}

int file_create(std::string_view program_path) { return open_host(program_path, O_RDWR | O_CREAT | O_TRUNC); }

bool file_close(int handle) {
    if (!valid(handle)) return false;
    // The handle leaves the table before close, so it is unusable afterwards even when close
    // reports an error.
    handles().open.erase(handle);
    if (::close(handle) != 0) return fail(errno), false;
    handles().error = 0;
    return true;
}

size_t file_read(int handle, char* buffer, size_t n) {
    if (!valid(handle)) return 0;
    size_t done = 0;
    // Loops until n bytes or the end of the file; on a read error it returns the bytes already
    // placed, with the error set.
    while (done < n) {
        const ssize_t r = ::read(handle, buffer + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail(errno), done;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    handles().error = 0;
    return done;
}

size_t file_write(int handle, std::string_view bytes) {
    if (!valid(handle)) return 0;
    size_t done = 0;
    // A partial write is continued from where it stopped; on an error it returns the count written
    // so far.
    while (done < bytes.size()) {
        const ssize_t w = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return fail(errno), done;
        done += static_cast<size_t>(w);
    }
    handles().error = 0;
    return done;
}

int64_t file_seek(int handle, int64_t offset, int origin) {
    if (!valid(handle)) return -1;
    // Any origin other than 1 or 2 seeks from the start.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(handle, offset, whence);
    if (at < 0) return fail(errno);
    handles().error = 0;
    return at;
}

int file_error() { return handles().error; }

void register_file_functions() {
    // Non-numbers, negatives and values of 1e9 or more become -1, which valid() rejects with error
    // 6; fractions are truncated.
    auto handle_of = [](const Value& v) { return v.is_number() && v.num() >= 0 && v.num() < 1e9 ? static_cast<int>(v.num()) : -1; };
    // Counts above 1e9 are capped, and non-positive or non-number counts become 0, so a buffer is
    // never sized from an unbounded value.
    auto count_of = [](const Value& v) {
        return v.is_number() && v.num() > 0 ? static_cast<size_t>(std::min(v.num(), 1e9)) : size_t{0};
    };
    registry().add("FOPEN", [=](Args a) {
        // A missing or negative mode opens for reading.
        return Value(file_open(arg(a, 0).text_or(), handle_of(arg(a, 1)) < 0 ? 0 : handle_of(arg(a, 1))));
    });
    registry().add("FCREATE", [](Args a) { return Value(file_create(arg(a, 0).text_or())); });
    registry().add("FCLOSE", [=](Args a) { return Value(file_close(handle_of(arg(a, 0)))); });
    registry().add("FREADSTR", [=](Args a) {
        std::string buf(count_of(arg(a, 1)), '\0');
        // The string shrinks to the bytes actually read, giving "" at the end of the file or after
        // an error.
        buf.resize(file_read(handle_of(arg(a, 0)), buf.data(), buf.size()));
        return Value(std::move(buf));
    });
    // FREAD(handle, @buffer, n): reads into the buffer (by reference), returns the count read.
    registry().add("FREAD", [=](Args a) {
        std::string buf(count_of(arg(a, 2)), '\0');
        const size_t n = file_read(handle_of(arg(a, 0)), buf.data(), buf.size());
        if (a.size() > 1) {
            std::string old = a[1].text_or();
            // Only the buffer's existing length is overwritten, so the argument neither grows nor
            // shrinks, while the return value still counts every byte read. Example: old "abc" and
            // 5 bytes read: 3 are copied and 5 is returned.
            old.replace(0, std::min(n, old.size()), buf.data(), std::min(n, old.size()));
            a[1] = Value(std::move(old));
        }
        return Value(n);
    });
    registry().add("FWRITE", [=](Args a) {
        const std::string bytes = arg(a, 1).text_or();
        std::string_view text = bytes;
        // A numeric count limits the write to that many leading bytes; without one, the whole text
        // is written.
        if (arg(a, 2).is_number()) text = text.substr(0, std::min(count_of(arg(a, 2)), text.size()));
        return Value(file_write(handle_of(arg(a, 0)), text));
    });
    registry().add("FSEEK", [=](Args a) {
        const double off = arg(a, 1).num_or(0);
        // Offsets beyond about ±9e18 would overflow int64_t in the conversion, so they become 0.
        const int64_t offset = off > 9e18 || off < -9e18 ? 0 : static_cast<int64_t>(off);
        // A negative or missing origin becomes 0 through count_of and seeks from the start.
        return Value(static_cast<long long>(file_seek(handle_of(arg(a, 0)), offset, static_cast<int>(count_of(arg(a, 2))))));
    });
    register_function("FERROR", &file_error);
}

}  // namespace vk::os
