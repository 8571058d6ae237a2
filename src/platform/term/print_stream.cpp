#include "platform/term/print_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vk::term {
namespace {

constexpr size_t kBufferLimit = 8192;

struct Stream {
    Device device = Device::Screen;
    int fd = -1;
    std::filesystem::path path;
    std::string pending;
    int row = 0;
    int col = 0;
};

Stream& stream() {
    static Stream s;
    return s;
}

int dos_of(int err) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return 5;
        case EMFILE:
        case ENFILE: return 4;
        case EBUSY:
        case ETXTBSY: return 32;
        default: return 31;
    }
}

}  // namespace

Device device() { return stream().device; }

Device set_device(Device device) {
    const Device old = stream().device;
    stream().device = device;
    return old;
}

int print_open(const std::filesystem::path& host_file, bool append) {
    Stream& s = stream();
    // The new file opens first, so a failure leaves the stream as it was.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(host_file.c_str(), flags, 0644);
    if (fd < 0) return dos_of(errno);
    if (s.fd >= 0) {
        print_flush();
        ::close(s.fd);
    }
    s.pending.clear();
    s.fd = fd;
    s.path = host_file;
    return 0;
}

bool print_close() {
    Stream& s = stream();
    if (s.fd < 0) return true;
    if (!print_flush()) return false;
    ::close(s.fd);
    s.fd = -1;
    s.path.clear();
    return true;
}

bool print_is_open() { return stream().fd >= 0; }

const std::filesystem::path& print_path() { return stream().path; }

bool print_flush() {
    Stream& s = stream();
    if (s.fd < 0) {
        s.pending.clear();
        return true;
    }
    size_t done = 0;
    while (done < s.pending.size()) {
        const ssize_t n = ::write(s.fd, s.pending.data() + done, s.pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            s.pending.erase(0, done);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    s.pending.clear();
    return true;
}

bool print_write(std::string_view bytes) {
    Stream& s = stream();
    for (unsigned char c : bytes) {
        if (c == '\r') {
            s.col = 0;
        } else if (c == '\n') {
            ++s.row;
        } else if (c == '\f') {
            s.row = 0;
        } else {
            ++s.col;
        }
    }
    if (s.fd < 0) return true;
    s.pending.append(bytes);
    return s.pending.size() < kBufferLimit || print_flush();
}

std::string print_take_pending() {
    std::string out;
    out.swap(stream().pending);
    return out;
}

void print_put_pending(std::string_view bytes) { stream().pending.insert(0, bytes); }

int prow() { return stream().row; }
int pcol() { return stream().col; }

void set_prc(int row, int col) {
    stream().row = row;
    stream().col = col;
}

bool print_pos(int row, int col) {
    Stream& s = stream();
    bool ok = true;
    if (row < s.row) ok = print_write("\f\r") && ok;
    if (row > s.row) {
        std::string lines;
        for (int r = s.row; r < row; ++r) lines += "\r\n";
        ok = print_write(lines) && ok;
        s.col = 0;
    } else if (col < s.col) {
        ok = print_write("\r\n") && ok;
        s.row = row;
    }
    if (col > s.col) ok = print_write(std::string(static_cast<size_t>(col - s.col), ' ')) && ok;
    s.row = row;
    s.col = col;
    return ok;
}

bool print_eject() {
    const bool ok = print_write("\f\r");
    set_prc(0, 0);
    return ok;
}

}  // namespace vk::term
