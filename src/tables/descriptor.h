// The description of a table: number (also its work area), alias, directory, files, data class, index list
// and field list. Every table is opened from one. By name it travels as the nine-slot array.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::tables {

struct IndexEntry {
    std::string file;  // NTX file name with extension, without directory
    std::string key;   // key expression text
    bool unique = false;
    std::string for_cond = {};  // empty: every record
    // The key was chosen by this system for another module's table: such a file is built when it is missing or
    // its table new, and never rebuilt over a file with another stored key.
    bool ours = false;
};

// Yields the value of a field for each record while a table is converted to a new structure. It runs with the
// new record current: a plain field name reads the new record, ALIAS->FIELD the old one.
using Conversion = std::function<Value()>;

struct FieldEntry {
    std::string name;
    char type = 'C';  // C N D L M
    int len = 0;
    int dec = 0;
    Conversion convert = nullptr;
    std::string len_of = {};  // when set: the length is that of this field of the existing table
    std::string dec_of = {};  // when set: the decimals are those of this field of the existing table
};

struct TableDescriptor {
    int number = 0;     // table number and work area; 0: none yet
    std::string alias;  // upper case; empty: none
    std::string
        dir_source;  // name of the variable holding the directory; after preparation the directory itself
    std::optional<std::string> default_dir;
    std::string dbf;  // DBF file name with extension
    std::optional<std::string> memo;
    std::optional<std::string> data_class;  // six-character data-class type
    std::vector<IndexEntry> indexes;
    std::vector<FieldEntry> fields;

    enum Slot { kNumber = 1, kAlias, kDir, kDefaultDir, kDbf, kMemo, kClass, kIndexes, kFields };
    Value to_value() const;
    // Nothing when the value is not an array.
    static std::optional<TableDescriptor> from_value(const Value& v);
};

Value index_to_value(const IndexEntry& entry);
IndexEntry index_from_value(const Value& v);
Value field_to_value(const FieldEntry& entry);
FieldEntry field_from_value(const Value& v);

// Conversion helpers for descriptor data: the value of a field of the current record (the new one during a
// conversion), and the inventory-number alignment (trimmed, padded on the left to 11 with "0" when it begins
// with "0", else with blanks).
Value current_field(const char* name);
std::string align_inventory_number(std::string_view number);
// During a conversion: a field of the old record, the table open under `alias`; NIL when that table lacks it.
Value old_field(const char* alias, const char* name);
// A conversion written as an expression text (a program text), compiled at its first use.
Conversion expression_conversion(std::string text);

}  // namespace vk::tables
