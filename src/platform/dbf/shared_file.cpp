#include "platform/dbf/internal/shared_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"

namespace vk::dbf {

namespace {

constexpr int64_t kShareByte = 999'999'999;
constexpr int64_t kIndexRebuildByte = 999'999'998;
constexpr int64_t kLockBase = 1'000'000'000;  // the append lock; record n locks kLockBase + n
constexpr int64_t kFileLockLength = 1'000'000'000;

bool ofd_lock(int fd, short type, int64_t start, int64_t length, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int not_found_code(const std::filesystem::path& host) {
    std::error_code ec;
    const auto parent = host.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return 3;
    return 2;
}

}  // namespace

namespace {
// What closing a file uses (the change watch, the write-back state and the frame pool) is made once and never
// destroyed: files are closed from other statics' destructors when the program ends (the work areas', the held
// files'), in whatever order those run, and must find all of it still there. The pool's frames are kept for the
// program's life anyway.
ChangeWatch& change_watch() {
    static ChangeWatch& watch = *new ChangeWatch;
    return watch;
}

int watch_change(int fd, uint64_t serial, int64_t offset, int64_t length, bool kept, const char* earlier = nullptr) {
    const ChangeWatch& watch = change_watch();
    return watch ? watch(fd, serial, offset, length, kept, earlier) : 0;
}

void watch_or_throw(int fd, uint64_t serial, int64_t offset, int64_t length) {
    if (const int rc = watch_change(fd, serial, offset, length, false)) throw WriteFailure{rc};
}

uint64_t next_serial() {
    static uint64_t last = 0;
    return ++last;
}
}  // namespace

bool hold_exclusively(int fd) { return ofd_lock(fd, F_WRLCK, kShareByte, 1, false); }

void set_change_watch(ChangeWatch watch) { change_watch() = std::move(watch); }

bool change_watch_set() { return static_cast<bool>(change_watch()); }

// ---- write-back of exclusively held files
// Blocks of the file as the engine last wrote them; only an exclusive holder may keep them, since no other open
// reads the file meanwhile. The logical size covers appends not yet written.
struct SharedFile::Cache {
    static constexpr int64_t kBlock = 4096;
    // Blocks read in one call on a miss: records are mostly visited in file order.
    static constexpr size_t kReadAhead = 16;
    // How a block absent from memory is filled: read from the file, zero (past the end of the file), or left as
    // it is (about to be written whole).
    enum class Fill { Read, Zero, None };
    struct Block {
        char* bytes = nullptr;  // null: not in memory
        uint32_t frame = 0;
        bool dirty = false;
        bool watched = false;  // the change watch knows the whole block is changing (kept when it leaves memory)
        bool used = false;     // touched since the pool last looked at it
    };
    int fd = -1;
    uint64_t serial = 0;
    bool active = false;  // size and blocks valid (write-back on since they were loaded)
    int64_t size = 0;
    std::vector<Block> blocks;  // by block number
    size_t dirty = 0;           // blocks changed since the last write-out

    Block* find(int64_t index) {
        if (static_cast<size_t>(index) >= blocks.size()) return nullptr;
        Block& b = blocks[static_cast<size_t>(index)];
        if (!b.bytes) return nullptr;
        b.used = true;
        return &b;
    }
    bool holds(int64_t index) const {
        return static_cast<size_t>(index) < blocks.size() && blocks[static_cast<size_t>(index)].bytes;
    }
    Block& block(int64_t index, Fill fill);
    int write_back();
    void deactivate();
};

namespace {
struct WriteBack {
    bool on = false;
    int failure = 0;
    std::unordered_set<SharedFile::Cache*> caches;
};
WriteBack& write_back_state() {
    static WriteBack& w = *new WriteBack;  // never destroyed (see change_watch)
    return w;
}

void note_failure(int code) {
    if (code && !write_back_state().failure) write_back_state().failure = code;
}

// The memory of every cache's blocks: a fixed number of 4 KB frames, used again and again. Memory touched once is
// far cheaper to touch again than fresh memory, and a bounded set stays in the processor's caches; the frames are
// kept for the program's life. A frame is taken from a block not used lately (clock order); when every frame
// holds a changed block, all caches are written out first (the change watch's barrier comes before), so memory
// stays bounded however much a unit changes.
class FramePool {
  public:
    static constexpr size_t kFrames = 4096;  // 16 MB
    size_t most = kFrames;                   // tests hold fewer
    static constexpr size_t kSlab = 256;     // frames mapped at a time

    struct Frame {
        char* bytes = nullptr;
        SharedFile::Cache* owner = nullptr;
        int64_t index = 0;
    };

