#include "tables/write_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::tables {

namespace {

// The journal file: a magic line, then entries [type][payload length u32][payload][checksum u32]. An entry
// cut short or with a wrong checksum ends the journal (the change it announced was never made). Version 2 sums
// eight bytes at a time; a journal of version 1 (summed byte by byte) left by an earlier build is still played
// back.
constexpr size_t kMagicSize = 8;
constexpr char kMagic[kMagicSize] = {'V', 'K', 'J', 'R', 'N', 'L', '2', '\n'};
constexpr char kMagicVersion1[kMagicSize] = {'V', 'K', 'J', 'R', 'N', 'L', '1', '\n'};
enum Entry : char {
    kFile = 'F',    // u32 id, i64 earlier length (-1: missing), name
    kBefore = 'B',  // u32 id, i64 offset, bytes
    kWhole = 'W',   // u32 id, the whole earlier content
    kDone = 'C',    // the unit is complete
    // Tables other stations share are undone record by record, never cut back or given back their pages:
    kShared = 'S',    // u32 table id, u32 memo id (kNone: none), u32 index ids: a table open shared
    kAppended = 'A',  // u32 id, i64 offset, i64 length: records of a shared table the unit appended
    // A unit over tables of several directories keeps a journal in each. The first one, its own, decides: once
    // it is complete the unit is done.
    kUnit = 'U',     // u64 token: the unit's own journal
    kPart = 'P',     // host path: a journal of the unit in another directory
    kOwnedBy = 'O',  // u64 token, host path: in another directory's journal, the unit's own one
};
constexpr uint32_t kNone = UINT32_MAX;
// A journal being made: not played back, and removed by a recovery when nobody holds it.
constexpr const char* kMakingExtension = ".VKT";
// A memo file's header (the next-free pointer) is the stations' common counter: never given back.
constexpr int64_t kMemoHeader = 512;

// Version 1: FNV-1a, byte by byte.
uint32_t checksum_version1(const char* data, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return h;
}

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Version 2: four independent lanes of eight bytes each (multiply, rotate, multiply), so the processor works on
// them at once; the tail word by word, then byte by byte, and a final mix so that every input bit reaches every
// bit of the sum. Words are read in the machine's order: a journal is played back where it was written.
uint32_t checksum(const char* data, size_t n) {
    auto round = [](uint64_t lane, uint64_t word) { return std::rotl(lane + word * kPrime1, 31) * kPrime2; };
    uint64_t a = kPrime1 + kPrime2, b = kPrime2, c = 0, d = 0 - kPrime1;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = round(a, word_at(data + i));
        b = round(b, word_at(data + i + 8));
        c = round(c, word_at(data + i + 16));
        d = round(d, word_at(data + i + 24));
    }
    uint64_t h = std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18) + n;
    for (; i + 8 <= n; i += 8) h = std::rotl(h ^ round(0, word_at(data + i)), 27) * kPrime1;
    for (; i < n; ++i) h = std::rotl(h ^ (static_cast<unsigned char>(data[i]) * kPrime2), 11) * kPrime1;
    h = (h ^ (h >> 33)) * kPrime2;
    h = (h ^ (h >> 29)) * kPrime1;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

