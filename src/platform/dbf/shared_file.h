// Files shared between work areas and programs: Windows-like sharing emulated with open-file-description locks
// (a read lock on the sharing byte for a shared open, a write lock for an exclusive one), byte-range locks that
// are tried once and never wait, and positioned reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vk::dbf {

// Lock offsets of the lock scheme.
inline constexpr int64_t kShareByte = 999'999'999;
inline constexpr int64_t kLockBase = 1'000'000'000;  // the append lock; record n locks kLockBase + n
inline constexpr int64_t kFileLockLength = 1'000'000'000;

class SharedFile {
public:
    enum class Mode { Shared, Exclusive, ReadOnly };  // ReadOnly opens are shared

    SharedFile() = default;
    ~SharedFile() { close(); }
    SharedFile(SharedFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    SharedFile& operator=(SharedFile&& other) noexcept;
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // Opens an existing file; returns the DOS error code (0 on success, 32 when the sharing lock is refused).
    int open(const std::filesystem::path& host, Mode mode);
    // Creates (or truncates) a file and holds it exclusively; 32 when another opener holds it.
    int create(const std::filesystem::path& host);
    void close();
    bool is_open() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }

    // Positioned I/O; a short read returns the count read (0 past the end). Write failures throw WriteFailure.
    size_t read_at(int64_t offset, void* buf, size_t n) const;
    void write_at(int64_t offset, const void* buf, size_t n);
    int64_t size() const;
    void truncate(int64_t size);
    void flush();

    // Byte-range locks: tried once. `wait` is for the engine's own momentary locks (index and memo updates).
    bool lock(int64_t start, int64_t length, bool write, bool wait = false);
    void unlock(int64_t start, int64_t length);

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

struct WriteFailure {
    int dos_code;
};

// erase_file and rename_file (dbf.h) on host paths.
int erase_host_file(const std::filesystem::path& host);
int rename_host_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vk::dbf