    // A frame for a block; no other block can take it until it is owned.
    uint32_t take() {
        uint32_t f = 0;
        if (frames_.size() - free_.size() >= most) {
            if (evict(f)) return f;
            for (SharedFile::Cache* c : write_back_state().caches) c->write_back();
            if (evict(f)) return f;
            // Nothing could be written: memory grows rather than losing changes.
        }
        if (free_.empty()) return grow();
        f = free_.back();
        free_.pop_back();
        return f;
    }
    void own(uint32_t f, SharedFile::Cache* owner, int64_t index) {
        frames_[f].owner = owner;
        frames_[f].index = index;
    }
    char* bytes(uint32_t f) const { return frames_[f].bytes; }
    void give_back(uint32_t f) {
        frames_[f].owner = nullptr;
        free_.push_back(f);
    }

  private:
    uint32_t grow() {
        if (slab_left_ == 0) {
            const size_t bytes = kSlab * static_cast<size_t>(SharedFile::Cache::kBlock);
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            slab_ = static_cast<char*>(p);
            slab_left_ = kSlab;
        }
        frames_.push_back(Frame{slab_, nullptr, 0});
        slab_ += SharedFile::Cache::kBlock;
        --slab_left_;
        return static_cast<uint32_t>(frames_.size() - 1);
    }

    // A frame whose block is unchanged and not used since the last look, taken from its cache.
    bool evict(uint32_t& out) {
        for (size_t looked = 0; looked < 2 * frames_.size(); ++looked) {
            hand_ = (hand_ + 1) % frames_.size();
            Frame& fr = frames_[hand_];
            if (!fr.owner) continue;
            SharedFile::Cache::Block& b = fr.owner->blocks[static_cast<size_t>(fr.index)];
            if (b.dirty) continue;
            if (b.used) {
                b.used = false;
                continue;
            }
            b.bytes = nullptr;
            fr.owner = nullptr;
            out = static_cast<uint32_t>(hand_);
            return true;
        }
        return false;
    }

    std::vector<Frame> frames_;
    std::vector<uint32_t> free_;
    size_t hand_ = 0;
    char* slab_ = nullptr;
    size_t slab_left_ = 0;
};

FramePool& frame_pool() {
    static FramePool& pool = *new FramePool;  // never destroyed (see change_watch)
    return pool;
}
}  // namespace

SharedFile::Cache::Block& SharedFile::Cache::block(int64_t index, Fill fill) {
    if (Block* b = find(index)) return *b;
    size_t run = 1;
    if (fill == Fill::Read) {
        // The absent blocks that follow, within the file, come with this one.
        const int64_t end = (size + kBlock - 1) / kBlock;
        while (run < kReadAhead && index + static_cast<int64_t>(run) < end && !find(index + static_cast<int64_t>(run)))
            ++run;
    }
    FramePool& pool = frame_pool();
    const size_t last = static_cast<size_t>(index) + run;
    if (blocks.size() < last) blocks.resize(std::max(last, blocks.size() + blocks.size() / 2));
    iovec parts[kReadAhead];
    for (size_t i = 0; i < run; ++i) {
        const uint32_t f = pool.take();
        Block& b = blocks[static_cast<size_t>(index) + i];
        b.frame = f;
        b.bytes = pool.bytes(f);
        b.used = true;
        parts[i] = iovec{b.bytes, static_cast<size_t>(kBlock)};
    }
    const size_t want = run * static_cast<size_t>(kBlock);
    size_t got = 0;
    for (size_t first = 0; fill == Fill::Read && got < want;) {
        const ssize_t r = ::preadv(fd, parts + first, static_cast<int>(run - first), index * kBlock + static_cast<int64_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
        for (size_t left = static_cast<size_t>(r); left > 0;) {
            const size_t part = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + part;
            parts[first].iov_len -= part;
            left -= part;
            if (parts[first].iov_len == 0) ++first;
        }
    }
    for (size_t i = 0; i < run; ++i) pool.own(blocks[static_cast<size_t>(index) + i].frame, this, index + static_cast<int64_t>(i));
    if (fill != Fill::None) {
        // What the file does not hold reads as zero.
        for (size_t at = got; at < want;) {
            const size_t i = at / static_cast<size_t>(kBlock), within = at % static_cast<size_t>(kBlock);
            std::memset(blocks[static_cast<size_t>(index) + i].bytes + within, 0, static_cast<size_t>(kBlock) - within);
            at += static_cast<size_t>(kBlock) - within;
        }
    }
    return blocks[static_cast<size_t>(index)];
}

// Writes the changed blocks (never past the logical size), runs of neighbouring blocks in one call; returns 0 or
// the DOS code of the first failure. Blocks that could not be written stay changed.
int SharedFile::Cache::write_back() {
    if (dirty == 0) return 0;
    int failed = watch_change(fd, serial, 0, 0, false);
    std::vector<iovec> run;
    std::vector<Block*> run_blocks;
    int64_t run_at = 0, run_bytes = 0;
    auto flush_run = [&] {
        size_t first = 0;
        while (first < run.size() && !failed) {
            const int count = static_cast<int>(std::min<size_t>(run.size() - first, IOV_MAX));
            const int injected = os::io_fault(os::IoStep::FileWrite);
            if (injected) errno = injected;
            const ssize_t r = injected ? -1 : ::pwritev(fd, run.data() + first, count, run_at);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                failed = os::dos_error(r < 0 ? errno : ENOSPC);
                break;
            }
            // The disk starts on it now rather than at the flush that ends the unit.
            sync_file_range(fd, run_at, r, SYNC_FILE_RANGE_WRITE);
            run_at += r;
            for (size_t left = static_cast<size_t>(r); left > 0;) {
                iovec& v = run[first];
                const size_t part = std::min(left, v.iov_len);
                v.iov_base = static_cast<char*>(v.iov_base) + part;
                v.iov_len -= part;
                left -= part;
                if (v.iov_len == 0) {
                    run_blocks[first]->dirty = false;
                    --dirty;
                    ++first;
                }
            }
        }
        run.clear();
        run_blocks.clear();
        run_bytes = 0;
    };
    for (size_t index = 0; index < blocks.size() && !failed; ++index) {
        Block& b = blocks[index];
        if (!b.dirty) continue;
        const int64_t at = static_cast<int64_t>(index) * kBlock;
        if (!run.empty() && run_at + run_bytes != at) flush_run();
        if (run.empty()) run_at = at;
        const size_t n = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(kBlock, size - at)));
        run.push_back(iovec{b.bytes, n});
        run_blocks.push_back(&b);
        run_bytes += static_cast<int64_t>(n);
    }
    flush_run();
    note_failure(failed);
    return failed;
}

