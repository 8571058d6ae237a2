// The other suite modules' tables as plain rows, generated at build time from tools/suite_tables/*.csv: one
// row per table with its index files in list order and its field list with every run written out.
#pragma once

namespace vk::catalogue::data {

struct FieldRow {
    const char* name;  // type '@': the builder whose run of fields stands here
    char type;         // C N D L M, or '@'
    int len;
    int dec;
    const char*
        value;  // conversion: nullptr none, "*" computed by the owning module, else an expression text
    const char* width_of;  // nullptr, the field of the existing table giving the width, or "@DLIND"
};

struct IndexRow {
    const char* file;      // "@VARIABLE.EXT": the variable's value followed by the extension
    const char* key;       // empty: the table has no field list
    const char* for_cond;  // empty: every record
    bool ours;             // the key was chosen here, not taken from the owning module
};

struct TableRow {
    int number;
    const char* function;
    const char* alias;
    const char* dbf;  // "@VARIABLE.EXT" as for index files
    const char* memo;
    const char* dir_var;
    const char* default_dir;
    const char* data_class;
    bool has_fields;
    const IndexRow* indexes;
    int index_count;
    const FieldRow* fields;
    int field_count;
};

extern const TableRow kTables[];
extern const int kTableCount;

// A field-list builder's run: the fields it appends to a descriptor (it may begin with another builder's run).
struct RunRow {
    const char* builder;
    const FieldRow* fields;
    int field_count;
};

extern const RunRow kRuns[];
extern const int kRunCount;

}  // namespace vk::catalogue::data
