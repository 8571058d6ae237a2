// Opening tables: the one opener (sharing wait, directory lock, creation, structure check and conversion,
// index rebuild and key check), the catalogue's opening by number and by name, and the extra indexes of an
// open table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/value/value.h"
#include "tables/catalogue.h"
#include "tables/descriptor.h"

namespace vk::tables {

// Opens a prepared table with mode letters (O H X R I A P E L S T N C). In the remember-areas mode d.number
// receives the area used. Failures are shown (unless E) and give false with the area closed.
bool DBFOPEN(TableDescriptor& d, std::string_view mode);
bool DBFOPENALL(std::vector<TableDescriptor>& descriptors, std::string_view mode);
// The environment's open mode for a table opened without X or H: exclusive when on (start-up turns it off).
// Returns the setting before.
bool SETEXCLUSIVE(bool on);

// The structure a table should have: its own fields, widened and completed from the field list, with the
// conversions of the fields added or widened (position in the new structure, 1-based). `error` is set when
// the list cannot be applied.
struct StructureChange {
    dbf::Structure fields;
    std::vector<std::pair<int, Conversion>> conversions;
    bool changed = false;
    std::string error;
};
StructureChange COMPARESTRU(const std::vector<FieldEntry>& list, const dbf::Structure& current, bool exact);
// The structure of a new table from a field list: a name listed twice once, as wide as its widest entry; a width
// taken from another field ("len_of", "dec_of") from that field of the list. None, with the message, when the list
// lacks that field.
std::optional<dbf::Structure> NEWSTRUCTURE(const std::vector<FieldEntry>& list, std::string* error = nullptr);

// A table about to be made while a unit of changes runs joins the unit first, with its memo file when its fields
// need one: the unit's playback removes them, however far the making got. True when no unit runs; false when
// they could not be journalled (the unit has then failed).
bool joins_before_making(const std::string& path, const dbf::Structure& fields);

// The directory lock of the archive ("PATHLOCK.$$$" held open). ISPATHFREE deletes a lock nobody holds.
struct PathLock {
    int handle = 0;
    std::string file;
};
bool LOCKPATH(const std::string& directory, PathLock* lock);
void release_path_lock(const PathLock& lock);
bool ISPATHFREE(const std::string& directory);

std::string ERRRETFILE(int area);
void ERASECHECKED();

// Opening by table number and by name.
bool KORAOPEN(int n, std::string_view alias = {}, std::string_view mode = {},
              const FileNames* names = nullptr, const std::optional<std::string>& directory = std::nullopt);
bool KORAOPENALL(const std::vector<int>& numbers, std::string_view mode = {});
void KORACLOSE(int number);
void KORACLOSE(std::string_view alias);
void KORACLOSEALL(const std::vector<int>& numbers);
void DBCLOSEANY();
int FIRSTWORKAREA();
std::optional<TableDescriptor> VEKFILE(std::string_view name);
int VEKFOPEN(std::optional<TableDescriptor> d, std::string_view mode);
int VEKOPEN(std::string_view name, std::string_view mode = {});
void VEKCLOSE(std::string_view name);
// The user-system table of that name (as KO_SOU describes it): whether its file exists; deleting it and
// creating it empty. Both give false when KO_SOU knows no such table.
bool SYSFILEEXIST(std::string_view name);
bool SYSFILEINIT(std::string_view name);

// Extra indexes on the open table.
std::vector<std::string> INFOIND();
bool RESTIND(const std::vector<std::string>& files);
void DELINDEX(std::string_view name);
struct IndexRequest {
    std::string file;
    std::string key;
    std::string while_cond = {};
    std::string for_cond = {};
    long next = 0;
    bool rest = false;
    bool descend = false;
    bool unique = false;
};
bool CRTINDEX(const IndexRequest& request);
bool ADDINDEX(const IndexRequest& request);
int LASTINDEX();

void register_opener_functions();

}  // namespace vk::tables
