// The playback of the write journal: an abandoned unit's journal read, checked and played back, by the unit's
// own program or by the recovery of a directory, and what the journals say of a table's holder.
#include "tables/write_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "startup/alert_by_name.h"
#include "tables/internal/write_journal_parts.h"

namespace vk::tables {

namespace {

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
    std::string station;  // that made the unit (empty: not said, a journal of an earlier build)
};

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
        if (type == kUnit) {
            if (p.size() > sizeof(uint64_t)) played.station = std::string(p.substr(sizeof(uint64_t)));
            continue;
        }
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

// How the unfinished journal at fd names the file `name`: not at all (or its unit is complete), as held by
// its program, or as a file of a table shared with other stations. Only the entries' heads are read, and the
// payloads of file and shared-table entries.
enum class Named { No, Held, Shared };
Named named_as(int fd, const std::string& name) {
    int64_t at = kMagicSize;
    std::optional<uint32_t> id;
    bool shared = false;
    for (;;) {
        char head[5];
        if (::pread(fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) break;
        uint32_t length = 0;
        std::memcpy(&length, head + 1, 4);
        const char type = head[0];
        if (type == kDone) return Named::No;  // complete: nothing is held any longer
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
    if (!id) return Named::No;
    return shared ? Named::Shared : Named::Held;
}

// Whether `test` holds for a journal of the directory: each opened for reading (a regular file, `st` its status),
// until one does.
bool any_journal(const std::filesystem::path& directory,
                 const std::function<bool(int fd, const std::filesystem::path& name, const struct stat& st)>& test) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(directory, ec)) {
        if (!is_journal_name(e.path())) continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool found = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && test(fd, e.path(), st);
        ::close(fd);
        if (found) return true;
    }
    return false;
}

enum class Hold { Free, Held, Abandoned };

// What the directory's journals say of a table: held by a unit of another program that lives or is being played
// back, named by an abandoned one still to be played, or free.
Hold hold_of(const std::filesystem::path& table) {
    Hold found = Hold::Free;
    const bool held = any_journal(table.parent_path(), [&](int fd, const std::filesystem::path&, const struct stat& st) {
        if (own_journals().count({st.st_dev, st.st_ino}) || named_as(fd, table.filename().string()) != Named::Held)
            return false;
        found = Hold::Abandoned;
        return flock(fd, LOCK_SH | LOCK_NB) != 0;
    });
    return held ? Hold::Held : found;
}

// Work areas from this one on open a shared table for its playback when no area of the unit has it open.
constexpr int kPlaybackAreas = 1000;

// The area among `areas` that has the table open, 0 when none; of several, one that locks a record of
// `records` (the program's own lock must not stand in the way of the playback).
int area_holding(const std::filesystem::path& table, const std::vector<int>& areas,
                 const std::map<uint32_t, std::string>& records) {
    struct stat want {};
    if (::stat(table.c_str(), &want) != 0) return 0;
    int found = 0;
    for (int area : areas) {
        const std::vector<std::string> files = dbf::table_files(area);
        struct stat st {};
        if (files.empty() || ::stat(files.front().c_str(), &st) != 0 || st.st_dev != want.st_dev ||
            st.st_ino != want.st_ino)
            continue;
        dbf::AreaScope in(area);
        for (const auto& entry : records)
            if (dbf::is_locked(entry.first)) return area;
        if (!found) found = area;
    }
    return found;
}

// Tries a lock for a while: another station may hold it for a moment.
bool lock_waiting(const std::function<bool()>& lock) {
    for (int tries = 0; tries < 100; ++tries) {
        if (lock()) return true;
        ::usleep(20000);
    }
    return false;
}

// The records from..to (counted from 1) of a table file that are deleted and blank: claimed places.
std::vector<uint32_t> deleted_records(const std::filesystem::path& host, int64_t header_length, int64_t record_length,
                                      int64_t from, int64_t to) {
    std::vector<uint32_t> found;
    if (from > to) return found;
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return found;
    std::string deleted(static_cast<size_t>(record_length), ' ');
    deleted[0] = '*';
    constexpr int64_t kChunk = 256;
    std::string buf;
    for (int64_t first = from; first <= to; first += kChunk) {
        const int64_t n = std::min(kChunk, to - first + 1);
        buf.resize(static_cast<size_t>(n * record_length));
        const ssize_t got = ::pread(fd, buf.data(), buf.size(), header_length + (first - 1) * record_length);
        if (got <= 0) break;
        for (int64_t i = 0; (i + 1) * record_length <= got; ++i)
            if (std::memcmp(buf.data() + i * record_length, deleted.data(), deleted.size()) == 0)
                found.push_back(static_cast<uint32_t>(first + i));
    }
    ::close(fd);
    return found;
}

// Opens an index of a shared table for its playback, as the next order of the current area. One that is
// missing or broken is left out: the playback does not wait for it, and the table's next open builds it anew
// from the records as they are after the playback. False when it cannot be opened now for another reason.
bool add_played_index(const std::filesystem::path& host) {
    ErrorInfo failure;
    bool added = false;
    if (run_protected([&] { added = dbf::add_index(os::from_host(host)); }, &failure) && added) return true;
    std::error_code ec;
    return failure.gen_code == gen::kCorruption || !std::filesystem::exists(host, ec);
}

// Undoes a unit's changes to a table other stations share, under the locks of the records it changed: their
// earlier contents come back, the records it appended are blanked and marked deleted, every order follows by
// key and memo blocks it rewrote in place get their text back. Nothing is cut off and no page is set back, so
// what other stations wrote meanwhile stays. False when a record stays held elsewhere or a write fails.
bool undo_shared(const SharedTable& t, const std::vector<PlayedFile>& files, const std::vector<int>& areas) {
    const PlayedFile& table = files[t.table];
    unsigned char header[12];
    int64_t size = 0;
    {
        const int fd = ::open(table.host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;  // the table is gone: nothing left to undo
        struct stat st {};
        const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                          fstat(fd, &st) == 0;
        ::close(fd);
        if (!read) return false;
        size = st.st_size;
    }
    const int64_t header_length = header[8] | (header[9] << 8), record_length = header[10] | (header[11] << 8);
    if (record_length <= 0) return false;
    uint32_t count = 0;
    std::memcpy(&count, header + 4, sizeof count);
    // Records past the header's count (an append stopped before its count, perhaps with its place claimed before
    // its entry was written) are cut off below.
    const bool uncounted = size > header_length + static_cast<int64_t>(count) * record_length + 1;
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
    // Records past what the table held when the unit took it in that stand deleted and blank, unnamed by the
    // journal: the unit may have been stopped between claiming a record's place and naming it, and another
    // station's append, counting that record, left it where no order holds it. Each is written back as it is
    // under its lock, which gives it its place in the orders; one held elsewhere is left to its holder.
    const int64_t held = std::max<int64_t>(0, (table.earlier - header_length) / record_length);
    std::set<uint32_t> unnamed;
    for (const uint32_t r : deleted_records(table.host, header_length, record_length, held + 1, count))
        if (!records.count(r)) unnamed.insert(r);
    if (records.empty() && memo_blocks.empty() && !uncounted && unnamed.empty()) return true;

    dbf::AreaScope previous(dbf::select());
    int area = area_holding(table.host, areas, records);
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
                    if (!add_played_index(files[index].host)) return;
            }
            dbf::select(area);
            // Records appended but not yet counted in the header (the append stopped before its count) were
            // never seen by another station: they are cut off, so the table's length and count are as before.
            if (!table.appended.empty() || uncounted) {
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
            for (const uint32_t r : unnamed) {
                if (r > dbf::lastrec()) break;
                if (!dbf::is_locked(r)) {
                    if (!dbf::rlock(r, true)) continue;
                    locked.push_back(r);
                }
                // Read again under the lock: a live station's append fills its record before it lets it go.
                if (!deleted_records(table.host, header_length, record_length, r, r).empty())
                    records.emplace(r, deleted);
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

std::set<std::pair<dev_t, ino_t>>& own_journals() {
    static std::set<std::pair<dev_t, ino_t>> own;
    return own;
}

// Whether the journal at fd is one of this program's live units (played back by its own roll_back).
bool live_here(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && own_journals().count({st.st_dev, st.st_ino}) > 0;
}

// Plays back the journal open (and locked) at fd, then deletes it. `areas`: the work areas a shared table is
// played back through when one of them holds it (the unit's own program, or this program before its next
// unit). Left (the journal stays) when it could not be done; a foreign or damaged journal is never played: it
// stays for the caller to set aside. Failed: a file could not be written back (its name in `failed`); the
// journal stays for the next try.
Playback play_journal(int fd, const std::filesystem::path& path, const std::vector<int>& areas,
                      std::string* failed, std::string* station) {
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
    const Content found = parse(content, path.parent_path(), played);
    if (station) *station = played.station;
    switch (found) {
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
            if (!play_back_held(played.files, !live_here(fd), &failed_file)) {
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

namespace {

// recover_journals, shared tables that areas of this program hold played back through them (`through`).
int recover_through(const std::filesystem::path& directory, const std::vector<int>& through,
                    Recovery* report) {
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
            std::string failed, station;
            const Playback result = play_journal(fd, name, through, &failed, &station);
            if (result == Playback::Done) ++played;
            if (result == Playback::Done && report && !station.empty() && station != os::station_name()) ++report->others;
            if (result == Playback::Failed && report) report->failed.push_back(failed);
            if ((result == Playback::Left || result == Playback::Failed) && report &&
                station == os::station_name())
                ++report->own_left;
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

}  // namespace

int recover_journals(const std::filesystem::path& directory, Recovery* report) {
    return recover_through(directory, {}, report);
}

bool held_by_unit(const std::filesystem::path& table) {
    for (int round = 0;; ++round) {
        const Hold hold = hold_of(table);
        if (hold == Hold::Free) return false;
        if (hold == Hold::Held || round > 0) return true;
        recover_and_report(table.parent_path());
    }
}

bool pending_unit_names(const std::filesystem::path& file) {
    return any_journal(file.parent_path(), [&](int fd, const std::filesystem::path&, const struct stat& st) {
        return !own_journals().count({st.st_dev, st.st_ino}) && named_as(fd, file.filename().string()) != Named::No;
    });
}

std::string pending_unit_reason() {
    return "Przerwana operacja na tym zbiorze nie została jeszcze wycofana;(zostanie wycofana przy następnym "
           "otwarciu zbiorów, gdy inne;stanowisko zwolni jej rekordy, a zapis na dysk będzie możliwy).";
}

bool records_may_move(int area) {
    const std::vector<std::string> files = dbf::table_files(area);
    if (files.empty() || !pending_unit_names(files.front())) return true;
    startup::alert("Rekordy zbioru " + os::from_host(files.front()) + " nie mogą być teraz przeniesione.;" +
                   pending_unit_reason());
    return false;
}

std::string undone_text(bool restored) {
    return restored ? "Dane pozostały bez zmian." : "Zmiany zostaną wycofane przy następnym otwarciu zbiorów.";
}

namespace {

int recover_and_report_through(const std::filesystem::path& directory, const std::vector<int>& through,
                               Recovery* report) {
    Recovery found;
    const int played = recover_through(directory, through, &found);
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
    if (played > found.others) startup::alert("Przerwana operacja została wycofana (" + where + ")");
    if (found.others > 0) startup::alert("Przerwana operacja innego stanowiska została wycofana (" + where + ")");
    if (report) *report = std::move(found);
    return played;
}

// The areas of this program whose tables lie in a directory (host path).
std::vector<int> areas_in(const std::filesystem::path& directory) {
    std::vector<int> found;
    for (int area = 1; area <= dbf::kMaxAreas; ++area) {
        if (!dbf::used(area)) continue;
        const std::vector<std::string> files = dbf::table_files(area);
        if (!files.empty() && same_directory(std::filesystem::path(files.front()).parent_path(), directory))
            found.push_back(area);
    }
    return found;
}

// Whether a unit this station left in a directory waits for its playback: the journal of an unfinished unit it
// made, held by no running unit.
bool left_by_this_station(const std::filesystem::path& directory) {
    return any_journal(directory, [&](int fd, const std::filesystem::path& name, const struct stat& st) {
        std::string content;
        if (flock(fd, LOCK_SH | LOCK_NB) != 0 || st.st_nlink == 0 || !read_file(name, content)) return false;
        Played played;
        return parse(content, directory, played) == Content::Unit && played.station == os::station_name() &&
               (played.owner.empty() || !unit_completed(played.owner_token, played.owner));
    });
}

}  // namespace

int recover_and_report(const std::filesystem::path& directory, Recovery* report) {
    return recover_and_report_through(directory, {}, report);
}

bool recover_before_unit(const std::filesystem::path& directory) {
    // Inside a running unit a playback's writes would become that unit's changes (and its own playback would
    // bring back what the playback undid): the left unit waits for a save begun outside any unit, or the next
    // open of the tables.
    if (dbf::change_watch_set()) {
        if (!left_by_this_station(directory)) return true;
        startup::alert("Przerwana operacja tego stanowiska (" + os::from_host(directory) +
                       ") nie została jeszcze wycofana;(zostanie wycofana przy następnym otwarciu zbiorów).;Zapis "
                       "będzie możliwy po jej wycofaniu.;Dane pozostały bez zmian.");
        return false;
    }
    // A unit this station left is played back through the areas that hold its tables here: the records they
    // lock are this program's, and must not stand in its way.
    const std::vector<int> areas = areas_in(directory);
    Recovery found;
    if (recover_and_report_through(directory, areas, &found) > 0) {
        for (int area : areas) {
            dbf::AreaScope in(area);
            dbf::reread_after_playback();
        }
    }
    if (found.own_left == 0) return true;
    startup::alert(
        "Nie udało się wycofać przerwanej operacji tego stanowiska (" + os::from_host(directory) +
        ");Zapis będzie możliwy po jej wycofaniu, które powtórzy następny;zapis, gdy zapis na dysk "
        "będzie możliwy, a inne stanowisko;zwolni jej rekordy.;Dane pozostały bez zmian.");
    return false;
}

}  // namespace vk::tables
