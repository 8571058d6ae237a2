// The write journal: a unit of changes to a set of tables that either happens whole or not at all. A finished
// unit commits: its files are flushed before the journal is marked complete and deleted, so a complete unit
// needs no replay. A unit abandoned part way (the process killed, a write error, the disk full) is played back
// — at once by roll_back, or by the next recovery of its directory (the next open of a table there, the next
// start) — in one of two ways, by how each table was open:
// - held exclusively: before the engine changes a byte, its earlier value goes to a journal file in the tables'
//   own directory, with each file's earlier length; playback cuts each file back and writes those bytes back.
// - shared with other stations: the earlier contents of each record the unit changes, and the records it
//   appends, go to the journal; playback locks those records, puts the earlier contents back, blanks and deletes
//   the appended records and builds every order of the table anew from the records, in its own file (an update
//   of its pages cut half way is mended so). Nothing is cut off and no page is set back, so what other stations
//   wrote meanwhile stays; memo blocks the unit added stay unreferenced.
// The whole content of small files (the parameter file) is saved when the unit begins. Tables of other
// directories taken in while the unit runs get a journal in their own directory naming the unit's first one,
// whose completion mark decides for all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vk::tables {

struct JournalFiles {
    std::vector<int> areas;                      // work areas of open tables: their table, memo and index files
    std::vector<std::string> whole_files;        // host paths of small files saved whole (may be missing)
    // Tables the engine first writes while the unit runs join it then, with files it makes (removed by the
    // playback): a unit whose work opens more tables (a close running posting algorithms) stays whole.
    bool written_tables = false;
};

class WriteJournal {
public:
    // Begins a unit. The journal file goes into the directory of the first area's table. Null with `error` set
    // when the journal cannot be written.
    // Begun while a unit of this program runs, the unit is nested in it: its tables and files join the running
    // unit before any change, and one journal answers for both, so that a stop anywhere plays back the whole
    // user action. Its commit finishes nothing (the outermost one does); its roll_back plays back the whole
    // running unit, whose owner then finds it ended (ended_inside) and says nothing more.
    static std::unique_ptr<WriteJournal> begin(const JournalFiles& files, std::string* error = nullptr);
    // An unfinished unit stays on disk and is played back by the next recovery. An unfinished nested unit leaves
    // the unit it is part of running, but no longer able to commit.
    ~WriteJournal();
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;

    // Flushes the unit's files, marks the unit complete and deletes the journal. False when that failed (the
    // unit then stays for recovery).
    bool commit();
    // Why the commit failed: the DOS code of the write or sync that failed (0: not known).
    int failure_code() const { return failure_code_; }
    // Record `recno` of a journalled area was appended just before the unit began (a new record the unit fills):
    // played back, it is left blank and deleted. False when the record is not the unit's.
    bool note_appended(int area, uint32_t recno);
    // Takes in the table open in an area, opened after the unit began, before any change to it. A table of
    // another directory gets a journal there, tied to this one. False when it could not be journalled: the unit
    // has then failed.
    bool join(int area);
    // Plays the unit back now and deletes the journal. Tables held exclusively must have been closed first; a
    // shared table is played back through the unit's area when it is still open there (under the locks the unit
    // holds; call dbf::reread_after_playback in it afterwards), else through an area of its own. False when it
    // could not be done: the journal then stays for the next recovery.
    // Nested, it plays back the whole unit it is part of, at once when none of that unit's tables is held
    // exclusively, else it leaves the journal for the next recovery (false) and the unit refuses every further
    // change.
    bool roll_back();
    // Whether a unit nested in this one failed and ended it: played back (roll_back then gives that playback's
    // result) or left for the next recovery, the user told by the nested unit's owner.
    bool ended_inside() const;
    const std::filesystem::path& path() const { return path_; }

    struct Impl;

private:
    WriteJournal() = default;
    void end_nested();
    std::unique_ptr<Impl> impl_;  // the outermost unit's own
    Impl* unit_ = nullptr;        // the running unit (for a nested one, the outermost one's)
    bool nested_ = false;
    bool ended_ = false;               // nested: committed or rolled back
    bool outer_took_written_ = false;  // nested: whether the running unit took in written tables before it
    std::filesystem::path path_;
    int failure_code_ = 0;
};

