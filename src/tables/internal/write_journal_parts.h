// What the writing and the playback of the write journal share (internal to src/tables): the journal file's
// format, the file operations both do, and the playback a unit rolled back runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::tables {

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
    kUnit = 'U',     // u64 token: the unit's own journal; a second one follows, with the station's name after it
    kPart = 'P',     // host path: a journal of the unit in another directory
    kOwnedBy = 'O',  // u64 token, host path: in another directory's journal, the unit's own one
};
constexpr uint32_t kNone = UINT32_MAX;
// A journal being made: not played back, and removed by a recovery when nobody holds it.
constexpr const char* kMakingExtension = ".VKT";
// A memo file's header (the next-free pointer) is the stations' common counter: never given back.
constexpr int64_t kMemoHeader = 512;

uint32_t checksum_version1(const char* data, size_t n);
uint32_t checksum(const char* data, size_t n);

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

// An entry of the journal: its type, the payload's length, the payload and the checksum.
std::string entry(Entry type, const std::string& payload);

// Writes to the journal.
bool write_all(int fd, const char* data, size_t n);
bool pwrite_all(int fd, const char* data, size_t n, int64_t offset);
bool read_file(const std::filesystem::path& path, std::string& out);
bool same_directory(const std::filesystem::path& a, const std::filesystem::path& b);
void sync_directory(const std::filesystem::path& dir);
// A journal's name just put in place to the disk: 0, or -1 with errno set.
int sync_journal_name(const std::filesystem::path& dir);
int sync_journal(int fd);
// A file of the unit to the disk.
bool sync_file(const std::filesystem::path& path);

std::string upper_extension(const std::filesystem::path& p);
bool is_journal_name(const std::filesystem::path& p);
bool is_memo_name(const std::filesystem::path& p);
// The random numbers of journal names and unit tokens.
std::mt19937_64& random_source();
// A new file name of random letters in a directory.
std::filesystem::path random_name(const std::filesystem::path& dir, const char* extension);

// The files a journal may name: plain names of its own directory, of tables, memos, indexes and the parameter
// file.
bool playable_name(std::string_view name);
// The journals this program holds open for its live units (device, inode).
std::set<std::pair<dev_t, ino_t>>& own_journals();

// Done: played back and deleted; Finished: a complete unit, deleted; Kept: a complete unit whose journals in
// other directories still decide by this one; Left: could not be played now.
enum class Playback { Done, Finished, Kept, Left, Failed, Foreign, Damaged };

// Plays back the journal open (and locked) at fd, then deletes it; `areas`: the work areas a shared table is
// played back through when one of them holds it (the unit's own, or this program's before its next unit).
// Files held by the unit's program are held exclusively for the playback unless the journal is a live unit of
// this program. `station` gets the name of the station that made the unit (empty when its journal does not
// say).
Playback play_journal(int fd, const std::filesystem::path& path, const std::vector<int>& areas,
                      std::string* failed = nullptr, std::string* station = nullptr);

}  // namespace vk::tables
