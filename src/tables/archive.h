// Archives of data groups: numbered part files of checksummed blocks, stored or packed, and a catalogue part
// "000" in typed value text; the block writer and reader across parts; the catalogue's builders; and the
// restore's staging of a group's files beside them and their swap into place, whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"
#include "tables/data_sets.h"

namespace vk::tables {

inline constexpr size_t kArchiveChunk = 4096;
inline constexpr size_t kBlockHeader = 17;

// ---- blocks
// (chunk length mod 256) << 24 | (sum of the little-endian byte pairs, the byte past the end 0) mod 2^24.
uint32_t archive_checksum(std::string_view chunk);
// 9E 9E, then {0, run length 1..255, byte} for each run of equal bytes.
std::string archive_pack(std::string_view chunk);
// A payload that does not begin with 9E 9E, or holds a triple not led by 0, is the chunk itself.
std::string archive_unpack(std::string_view payload);
// Header and payload of a chunk's block. Method 2 stores the packed chunk when it is shorter; a chunk kept raw
// that begins with 9E 9E is written with method 0, so it is never unpacked.
std::string archive_block(std::string_view chunk, uint32_t id, int method);

// ---- the control record of a run
struct ArchiveControl {
    int handle = -1;  // the open part, -1 none
    int part = 0;
    int64_t position = 0;
    std::string name = "ARCHIWUM";
    bool interrupted = false;
    char drive = 'A';
    std::string description = "Nowe archiwum";
    bool overwrite_confirmed = false;
    int method = 0;
    // The room in each part, as a diskette's size; 0 none. A block that does not fit goes whole to the next.
    int64_t part_size = 0;
    // Why the last part was closed full: the DOS code of its short write (0: its room was used up).
    int full_error = 0;

    Value to_value() const;
    static ArchiveControl from_value(const Value& v);
};
ArchiveControl ARCCONTROL(std::string_view name = {}, std::string_view description = {},
                          std::string_view drive = {});
// "A:\NAME.001": the file of a part on a drive.
std::string archive_part_name(char drive, std::string_view name, int part);
std::string ARCHIVENAME(char drive, const ArchiveControl& control);
// Closes the open part; false when the close failed.
bool close_part(ArchiveControl& control);

// ---- writing
// Opens part control.part for writing (setting control.handle); false stops the archive.
using PartCreator = std::function<bool(ArchiveControl&)>;
// Stopped: the creator gave up. Failed: a new part took nothing of the block (full_error says why).
// Creates the part file without asking: false when it cannot be created.
bool create_part_plain(ArchiveControl& control);
enum class WriteOutcome { Written, Stopped, Failed, CloseFailed };
WriteOutcome write_block(std::string_view chunk, ArchiveControl& control, uint32_t id, const PartCreator& create);

// ---- reading
enum class ReadTrouble { PartMissing, WrongArchive, SeekError, ReadError };
enum class TroubleAnswer { Retry, SkipFile, Abort };
// Asked what to do about a trouble with part control.part (code: the DOS error); may change control.drive.
using ReadTroubleHandler = std::function<TroubleAnswer(ArchiveControl&, ReadTrouble, int code)>;
struct ReadResult {
    enum Kind { Ok, Skipped, Aborted, BadChecksum } kind = Ok;
    int code = 0;  // the DOS error of a skipped file
    explicit operator bool() const { return kind == Ok; }
};
// The chunk of the next block at control.part / control.position, unpacked and checked.
ReadResult READFROM(std::string& chunk, ArchiveControl& control, uint32_t id, const ReadTroubleHandler& trouble);

// ---- the catalogue
namespace cat {
// Items of the catalogue, of a group entry and of a file entry (1-based).
enum Catalogue { kId = 1, kDate, kModule, kUser, kDescription, kParts, kExtra, kGroups, kEmpty, kTree };
enum Group { kGName = 1, kGDir, kGSize, kGDate, kGExtra, kGFiles, kGNumber, kGType, kGEmpty };
enum File {
    kFName = 1, kFSize, kFArchived, kFPart, kFOffset, kFBlocks, kFStatus, kFDate, kFTime, kFMode, kFRestore,
    kFExtra, kFIndexes, kFEmpty
};
}  // namespace cat

Value ARCCREATE(std::optional<int> module = std::nullopt, std::optional<std::string> user = std::nullopt,
                const Value& extra = {});
void ARCADD_GROUP(const Value& catalogue, const std::string& branch_name, double branch);
void ARCADD_SET(const Value& catalogue, double branch, const std::string& set_name, double set);
void ARCADD_CLASS(const Value& catalogue, double set, const std::string& type, double group);
void ARCADDGROUP(const Value& catalogue, const std::string& name, const std::string& directory, double group,
                 const std::string& type, const Value& extra = {});
void ARCADDFILE(const Value& catalogue, const std::string& file, int mode, const std::vector<std::string>& indexes,
                const Value& extra = {});
// The files of one entry of a data-class record, unless its archive mode is 0: a table's file with its index
// names, and its memo file when a field is a memo; a name as it stands. A file the group has already is skipped.
void ARCADDXFILE(const Value& catalogue, const DataClassFile& entry, const Value& extra = {});

// Writes the catalogue and the id as text into a new file; 0 or the DOS error (the file is then erased).
int write_catalogue(std::string_view path, const Value& catalogue);
// The same into a file open for writing (left open); 0 or the DOS error.
int write_catalogue_to(int handle, const Value& catalogue);
// Reads a catalogue: 0, or the DOS error; -1 when the file holds no catalogue of the expected shape.
int read_catalogue(std::string_view path, Value& catalogue);

// ---- the restore of a group
// Whether a catalogue's file name may be restored into a group's directory: a plain name, without separators,
// drive, "..", wildcards or control characters.
bool plain_file_name(std::string_view name);
// Whether a plain name matches an entry of the class's files (a table's DBF or memo, or a name pattern).
bool class_file_name(const DataClassRecord& record, std::string_view name);
// The index files to erase with a restored file: those the catalogue names for its table, and for a plan file
// (PLAM/PLAP + year) that year's plan indexes.
std::vector<std::string> restored_indexes(const DataClassRecord& record, std::string_view name);

// The staged files of one group, written beside the old ones and swapped in by a list written first.
class GroupSwap {
public:
    explicit GroupSwap(std::filesystem::path directory);
    // Abandons what was staged unless swapped: the staged files and the list go.
    ~GroupSwap();
    GroupSwap(const GroupSwap&) = delete;
    GroupSwap& operator=(const GroupSwap&) = delete;

