// The table engine: dBASE tables (DBF) with DBT or FPT memos and NTX orders, in numbered work areas with aliases,
// shared by work areas and programs. docs/formats.md describes the files and the lock scheme; shared_file.h holds
// the lock scheme in code. Everything acts on the current work area unless an area is named. Paths are program
// paths (drive letters, "\" separators, any case).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/value/value.h"

namespace vk::dbf {

inline constexpr int kMaxAreas = 1024;

struct FieldDef {
    std::string name;  // upper case, up to 10 characters
    char type = 'C';   // C N D L M
    int len = 10;
    int dec = 0;
};
using Structure = std::vector<FieldDef>;

// An expression of the engine (key, FOR, WHILE, filter): its text and the code that evaluates it in the current
// work area. An empty Expression means none.
struct Expression {
    std::string text;
    std::function<Value()> eval;
    explicit operator bool() const { return static_cast<bool>(eval); }
};

// Compiles the text of a key or condition. `user`: the text comes from a shared file or a user (only functions
// safe for user texts). A compile error raises a run-time error and gives an empty Expression.
Expression compile(std::string_view text, bool user = false);
// The compiler the engine uses (installed by the expression compiler; tests may install their own).
using Compiler = std::function<Expression(std::string_view text, bool user)>;
void set_compiler(Compiler compiler);

// ---- work areas
int select();                               // the current area (1 at start)
void select(int area);                      // any number 1..kMaxAreas
int area_of(std::string_view alias);        // 0 when no area has the alias
bool select(std::string_view alias);        // false when no area has it
bool used(int area = 0);                    // 0: the current area
int first_free(int from = 1);               // 0 when every area from there is in use
std::string alias(int area = 0);
// Gives the area (0: the current one) another alias; false when another area has it.
bool set_alias(std::string_view alias, int area = 0);
// Lets the area (0: the current one) answer to a second alias besides its own, for a table lent to another part
// of the program under a name of its own; an empty alias takes the second one away. False when another area has it.
bool set_second_alias(std::string_view alias, int area = 0);

// Selects an area for the lifetime of the scope and selects the previous one again at its end.
class AreaScope {
public:
    explicit AreaScope(int area);
    ~AreaScope();
    AreaScope(const AreaScope&) = delete;
    AreaScope& operator=(const AreaScope&) = delete;

private:
    int previous_;
};

// ---- opening, creating, closing
struct OpenOptions {
    bool exclusive = false;
    bool read_only = false;
    std::string alias;  // empty: the file name without extension
    // The records the file holds past its header's count are left out of the count (an append stopped before
    // its count, which a unit's playback still to come cuts off); an append still goes after them.
    bool header_count = false;
};
// Opens a table in the current area (closing what was open there). A failure is raised as an open error (genCode
// 21, the DOS code as osCode: 2 not found, 3 path not found, 5 denied, 32 in use) and gives false.
bool use(std::string_view path, const OpenOptions& options = {});
void close(int area = 0);
void close_all();
// Creates a table (and its memo file when a field is M). Raises a create error and gives false on failure.
bool create(std::string_view path, const Structure& fields);

// ---- structure and fields
Structure structure();
int field_count();
int field_pos(std::string_view name);  // 0 when there is none
FieldDef field(int pos);
std::string table_path();  // host path of the open table
bool exclusive();
Value get(int pos);
Value get(std::string_view name);
// Assigns a field of the current record: type errors, width errors, a read-only table and (in shared use) a
// record that is not locked are raised as run-time errors.
void put(int pos, const Value& value);
void put(std::string_view name, const Value& value);
// Numeric fields counted in whole units of 10^-decimals (cents with 2), exactly and without a double in between.
// get_units: blank reads as 0, digits past `decimals` round half away from zero; false when the field is not
// numeric or holds more digits than a count takes (read it with get then). put_units stores what put would store
// for the number units / 10^decimals.
bool get_units(int pos, int decimals, int64_t& units);
// The text of a character field of the current record as it stands in the record buffer (what get gives, valid
// until the area's record changes); nullopt when the field is not a character field.
std::optional<std::string_view> char_field(int pos);
void put_units(int pos, int64_t units, int decimals);

// ---- position
void go_top();
void go_bottom();
void go_to(uint32_t recno);
void skip(long n = 1);
bool bof();
bool eof();
bool found();
uint32_t recno();
uint32_t lastrec();  // read again from the file in shared use
// Shared use: the count and the current record read again after the files were played back beneath the area
// (a write journal's unit undone); pending changes of the record are dropped.
void reread_after_playback();
bool deleted();
void delete_record();
void recall();
// "Hide deleted": skips pass over records marked deleted (a setting of the whole engine).
void set_deleted_hidden(bool on);
bool deleted_hidden();
void set_filter(Expression filter);
void clear_filter();
std::string filter_text();
// The current area's filter itself (empty when none), to put back later as it was.
Expression current_filter();

// ---- orders
// Sub-codes of the engine's corruption errors for indexes: a fault met in an index while working (the operation
// gives its neutral result: not found, the end), and the notice that such an index was rebuilt (the engine does it
// before the area's next positioning, which then runs as if nothing had happened).
inline constexpr int kBrokenIndex = 1012;
inline constexpr int kIndexRebuilt = 1013;

struct IndexPlan {
    Expression key;
    Expression for_cond;
    Expression while_cond;
    long next = 0;      // NEXT n records from the current one (0: no limit)
    bool rest = false;  // from the current record on
    bool unique = false;
    bool descend = false;
    // Called every `progress_every` records with the count done and the table's last record number.
    std::function<void(uint32_t done, uint32_t total)> progress;
    uint32_t progress_every = 1000;
};
// Creates an NTX file for the current table and opens it as the only order (order 1, active), at the top.
bool create_index(std::string_view path, const IndexPlan& layout);
// Opens an index file as the next order; its key and FOR texts are compiled as texts from a shared file.
bool add_index(std::string_view path);
// Opens an index file as the next order, kept with the caller's key and FOR expressions (trusted, e.g. from a
// table descriptor) instead of the texts stored in the file. order_key/order_for still give the stored texts, so
// the caller can tell a file built for another key and rebuild it.
bool add_index(std::string_view path, Expression key, Expression for_cond);
// For an order its caller knows to hold an entry for every record of the table (a table's own index without a FOR
// condition, which every station keeps up): an empty tree while the table holds a record means its pages lie. It
// is judged under the lock of a record (held here, or taken and given back), whose entry must then be there; a
// table whose every record is locked elsewhere (an append still putting in its keys) is not judged, nor one open
// read only. A damaged order is marked: the area's next positioning builds it anew in place and says so. True
// when the order is marked so (now, or by a fault met in it before).
bool mark_if_emptied(int order);
void clear_indexes();
// Closes the index file of one order, leaving the others (the active order, when it was a later one, keeps its
// file; when it was this one the natural order is active).
void drop_index(int order);
void reindex();
void set_order(int order);  // 0: natural order
int order();
int order_count();
std::string order_key(int order = 0);  // 0: the active order; empty when there is none
std::string order_for(int order = 0);
std::string order_file(int order = 0);
int order_key_size(int order = 0);
// Whether the order's key size and decimals are those its key gives on the table's blank record: an index built
// for the same key text over fields of other widths holds keys of another layout.
bool order_fits_key(int order = 0);
bool order_unique(int order = 0);
bool order_descend(int order = 0);
// The active order's key of the current record, as stored in the index (descend not applied).
std::string key_value();
// Seeks in the active order. Text keys match as prefixes; soft: when not found, stop on the next greater key
// instead of the end; last: the last matching record. Returns FOUND().
bool seek(const Value& key, bool soft = false, bool last = false);

// ---- locks (tried once; the program's retry rule lives above)
bool rlock(bool keep = false);  // the current record; keep: add it to those held
bool rlock(uint32_t recno, bool keep);
// Counts record recno of the current area as locked here without taking its lock, and reads it again: for a
// record another program holds on this one's behalf and keeps from everyone else meanwhile (the menu shell holds
// its user's record while a module it started runs in the foreground). False when there is no such record.
bool adopt_record_lock(uint32_t recno);
bool flock();
void unlock();
// Releases one record lock of the current area, leaving the others (and a file lock) held.
void unlock_record(uint32_t recno);
bool is_locked(uint32_t recno = 0);  // 0: the current record
std::vector<uint32_t> locked_records();
// Appends a blank record, current and locked. Fails (false, network-error flag set) when the append lock or the
// table is held by another area or program. keep: the other locks stay.
bool append(bool keep = false);
// Keeps the table's append lock (tried once) until release_append(), so that a check of what is stored and the
// write it guards (a number taken as the next free one) are made by one station at a time. Appends of this area
// meanwhile use the lock held; other areas and programs cannot append. False when another holds it.
bool hold_append();
void release_append();
// Keeps the indexes of the current area's table, open shared, from being read while a station rebuilds them
// (byte 999,999,998 of the table): held for writing while they are rebuilt, for reading while they are opened and
// checked. Tried once; true with nothing to do for a table held exclusively. Given up by unlock_index_rebuild()
// or the table's close.
bool lock_index_rebuild(bool rebuilding);
void unlock_index_rebuild();
// Holds the current area's table still for a walk that only reads it: a shared lock over the whole lock range,
// tried once, so that no station (nor another area of this program) can lock a record, append or lock the file
// until release_still(). Meanwhile the area reads its records in blocks and its orders without the index lock,
// and the walk sees the table as it stood when the hold began. False when a record or the file is locked
// anywhere (reads then stay as usual, each fresh); true with nothing to do for a table held exclusively. A lock
// or an append in the area, and closing it, end the hold first.
bool hold_still();
void release_still();
// Takes back the record just appended in the current area (still current), when what was to go into it could
// not be written: in exclusive use the table is cut back to before it when it is the last record; otherwise it is
// blanked and marked deleted. False when the current record is not one this area appended.
bool cancel_append();
bool neterr();
void set_neterr(bool on);
// Writes pending changes and flushes the files.
void commit();
void commit_all();

// ---- reorganisation (exclusive use for pack and zap)
bool pack();
bool zap();
bool copy_structure(std::string_view path);
// Copies the visible records from the current position rules (all records, filter and hide-deleted applied).
bool copy_to(std::string_view path, const Expression& for_cond = {});
// Appends the records of another table, fields matched by name.
bool append_from(std::string_view path, const Expression& for_cond = {});

// ---- files
// Deletes or renames a file the way Windows allows it: refused with 32 while any work area or program holds the
// file open. Returns the DOS error code, 0 on success.
int erase_file(std::string_view path);
int rename_file(std::string_view from, std::string_view to);
// Whether any work area or program holds the file open as the engine opens a table (shared or exclusively).
bool held_open(std::string_view path);
// Creates (or truncates) a file and holds it exclusively until release_held_file: other programs can neither
// open nor create it meanwhile. A handle (> 0), or 0 when the file cannot be made or another program holds it.
int hold_file(std::string_view path);
void release_held_file(int handle);  // the file stays
// Marks a file the caller opened itself as open exclusively, as the engine marks a table: other programs' opens
// of it fail as "in use" until `fd` is closed. False when another program has it open.
bool hold_exclusively(int fd);

// ---- damage
// A table whose file does not agree with its header, as found when it was opened: the records the header counts,
// the records the file holds (a record cut short at the end counts, read with blanks for what is missing) and the
// bytes of that cut record (0: none). The engine works with the records the file holds.
struct TableDamage {
    uint32_t header_count = 0;
    uint32_t records = 0;
    uint32_t cut_bytes = 0;
    explicit operator bool() const { return header_count != records || cut_bytes != 0; }
};
TableDamage damage(int area = 0);

// ---- change watch (the write journal)
// Called before the engine changes a file it has open: `length` bytes about to be written at `offset` (while
// write-back keeps the file's changes, once for each block the first time it changes), or, with length -1, the
// file about to be cut to `offset`. `kept`: the change stays in memory until a call with length 0, which comes
// before kept changes of the file reach it. `fd` is the engine's readable descriptor of the file, valid during
// the call; `open` numbers the engine's opens of files (never reused; 0 for a file being created), so a watcher
// may remember what it learnt of a descriptor. `earlier`: the bytes of [offset, offset + length) as they are now
// (what the file holds or, past its end, zeros), when the engine has them in memory; null when it has not (the
// watcher reads them from `fd`). A non-zero DOS code stops the change as a write failure. One watch for the
// whole engine; an empty function removes it.
using ChangeWatch =
    std::function<int(int fd, uint64_t open, int64_t offset, int64_t length, bool kept, const char* earlier)>;
void set_change_watch(ChangeWatch watch);
bool change_watch_set();
// Write-back for a unit of changes the write journal can give back: while on, the changes to files the engine
// holds exclusively stay in memory and reach the files when write-back ends, when a file is flushed, shared or
// closed, or when much is kept. Turning it off writes everything and returns 0, or the DOS code of the first
// write that failed while it was on (the unit must then not be committed).
int set_write_back(bool on);
// The most 4 KB blocks write-back keeps in memory for all files together (0: the usual 4096, 16 MB). Tests
// lower it to fill the memory with small tables.
void set_write_back_frames(size_t frames);
// Puts earlier contents (deletion byte included) back into records of the current area, each of them locked
// by the area (or the table held): a write journal's unit undone on a table other stations share. Every order
// of the area is then built anew from the records in its own file, under its update lock, while other
// stations may hold it open: whatever the unit left in it (a page split cut half way), it holds every record
// once; one whose header cannot be read is made anew (closed in the area when that cannot be done now, which
// fails the undo: not every order is whole). A pending change of the current record is dropped. False (the error
// raised) on a failure.
bool restore_records(const std::vector<std::pair<uint32_t, std::string>>& records);
// Cuts off what the current area's table holds past its header's count (an append stopped between its record
// and its count), under the append lock, and takes every entry of a record past the count out of the area's
// orders (an order found broken, or whose tree is found damaged on the way, is built anew, as restore_records
// does); `counted` gets the header's count.
// False when the lock is held elsewhere (the table as it was) or a write failed (the error raised).
bool cut_uncounted(uint32_t* counted);
// Host paths of the files of the table open in an area (0: the current one): the table, its memo file, then
// its index files in order.
std::vector<std::string> table_files(int area = 0);

// ---- checking (the command-line front and tests)
// How a check waits for another station's index rebuild or index update: it looks at the lock `tries` times
// (at least once), telling `waiting` what it waits for before the first `pause` between two looks, and then
// gives up.
struct CheckWait {
    int tries = 1;
    std::function<void(const std::string& what)> waiting;
    std::function<void()> pause;
};
// Checks a table and its indexes: returns the faults found, empty when none. What another station's lock
// keeps from being checked is left, `in_use` is set and `why` says which lock and what was left: while it
// holds the table's append lock or the whole table locked only the records its header counts (and their
// memos) are checked, not the file's end nor the indexes; while it rebuilds the table's indexes (after the
// wait), none of them; while it updates an index (after the wait), not that one.
std::vector<std::string> check(std::string_view dbf_path, const std::vector<std::string>& ntx_paths,
                               bool* in_use = nullptr, std::string* why = nullptr,
                               const CheckWait& wait = {});

// Registers the table functions of expressions (RECNO, EOF, ...).
void register_functions();

}  // namespace vk::dbf