void SharedFile::Cache::deactivate() {
    write_back();
    FramePool& pool = frame_pool();
    for (Block& b : blocks)
        if (b.bytes) pool.give_back(b.frame);
    blocks.clear();
    dirty = 0;
    active = false;
}

void set_write_back_frames(size_t frames) { frame_pool().most = frames ? frames : FramePool::kFrames; }

int set_write_back(bool on) {
    WriteBack& w = write_back_state();
    if (!on)
        for (SharedFile::Cache* c : w.caches) c->deactivate();
    w.on = on;
    const int failure = w.failure;
    w.failure = 0;
    return on ? 0 : failure;
}

SharedFile::Cache* SharedFile::live() const {
    if (!cache_ || !write_back_state().on) return nullptr;
    if (!cache_->active) {
        struct stat st {};
        cache_->size = fstat(fd_, &st) == 0 ? st.st_size : 0;
        cache_->active = true;
    }
    return cache_.get();
}

void SharedFile::end_cache() {
    if (!cache_) return;
    cache_->deactivate();
    write_back_state().caches.erase(cache_.get());
    cache_.reset();
}

SharedFile::SharedFile() = default;
SharedFile::~SharedFile() { close(); }

SharedFile::SharedFile(SharedFile&& other) noexcept
    : fd_(other.fd_), cache_(std::move(other.cache_)), serial_(other.serial_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        cache_ = std::move(other.cache_);
        serial_ = other.serial_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

int SharedFile::open(const std::filesystem::path& host, Mode mode) {
    close();
    const int flags = (mode == Mode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    int fd = ::open(host.c_str(), flags);
    if (fd < 0 && mode != Mode::ReadOnly && errno == EACCES) fd = -1;
    if (fd < 0) {
        const int e = errno;
        return e == ENOENT ? not_found_code(host) : os::dos_error(e);
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 5;
    }
    // A read-only open takes a read lock on the sharing byte; a read-only descriptor cannot take a write lock.
    if (!ofd_lock(fd, mode == Mode::Exclusive ? F_WRLCK : F_RDLCK, kShareByte, 1, false)) {
        ::close(fd);
        return 32;
    }
    fd_ = fd;
    serial_ = next_serial();
    path_ = host;
    if (mode == Mode::Exclusive) start_cache();
    return 0;
}


int SharedFile::create(const std::filesystem::path& host) {
    close();
    const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        return e == ENOENT ? not_found_code(host) : os::dos_error(e);
    }
    if (!ofd_lock(fd, F_WRLCK, kShareByte, 1, false)) {
        ::close(fd);
        return 32;
    }
    if (const int rc = watch_change(fd, 0, 0, -1, false)) {
        ::close(fd);
        return rc;
    }
    if (ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        return os::dos_error(e);
    }
    fd_ = fd;
    serial_ = next_serial();
    path_ = host;
    start_cache();
    return 0;
}

void SharedFile::start_cache() {
    cache_ = std::make_unique<Cache>();
    cache_->fd = fd_;
    cache_->serial = serial_;
    write_back_state().caches.insert(cache_.get());
}

void SharedFile::close() {
    end_cache();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

size_t SharedFile::read_at(int64_t offset, void* buf, size_t n) const {
    if (Cache* c = live()) {
        if (offset >= c->size) return 0;
        n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), c->size - offset));
        // A large read (a walk in file order) takes the blocks not in memory straight from the file, leaving the
        // frames to blocks that are used again.
        const bool direct = n >= 2 * static_cast<size_t>(Cache::kBlock);
        char* out = static_cast<char*>(buf);
        for (size_t done = 0; done < n;) {
            const int64_t at = offset + static_cast<int64_t>(done);
            const int64_t index = at / Cache::kBlock;
            const int64_t within = at % Cache::kBlock;
            if (direct && !c->holds(index)) {
                int64_t end = index + 1;
                while (end * Cache::kBlock < offset + static_cast<int64_t>(n) && !c->holds(end)) ++end;
                const size_t span = static_cast<size_t>(std::min(end * Cache::kBlock, offset + static_cast<int64_t>(n)) - at);
                size_t got = 0;
                while (got < span) {
                    const ssize_t r = ::pread(fd_, out + done + got, span - got, at + static_cast<int64_t>(got));
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got += static_cast<size_t>(r);
                }
                std::memset(out + done + got, 0, span - got);  // what the file does not hold yet reads as zero
                done += span;
                continue;
            }
            const size_t part = std::min<size_t>(n - done, static_cast<size_t>(Cache::kBlock - within));
            std::memcpy(out + done, c->block(index, Cache::Fill::Read).bytes + within, part);
            done += part;
        }
        return n;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, offset + done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}


