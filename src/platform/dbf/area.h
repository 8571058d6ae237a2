// Work areas (engine-internal): what one area holds, shared by the engine's source files.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"

namespace vk::dbf {

struct Order {
    std::unique_ptr<Ntx> ntx;
    Expression key;
    Expression for_cond;
    std::string name;  // the path as the program gave it
};

struct Area {
    int number = 0;
    std::string alias;
    std::string program_path;
    std::unique_ptr<Table> table;
    uint64_t generation = 0;

    uint32_t recno = 0;
    bool bof = false;
    bool eof = true;
    bool found = false;
    std::string buf;  // the current record
    bool dirty = false;
    // The current record's keys as its orders hold them, taken before its first change.
    std::vector<std::string> old_keys;
    std::vector<char> old_in;
    bool snapshot = false;

    std::vector<Order> orders;
    int active = 0;  // 0: natural order
    NtxEntry cursor;  // the active order's entry of the current record, when cursor.rec == recno
    Expression filter;

    // Records read ahead by a forward walk in record order (dropped by anything but that walk).
    std::string ahead;
    uint32_t ahead_first = 0;
    uint32_t ahead_count = 0;

    std::set<uint32_t> locks;
    bool flocked = false;
    uint32_t appended = 0;  // the record this area appended last, while it stays current
};

// Key bytes of a value for a key of that size and decimals (descend not applied).
std::string encode_key(const Value& v, int size, int dec);

// A program path with the extension added when its name has none.
std::string with_extension(std::string_view path, std::string_view ext);

OpenOptions private_open(bool exclusive, bool read_only, std::string alias);

// The area of a number (0: the current one); null when not in use.
Area* area_ptr(int number = 0);

}  // namespace vk::dbf
