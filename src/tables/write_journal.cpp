#include "tables/write_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/temp_files.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "tables/internal/write_journal_parts.h"

namespace vk::tables {

namespace {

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

    // Begins the journal file in `dir` under a name no recovery reads, locked, with its first entry and the
    // unit's station. It is put in place by place(), once it holds what a recovery needs: another station's
    // recovery never finds a journal of a live unit unlocked or without its header.
    bool make(const std::filesystem::path& directory, Entry type, const std::string& payload, uint64_t token) {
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
        std::string station;
        put(station, token);
        station += os::station_name();
        return append(type, payload) && append(kUnit, station);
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
        // The name on the disk as well: a journal whose name could be lost with the directory is no journal.
        ok = ok && sync_journal_name(dir) == 0;
        if (!ok) {
            if (!failed) fail();
            ::unlink(making.c_str());
            if (placed) ::unlink(path.c_str());
            close_file();
            return false;
        }
        own_journals().insert({st.st_dev, st.st_ino});
        return true;
    }

    // Takes a file into the journal (once): its earlier length, or its whole content. `made`: a file of no
    // content yet is one the unit makes, removed by the playback.
    uint32_t add_file(const std::filesystem::path& host, bool whole, bool made = false) {
        struct stat st {};
        const bool exists = ::stat(host.c_str(), &st) == 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (exists && files[i].dev == st.st_dev && files[i].ino == st.st_ino) return static_cast<uint32_t>(i);
            // Joined before it was made: known from now on by the file it became.
            if (files[i].earlier < 0 && files[i].ino == 0 && hosts[i].filename() == host.filename() &&
                same_directory(hosts[i].parent_path(), host.parent_path())) {
                files[i].dev = exists ? st.st_dev : 0;
                files[i].ino = exists ? st.st_ino : 0;
                return static_cast<uint32_t>(i);
            }
        }
        const uint32_t id = static_cast<uint32_t>(files.size());
        File f;
        f.dev = exists ? st.st_dev : 0;
        f.ino = exists ? st.st_ino : 0;
        f.earlier = exists && !(made && st.st_size == 0) ? st.st_size : -1;
        // Recovery plays only files of the journal's own directory.
        const std::string name = host.filename().string();
        if (!playable_name(name) || !same_directory(host.parent_path(), dir)) {
            if (refused.empty()) refused = os::shown_file_name(host);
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
    void add_table(int area, std::vector<std::string> table) {
        // An index in this process's private directory beside a table of another (a register's temporary
        // order) stays out: no other station or later program reads it, and no open of the table takes it
        // back. The engine keeps it in line as the unit writes; a shared table's playback through the area
        // brings it in line with every other order, one held exclusively is played back only once closed
        // (the index with it); a stopped program leaves it behind unread.
        if (!os::in_private_temp_dir(table.front()))
            table.erase(std::remove_if(table.begin() + 1, table.end(),
                                       [](const std::string& f) { return os::in_private_temp_dir(f); }),
                        table.end());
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
                if (const int rc = claim(f, source, at)) return rc;
                type = kAppended;
                payload.resize(payload.size() - n);
                put(payload, f.record_length);
            }
            if (!append(type, payload)) return os::dos_error(error);
            mark_saved(f, at, record_end);
        }
        return 0;
    }