void SharedFile::write_at(int64_t offset, const void* buf, size_t n) {
    if (Cache* c = live()) {
        for (size_t done = 0; done < n;) {
            const int64_t at = offset + static_cast<int64_t>(done);
            const int64_t index = at / Cache::kBlock;
            const int64_t within = at % Cache::kBlock;
            const size_t part = std::min<size_t>(n - done, static_cast<size_t>(Cache::kBlock - within));
            // A block written whole, or lying wholly past the file's end, needs nothing read first.
            const bool whole = within == 0 && part == Cache::kBlock;
            const Cache::Fill fill =
                whole ? Cache::Fill::None : (index * Cache::kBlock >= c->size ? Cache::Fill::Zero : Cache::Fill::Read);
            // Its bytes are the earlier ones unless it was absent and is to be written whole (left unfilled).
            const bool filled = fill != Cache::Fill::None || c->holds(index);
            Cache::Block& b = c->block(index, fill);
            if (!b.watched) {
                const char* earlier = filled ? b.bytes : nullptr;
                if (const int rc = watch_change(fd_, serial_, index * Cache::kBlock, Cache::kBlock, true, earlier))
                    throw WriteFailure{rc};
                b.watched = true;
            }
            std::memcpy(b.bytes + within, static_cast<const char*>(buf) + done, part);
            if (!b.dirty) {
                b.dirty = true;
                ++c->dirty;
            }
            done += part;
            // The size covers each block as it is changed: the next block's frame may make every cache write
            // out (memory full of changed blocks), and a block past the size would be written as nothing.
            c->size = std::max(c->size, at + static_cast<int64_t>(part));
        }
        return;
    }
    watch_or_throw(fd_, serial_, offset, static_cast<int64_t>(n));
    size_t done = 0;
    while (done < n) {
        if (const int injected = os::io_fault(os::IoStep::FileWrite)) throw WriteFailure{os::dos_error(injected)};
        const ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, offset + done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw WriteFailure{os::dos_error(r < 0 ? errno : ENOSPC)};
        done += static_cast<size_t>(r);
    }
}

int64_t SharedFile::size() const {
    if (const Cache* c = live()) return c->size;
    struct stat st {};
    return fstat(fd_, &st) == 0 ? st.st_size : 0;
}

