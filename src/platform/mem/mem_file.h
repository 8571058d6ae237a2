// Memory-variable files (.MEM): named values saved from the visible private and public variables whose names match
// a mask, and restored into variables of the same names. The byte layout is fixed by files already in use: a
// 32-byte header per variable (name, type code, length or width and decimals), its value, and a closing byte 26.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"
#include "platform/vars/variables.h"

namespace vk::mem {

// Longest variable name a file holds; longer names are cut.
inline constexpr size_t kMaxName = 10;
// Longest text a file holds; longer texts are cut.
inline constexpr size_t kMaxText = 65534;

// Names in a file are significant to their first kMaxName characters, in any case: "ST_SPLODPIS" is stored as
// "ST_SPLODPI" and read back as the same variable.
std::string stored_name(std::string_view name);
bool same_stored_name(std::string_view a, std::string_view b);

// The variable among the visible ones that a name read from a file stands for: the one of that very name, else
// the shortest whose stored name it is; null when there is none.
const Variables::Visible* variable_for(std::string_view stored, const std::vector<Variables::Visible>& visible);

// One variable as a file holds it.
struct Entry {
    std::string name;
    Value value;  // text, number, date or logical
};

// The bytes of a file holding the entries, closing byte included. Entries of other types are left out. Entries
// whose names are stored alike are written once, with the last one's value, where the first stood.
std::string encode(const std::vector<Entry>& entries);

struct Decoded {
    std::vector<Entry> entries;
    // Empty when the data ended where an entry may end; otherwise why reading stopped (the entries before stand).
    std::string problem;
};
// Reads headers until fewer than 32 bytes remain. Time stamps are read over and left out, having no value
// type here; a short value or an unknown type code ends the reading. A problem is also named when what
// remains is a header cut short rather than the closing byte.
Decoded decode(std::string_view bytes);

// The file name with ".mem" added when its last component has no extension.
std::string with_default_extension(std::string_view file);

// Saves the visible variables whose names match the mask (include true) or do not (include false) into the file
// (a program path), replacing it. When it cannot be written, the error handler is offered a retry; false when it
// was not written in the end.
bool save(std::string_view file, std::string_view mask = "*", bool include = true);

struct RestoreResult {
    bool opened = false;
    int restored = 0;     // variables assigned
    std::string problem;  // a damaged file: what ended the reading early
};
// Restores the variables of the file whose names pass the mask test into the visible variables of those names
// (an unknown name becomes a private of the current frame). Unless additive, every variable but GETLIST is
// released first. When the file cannot be opened, the error handler is offered a retry.
RestoreResult restore(std::string_view file, bool additive, std::string_view mask = "*", bool include = true);

}  // namespace vk::mem