    // The place of a record the unit is about to append to a shared table, taken before the journal names it: a
    // deleted blank record and the end mark written there make the file hold it, so another station's append
    // (which goes after the records a file holds, counted or not) never lands there. Whatever the playback finds
    // at a place the journal names as appended is then this unit's record, and blanking it touches nobody else's.
    // Stopped before its entry, the unit leaves a deleted blank record past the count, which the playback cuts
    // off (or, counted meanwhile by another station's append, a deleted blank record the playback puts in the
    // orders).
    static int claim(const File& f, int source, int64_t at) {
        std::string blank(static_cast<size_t>(f.record_length) + 1, ' ');
        blank.front() = '*';
        blank.back() = '\x1A';
        if (const int e = os::io_fault(os::IoStep::FileWrite)) return os::dos_error(e);
        errno = 0;
        if (!pwrite_all(source, blank.data(), blank.size(), at)) return os::dos_error(errno ? errno : ENOSPC);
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
    int nested = 0;  // units begun inside this one, not ended yet
    // Ended by a nested unit that failed: played back at once (`restored` its result), or left for the next
    // recovery. Either way the unit changes nothing more.
    enum class End { Running, Undone, Left } end = End::Running;
    bool restored = false;
    bool broken = false;  // a nested unit was given up unfinished: the unit may not commit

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
        // A journal that could not be made there fails the unit: no change of that directory may go unjournalled.
        if (!part->make(dir, kOwnedBy, owner, token) || !part->place()) {
            errno = part->error;
            parts.front()->fail();
            return nullptr;
        }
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
        if (end != End::Running) return os::dos_error(ECANCELED);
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

namespace {

// The unit whose change watch is set (one at a time in the program).
WriteJournal::Impl*& live_unit() {
    static WriteJournal::Impl* live = nullptr;
    return live;
}

void stop_watching() {
    dbf::set_change_watch(nullptr);
    live_unit() = nullptr;
}

}  // namespace

std::unique_ptr<WriteJournal> WriteJournal::begin(const JournalFiles& request, std::string* error) {
    auto fail = [&](const std::string& text) -> std::unique_ptr<WriteJournal> {
        if (error) *error = text;
        return nullptr;
    };
    if (Impl* running = live_unit()) {
        // Nested: the running unit takes in this one's tables and files before any change of them.
        Impl& im = *running;
        bool joined = im.end == Impl::End::Running && !im.broken && !im.failure();
        for (int area : request.areas)
            if (joined && !dbf::table_files(area).empty()) joined = im.join_area(area);
        for (const std::string& w : request.whole_files) {
            if (!joined) break;
            Part* part = im.part_for(std::filesystem::path(w).parent_path());
            joined = part != nullptr;
            if (joined && std::find(part->hosts.begin(), part->hosts.end(), std::filesystem::path(w)) == part->hosts.end())
                part->add_file(w, true);
            joined = joined && !part->failed;
        }
        if (!joined) {
            std::string text = "Nie udało się zapisać zmian na dysk";
            for (const auto& p : im.parts)
                if (p->failed) text = os::error_text(p->error ? p->error : ENOSPC);
            // The running unit cannot go on without this one's tables: played back now, as this unit's failure
            // would play it back, and told with this unit's refusal.
            WriteJournal undo;
            undo.unit_ = running;
            undo.nested_ = true;
            undo.ended_ = true;
            return fail(text + ";" + undone_text(undo.roll_back()));
        }
        std::unique_ptr<WriteJournal> j(new WriteJournal);
        j->unit_ = running;
        j->nested_ = true;
        j->outer_took_written_ = im.takes_written;
        im.takes_written = im.takes_written || request.written_tables;
        ++im.nested;
        j->path_ = im.parts.front()->path;
        return j;
    }
    std::vector<std::vector<std::string>> tables;
    for (int area : request.areas)
        if (std::vector<std::string> files = dbf::table_files(area); !files.empty()) tables.push_back(std::move(files));
    if (tables.empty()) return fail("no table to journal");

    std::unique_ptr<WriteJournal> j(new WriteJournal);
    j->impl_ = std::make_unique<Impl>();
    j->unit_ = j->impl_.get();
    Impl& im = *j->impl_;
    im.areas = request.areas;
    im.takes_written = request.written_tables;
    im.token = random_source()();
    Part& own = *im.parts.emplace_back(std::make_unique<Part>());
    std::string token;
    put(token, im.token);
    if (own.make(std::filesystem::path(tables.front().front()).parent_path(), kUnit, token, im.token)) {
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
    live_unit() = watched;
    // Every change is journalled before it is made, so tables held exclusively may keep their changes in
    // memory until the commit: a unit cut short is played back either way.
    dbf::set_write_back(true);
    return j;
}

WriteJournal::~WriteJournal() {
    if (nested_) {
        // The running unit goes on, watched as before; what this one wrote may be half done, so it may not commit.
        if (!ended_) {
            unit_->broken = true;
            end_nested();
        }
        return;
    }
    if (!impl_) return;
    if (live_unit() == impl_.get()) stop_watching();
    if (impl_->parts.empty() || impl_->parts.front()->fd < 0) return;
    dbf::set_write_back(false);
    for (const auto& p : impl_->parts) p->write_pending();
}

void WriteJournal::end_nested() {
    ended_ = true;
    --unit_->nested;
    unit_->takes_written = outer_took_written_;
}

bool WriteJournal::ended_inside() const { return unit_->end != Impl::End::Running; }

bool WriteJournal::join(int area) {
    Impl& im = *unit_;
    return im.parts.front()->fd >= 0 && im.end == Impl::End::Running && !im.failure() && im.join_area(area);
}

bool WriteJournal::commit() {
    Impl& im = *unit_;
    Part& own = *im.parts.front();
    if (nested_) {
        // Nothing is finished here: the outermost unit's commit makes the whole durable.
        if (ended_ || own.fd < 0 || im.end != Impl::End::Running) return false;
        if (const int code = im.failure()) {
            failure_code_ = code;
            return false;
        }
        end_nested();
        return true;
    }
    if (live_unit() == &im && im.end != Impl::End::Running) stop_watching();
    if (own.fd < 0 || im.broken || im.end != Impl::End::Running) return false;
    failure_code_ = dbf::set_write_back(false);
    stop_watching();
    for (const auto& p : im.parts)
        if (!p->write_pending() && !failure_code_) failure_code_ = os::dos_error(p->error);
    for (const auto& p : im.parts)
        for (const auto& h : p->hosts)
            if (!failure_code_ && !sync_file(h)) failure_code_ = os::dos_error(errno ? errno : EIO);
    if (failure_code_) return false;
    // The completion mark: once it is on the disk the unit is done. A mark that failed is cut off again, so
    // the unit can still be played back; when even that fails, the mark may stand, and the unit is done.
    const int64_t unmarked = own.written;
    if (!own.append(kDone, std::string(4, '\0')) || sync_journal(own.fd) != 0) {
        if (ftruncate(own.fd, unmarked) == 0) {
            own.fail();
            failure_code_ = os::dos_error(own.error);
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
    Impl& im = *unit_;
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
            // Appended while a unit this one is nested in ran: journalled already as that unit's.
            if (Part::covered(f, offset, offset + record_length)) return true;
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
    Impl& im = *unit_;
    if (nested_ && !ended_) end_nested();
    if (im.end == Impl::End::Undone) {
        if (!nested_ && live_unit() == &im) stop_watching();
        return im.restored;
    }
    if (im.parts.front()->fd < 0) return false;
    dbf::set_write_back(false);
    // The whole running unit goes back. Its owner would close the tables it holds exclusively before playing
    // them back: while one is open the journal stays for the next recovery, and no further change is made.
    bool held = false;
    for (int area : im.areas) {
        if (!nested_ || !dbf::used(area)) continue;
        dbf::AreaScope a(area);
        held = held || dbf::exclusive();
    }
    for (const auto& p : im.parts) p->write_pending();
    if (held) {
        im.end = Impl::End::Left;
        return false;
    }
    // A nested unit's owner goes on: the running unit's watch comes back after the playback, refusing changes.
    const bool watched = live_unit() == &im;
    stop_watching();
    // The other directories' journals first: each plays back while the own one, unfinished, still stands.
    bool ok = true;
    for (auto it = im.parts.rbegin(); it != im.parts.rend(); ++it) {
        Part& p = **it;
        ok = play_journal(p.fd, p.path, im.areas) == Playback::Done && ok;
        p.close_file();
    }
    im.end = Impl::End::Undone;
    im.restored = ok;
    // Every table of the unit went back, whichever owner's it is.
    for (int area : im.areas) {
        if (!nested_ || !dbf::used(area)) continue;
        dbf::AreaScope a(area);
        dbf::reread_after_playback();
    }
    if (nested_ && watched) {
        Impl* refused = &im;
        dbf::set_change_watch([refused](int fd, uint64_t open, int64_t offset, int64_t length, bool kept,
                                        const char* earlier) {
            return refused->watch(fd, open, offset, length, kept, earlier);
        });
        live_unit() = refused;
    }
    return ok;
}

bool join_before_making(const std::filesystem::path& host) {
    WriteJournal::Impl* im = live_unit();
    std::error_code ec;
    if (!im || std::filesystem::exists(host, ec)) return true;
    if (im->failure() || im->end != WriteJournal::Impl::End::Running) return false;
    Part* part = im->part_for(host.parent_path());
    if (!part) return false;
    part->add_file(host, false, true);
    im->known.clear();
    // On the disk before the file is: the playback finds it named whatever became of its making.
    return part->barrier() == 0;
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

namespace {

// The subsystem of the error by which the work of a unit gives it up (give_up_unit).
constexpr const char* kGivenUp = "VKUNIT";

bool run_as_unit(const std::vector<int>& areas, const std::function<bool()>& write, bool take_written) {
    const bool nested = dbf::change_watch_set();
    std::string error;
    const std::unique_ptr<WriteJournal> unit = WriteJournal::begin({areas, {}, take_written}, &error);
    if (!unit) {
        // Nested, the refusal says what became of the running unit.
        startup::alert("Nie można założyć dziennika zmian;" + error + (nested ? "" : ";Zmiany nie zostały zapisane."));
        return false;
    }
    // A write error of the writes themselves (a full disk) ends in the unit's failure path like one of the
    // commit. Nested, it goes on to the running unit, whose owner plays the whole back and tells the user.
    bool written = false;
    ErrorInfo failure;
    const bool ran = nested ? (written = write(), true) : run_protected([&] { written = write(); }, &failure);
    if (ran && unit->commit()) return written;
    if (!ran) write_out_pending(areas);
    // Played back at once (through the areas, under their locks) when no table is held exclusively: the user
    // must not repeat a write that is still there. A nested unit's playback (of the whole unit it is part of)
    // looks at every table of that unit itself.
    bool exclusive = false;
    for (int area : areas) {
        dbf::AreaScope a(area);
        exclusive = exclusive || dbf::exclusive();
    }
    // Ended by a unit nested in it, which told the user: the whole is played back already (or left for the next
    // recovery).
    const bool told = unit->ended_inside();
    const bool restored = (nested || !exclusive) && unit->roll_back();
    // A nested playback rereads every area of the unit itself.
    if (restored && !nested) {
        for (int area : areas) {
            dbf::AreaScope a(area);
            dbf::reread_after_playback();
        }
    }
    if (told) return false;
    // Given up for a reason the work told: that reason, with what became of the changes.
    if (!ran && failure.subsystem == kGivenUp) {
        if (!failure.description.empty() || !restored)
            startup::alert(failure.description + (failure.description.empty() ? "" : ";") + undone_text(restored));
        return false;
    }
    std::string cause;
    if (!ran) {
        cause = failure.description;
        if (!failure.filename.empty()) cause += " " + failure.filename;
        if (failure.os_code != 0) cause += " (" + startup::ERRDOSDESC(failure.os_code) + ")";
        cause += ";";
    }
    // A commit that failed says why (a file grown past the size the system allows is no full disk).
    if (ran && unit->failure_code()) cause = startup::ERRDOSDESC(unit->failure_code()) + ";";
    startup::alert("Nie udało się zapisać zmian na dysk.;" + cause + undone_text(restored));
    return false;
}

}  // namespace

void give_up_unit(const std::string& why) {
    ErrorInfo stop;
    stop.subsystem = kGivenUp;
    stop.description = why;
    throw RuntimeError(stop);
}

bool write_as_unit(const std::vector<int>& areas, const std::function<bool()>& write, bool take_written) {
    return run_as_unit(areas, write, take_written);
}

bool write_records_whole(int area, const std::function<bool()>& write) {
    const std::vector<std::string> files = dbf::table_files(area);
    if (files.empty() || os::in_private_temp_dir(files.front())) return write();
    return run_as_unit({area}, write, true);
}

}  // namespace vk::tables
