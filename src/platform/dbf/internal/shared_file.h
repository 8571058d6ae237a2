// Files shared between work areas and programs, and the lock scheme that lets several stations work on one set of
// tables (docs/formats.md describes it for people reading the files from outside).
//
// Every lock is an open-file-description lock (fcntl F_OFD_SETLK): it belongs to one open of the file, so two work
// areas of one program conflict exactly as two programs do, and closing one descriptor keeps another's locks. All
// lock offsets lie far beyond any real file size, so locks never stand in the way of reading or writing data.
//
//   offset                         lock    meaning                                            operation
//   999,999,999                    read    the file is open shared                            open (Shared/ReadOnly)
//   999,999,999                    write   the file is open exclusively; deleting and         open (Exclusive),
//                                          renaming take it first                             erase/rename
//   1,000,000,000 (table)          write   append lock: count re-read, record written,        lock_append
//                                          header updated
//   1,000,000,000 (table)          read    count check: the record count and the file size   lock_count_check
//                                          read together, with no append half done
//   1,000,000,000 + n (table)      write   record lock of record n                            lock_record
//   1,000,000,000 .. 1,999,999,999 write   file lock: the append lock and every record lock   lock_file
//   1,000,000,000 .. 1,999,999,999 read    held still: no record, append or file lock taken   lock_still
//   1,000,000,000 (index)          read    index read: header and pages read consistently     index_read_lock
//   1,000,000,000 (index)          write   index update: pages written, counter moved         index_write_lock
//   1,000,000,000 (memo file)      write   free-block lock: the next-free pointer read and    memo_free_block_lock
//                                          moved, the new blocks written
//
// Which locks wait: the record, append, file and count-check locks are tried once and never wait. They can be held
// for as long as a user keeps a record or a table, so waiting belongs to the program's retry rule, which shows a
// message and lets the user give up. The index and memo locks wait: the engine takes them itself for the few
// writes of one update and releases them before returning, so any wait is momentary, and an update cannot be
// abandoned half way without leaving the file inconsistent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vk::dbf {

class SharedFile {
public:
    enum class Mode { Shared, Exclusive, ReadOnly };  // ReadOnly opens are shared

    SharedFile();
    ~SharedFile();
    SharedFile(SharedFile&& other) noexcept;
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

    // Positioned I/O; a short read returns the count read (0 past the end). Write failures throw WriteFailure;
    // while write-back is on (dbf.h), an exclusively held file keeps its changes in memory and a failure to
    // write them later is reported when write-back ends.
    size_t read_at(int64_t offset, void* buf, size_t n) const;
    void write_at(int64_t offset, const void* buf, size_t n);
    int64_t size() const;
    void truncate(int64_t size);
    void flush();

    // ---- the lock scheme (see above)
    // From an exclusive hold (a file just created) to a shared open.
    void share();
    // Tables: tried once.
    bool lock_record(uint32_t recno);
    void unlock_record(uint32_t recno);
    bool lock_append();
    void unlock_append();
    bool lock_count_check();
    void unlock_count_check() { unlock_append(); }
    bool lock_file();
    // The rebuild of a shared table's indexes: held for writing while a station rebuilds them, for reading while
    // one opens them.
    bool lock_index_rebuild(bool rebuilding);
    void unlock_index_rebuild();
    // A read lock over the file lock's range: nobody can take a record, append or file lock while it is held;
    // given up by unlock_all.
    bool lock_still();
    // Gives up the file lock, or the append lock and every record lock.
    void unlock_all();
    // Gives up the append lock with the record locks below `recno`, and the record locks above it: everything
    // but the lock of `recno`.
    void unlock_all_but(uint32_t recno);
    // Whether the lock another program holds over the append lock's byte is the whole-table lock (not the
    // append lock, nor none).
    bool whole_table_locked() const;
    // Index and memo files: waiting, momentary.
    void index_read_lock();
    // The index read lock tried once (a check that gives up after a while rather than wait without end).
    bool try_index_read_lock();
    void index_write_lock();
    void index_unlock();
    void memo_free_block_lock();
    void memo_free_block_unlock();

    struct Cache;

private:
    Cache* live() const;
    void start_cache();
    void end_cache();
    int fd_ = -1;
    std::unique_ptr<Cache> cache_;  // exclusive holds only
    uint64_t serial_ = 0;  // this open among all of the program's, for the change watch
    std::filesystem::path path_;
};

struct WriteFailure {
    int dos_code;
};

// erase_file and rename_file (dbf.h) on host paths.
int erase_host_file(const std::filesystem::path& host);
int rename_host_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vk::dbf
