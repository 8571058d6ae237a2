// The write journal: a unit of changes to a set of tables that either happens whole or not at all. Before the
// engine changes a byte of a unit's file, the byte's earlier value is appended to a journal file in the tables'
// own directory, together with each file's earlier length; the whole content of small files (the parameter file)
// is saved when the unit begins. A finished unit commits (the files are flushed, the journal is marked complete
// and deleted); a unit abandoned part way (the process killed, a write error, the disk full) is played back —
// at once by roll_back, or by the next recovery of its directory (the next open of a table there, the next
// start) — so every file returns to its bytes of before the unit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vk::tables {

struct JournalFiles {
    std::vector<int> areas;                      // work areas of open tables: their table, memo and index files
    std::vector<std::string> whole_files;        // host paths of small files saved whole (may be missing)
};

class WriteJournal {
public:
    // Begins a unit; one unit at a time in the program. The journal file goes into the directory of the first
    // area's table. Null with `error` set when the journal cannot be written.
    static std::unique_ptr<WriteJournal> begin(const JournalFiles& files, std::string* error = nullptr);
    // An unfinished unit stays on disk and is played back by the next recovery.
    ~WriteJournal();
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;

    // Flushes the unit's files, marks the unit complete and deletes the journal. False when that failed (the
    // unit then stays for recovery).
    bool commit();
    // Record `recno` of a journalled area was appended just before the unit began (a new record the unit fills):
    // played back, it is left blank and deleted. False when the record is not the unit's.
    bool note_appended(int area, uint32_t recno);
    // Plays the unit back now and deletes the journal. The unit's tables must have been closed first.
    bool roll_back();
    const std::filesystem::path& path() const { return path_; }

    struct Impl;

private:
    WriteJournal() = default;
    std::unique_ptr<Impl> impl_;
    std::filesystem::path path_;
};

// Plays back every abandoned unit in a directory (host path) whose owner is gone: a unit still held by a
// running program is left alone. Returns how many were played back.
int recover_journals(const std::filesystem::path& directory);

// The journal files' extension.
inline constexpr const char* kJournalExtension = ".VKJ";

}  // namespace vk::tables
