// What the opening of a table, the conversion of its structure and the making of its indexes share (internal to
// src/tables): what the opener remembers of the work areas, its messages, file checks and progress window.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/calls/error.h"
#include "tables/descriptor.h"
#include "tables/opener.h"

namespace vk::tables {

constexpr char kEnterOrEsc[] = "   Naciśnij ENTER lub ESC   ";

// The key and FOR texts an index file of an area was built or opened with by the program: reopening it keeps
// them, rather than compiling the texts stored in the file. `whole`: one of the table's own indexes without a FOR
// condition, which every station keeps holding every record (not one the program built itself, perhaps over a
// part, and which other stations' appends do not reach).
struct KnownIndex {
    std::string key;
    std::string for_cond;
    bool whole = false;
};
struct KnownIndexes {
    std::string table;  // host path of the table they belong to
    std::map<std::string, KnownIndex> files;
};

struct OpenerState {
    std::map<int, std::string> checked;  // work area -> DBF path checked there this session
    std::map<int, KnownIndexes> known_indexes;
};

OpenerState& opener_state();

bool file_exists(const std::string& program_path);
std::string error_text(const ErrorInfo& e);
std::string os_error_text(int code);
std::string scratch_stem();
void progress(const std::string& title, const std::string& text, double total, double done);

// The structure: the first field of a type tables cannot hold (none: empty), and the conversion of the table
// open in d's area into the changed structure.
std::string unknown_type(const std::vector<FieldEntry>& list);
bool regenerate(const TableDescriptor& d, const std::string& path, const StructureChange& change,
                std::string* reason, ErrorInfo* error);

// The descriptor's own indexes: an index file's path, their rebuilding, opening and checks.
std::string index_path(const TableDescriptor& d, const IndexEntry& i);
bool make_indexes(const TableDescriptor& d, const std::string& path, std::string* reason, ErrorInfo* error);
bool open_indexes(const TableDescriptor& d, ErrorInfo* error);
bool keys_match(const TableDescriptor& d);
// Marks each open order of the current area that is one of its table's own indexes holding every record, and
// whose tree is empty while the table holds records, for rebuild (dbf::mark_if_emptied). True when one was.
bool mark_emptied_orders();
bool foreign_index_differs(const TableDescriptor& d);

}  // namespace vk::tables
