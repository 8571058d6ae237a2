/*
 * Keeps one process-wide print stream, reached through stream(), which holds the output device,
 * the open target (a plain descriptor or an os::WholeFile), the pending bytes and the print row
 * and column. print_write tracks the position for every byte, but buffers bytes only while a
 * target is open, and flushes once kBufferLimit is reached. print_flush drains pending and leaves
 * any unwritten bytes at its front. Opening goes through take_file, which flushes and closes the
 * previous target first. Closing goes through close_file, where a whole file is committed only
 * while dropped is unset; print_drop and print_take_pending set dropped, and print_put_pending
 * clears it.
 */
#include "platform/term/print_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/os/file_io.h"

namespace vk::term {
namespace {

// print_write flushes once pending holds this many bytes or more: with 8000 pending, a 200-byte
// write makes 8200 and flushes.
constexpr size_t kBufferLimit = 8192;

struct Stream {
    Device device = Device::Screen;
    int fd = -1;
    std::unique_ptr<os::WholeFile> whole;  // the file opened whole, in place of fd
    bool dropped = false;                  // bytes of the file opened whole were given up
    std::filesystem::path path;
    // Bytes accepted but not yet written; after a failed flush the unwritten ones sit at its
    // front.
    std::string pending;
    int row = 0;
    int col = 0;
    bool is_open() const { return fd >= 0 || whole; }
};

Stream& stream() {
    // A function-local static, built on first use and shared by every function here.
    static Stream s;
    return s;
}

// Turns an errno from ::open into the code print_open returns, for example ENOENT into 2; any
// errno not listed gives 31.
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

// Closes the stream's file: one opened whole takes its name's place. False when that failed.
bool close_file(Stream& s) {
    // A plain descriptor's close never fails here; only a whole file's commit can make the result
    // false.
    bool ok = true;
    if (s.whole) {
        // Output given up never takes the name's place: the name keeps what it held.
        ok = s.dropped || s.whole->commit() == 0;
        s.whole.reset();
    } else if (s.fd >= 0) {
        ::close(s.fd);
    }
    // Cleared on both paths, so is_open() is false afterwards whichever kind was open.
    s.fd = -1;
    s.path.clear();
    return ok;
}

// Takes the new file in place of the open one, which closes first (a file opened whole takes its name's place).
void take_file(int fd, std::unique_ptr<os::WholeFile> whole, const std::filesystem::path& host_file) {
    Stream& s = stream();
    if (s.is_open()) {
        print_flush();
        close_file(s);
    }
    // Bytes left over for the old target must not go into the new one.
    s.pending.clear();
    s.fd = fd;
    s.whole = std::move(whole);
    s.dropped = false;
    s.path = host_file;
}

}  // namespace

Device device() { return stream().device; }

Device set_device(Device device) {
    const Device old = stream().device;
    stream().device = device;
    return old;
}

int print_open(const std::filesystem::path& host_file, bool append) {
    // The new file opens first, so a failure leaves the stream as it was.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(host_file.c_str(), flags, 0644);
    if (fd < 0) return dos_of(errno);
    // The nullptr means the descriptor path: is_open() holds through fd alone.
    take_file(fd, nullptr, host_file);
    return 0;
}

int print_open_whole(const std::filesystem::path& host_file) {
    auto whole = std::make_unique<os::WholeFile>();
    // WholeFile::open's nonzero error is returned unchanged, and the current stream stays as it
    // was.
    if (const int error = whole->open(host_file, 0644)) return error;
    take_file(-1, std::move(whole), host_file);
    return 0;
}

bool print_close() {
    Stream& s = stream();
    if (!s.is_open()) return true;
    // On a failed flush the target stays open and the unwritten bytes stay pending, so a later
    // close can retry.
    if (!print_flush()) return false;
    return close_file(s);
}

void print_drop() {
    Stream& s = stream();
    s.pending.clear();
    // Set only for this close, so close_file skips the commit; it is reset so the next target
    // starts clean.
    s.dropped = true;
    close_file(s);
    s.dropped = false;
}

bool print_is_open() { return stream().is_open(); }

const std::filesystem::path& print_path() { return stream().path; }

bool print_flush() {
    Stream& s = stream();
    if (!s.is_open()) {
        // With no target, pending bytes have nowhere to go and are discarded.
        s.pending.clear();
        return true;
    }
    if (s.whole) {
        size_t done = 0;
        const bool ok = s.whole->write(s.pending, &done) == 0;
        // The bytes the whole file reports as done are removed even when the write failed.
        s.pending.erase(0, done);
        return ok;
    }
    size_t done = 0;
    while (done < s.pending.size()) {
        const ssize_t n = ::write(s.fd, s.pending.data() + done, s.pending.size() - done);
        // An interrupted write is retried; a zero-byte write counts as a failure below, so the
        // loop cannot spin.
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
    // Counting runs even when closed, so the position follows what would have printed. "AB\r\n"
    // from column 0 makes the column 1, 2, then 0, and adds one row; LF alone keeps the column.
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
    if (!s.is_open()) return true;
    s.pending.append(bytes);
    // Short-circuits, so the flush only runs once the buffer reaches the limit.
    return s.pending.size() < kBufferLimit || print_flush();
}

std::string print_take_pending() {
    Stream& s = stream();
    std::string out;
    out.swap(s.pending);
    // Only a non-empty take marks the output as given up; taking nothing changes nothing.
    if (!out.empty()) s.dropped = true;
    return out;
}

void print_put_pending(std::string_view bytes) {
    Stream& s = stream();
    s.pending.insert(0, bytes);
    s.dropped = false;
}

int prow() { return stream().row; }
int pcol() { return stream().col; }

void set_prc(int row, int col) {
    stream().row = row;
    stream().col = col;
}

// From row 5 to row 2, "\f\r" first sets row 0, then two "\r\n" reach row 2. From row 2 column 10
// to column 4, "\r\n" is written and the row is set back to 2, then four blanks follow.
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
