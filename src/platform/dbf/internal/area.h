// Work areas (engine-internal): what one area holds, and the record and order handling the engine's source files
// (area.cpp, orders.cpp, locks.cpp, reorganise.cpp) share.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/dbf/internal/ntx.h"
#include "platform/dbf/internal/table.h"

namespace vk::dbf {

// A place in the record that a key built from the record's bytes takes: a character field as it stands, or a date
// field as DTOS gives it.
struct KeyPart {
    int offset = 0, len = 0;
    bool date = false;
};
// The parts of a key that joins character fields and DTOS of date fields of the table (with "+"); empty for any
// other expression, which is evaluated instead.
std::vector<KeyPart> built_key_parts(const Table& t, const Expression& key);
// Appends the key such parts give for a record, key_size bytes (cut or padded with blanks, as a text key is).
void append_built_key(const char* record, const std::vector<KeyPart>& parts, size_t key_size, std::string& out);

struct Order {
    std::unique_ptr<Ntx> ntx;
    Expression key;
    Expression for_cond;
    std::string name;  // the path as the program gave it
    // The byte ranges of the record (offset, length) its key and FOR condition read, when they read nothing else;
    // known: false when they may depend on anything else.
    std::vector<std::pair<int, int>> reads;
    bool reads_known = false;
    // The key's parts when it is built from the record's bytes (empty: evaluated).
    std::vector<KeyPart> parts;
};

struct Area {
    int number = 0;
    std::string alias;
    std::string second_alias;  // a table lent to another part of the program answers to this one too
    std::string program_path;
    std::unique_ptr<Table> table;
    uint64_t generation = 0;

    uint32_t recno = 0;
    bool bof = false;
    bool eof = true;
    bool found = false;
    std::string buf;  // the current record
    bool dirty = false;
    // The current record's keys as its orders hold them, taken before its first change: the record as it was, and
    // the keys of the orders that need more than that (old_known), those of the others computed from it when
    // their fields changed.
    std::string before;
    std::vector<std::string> old_keys;
    std::vector<char> old_in;
    std::vector<char> old_known;
    bool snapshot = false;

    std::vector<Order> orders;
    int active = 0;  // 0: natural order
    NtxEntry cursor;  // the active order's entry of the current record, when cursor.rec == recno
    Expression filter;

    // Records read ahead by a forward walk in record order (dropped by anything but that walk).
    std::string ahead;
    uint32_t ahead_first = 0;
    uint32_t ahead_count = 0;

    // Held still (hold_still): records are read in blocks kept in `ahead` while the hold lasts.
    bool still = false;

    std::set<uint32_t> locks;
    bool flocked = false;
    bool append_held = false;  // the append lock kept by hold_append()
    uint32_t appended = 0;  // the record this area appended last, while it stays current
};

// What compile() makes of a text: the engine knows its own compiled expressions by this type.
struct CompiledEval {
    expr::Code code;
    Value operator()() const { return expr::eval(code); }
};

// Key bytes of a value for a key of that size and decimals (descend not applied).
std::string encode_key(const Value& v, int size, int dec);

// A program path with the extension added when its name has none.
std::string with_extension(std::string_view path, std::string_view ext);

OpenOptions private_open(bool exclusive, bool read_only, std::string alias);

// The area of a number (0: the current one); null when not in use.
Area* area_ptr(int number = 0);
// The area, or a run-time error ("Work area not in use") that does not return.
Area& need(int number = 0);

// An error of the engine (subsystem DBFNTX), answered by the installed handler.
ErrorAnswer raise(int gen_code, std::string description, std::string filename = {}, int os_code = 0,
                  std::string operation = {});
// The description of an open error with a DOS code.
const char* open_text(int os_code);
SharedFile::Mode mode_of(const Table& t);

// ---- the current record of an area
// Evaluates an expression with the area selected.
Value eval_in(Area& a, const Expression& e);
// An order's key of the current record as stored (descend applied), and whether its FOR condition takes it.
std::string order_key_of(Area& a, Order& o);
bool order_for_of(Area& a, Order& o);
// Learns which bytes of the record an order's key and FOR condition read, and whether its key is built from them
// (once, when the order is opened or built).
void learn_reads(const Table& t, Order& o);
// Notes the current record's keys before its first change, so its orders can be brought up to date.
void take_snapshot(Area& a);
// The snapshot key and FOR of an order, computed from the record as it was when not yet known.
void need_old_key(Area& a, size_t i);
// Writes the current record when changed and brings every order up to date.
void write_pending(Area& a);
// A failed write of an index raised as the program's write error naming the index; flush_orders writes every
// order's pages out, false (raised) on a failure.
void raise_index_write(const Order& o, int dos_code);
bool flush_orders(Area& a);
// Makes a record current (past the last one: the phantom record, EOF set).
void load(Area& a, uint32_t recno);
void load_phantom(Area& a);
Order* active_order(Area& a);
// The active order's entry of the current record, and positioning on an entry.
NtxEntry current_entry(Area& a, Order& o);
bool position_entry(Area& a, Order& o, const NtxEntry& e);
// Whether the current record passes hide-deleted and the filter (the phantom record does).
bool visible(Area& a);
// One step in the active order or in record order; false when there is no record that way.
bool step(Area& a, bool forward);
// Moves from the current record to the first visible one in a direction; false at the end.
bool settle(Area& a, bool forward);
// The first visible record of the active order (the phantom record with BOF set when there is none).
void top(Area& a);
// Builds an order's index anew from the records in the file it lies in, which other stations may hold open
// (the area's record is left anywhere). FormatError when the file's header cannot be read, WriteFailure when
// a write fails.
void rebuild_in_place(Area& a, Order& o);
// Rebuilds the orders of the area marked broken while working, keeping the current record, and tells the
// error handler of each (a notice it may pass over) unless `quiet`; true when one was rebuilt. Called where
// nothing holds a reference into an order. One that cannot be rebuilt now is closed and raised as an error no
// handler may pass over.
bool repair_orders(Area& a, bool quiet = false);
// Runs a positioning of the area (a seek, skip or move to the top): an order marked broken is rebuilt first, and
// one found broken meanwhile is rebuilt and the positioning run again from where it began.
void positioning(Area& a, const std::function<void()>& op);
void close_area(int number);
// Gives up every record lock and the file lock of the area.
void release_locks(Area& a);
// Ends the area's hold of its table (hold_still), if any.
void end_still(Area& a);

}  // namespace vk::dbf