template <class T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
bool take(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

std::string entry(Entry type, const std::string& payload) {
    std::string out;
    out.reserve(payload.size() + 9);
    out.push_back(type);
    put(out, static_cast<uint32_t>(payload.size()));
    out += payload;
    put(out, checksum(out.data(), out.size()));
    return out;
}

// Writes to the journal.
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

bool same_directory(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

int sync_journal(int fd) {
    if (const int e = os::io_fault(os::IoStep::JournalSync)) {
        errno = e;
        return -1;
    }
    return fdatasync(fd);
}

// A file of the unit to the disk.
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

struct PlayedFile {
    std::filesystem::path host;
    int64_t earlier = -1;
    std::vector<std::pair<int64_t, std::string>> before;
    std::vector<std::pair<int64_t, int64_t>> appended;
    std::optional<std::string> whole;
    bool shared = false;  // part of a shared table: undone through the engine
};

struct SharedTable {
    uint32_t table = 0;
    uint32_t memo = kNone;
    std::vector<uint32_t> indexes;
};

struct Played {
    std::vector<PlayedFile> files;
    std::vector<SharedTable> shared;
    std::vector<std::filesystem::path> parts;  // the unit's journals in other directories
    uint64_t owner_token = 0;                  // of a journal in another directory: its unit's own journal
    std::filesystem::path owner;
};

bool is_memo_name(const std::filesystem::path& p);
bool is_journal_name(const std::filesystem::path& p);

// The files a journal may name: plain names of its own directory, of tables, memos, indexes and the parameter
// file. Anything else (an absolute name, "..", another kind of file) makes the journal foreign.
bool playable_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    std::string ext;
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        for (char c : name.substr(dot)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".DBF" || ext == ".DBT" || ext == ".FPT" || ext == ".NTX" || ext == ".MEM";
}

// What a journal holds.
enum class Content {
    Nothing,  // a complete unit: nothing to play back
    Unit,     // an unfinished unit, read whole (a torn last entry is a change never made)
    Foreign,  // no journal of ours, or one naming files it may not touch: never played
    Damaged,  // valid entries follow damage: what the damaged part held is lost
};

// The entry at the start of `in`, when it is whole with a right sum: its length.
size_t valid_entry(std::string_view in, uint32_t (*sum_of)(const char*, size_t)) {
    if (in.size() < 9) return 0;
    switch (in[0]) {
        case kFile: case kBefore: case kWhole: case kDone: case kShared: case kAppended: case kUnit: case kPart:
        case kOwnedBy: break;
        default: return 0;
    }
    uint32_t length = 0;
    std::memcpy(&length, in.data() + 1, 4);
    if (in.size() - 9 < length) return 0;
    uint32_t sum = 0;
    std::memcpy(&sum, in.data() + 5 + length, 4);
    return sum == sum_of(in.data(), 5 + length) ? size_t{9} + length : 0;
}

// Reads a journal's entries.
Content parse(std::string_view in, const std::filesystem::path& dir, Played& played) {
    std::vector<PlayedFile>& files = played.files;
    if (in.size() < kMagicSize) return Content::Foreign;
    uint32_t (*sum_of)(const char*, size_t) = nullptr;
    if (std::memcmp(in.data(), kMagic, kMagicSize) == 0) sum_of = checksum;
    if (std::memcmp(in.data(), kMagicVersion1, kMagicSize) == 0) sum_of = checksum_version1;
    if (!sum_of) return Content::Foreign;
    in.remove_prefix(kMagicSize);
    while (!in.empty()) {
        const size_t whole = valid_entry(in, sum_of);
        if (!whole) {
            // A write cut short ends the journal; a valid entry anywhere after the bad one is damage.
            for (size_t at = 1; at + 9 <= in.size(); ++at)
                if (valid_entry(in.substr(at), sum_of)) return Content::Damaged;
            break;
        }
        const char type = in[0];
        std::string_view p = in.substr(5, whole - 9);
        in.remove_prefix(whole);
        if (type == kDone) return Content::Nothing;
        if (type == kUnit) continue;
        if (type == kPart || type == kOwnedBy) {
            // Only ever another journal, named in full.
            if (type == kOwnedBy && !take(p, played.owner_token)) return Content::Damaged;
            const std::filesystem::path other{std::string(p)};
            if (!other.is_absolute() || !is_journal_name(other) || p.find('\0') != std::string_view::npos)
                return Content::Foreign;
            (type == kPart ? played.parts.emplace_back() : played.owner) = other;
            continue;
        }
        uint32_t id = 0;
        if (!take(p, id)) return Content::Damaged;
        if (type == kFile) {
            PlayedFile f;
            if (!take(p, f.earlier)) return Content::Damaged;
            if (!playable_name(p)) return Content::Foreign;
            f.host = dir / std::string(p);
            if (id != files.size()) return Content::Damaged;
            files.push_back(std::move(f));
        } else if (id < files.size() && type == kBefore) {
            int64_t offset = 0;
            if (!take(p, offset) || offset < 0) return Content::Damaged;
            files[id].before.emplace_back(offset, std::string(p));
        } else if (id < files.size() && type == kWhole) {
            files[id].whole = std::string(p);
        } else if (id < files.size() && type == kAppended) {
            int64_t offset = 0, length = 0;
            if (!take(p, offset) || !take(p, length) || offset < 0 || length < 0) return Content::Damaged;
            files[id].appended.emplace_back(offset, length);
        } else if (id < files.size() && type == kShared) {
            SharedTable t;
            t.table = id;
            if (!take(p, t.memo)) return Content::Damaged;
            for (uint32_t index = 0; take(p, index);) t.indexes.push_back(index);
            if (t.memo != kNone && t.memo >= files.size()) return Content::Damaged;
            for (uint32_t index : t.indexes)
                if (index >= files.size()) return Content::Damaged;
            files[t.table].shared = true;
            if (t.memo != kNone) files[t.memo].shared = true;
            for (uint32_t index : t.indexes) files[index].shared = true;
            played.shared.push_back(std::move(t));
        } else {
            return Content::Damaged;
        }
    }
    return Content::Unit;
}

// The length of a file now (0 when it is missing).
int64_t length_now(const std::filesystem::path& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Whether the unit's ranges and lengths are ones a unit of this program could have written for the files as
// they are now. A unit saves only bytes a file held when it began, so a held file is shorter than its earlier
// length only when the saved bytes reach up to it; a shared table's appended range is one record, at a record's
// place no further past the end than the unit's appended records reach. Anything else (a crafted or garbled
// journal) would make the playback walk an absurd range or grow a file to an absurd length: it is foreign.
bool plausible(const Played& played) {
    for (const PlayedFile& f : played.files) {
        if (f.shared || f.whole || f.earlier < 0) continue;
        int64_t top = 0;
        for (const auto& [offset, bytes] : f.before) {
            if (offset > f.earlier || static_cast<int64_t>(bytes.size()) > f.earlier - offset) return false;
            top = std::max(top, offset + static_cast<int64_t>(bytes.size()));
        }
        if (f.earlier > length_now(f.host) && top < f.earlier) return false;
    }
    for (const SharedTable& t : played.shared) {
        const PlayedFile& table = played.files[t.table];
        unsigned char header[12];
        const int fd = ::open(table.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // the table is gone: nothing of it is played
        const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
        ::close(fd);
        if (!read) continue;
        const int64_t header_length = header[8] | (header[9] << 8), record_length = header[10] | (header[11] << 8);
        const int64_t size = length_now(table.host);
        if (record_length <= 0) continue;
        // Each appended record has an entry of its own, so the records past the end are no more than the entries
        // (a playback that cut them off and then stopped leaves them all past the end).
        const int64_t reach = size + static_cast<int64_t>(table.appended.size()) * record_length;
        for (const auto& [offset, length] : table.appended)
            if (length != record_length || offset < header_length || (offset - header_length) % record_length != 0 ||
                offset > reach)
                return false;
        for (const auto& [offset, bytes] : table.before)
            if (offset > size || static_cast<int64_t>(bytes.size()) > size - offset) return false;
        if (t.memo != kNone) {
            const PlayedFile& memo = played.files[t.memo];
            const int64_t memo_size = length_now(memo.host);
            for (const auto& [offset, bytes] : memo.before)
                if (offset > memo_size || static_cast<int64_t>(bytes.size()) > memo_size - offset) return false;
        }
    }
    return true;
}

// Opens a file the journal names for its playback: a regular file, never through a link.
int open_played(const std::filesystem::path& host) {
    const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Files held by one program while the unit ran: cut back to their earlier length, earlier bytes written back.
// Played back by a recovery, they are held as the engine holds a table open exclusively until all are done, so
// that no station opens one half restored; one that another program has open is left, with the journal, for a
// later recovery. (The unit's own program holds them still, or has closed them.)
bool play_back_held(const std::vector<PlayedFile>& files, bool recovery, std::string* failed) {
    std::vector<std::pair<const PlayedFile*, int>> held;
    auto release = [&] {
        for (const auto& h : held) ::close(h.second);
    };
    for (const PlayedFile& f : files) {
        if (f.shared) continue;
        if (f.earlier < 0) continue;
        const int fd = open_played(f.host);
        if (fd < 0 || (recovery && !dbf::hold_exclusively(fd))) {
            if (fd >= 0) ::close(fd);
            release();
            return false;
        }
        held.emplace_back(&f, fd);
    }
    bool ok = true;
    for (const PlayedFile& f : files) {
        // Made by the unit: removed, when it is a plain file.
        struct stat st {};
        if (!f.shared && f.earlier < 0 && ::lstat(f.host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(f.host.c_str());
    }
    for (const auto& [f, fd] : held) {
        bool done = !os::io_fault(os::IoStep::FileWrite) && ftruncate(fd, f->whole ? 0 : f->earlier) == 0;
        if (f->whole) done = done && pwrite_all(fd, f->whole->data(), f->whole->size(), 0);
        for (const auto& [offset, bytes] : f->before)
            done = done && pwrite_all(fd, bytes.data(), bytes.size(), offset);
        done = done && !os::io_fault(os::IoStep::FileSync) && fsync(fd) == 0;
        if (!done && ok && failed) *failed = f->host.filename().string();
        ok = ok && done;
    }
    release();
    return ok;
}

// The journals this program holds open for its live units (device, inode).
std::set<std::pair<dev_t, ino_t>>& own_journals() {
    static std::set<std::pair<dev_t, ino_t>> own;
    return own;
}

// Whether the unfinished journal at fd names the file `name` as held by its program (not shared). Only the
// entries' heads are read, and the payloads of file and shared-table entries.
bool names_held(int fd, const std::string& name) {
    int64_t at = kMagicSize;
    std::optional<uint32_t> id;
    bool shared = false;
    for (;;) {
        char head[5];
        if (::pread(fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) break;
        uint32_t length = 0;
        std::memcpy(&length, head + 1, 4);
        const char type = head[0];
        if (type == kDone) return false;  // complete: nothing is held any longer
        if (type == kFile || type == kShared) {
            std::string payload(length, '\0');
            if (::pread(fd, payload.data(), length, at + 5) != static_cast<ssize_t>(length)) break;
            std::string_view p = payload;
            uint32_t entry_id = 0;
            if (type == kFile && p.size() > 12) {
                std::memcpy(&entry_id, p.data(), 4);
                if (p.substr(12) == name) id = entry_id;
            } else if (type == kShared && id) {
                for (uint32_t v = 0; take(p, v);) shared = shared || v == *id;
            }
        } else if (type != kBefore && type != kWhole && type != kAppended && type != kUnit && type != kPart &&
                   type != kOwnedBy) {
            break;
        }
        at += 9 + static_cast<int64_t>(length);
    }
    return id && !shared;
}

enum class Hold { Free, Held, Abandoned };

// What the directory's journals say of a table: held by a unit of another program that lives or is being played
// back, named by an abandoned one still to be played, or free.
Hold hold_of(const std::filesystem::path& table) {
    std::error_code ec;
    Hold found = Hold::Free;
    for (const auto& e : std::filesystem::directory_iterator(table.parent_path(), ec)) {
        if (!is_journal_name(e.path())) continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !own_journals().count({st.st_dev, st.st_ino}) &&
            names_held(fd, table.filename().string())) {
            const bool unlocked = flock(fd, LOCK_SH | LOCK_NB) == 0;
            if (!unlocked) {
                ::close(fd);
                return Hold::Held;
            }
            found = Hold::Abandoned;
        }
        ::close(fd);
    }
    return found;
}

// Work areas from this one on open a shared table for its playback when no area of the unit has it open.
constexpr int kPlaybackAreas = 1000;

// The area among `areas` that has the table open, 0 when none.
int area_holding(const std::filesystem::path& table, const std::vector<int>& areas) {
    struct stat want {};
    if (::stat(table.c_str(), &want) != 0) return 0;
    for (int area : areas) {
        const std::vector<std::string> files = dbf::table_files(area);
        struct stat st {};
        if (!files.empty() && ::stat(files.front().c_str(), &st) == 0 && st.st_dev == want.st_dev &&
            st.st_ino == want.st_ino)
            return area;
    }
    return 0;
}

// Tries a lock for a while: another station may hold it for a moment.
bool lock_waiting(const std::function<bool()>& lock) {
    for (int tries = 0; tries < 100; ++tries) {
        if (lock()) return true;
        ::usleep(20000);
    }
    return false;
}

// Undoes a unit's changes to a table other stations share, under the locks of the records it changed: their
// earlier contents come back, the records it appended are blanked and marked deleted, every order follows by
// key and memo blocks it rewrote in place get their text back. Nothing is cut off and no page is set back, so
// what other stations wrote meanwhile stays. False when a record stays held elsewhere or a write fails.
bool undo_shared(const SharedTable& t, const std::vector<PlayedFile>& files, const std::vector<int>& areas) {
    const PlayedFile& table = files[t.table];
    unsigned char header[12];
    {
        const int fd = ::open(table.host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;  // the table is gone: nothing left to undo
        const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
        ::close(fd);
        if (!read) return false;
    }
    const int64_t header_length = header[8] | (header[9] << 8), record_length = header[10] | (header[11] << 8);
    if (record_length <= 0) return false;
    auto recno_at = [&](int64_t offset) -> uint32_t {
        if (offset < header_length || (offset - header_length) % record_length) return 0;
        return static_cast<uint32_t>((offset - header_length) / record_length + 1);
    };
    std::map<uint32_t, std::string> records;
    for (const auto& [offset, bytes] : table.before)
        if (static_cast<int64_t>(bytes.size()) == record_length)
            if (const uint32_t r = recno_at(offset)) records.emplace(r, bytes);
    std::string deleted(static_cast<size_t>(record_length), ' ');
    deleted[0] = '*';
    for (const auto& [offset, length] : table.appended)
        for (int64_t at = offset; at + record_length <= offset + length; at += record_length)
            if (const uint32_t r = recno_at(at)) records.emplace(r, deleted);
    std::vector<std::pair<int64_t, std::string>> memo_blocks;
    if (t.memo != kNone)
        for (const auto& entry : files[t.memo].before)
            if (entry.first >= kMemoHeader) memo_blocks.push_back(entry);
    if (records.empty() && memo_blocks.empty()) return true;

    dbf::AreaScope previous(dbf::select());
    int area = area_holding(table.host, areas);
    const bool own = area != 0;
    std::vector<uint32_t> locked;
    bool restored = false;
    ErrorInfo failure;
    run_protected(
        [&] {
            if (!own) {
                area = dbf::first_free(kPlaybackAreas);
                if (!area) return;
                dbf::select(area);
                if (!dbf::use(os::from_host(table.host), {false, false, "VKJ" + std::to_string(area)})) return;
                for (uint32_t index : t.indexes)
                    if (!dbf::add_index(os::from_host(files[index].host))) return;
            }
            dbf::select(area);
            // Records appended but not yet counted in the header (the append stopped before its count) were
            // never seen by another station: they are cut off, so the table's length and count are as before.
            if (!table.appended.empty()) {
                uint32_t counted = 0;
                if (!lock_waiting([&counted] { return dbf::cut_uncounted(&counted); })) return;
                records.erase(records.upper_bound(counted), records.end());
            }
            for (const auto& entry : records) {
                const uint32_t r = entry.first;
                if (dbf::is_locked(r)) continue;
                if (!lock_waiting([r] { return dbf::rlock(r, true); })) return;
                locked.push_back(r);
            }
            if (!memo_blocks.empty()) {
                const int fd = ::open(files[t.memo].host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) return;
                bool written = true;
                for (const auto& [offset, bytes] : memo_blocks)
                    written = written && pwrite_all(fd, bytes.data(), bytes.size(), offset);
                written = written && fsync(fd) == 0;
                ::close(fd);
                if (!written) return;
            }
            restored = records.empty() || dbf::restore_records({records.begin(), records.end()});
        },
        &failure);
    if (area && dbf::used(area)) {
        dbf::AreaScope in(area);
        if (!own) {
            dbf::close(area);
        } else {
            for (uint32_t r : locked) dbf::unlock_record(r);
        }
    }
    return restored;
}

// Done: played back and deleted; Finished: a complete unit, deleted; Kept: a complete unit whose journals in
// other directories still decide by this one; Left: could not be played now.
enum class Playback { Done, Finished, Kept, Left, Failed, Foreign, Damaged };

// Whether the unit's own journal at `own` (of the unit `token`) is complete: its first entry names the unit, its
// last one is the completion mark.
bool unit_completed(uint64_t token, const std::filesystem::path& own) {
    const int fd = ::open(own.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr size_t kHead = kMagicSize + 9 + sizeof(uint64_t), kMark = 9 + 4;
    char head[kHead], mark[kMark];
    struct stat st {};
    const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kHead + kMark) &&
                      ::pread(fd, head, kHead, 0) == static_cast<ssize_t>(kHead) &&
                      ::pread(fd, mark, kMark, st.st_size - static_cast<off_t>(kMark)) == static_cast<ssize_t>(kMark);
    ::close(fd);
    if (!read || std::memcmp(head, kMagic, kMagicSize) != 0) return false;
    const std::string_view first(head + kMagicSize, kHead - kMagicSize), last(mark, kMark);
    uint64_t named = 0;
    std::memcpy(&named, head + kMagicSize + 5, sizeof named);
    return first[0] == kUnit && valid_entry(first, checksum) == first.size() && named == token && last[0] == kDone &&
           valid_entry(last, checksum) == last.size();
}

// Plays back the journal open (and locked) at fd, then deletes it. `areas`: the work areas the unit wrote
// through, when it is played back by its own program. Left (the journal stays) when it could not be done; a
// foreign or damaged journal is never played: it stays for the caller to set aside. Failed: a file could not be
// written back (its name in `failed`); the journal stays for the next try.
Playback play_journal(int fd, const std::filesystem::path& path, const std::vector<int>& areas,
                      std::string* failed = nullptr) {
    std::string content;
    char buf[65536];
    ssize_t r;
    int64_t at = 0;
    while ((r = ::pread(fd, buf, sizeof buf, at)) > 0 || (r < 0 && errno == EINTR)) {
        if (r > 0) {
            content.append(buf, static_cast<size_t>(r));
            at += r;
        }
    }
    if (r < 0) return Playback::Left;
    Played played;
    switch (parse(content, path.parent_path(), played)) {
        case Content::Foreign: return Playback::Foreign;
        case Content::Damaged: return Playback::Damaged;
        case Content::Nothing:
            for (const auto& part : played.parts) {
                struct stat st {};
                if (::lstat(part.c_str(), &st) == 0) return Playback::Kept;
            }
            ::unlink(path.c_str());
            sync_directory(path.parent_path());
            return Playback::Finished;
        case Content::Unit:
            if (!played.owner.empty() && unit_completed(played.owner_token, played.owner)) {
                ::unlink(path.c_str());
                sync_directory(path.parent_path());
                return Playback::Finished;
            }
            for (const PlayedFile& f : played.files) {
                struct stat st {};
                if (::lstat(f.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Playback::Foreign;
            }
            if (!plausible(played)) return Playback::Foreign;
            // Shared tables first: when one cannot be undone yet (a record held elsewhere), nothing else is, so
            // the whole journal is played back later.
            for (const SharedTable& t : played.shared)
                if (!undo_shared(t, played.files, areas)) return Playback::Left;
            std::string failed_file;
            if (!play_back_held(played.files, areas.empty(), &failed_file)) {
                if (failed_file.empty()) return Playback::Left;
                if (failed) *failed = failed_file;
                return Playback::Failed;
            }
            break;
    }
    ::unlink(path.c_str());
    sync_directory(path.parent_path());
    return Playback::Done;
}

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

std::mt19937_64& random_source() {
    static std::mt19937_64 random{std::random_device{}()};
    return random;
}

std::filesystem::path random_name(const std::filesystem::path& dir, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "VK%06X%s", static_cast<unsigned>(random_source()() & 0xFFFFFF), extension);
    return dir / name;
}

// One journal file of a unit: the unit's files of one directory.
struct Part {
    enum class Role { Held, SharedTable, SharedMemo, SharedIndex };
    struct File {
        dev_t dev = 0;
        ino_t ino = 0;
        int64_t earlier = 0;
        std::map<int64_t, int64_t> saved;  // start -> end of the ranges already in the journal
        Role role = Role::Held;
        int64_t header_length = 0, record_length = 0;  // shared tables
    };
    int fd = -1;
    std::filesystem::path dir, path, making;
    std::vector<std::filesystem::path> hosts;
    std::vector<File> files;
    // Entries for changes kept in memory: written before those changes can reach their files.
    std::string pending;
    bool unsynced = false;  // entries written since the journal last reached the disk
    int64_t written = kMagicSize;  // the journal's length on the disk
    static constexpr size_t kPendingMost = 1 << 20;
    std::string refused;  // a file of another directory the unit was asked to take

    // A failed write or sync of the journal is final for the unit: what it held may not be on the disk, so no
    // further change may be made, and changes kept in memory are dropped, never written.
    bool failed = false;
    int error = 0;

    ~Part() { close_file(); }

    void close_file() {
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0) own_journals().erase({st.st_dev, st.st_ino});
        ::close(fd);
        fd = -1;
    }

    bool fail() {
        failed = true;
        error = errno ? errno : ENOSPC;
        return false;
    }

    bool write_pending() {
        if (failed) return false;
        if (pending.empty()) return true;
        if (!write_all(fd, pending.data(), pending.size())) return fail();
        // The disk starts on the entries now, so the barrier waits for little.
        sync_file_range(fd, written, static_cast<off_t>(pending.size()), SYNC_FILE_RANGE_WRITE);
        written += static_cast<int64_t>(pending.size());
        pending.clear();
        unsynced = true;
        return true;
    }

    bool append(Entry type, const std::string& payload) {
        pending += entry(type, payload);
        return write_pending();
    }

    // Before kept changes reach their files: the journal on the disk first.
    int barrier() {
        if (!write_pending()) return os::dos_error(error);
        if (unsynced && sync_journal(fd) != 0) {
            fail();
            return os::dos_error(error);
        }
        unsynced = false;
        return 0;
    }

    // Begins the journal file in `dir` under a name no recovery reads, locked, with its first entry. It is put in
    // place by place(), once it holds what a recovery needs: another station's recovery never finds a journal
    // of a live unit unlocked or without its header.
    bool make(const std::filesystem::path& directory, Entry type, const std::string& payload) {
        dir = directory;
        for (int tries = 0; fd < 0 && tries < 100; ++tries) {
            making = random_name(dir, kMakingExtension);
            fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
            if (fd < 0) continue;
            // Held while the unit lives: recovery leaves a locked journal alone. One that a recovery took for a
            // leftover between its making and the lock is made again.
            flock(fd, LOCK_EX);
            struct stat st {};
            if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd < 0) return fail();
        if (!write_all(fd, kMagic, kMagicSize)) return fail();
        return append(type, payload);
    }

    // The journal to the disk and under its name; on a failure nothing of it stays.
    bool place() {
        bool ok = !failed && refused.empty() && sync_journal(fd) == 0;
        bool placed = false;
        for (int tries = 0; ok && !placed && tries < 100; ++tries) {
            path = random_name(dir, kJournalExtension);
            // link() never replaces a journal that took the name meanwhile.
            if (::link(making.c_str(), path.c_str()) == 0) {
                placed = true;
            } else if (errno != EEXIST) {
                // A file system without hard links: a name nobody holds, then a rename.
                struct stat st {};
                if (::lstat(path.c_str(), &st) == 0) continue;
                placed = ok = ::rename(making.c_str(), path.c_str()) == 0;
            }
        }
        // The temporary name is gone, else the unit is not begun (a recovery may have taken it before the lock).
        ok = ok && placed && (::unlink(making.c_str()) == 0 || errno == ENOENT);
        struct stat st {};
        ok = ok && fstat(fd, &st) == 0 && st.st_nlink == 1;
        if (!ok) {
            if (!failed) fail();
            ::unlink(making.c_str());
            if (placed) ::unlink(path.c_str());
            close_file();
            return false;
        }
        own_journals().insert({st.st_dev, st.st_ino});
        sync_directory(dir);
        return true;
    }

    // Takes a file into the journal (once): its earlier length, or its whole content. `made`: a file of no
    // content yet is one the unit makes, removed by the playback.
    uint32_t add_file(const std::filesystem::path& host, bool whole, bool made = false) {
        struct stat st {};
        const bool exists = ::stat(host.c_str(), &st) == 0;
        for (size_t i = 0; i < files.size(); ++i)
            if (exists && files[i].dev == st.st_dev && files[i].ino == st.st_ino) return static_cast<uint32_t>(i);
        const uint32_t id = static_cast<uint32_t>(files.size());
        File f;
        f.dev = exists ? st.st_dev : 0;
        f.ino = exists ? st.st_ino : 0;
        f.earlier = exists && !(made && st.st_size == 0) ? st.st_size : -1;
        // Recovery plays only files of the journal's own directory.
        const std::string name = host.filename().string();
        if (!playable_name(name) || !same_directory(host.parent_path(), dir)) {
            if (refused.empty()) refused = host.string();
            failed = true;
        }
        std::string payload;
        put(payload, id);
        put(payload, f.earlier);
        payload += name;
        append(kFile, payload);
        if (whole && exists) {
            std::string content;
            put(content, id);
            if (!read_file(host, content)) fail();
            append(kWhole, content);
            f.earlier = 0;  // changes to it are not watched: the whole content comes back
            f.dev = 0;
            f.ino = 0;
        }
        files.push_back(std::move(f));
        hosts.push_back(host);
        return id;
    }

    // Takes in the files of the table open in an area: held exclusively, each file as it is; shared, which file
    // is which, for the playback through the engine.
    void add_table(int area, const std::vector<std::string>& table) {
        std::vector<uint32_t> ids;
        for (const std::string& f : table) ids.push_back(add_file(f, false));
        dbf::AreaScope in(area);
        if (dbf::exclusive() || files[ids.front()].role != Role::Held) return;
        File& t = files[ids.front()];
        t.role = Role::SharedTable;
        unsigned char header[12] = {};
        const int table_fd = ::open(table.front().c_str(), O_RDONLY | O_CLOEXEC);
        if (table_fd < 0 || ::pread(table_fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) fail();
        if (table_fd >= 0) ::close(table_fd);
        t.header_length = header[8] | (header[9] << 8);
        t.record_length = std::max(1, header[10] | (header[11] << 8));
        std::string payload;
        put(payload, ids.front());
        size_t next = 1;
        const bool memo = table.size() > 1 && is_memo_name(table[1]);
        put(payload, memo ? ids[next++] : kNone);
        if (memo) files[ids[1]].role = Role::SharedMemo;
        for (; next < ids.size(); ++next) {
            files[ids[next]].role = Role::SharedIndex;
            put(payload, ids[next]);
        }
        append(kShared, payload);
    }

    // Saves the earlier bytes of [from, to) of file id not saved yet (of a shared file: those it holds now).
    // `earlier`, when not null, holds the bytes of a held file from `from` on as they are now: a range not saved
    // yet has not changed since the unit began, so they are its earlier bytes and the file is not read.
    int save(uint32_t id, int source, int64_t from, int64_t to, const char* earlier = nullptr) {
        File& f = files[id];
        const bool held = f.role == Role::Held;
        if (held) to = std::min(to, f.earlier);
        int64_t at = from;
        while (at < to) {
            // The first saved range ending after `at`.
            auto it = f.saved.upper_bound(at);
            if (it != f.saved.begin()) {
                auto prev = std::prev(it);
                if (prev->second > at) {
                    at = prev->second;
                    continue;
                }
            }
            const int64_t gap_end = it == f.saved.end() ? to : std::min(to, it->first);
            // The entry is made in place at the end of the pending ones, its head filled in once its length is
            // known: the bytes copied or read straight into it.
            const size_t start = pending.size();
            const size_t n = static_cast<size_t>(gap_end - at);
            constexpr size_t kHead = 1 + 4 + 4 + 8;  // type, payload length, id, offset
            size_t kept = 0;
            if (earlier && held) {
                pending.append(kHead, '\0');
                pending.append(earlier + (at - from), n);
                kept = n;
            } else {
                pending.resize(start + kHead + n);
                char* out = pending.data() + start + kHead;
                size_t got = 0;
                while (got < n) {
                    const ssize_t r = ::pread(source, out + got, n - got, at + static_cast<int64_t>(got));
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got += static_cast<size_t>(r);
                }
                if (got < n && held) std::memset(out + got, 0, n - got);
                kept = held ? n : got;
                pending.resize(start + kHead + kept);
            }
            if (kept > 0) {
                char* head = pending.data() + start;
                head[0] = kBefore;
                const uint32_t length = static_cast<uint32_t>(4 + 8 + kept);
                std::memcpy(head + 1, &length, 4);
                std::memcpy(head + 5, &id, 4);
                std::memcpy(head + 9, &at, 8);
                put(pending, checksum(head, kHead + kept));
            } else {
                pending.resize(start);
            }
            mark_saved(f, at, gap_end);
            at = gap_end;
        }
        return 0;
    }

    // Records [start, end) as saved, merged with its neighbours: a range that follows on from the one before
    // (blocks changed in file order) extends it in place.
    static void mark_saved(File& f, int64_t start, int64_t end) {
        auto it = f.saved.lower_bound(start);
        while (it != f.saved.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = f.saved.erase(it);
        }
        if (it != f.saved.begin()) {
            auto prev = std::prev(it);
            if (prev->second >= start) {
                prev->second = std::max(prev->second, end);
                return;
            }
        }
        f.saved.emplace_hint(it, start, end);
    }


    static bool covered(const File& f, int64_t start, int64_t end) {
        auto it = f.saved.upper_bound(start);
        return it != f.saved.begin() && std::prev(it)->second >= end;
    }

    // A shared table's records the write reaches: each record there is journalled whole before its first
    // change, or as appended when the write makes it. The header (the count other stations move too) and the
    // end-of-file byte are not undone.
    int save_records(uint32_t id, int source, int64_t offset, int64_t end) {
        File& f = files[id];
        const int64_t first = std::max<int64_t>(0, (offset - f.header_length) / f.record_length);
        for (int64_t at = f.header_length + first * f.record_length; at < end; at += f.record_length) {
            const int64_t record_end = at + f.record_length;
            if (covered(f, at, record_end)) continue;
            std::string payload;
            put(payload, id);
            put(payload, at);
            const size_t n = static_cast<size_t>(f.record_length);
            payload.resize(payload.size() + n);
            const ssize_t got = ::pread(source, payload.data() + payload.size() - n, n, at);
            Entry type = kBefore;
            if (got != static_cast<ssize_t>(n)) {
                if (offset > at || end < record_end) continue;
                type = kAppended;
                payload.resize(payload.size() - n);
                put(payload, f.record_length);
            }
            if (!append(type, payload)) return os::dos_error(error);
            mark_saved(f, at, record_end);
        }
        return 0;
    }

    // A change of file `id` about to be made: its earlier bytes go to the journal first.
    int change(uint32_t id, int source, int64_t offset, int64_t length, bool kept, const char* earlier) {
        const File& f = files[id];
        int rc = 0;
        switch (f.role) {
            case Role::Held:
                rc = save(id, source, offset, length < 0 ? f.earlier : offset + length, length < 0 ? nullptr : earlier);
                break;
            case Role::SharedTable:
                // A cut of a shared table only takes back an append that failed.
                if (length < 0 || offset + length <= f.header_length) return 0;
                rc = save_records(id, source, offset, offset + length);
                break;
            case Role::SharedMemo:
                if (length < 0 || offset + length <= kMemoHeader) return 0;
                rc = save(id, source, std::max(offset, kMemoHeader), offset + length);
                break;
            case Role::SharedIndex:
                return 0;  // undone by key through the table
        }
        if (rc) return rc;
        // A change made at once needs its entry written first; kept ones wait for the barrier.
        if ((!kept || pending.size() >= kPendingMost) && !write_pending()) return os::dos_error(error);
        return 0;
    }
};

}  // namespace

// A unit: its own journal, in the directory of its first table, and one in each other directory whose tables it
// took in while it ran. Commit marks the own journal complete first: from then on the unit is done, and a
// recovery deletes the other journals unplayed; the own journal stays until they are gone.
struct WriteJournal::Impl {
    std::vector<std::unique_ptr<Part>> parts;  // [0]: the unit's own journal
    std::vector<int> areas;
    uint64_t token = 0;
    bool takes_written = false;
    std::map<uint64_t, std::pair<Part*, uint32_t>> known;  // engine open -> the unit's file (null: not the unit's)

    int failure() const {
        for (const auto& p : parts)
            if (p->failed) return os::dos_error(p->error ? p->error : ENOSPC);
        return 0;
    }

    // The unit's file an open of the engine writes to, learnt once per open.
    std::pair<Part*, uint32_t> locate(int source, uint64_t open) {
        if (open) {
            if (auto it = known.find(open); it != known.end()) return it->second;
        }
        std::pair<Part*, uint32_t> found{nullptr, 0};
        struct stat st {};
        if (fstat(source, &st) == 0)
            for (const auto& p : parts)
                for (size_t i = 0; i < p->files.size(); ++i)
                    if (p->files[i].dev == st.st_dev && p->files[i].ino == st.st_ino)
                        found = {p.get(), static_cast<uint32_t>(i)};
        if (open) known[open] = found;
        return found;
    }

    // The unit's journal of a directory; another directory's is begun, naming the unit's own one, which names it
    // in turn before any change of its files is made.
    Part* part_for(const std::filesystem::path& dir) {
        for (const auto& p : parts)
            if (same_directory(p->dir, dir)) return p.get();
        auto part = std::make_unique<Part>();
        std::string owner;
        put(owner, token);
        owner += std::filesystem::absolute(parts.front()->path).string();
        if (!part->make(dir, kOwnedBy, owner) || !part->place()) return nullptr;
        if (!parts.front()->append(kPart, std::filesystem::absolute(part->path).string())) return nullptr;
        parts.push_back(std::move(part));
        return parts.back().get();
    }

    bool join_area(int area) {
        const std::vector<std::string> table = dbf::table_files(area);
        if (table.empty()) return false;
        if (std::find(areas.begin(), areas.end(), area) == areas.end()) areas.push_back(area);
        Part* part = part_for(std::filesystem::path(table.front()).parent_path());
        if (!part) return false;
        part->add_table(area, table);
        known.clear();
        return !part->failed;
    }

    // A file written while the unit runs that is not the unit's yet: the table open with it joins the unit, or,
    // when no area has it open (a file being made), the file alone.
    void join_written(int source) {
        struct stat st {};
        if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) return;
        for (int n = 1; n <= dbf::kMaxAreas; ++n) {
            if (!dbf::used(n)) continue;
            for (const std::string& f : dbf::table_files(n)) {
                struct stat open_st {};
                if (::stat(f.c_str(), &open_st) == 0 && open_st.st_dev == st.st_dev && open_st.st_ino == st.st_ino) {
                    join_area(n);
                    return;
                }
            }
        }
        std::error_code ec;
        const std::filesystem::path host = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(source), ec);
        if (ec || !playable_name(host.filename().string())) return;
        if (Part* part = part_for(host.parent_path())) {
            part->add_file(host, false, true);
            known.clear();
        }
    }

    int watch(int source, uint64_t open, int64_t offset, int64_t length, bool kept, const char* earlier) {
        if (length == 0) {
            for (const auto& p : parts)
                if (const int rc = p->barrier()) return rc;
            return 0;
        }
        auto [part, id] = locate(source, open);
        if (!part && takes_written) {
            join_written(source);
            known.erase(open);
            std::tie(part, id) = locate(source, open);
        }
        if (const int rc = failure()) return rc;
        return part ? part->change(id, source, offset, length, kept, earlier) : 0;
    }
};

std::unique_ptr<WriteJournal> WriteJournal::begin(const JournalFiles& request, std::string* error) {
    auto fail = [&](const std::string& text) -> std::unique_ptr<WriteJournal> {
        if (error) *error = text;
        return nullptr;
    };
    std::vector<std::vector<std::string>> tables;
    for (int area : request.areas)
        if (std::vector<std::string> files = dbf::table_files(area); !files.empty()) tables.push_back(std::move(files));
    if (tables.empty()) return fail("no table to journal");

    std::unique_ptr<WriteJournal> j(new WriteJournal);
    j->impl_ = std::make_unique<Impl>();
    Impl& im = *j->impl_;
    im.areas = request.areas;
    im.takes_written = request.written_tables;
    im.token = random_source()();
    Part& own = *im.parts.emplace_back(std::make_unique<Part>());
    std::string token;
    put(token, im.token);
    if (own.make(std::filesystem::path(tables.front().front()).parent_path(), kUnit, token)) {
        for (size_t i = 0; i < tables.size(); ++i) own.add_table(request.areas[i], tables[i]);
        for (const auto& w : request.whole_files) own.add_file(w, true);
    }
    const std::string refused = own.refused;
    if (!own.place()) {
        const int e = own.error;
        return fail(!refused.empty() ? "Plik spoza katalogu dziennika: " + refused
                                     : os::error_text(e ? e : ENOSPC));
    }
    j->path_ = own.path;
    Impl* watched = &im;
    dbf::set_change_watch(
        [watched](int fd, uint64_t open, int64_t offset, int64_t length, bool kept, const char* earlier) {
            return watched->watch(fd, open, offset, length, kept, earlier);
        });
    // Every change is journalled before it is made, so tables held exclusively may keep their changes in
    // memory until the commit: a unit cut short is played back either way.
    dbf::set_write_back(true);
    return j;
}

WriteJournal::~WriteJournal() {
    if (!impl_ || impl_->parts.empty() || impl_->parts.front()->fd < 0) return;
    dbf::set_write_back(false);
    dbf::set_change_watch({});
    for (const auto& p : impl_->parts) p->write_pending();
}

bool WriteJournal::join(int area) {
    Impl& im = *impl_;
    return im.parts.front()->fd >= 0 && !im.failure() && im.join_area(area);
}

bool WriteJournal::commit() {
    Impl& im = *impl_;
    Part& own = *im.parts.front();
    if (own.fd < 0) return false;
    bool ok = dbf::set_write_back(false) == 0;
    dbf::set_change_watch({});
    for (const auto& p : im.parts) ok = p->write_pending() && ok;
    for (const auto& p : im.parts)
        for (const auto& h : p->hosts) ok = ok && sync_file(h);
    if (!ok) return false;
    // The completion mark: once it is on the disk the unit is done. A mark that failed is cut off again, so
    // the unit can still be played back; when even that fails, the mark may stand, and the unit is done.
    const int64_t unmarked = own.written;
    if (!own.append(kDone, std::string(4, '\0')) || sync_journal(own.fd) != 0) {
        if (ftruncate(own.fd, unmarked) == 0) {
            own.fail();
            return false;
        }
    }
    // The other directories' journals go first: the own one, complete, answers for them until they are gone.
    for (auto it = im.parts.rbegin(); it != im.parts.rend(); ++it) {
        Part& p = **it;
        ::unlink(p.path.c_str());
        sync_directory(p.dir);
        p.close_file();
    }
    return true;
}

bool WriteJournal::note_appended(int area, uint32_t recno) {
    Impl& im = *impl_;
    const std::vector<std::string> files = dbf::table_files(area);
    if (im.parts.front()->fd < 0 || files.empty() || recno == 0) return false;
    const int fd = ::open(files.front().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[12];
    struct stat st {};
    const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && fstat(fd, &st) == 0;
    ::close(fd);
    if (!read) return false;
    const int64_t header_length = header[8] | (header[9] << 8), record_length = header[10] | (header[11] << 8);
    const int64_t offset = header_length + (static_cast<int64_t>(recno) - 1) * record_length;
    for (const auto& part : im.parts) {
        for (size_t id = 0; id < part->files.size(); ++id) {
            Part::File& f = part->files[id];
            if (f.dev != st.st_dev || f.ino != st.st_ino) continue;
            if (offset + record_length > f.earlier) return false;
            std::string payload;
            put(payload, static_cast<uint32_t>(id));
            put(payload, offset);
            payload += '*';
            payload.append(static_cast<size_t>(record_length - 1), ' ');
            if (!part->append(kBefore, payload)) return false;
            Part::mark_saved(f, offset, offset + record_length);
            return true;
        }
    }
    return false;
}

bool WriteJournal::roll_back() {
    Impl& im = *impl_;
    if (im.parts.front()->fd < 0) return false;
    dbf::set_write_back(false);
    dbf::set_change_watch({});
    for (const auto& p : im.parts) p->write_pending();
    // The other directories' journals first: each plays back while the own one, unfinished, still stands.
    bool ok = true;
    for (auto it = im.parts.rbegin(); it != im.parts.rend(); ++it) {
        Part& p = **it;
        ok = play_journal(p.fd, p.path, im.areas) == Playback::Done && ok;
        p.close_file();
    }
    return ok;
}

namespace {

// A journal whose making was cut short (its program killed before it was put in place) is removed once nobody
// holds it: it never held a change.
void remove_leftover(const std::filesystem::path& making) {
    const int fd = ::open(making.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(making.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(making.c_str());
    ::close(fd);
}

}  // namespace

int recover_journals(const std::filesystem::path& directory, Recovery* report) {
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec) return 0;
    std::vector<std::filesystem::path> names;
    for (const auto& e : it) {
        if (is_journal_name(e.path())) names.push_back(e.path());
        if (upper_extension(e.path()) == kMakingExtension) remove_leftover(e.path());
    }
    int played = 0;
    for (const auto& name : names) {
        const int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0 && S_ISREG(st.st_mode)) {
            std::string failed;
            const Playback result = play_journal(fd, name, {}, &failed);
            if (result == Playback::Done) ++played;
            if (result == Playback::Failed && report) report->failed.push_back(failed);
            if (result == Playback::Foreign || result == Playback::Damaged) {
                // Set aside under a name no recovery plays, for whoever looks into it.
                const bool damaged = result == Playback::Damaged;
                std::filesystem::path aside = name;
                aside += damaged ? kDamagedSuffix : kForeignSuffix;
                if (::rename(name.c_str(), aside.c_str()) == 0) sync_directory(directory);
                if (report) (damaged ? report->damaged : report->foreign).push_back(aside.filename().string());
            }
        }
        ::close(fd);
    }
    if (report) report->played += played;
    return played;
}

bool held_by_unit(const std::filesystem::path& table) {
    for (int round = 0;; ++round) {
        const Hold hold = hold_of(table);
        if (hold == Hold::Free) return false;
        if (hold == Hold::Held || round > 0) return true;
        recover_and_report(table.parent_path());
    }
}

std::string undone_text(bool restored) {
    return restored ? "Dane pozostały bez zmian." : "Zmiany zostaną wycofane przy następnym otwarciu zbiorów.";
}

int recover_and_report(const std::filesystem::path& directory, Recovery* report) {
    Recovery found;
    const int played = recover_journals(directory, &found);
    const std::string where = os::from_host(directory);
    for (const std::string& name : found.foreign)
        startup::alert("Obcy plik dziennika zmian w katalogu " + where + ";odłożony jako " + name +
                       ", nie został wykonany.");
    for (const std::string& name : found.damaged)
        startup::alert("Uszkodzony dziennik zmian w katalogu " + where + ";odłożony jako " + name +
                       ";Przerwana operacja nie została wycofana: zbiory są uszkodzone.");
    for (const std::string& name : found.failed)
        startup::alert("Nie udało się wycofać przerwanej operacji w katalogu " + where + ":;nie można zapisać zbioru " +
                       name + ".;Dziennik zmian zachowano: wycofanie zostanie powtórzone przy następnym otwarciu zbiorów.");
    if (played > 0) startup::alert("Przerwana operacja została wycofana (" + where + ")");
    if (report) *report = std::move(found);
    return played;
}

void write_out_pending(const std::vector<int>& areas) {
    for (int area : areas) {
        ErrorInfo ignored;
        run_protected(
            [area] {
                dbf::AreaScope a(area);
                dbf::commit();
            },
            &ignored);
    }
}

bool write_as_unit(const std::vector<int>& areas, const std::function<bool()>& write) {
    if (dbf::change_watch_set()) return write();
    std::string error;
    const std::unique_ptr<WriteJournal> unit = WriteJournal::begin({areas, {}}, &error);
    if (!unit) {
        startup::alert("Nie można założyć dziennika zmian;" + error + ";Zmiany nie zostały zapisane.");
        return false;
    }
    // A write error of the writes themselves (a full disk) ends in the unit's failure path like one of the
    // commit.
    bool written = false;
    ErrorInfo failure;
    const bool ran = run_protected([&] { written = write(); }, &failure);
    if (ran && unit->commit()) return written;
    if (!ran) write_out_pending(areas);
    // Played back at once (through the areas, under their locks) when no table is held exclusively: the user
    // must not repeat a write that is still there.
    bool exclusive = false;
    for (int area : areas) {
        dbf::AreaScope a(area);
        exclusive = exclusive || dbf::exclusive();
    }
    const bool restored = !exclusive && unit->roll_back();
    if (restored) {
        for (int area : areas) {
            dbf::AreaScope a(area);
            dbf::reread_after_playback();
        }
    }
    std::string cause;
    if (!ran) {
        cause = failure.description;
        if (!failure.filename.empty()) cause += " " + failure.filename;
        if (failure.os_code != 0) cause += " (" + startup::ERRDOSDESC(failure.os_code) + ")";
        cause += ";";
    }
    startup::alert("Nie udało się zapisać zmian na dysk.;" + cause + undone_text(restored));
    return false;
}

}  // namespace vk::tables