struct Recovery {
    int played = 0;
    int others = 0;  // of them, units another station left (the unit's journal names its station)
    // Journals set aside (their new names), never played: foreign ones (no journal of this program, or naming
    // files other than the tables, memos, indexes and parameter file of their own directory), and damaged ones
    // (entries lost before valid ones: the tables they name are damaged).
    std::vector<std::string> foreign;
    std::vector<std::string> damaged;
    // Journals whose playback failed (a file could not be written back: the disk still full or failing): the
    // file named, the journal kept for the next try.
    std::vector<std::string> failed;
    // Of the journals not played back now (left for a later try, or failed), those this station's units left.
    int own_left = 0;
};

// Plays back every abandoned unit in a directory (host path) whose owner is gone: a unit still held by a
// running program is left alone, and so is one whose shared records stay locked by another station (it is
// played back by a later recovery). Returns how many were played back; `report` adds what was found.
int recover_journals(const std::filesystem::path& directory, Recovery* report = nullptr);

// recover_journals, then a word to the user: one line after a playback ("Przerwana operacja została wycofana",
// with the directory; "Przerwana operacja innego stanowiska została wycofana" for units another station left), a
// message for each journal set aside and for each whose playback failed. Returns how many
// were played back; `report` gets what was found.
int recover_and_report(const std::filesystem::path& directory, Recovery* report = nullptr);

// Before this station begins a unit in a directory: recover_and_report, so that a unit of its own left behind
// (a refused save whose undo could not be done) is played back first, through the areas of this program that
// hold its tables (their record locks do not stand in its way). False, the user told what will clear it, when
// one of them still cannot be played back: the new unit must not begin, or it could reuse a record the
// playback rewrites. While a unit of this program runs nothing is played back (what a playback writes would
// become part of that unit): a unit this station left there refuses the new one until it is played back.
bool recover_before_unit(const std::filesystem::path& directory);

// Whether a unit of another program holds the table at this host path: its journal, live or being played back,
// names the table as held by its program (an abandoned one is played back first). Opening the table waits then,
// as for a program holding it exclusively.
bool held_by_unit(const std::filesystem::path& table);

// Whether the journal of an unfinished unit other than this program's live ones names the file at this host
// path: a unit stopped part way whose playback is still to come (its records held by another station, a write
// failing). The playback puts records back by their numbers and bytes back at their places, so until then
// nothing may move the table's records or replace its files.
bool pending_unit_names(const std::filesystem::path& file);
// Why a change that would move a table's records is refused meanwhile: lines of a message.
std::string pending_unit_reason();

// Before a change that moves the records of the table open in an area (a pack): false, the user told (naming
// the table), while a pending unit names it.
bool records_may_move(int area);

// What the user is told of a unit that failed: "Dane pozostały bez zmian." when its playback was done, else that
// the next open of the tables plays it back.
std::string undone_text(bool restored);

// Runs `write` as one unit over the tables of the areas (inside a unit already running, nested in it, a write
// error going on to that unit's owner): a write cut short leaves them all as they were. A unit that cannot be
// begun or finished is told to the user (played back at once when no table is held exclusively) and gives false;
// else what `write` gave. `take_written`: other tables `write` changes join the unit at their first change.
bool write_as_unit(const std::vector<int>& areas, const std::function<bool()>& write, bool take_written = false);
// Called from the `write` of write_as_unit or write_records_whole when the work cannot go on for a reason that is
// no write error (a lock refused): the unit is played back, and the user is told `why` (lines of a message, empty:
// told already) with what became of the changes, instead of a failed write to the disk.
[[noreturn]] void give_up_unit(const std::string& why);
// A change of the records of the table open in an area made outside the documents' and closes' units (a record a
// register or form adds, updates or deletes, a record written by hand or by a screen's action): write_as_unit
// over it, every other table it changes (its record of changes) taken in, so that a program stopped or a write
// failing part way leaves no record half written, no blank record and no index missing a record. A table of
// this program's own temporary directory, which nobody reads after a stop, is written as it is.
bool write_records_whole(int area, const std::function<bool()>& write);
// A file about to be made while a unit runs (a table, memo or index file the opener creates) joins the unit
// first, as missing, so that the playback removes it however far its making got. True when no unit runs or the
// file exists (it joins at its first change); false when it could not be journalled: the unit has then failed
// and the file must not be made.
bool join_before_making(const std::filesystem::path& host);
// Before the playback of a failed unit: the areas' pending record buffers reach the files (and the journal)
// first, errors ignored, so that the playback has the last word.
void write_out_pending(const std::vector<int>& areas);

// The journal files' extension, and what is added to the name of a journal set aside.
inline constexpr const char* kJournalExtension = ".VKJ";
inline constexpr const char* kForeignSuffix = ".OBCY";
inline constexpr const char* kDamagedSuffix = ".USZK";

}  // namespace vk::tables