void SharedFile::truncate(int64_t size) {
    watch_or_throw(fd_, serial_, size, -1);
    if (cache_) cache_->deactivate();  // written out, then cut; the size is learnt again
    if (ftruncate(fd_, size) != 0) throw WriteFailure{os::dos_error(errno)};
}

void SharedFile::flush() {
    if (cache_) cache_->write_back();
    if (fd_ >= 0) fdatasync(fd_);
}

void SharedFile::share() {
    end_cache();
    ofd_lock(fd_, F_RDLCK, kShareByte, 1, false);
}

bool SharedFile::lock_record(uint32_t recno) { return ofd_lock(fd_, F_WRLCK, kLockBase + recno, 1, false); }
void SharedFile::unlock_record(uint32_t recno) { ofd_lock(fd_, F_UNLCK, kLockBase + recno, 1, false); }
bool SharedFile::lock_append() { return ofd_lock(fd_, F_WRLCK, kLockBase, 1, false); }
void SharedFile::unlock_append() { ofd_lock(fd_, F_UNLCK, kLockBase, 1, false); }
bool SharedFile::lock_count_check() { return ofd_lock(fd_, F_RDLCK, kLockBase, 1, false); }
bool SharedFile::lock_file() { return ofd_lock(fd_, F_WRLCK, kLockBase, kFileLockLength, false); }
bool SharedFile::lock_index_rebuild(bool rebuilding) {
    return ofd_lock(fd_, rebuilding ? F_WRLCK : F_RDLCK, kIndexRebuildByte, 1, false);
}
void SharedFile::unlock_index_rebuild() { ofd_lock(fd_, F_UNLCK, kIndexRebuildByte, 1, false); }
bool SharedFile::lock_still() { return ofd_lock(fd_, F_RDLCK, kLockBase, kFileLockLength, false); }
void SharedFile::unlock_all() { ofd_lock(fd_, F_UNLCK, kLockBase, kFileLockLength, false); }

bool SharedFile::whole_table_locked() const {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase;
    fl.l_len = 1;
    return fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_WRLCK && fl.l_len == kFileLockLength;
}

void SharedFile::unlock_all_but(uint32_t recno) {
    ofd_lock(fd_, F_UNLCK, kLockBase, recno, false);
    ofd_lock(fd_, F_UNLCK, kLockBase + recno + 1, kFileLockLength - recno - 1, false);
}

void SharedFile::index_read_lock() { ofd_lock(fd_, F_RDLCK, kLockBase, 1, true); }
bool SharedFile::try_index_read_lock() { return ofd_lock(fd_, F_RDLCK, kLockBase, 1, false); }
void SharedFile::index_write_lock() { ofd_lock(fd_, F_WRLCK, kLockBase, 1, true); }
void SharedFile::index_unlock() { ofd_lock(fd_, F_UNLCK, kLockBase, 1, false); }
void SharedFile::memo_free_block_lock() { ofd_lock(fd_, F_WRLCK, kLockBase, 1, true); }
void SharedFile::memo_free_block_unlock() { ofd_lock(fd_, F_UNLCK, kLockBase, 1, false); }

int erase_host_file(const std::filesystem::path& host) {
    SharedFile f;
    if (const int rc = f.open(host, SharedFile::Mode::Exclusive)) return rc;
    // The file stays locked until it is gone, so nobody opens it in between.
    if (::unlink(host.c_str()) != 0) return os::dos_error(errno);
    return 0;
}

int rename_host_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    SharedFile f;
    if (const int rc = f.open(from, SharedFile::Mode::Exclusive)) return rc;
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) return 5;  // Windows refuses to rename onto an existing name
    if (::rename(from.c_str(), to.c_str()) != 0) return os::dos_error(errno);
    return 0;
}

int erase_file(std::string_view program_path) { return erase_host_file(os::to_host(program_path)); }

bool held_open(std::string_view program_path) {
    const int fd = ::open(os::to_host(program_path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Any open's mark on the share byte, read (shared) or write (exclusive), stands in the way of a write lock.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareByte;
    fl.l_len = 1;
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

int rename_file(std::string_view from, std::string_view to) {
    return rename_host_file(os::to_host(from), os::to_host(to));
}

namespace {
struct HeldFiles {
    std::map<int, SharedFile> files;
    int next = 1;
};
HeldFiles& held() {
    static HeldFiles h;
    return h;
}
}  // namespace

int hold_file(std::string_view path) {
    SharedFile f;
    if (f.create(os::to_host(path)) != 0) return 0;
    const int handle = held().next++;
    held().files.emplace(handle, std::move(f));
    return handle;
}

void release_held_file(int handle) { held().files.erase(handle); }

}  // namespace vk::dbf
