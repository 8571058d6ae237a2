// The write journal's file: its entries and their checksums, and the writes, reads and flushes of the journal
// and of the files of a unit.
#include "tables/write_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/os/io_faults.h"
#include "tables/internal/write_journal_parts.h"

namespace vk::tables {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace

// Version 1: FNV-1a, byte by byte.
uint32_t checksum_version1(const char* data, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return h;
}

// Version 2: four independent lanes of eight bytes each (multiply, rotate, multiply), so the processor works on
// them at once; the tail word by word, then byte by byte, and a final mix so that every input bit reaches every
// bit of the sum. Words are read in the machine's order: a journal is played back where it was written.
uint32_t checksum(const char* data, size_t n) {
    auto round = [](uint64_t lane, uint64_t word) { return std::rotl(lane + word * kPrime1, 31) * kPrime2; };
    uint64_t a = kPrime1 + kPrime2, b = kPrime2, c = 0, d = 0 - kPrime1;
    size_t i = 0;
    // Blocks of 32 bytes feed the four lanes, then single words, then bytes. For example, n = 70
    // takes two blocks (bytes 0–63), no whole word (64 + 8 > 70), and six single bytes.
    for (; i + 32 <= n; i += 32) {
        a = round(a, word_at(data + i));
        b = round(b, word_at(data + i + 8));
        c = round(c, word_at(data + i + 16));
        d = round(d, word_at(data + i + 24));
    }
    // Adding n keeps a run of bytes and the same run followed by zero bytes from summing alike.
    uint64_t h = std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18) + n;
    for (; i + 8 <= n; i += 8) h = std::rotl(h ^ round(0, word_at(data + i)), 27) * kPrime1;
    for (; i < n; ++i) h = std::rotl(h ^ (static_cast<unsigned char>(data[i]) * kPrime2), 11) * kPrime1;
    h = (h ^ (h >> 33)) * kPrime2;
    h = (h ^ (h >> 29)) * kPrime1;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// An entry is one type byte, a four-byte payload length, the payload, and a four-byte checksum
// over all that precedes it. That is nine bytes beyond the payload, so a 3-byte payload gives 12
// bytes; valid_entry checks this same layout on playback.
std::string entry(Entry type, const std::string& payload) {
    std::string out;
    out.reserve(payload.size() + 9);
    out.push_back(type);
    put(out, static_cast<uint32_t>(payload.size()));
    out += payload;
    put(out, checksum(out.data(), out.size()));
    return out;
}

// An injected fault from io_fault fails the write before any byte goes out, with its code left in
// errno. Short writes continue from where they stopped, and EINTR is retried; a zero-length write
// returns false without setting errno.
bool write_all(int fd, const char* data, size_t n) {
    if (const int e = os::io_fault(os::IoStep::JournalWrite)) {
        errno = e;
        return false;
    }
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Same loop as write_all, but at an explicit offset that advances with each partial write, and
// with no injected fault.
bool pwrite_all(int fd, const char* data, size_t n, int64_t offset) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, n, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
        offset += w;
    }
    return true;
}

// Appends to `out` without clearing it. True only when the read reached end of file; a read error
// returns false with the bytes read so far already appended.
bool read_file(const std::filesystem::path& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0 || (r < 0 && errno == EINTR))
        if (r > 0) out.append(buf, static_cast<size_t>(r));
    ::close(fd);
    return r == 0;
}

// Compares device and inode, so two different spellings of one directory match; false when either
// cannot be stat'ed.
bool same_directory(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Makes an unlink or rename in the directory durable; open and fsync errors are ignored.
void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// Unlike sync_directory, reports failure (-1) and keeps fsync's errno across the close.
int sync_journal_name(const std::filesystem::path& dir) {
    if (const int e = os::io_fault(os::IoStep::JournalSync)) {
        errno = e;
        return -1;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int rc = fsync(fd);
    const int e = errno;
    ::close(fd);
    errno = e;
    return rc;
}

int sync_journal(int fd) {
    if (const int e = os::io_fault(os::IoStep::JournalSync)) {
        errno = e;
        return -1;
    }
    return fdatasync(fd);
}

// A missing file counts as synced: nothing of it needs flushing.
bool sync_file(const std::filesystem::path& path) {
    if (const int e = os::io_fault(os::IoStep::FileSync)) {
        errno = e;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Extensions are compared in upper case, so ".vkj" and ".VKJ" are both journals.
std::string upper_extension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool is_journal_name(const std::filesystem::path& p) { return upper_extension(p) == kJournalExtension; }

bool is_memo_name(const std::filesystem::path& p) {
    const std::string ext = upper_extension(p);
    return ext == ".DBT" || ext == ".FPT";
}

// Seeded once per process from random_device, on first use.
std::mt19937_64& random_source() {
    static std::mt19937_64 random{std::random_device{}()};
    return random;
}

std::filesystem::path random_name(const std::filesystem::path& dir, const char* extension) {
    char name[32];
    // The low 24 bits give exactly six hex digits, e.g. 0x00A1F3 gives "VK00A1F3" plus the
    // extension.
    std::snprintf(name, sizeof name, "VK%06X%s", static_cast<unsigned>(random_source()() & 0xFFFFFF), extension);
    return dir / name;
}

}  // namespace vk::tables