    // A new staged file for `target` (a plain name), created exclusively; its open descriptor, or -1 with the
    // DOS error in *error.
    int stage(const std::string& target, const std::vector<std::string>& erase, int* error);
    // Drops the last staged file (the old file stays).
    void drop_last();
    size_t staged() const { return entries_.size(); }
    // Completes the list and moves every staged file into place, erasing the indexes named. 0, or the DOS
    // error with nothing changed (a target held by another program: 32), the target that stopped it in
    // `refused`.
    int swap(std::string* refused = nullptr);

    struct Entry {
        std::string staged, target;
        std::vector<std::string> erase;
    };

private:
    int append_line(const std::string& line);
    std::filesystem::path dir_;
    int list_fd_ = -1;
    std::vector<Entry> entries_;
    bool done_ = false;
};

// The swap list's name in a group's directory.
inline constexpr const char* kSwapList = "$ODTW$.VKS";
// What became of a restore broken off in a directory.
enum class SwapRecovery {
    None,        // no swap list there
    Completed,   // the list was complete: the group holds the restored files
    RolledBack,  // the list was incomplete: the staged files went, the group is as before the restore
    SetAside     // not a list this program wrote: renamed aside, never followed
};
// Finishes a restore broken off in a directory (host path): a complete list is carried out, an incomplete one
// rolled back (its staged files erased).
SwapRecovery finish_group_swap(const std::filesystem::path& directory);
// The same under the directory's lock (program path): None when there is no swap list or another station holds
// the directory (its restore works there).
SwapRecovery finish_group_swap_locked(const std::string& directory);
// The message telling the user what became of a group's broken-off restore; empty for None.
std::string swap_recovery_text(SwapRecovery what, std::string_view group, std::string_view directory);
// Finishes the broken-off restores in the directories of a set's data groups, each under its directory lock (a
// directory another station holds is left to it), and tells the user of each.
void finish_set_restores(const SetDescriptor& set);

}  // namespace vk::tables
