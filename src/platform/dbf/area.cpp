// Work areas: the engine's state, opening and closing, fields, positioning and the filter.
#include "platform/dbf/internal/area.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/calls/error.h"
#include "platform/dbf/internal/field_source.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::dbf {

namespace {

// One engine serves the whole process. areas is indexed 1..kMaxAreas, and slot 0 is never filled.
// in_use lists the open area numbers in opening order, so alias lookups visit only those.
// generation grows on every open and close, and each opened area takes the new value as its own.
struct Engine {
    std::vector<std::unique_ptr<Area>> areas = std::vector<std::unique_ptr<Area>>(kMaxAreas + 1);
    std::vector<int> in_use;  // the numbers of the areas in use, for looking up aliases
    int current = 1;
    bool hide_deleted = false;
    bool neterr = false;
    uint64_t generation = 0;
    Compiler compiler;
};

// Caches the address of the static engine, so engine() costs only a null check. The
// function-static initialisation stays in make_engine.
Engine* the_engine = nullptr;

[[gnu::noinline]] Engine& make_engine() {
    static Engine e;
    the_engine = &e;
    return e;
}

// Called for nearly everything: kept small enough to be inlined.
inline Engine& engine() { return the_engine ? *the_engine : make_engine(); }

// Because throw_error clears every permission, any handler answer ends in a RuntimeError, so
// callers of fail never continue.
[[noreturn]] void fail(int gen_code, std::string description) {
    ErrorInfo e;
    e.subsystem = "DBFNTX";
    e.gen_code = gen_code;
    e.description = std::move(description);
    throw_error(std::move(e));
}

}  // namespace

// Errors raised here allow a default. A handler answering Default or Substitute makes raise
// return, and each caller then gives up on the operation and returns false, NIL or nothing.
ErrorAnswer raise(int gen_code, std::string description, std::string filename, int os_code, std::string operation) {
    ErrorInfo e;
    e.subsystem = "DBFNTX";
    e.gen_code = gen_code;
    e.os_code = os_code;
    e.filename = std::move(filename);
    e.operation = std::move(operation);
    e.description = std::move(description);
    e.can_default = true;
    return raise_error(std::move(e));
}

// Picks the message by DOS error code: 2 not found, 3 path not found, 5 access denied, 32 in use.
// Any other code gets the general message.
const char* open_text(int os_code) {
    switch (os_code) {
        case 2: return "Błąd otwarcia: brak zbioru";
        case 3: return "Błąd otwarcia: brak katalogu";
        case 5: return "Błąd otwarcia: brak dostępu";
        case 32: return "Błąd otwarcia: zbiór jest używany";
        default: return "Błąd otwarcia";
    }
}

// A program path with ".DBF" (or the given extension) added when its name has none.
std::string with_extension(std::string_view path, std::string_view ext) {
    // The dot is searched for only after the last separator. "DANE.OLD\\KLI" gets ".DBF" added,
    // while "KLI.TMP" is kept as it is.
    std::string p(path);
    const size_t slash = p.find_last_of("\\/:");
    const size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos) p += ext;
    return p;
}

namespace {

// The program path of a file beside a table (its memo file): the table's with the file's extension.
std::string beside(const std::string& program_path, const std::filesystem::path& host) {
    // Replaces everything from the program path's last dot with the host file's extension in upper
    // case. For example, "DANE\\KLI.DBF" with host "kli.dbt" gives "DANE\\KLI.DBT". A host with no
    // extension gives the program path unchanged.
    const std::filesystem::path ext = host.extension();
    if (ext.empty()) return program_path;
    return program_path.substr(0, program_path.rfind('.')) + text::upper(ext.string());
}

std::string default_alias(std::string_view path) {
    // The alias is the upper-cased name between the last separator and the first dot, so
    // "C:\\DANE\\kli.dbf" gives "KLI".
    std::string p(path);
    const size_t slash = p.find_last_of("\\/:");
    if (slash != std::string::npos) p = p.substr(slash + 1);
    const size_t dot = p.find('.');
    if (dot != std::string::npos) p = p.substr(0, dot);
    return text::upper(p);
}

}  // namespace

// Number 0 stands for the current area, through area_ptr. An empty or out-of-range area throws,
// and never returns.
Area& need(int number) {
    Area* a = area_ptr(number);
    if (!a) {
        fail(gen::kNoTable, "Obszar roboczy nie jest używany");
    }
    return *a;
}

// Builds a fixed-width key of `size` bytes, so byte comparison follows value order. Texts are
// padded or cut. Dates become DTOS strings. Logicals become T or F. Any other type fails.
std::string encode_key(const Value& v, int size, int dec) {
    std::string out;
    switch (v.type()) {
        case Type::Text: out = v.text(); break;
        case Type::Date: out = v.date().dtos(); break;
        case Type::Logical: out = v.logical() ? "T" : "F"; break;
        case Type::Number: {
            const double x = v.num();
            // A negative number that rounds to zero at `dec` places, for example -0.001 with dec 2
            // giving "-0.00", is encoded as zero.
            if (x >= 0 || text::format_fixed(x, dec).find_first_not_of("-0.") == std::string::npos) {
                out = text::str(x < 0 ? 0.0 : x, size, dec);
            } else {
                // A negative number: its magnitude with complemented digits and a padding that orders after
                // them, behind a byte that orders before every non-negative key.
                out = text::str(-x, size, dec);
                // When str leaves no leading blank, the whole key becomes 0x1F bytes, which orders
                // before every other negative key.
                if (out.empty() || out[0] != ' ') {
                    out.assign(size, '\x1F');
                } else {
                    // With size 5 and dec 0, -12 gives "   12", then ":::87", then "\x1F::87". -13
                    // gives "\x1F::86" and sorts before it. -5 gives "\x1F:::4" and sorts after
                    // it, because ':' orders above the digits.
                    for (char& c : out) {
                        if (c == ' ') c = ':';
                        else if (text::is_digit(c)) c = static_cast<char>('0' + '9' - c);
                    }
                    out[0] = '\x1F';
                }
            }
            break;
        }
        default: fail(gen::kDataType, "Błędny typ klucza");
    }
    out.resize(size, ' ');
    return out;
}

// ---- records
Value eval_in(Area& a, const Expression& e) {
    // Switching the current area makes unqualified field names in the expression read this area's
    // record. The previous area is restored on return.
    AreaScope scope(a.number);
    return e.eval();
}

std::vector<KeyPart> built_key_parts(const Table& t, const Expression& key) {
    // Only a compiled key that expr::key_parts reduces to plain C fields, or DTOS of D fields,
    // gets parts. Anything else gives an empty list, and then the key is evaluated for every
    // record.
    const auto* compiled = key ? key.eval.target<CompiledEval>() : nullptr;
    const auto names = compiled ? expr::key_parts(compiled->code) : std::nullopt;
    if (!names) return {};
    std::vector<KeyPart> parts;
    for (const expr::KeyPart& name : *names) {
        const int i = t.field_index(name.name);
        if (i < 0) return {};  // a memory variable
        const Field& f = t.fields()[static_cast<size_t>(i)];
        // A part must be a C field, or a D field under DTOS. Any mismatch drops the fast path for
        // the whole key.
        if (f.type != (name.dtos ? 'D' : 'C')) return {};
        parts.push_back(KeyPart{f.offset, f.len, name.dtos});
    }
    return parts;
}

// Copies the fields' raw bytes straight from the record. Dates pass through from_dtos and dtos.
// The result is padded or cut to key_size, counted from where this key starts in `out`.
void append_built_key(const char* record, const std::vector<KeyPart>& parts, size_t key_size, std::string& out) {
    const size_t at = out.size();
    for (const KeyPart& p : parts) {
        const std::string_view raw(record + p.offset, static_cast<size_t>(p.len));
        if (p.date) out += Date::from_dtos(std::string(raw)).dtos();
        else out += raw;
    }
    out.resize(at + key_size, ' ');
}

std::string order_key_of(Area& a, Order& o) {
    const NtxInfo& info = o.ntx->info();
    std::string k;
    if (!o.parts.empty()) {
        append_built_key(a.buf.data(), o.parts, static_cast<size_t>(info.key_size), k);
    } else {
        k = encode_key(eval_in(a, o.key), info.key_size, info.key_dec);
    }
    // A descending order stores the inverted key, whichever way the key was built.
    if (info.descend) k = text::descend(k);
    return k;
}

// An order without a FOR condition holds every record. A FOR result that is not logical counts as
// false.
bool order_for_of(Area& a, Order& o) { return !o.for_cond || eval_in(a, o.for_cond).logical_or(false); }

namespace {

// Adds the bytes compiled code reads to `reads`; false when it may read anything else.
bool add_reads(const Table& t, const Expression& e, std::vector<std::pair<int, int>>& reads) {
    // An empty expression reads nothing. An evaluator that is not compiled code, or code that
    // expr::fields_read cannot list, counts as reading anything.
    if (!e) return true;
    const auto* compiled = e.eval.target<CompiledEval>();
    if (!compiled) return false;
    const auto names = expr::fields_read(compiled->code);
    if (!names) return false;
    for (const std::string& name : *names) {
        const int i = t.field_index(name);
        if (i < 0) return false;  // a memory variable
        const Field& f = t.fields()[static_cast<size_t>(i)];
        // A memo's value lies outside the record.
        if (f.type != 'C' && f.type != 'N' && f.type != 'F' && f.type != 'D' && f.type != 'L') return false;
        reads.emplace_back(f.offset, f.len);
    }
    return true;
}

// Compares only the recorded byte ranges of the two record images. When they all match, neither
// the key nor the FOR result can have changed.
bool reads_same(const Order& o, const std::string& x, const std::string& y) {
    for (const auto& [offset, len] : o.reads) {
        if (x.compare(static_cast<size_t>(offset), static_cast<size_t>(len), y, static_cast<size_t>(offset),
                      static_cast<size_t>(len)) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

void learn_reads(const Table& t, Order& o) {
    o.reads.clear();
    // The byte ranges are known only when both the key and the FOR condition list their fields.
    // Otherwise the list is emptied, and take_snapshot evaluates the old key at once.
    o.reads_known = add_reads(t, o.key, o.reads) && add_reads(t, o.for_cond, o.reads);
    if (!o.reads_known) o.reads.clear();
    o.parts = built_key_parts(t, o.key);
}

// Runs before the first change to a record, and again only after write_pending or load has cleared
// the flag. It saves the record image. Orders whose reads are unknown may depend on more than the
// record's bytes, so their old key and FOR result are taken now. The others are left for
// need_old_key, which runs only if their bytes change.
void take_snapshot(Area& a) {
    if (a.snapshot) return;
    a.before = a.buf;
    a.old_keys.resize(a.orders.size());
    a.old_in.resize(a.orders.size());
    a.old_known.assign(a.orders.size(), 0);
    for (size_t i = 0; i < a.orders.size(); ++i) {
        if (a.orders[i].reads_known) continue;
        a.old_in[i] = order_for_of(a, a.orders[i]);
        a.old_keys[i] = order_key_of(a, a.orders[i]);
        a.old_known[i] = 1;
    }
    a.snapshot = true;
}

// Works out the old key lazily by evaluating on the saved image. Swap puts the current record back
// even when evaluation throws.
void need_old_key(Area& a, size_t i) {
    if (a.old_known[i]) return;
    // Evaluated on the record as it was, the current one put back whatever happens.
    struct Swap {
        Area& a;
        explicit Swap(Area& a) : a(a) { a.buf.swap(a.before); }
        ~Swap() { a.buf.swap(a.before); }
    } swap(a);
    a.old_in[i] = order_for_of(a, a.orders[i]);
    a.old_keys[i] = order_key_of(a, a.orders[i]);
    a.old_known[i] = 1;
}

void raise_index_write(const Order& o, int dos_code) { raise(gen::kWrite, "Błąd zapisu", o.name, dos_code); }

// Stops at the first order that fails to flush, after raising its error. Orders after it are not
// flushed by this call.
bool flush_orders(Area& a) {
    for (auto& o : a.orders) {
        try {
            o.ntx->flush();
        } catch (const WriteFailure& f) {
            raise_index_write(o, f.dos_code);
            return false;
        }
    }
    return true;
}

// Writes the current record when changed and brings every order up to date.
void write_pending(Area& a) {
    if (!a.dirty) return;
    // The flag is cleared before writing, so a failed write is raised once and not retried on the
    // next move.
    a.dirty = false;
    try {
        a.table->write_record(a.recno, a.buf);
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Błąd zapisu", a.program_path, f.dos_code);
        return;
    }
    if (a.snapshot) {
        for (size_t i = 0; i < a.orders.size(); ++i) {
            Order& o = a.orders[i];
            // An order with known reads whose bytes did not change is skipped. Otherwise its old
            // key is worked out now, from the saved image.
            if (!a.old_known[i]) {
                if (reads_same(o, a.before, a.buf)) continue;
                need_old_key(a, i);
            }
            const bool in = order_for_of(a, o);
            const std::string key = order_key_of(a, o);
            if (in == static_cast<bool>(a.old_in[i]) && key == a.old_keys[i]) continue;
            try {
                // A changed key or FOR result moves the entry: the old one is erased if the record
                // was in the order, and the new one is inserted if it now belongs.
                if (a.old_in[i]) o.ntx->erase(NtxEntry{a.old_keys[i], a.recno});
                if (in) o.ntx->insert(NtxEntry{key, a.recno});
            } catch (const WriteFailure& f) {
                // After an index write fails, the snapshot is dropped and the remaining orders are
                // not updated.
                a.snapshot = false;
                raise_index_write(o, f.dos_code);
                return;
            }
        }
    }
    a.snapshot = false;
    // The cached cursor entry is dropped, because the record's key in the active order may have
    // moved.
    a.cursor.rec = 0;
}

constexpr uint32_t kAheadBytes = 64 * 1024;
// A table held still is read in smaller blocks: its walks through an order, and its seeks, mostly meet records
// lying near the one before.
constexpr uint32_t kStillBytes = 16 * 1024;

// Makes record `recno` (within the count) current from the block read ahead, reading a block from it on when it
// is not there; false when nothing could be read.
static bool from_block(Area& a, uint32_t recno, uint32_t bytes) {
    // Reads bytes/len records (at least one), capped at the records left from recno. For example,
    // len 100 and 64 KiB give 655, but recno 990 of 1000 gives min(655, 11) = 11. Callers pass a
    // recno within the count. The block may hold fewer records than asked for.
    const size_t len = a.table->record_length();
    if (recno < a.ahead_first || recno >= a.ahead_first + a.ahead_count) {
        const uint32_t want =
            std::min<uint32_t>(std::max<uint32_t>(1, static_cast<uint32_t>(bytes / len)), a.table->count() - recno + 1);
        a.ahead.resize(static_cast<size_t>(want) * len);
        const size_t got = a.table->read_records(recno, a.ahead.data(), want);
        if (got == 0) {
            a.ahead_count = 0;
            return false;
        }
        a.ahead_first = recno;
        a.ahead_count = static_cast<uint32_t>(got);
    }
    a.buf.assign(a.ahead, static_cast<size_t>(recno - a.ahead_first) * len, len);
    a.recno = recno;
    a.eof = false;
    return true;
}

void load(Area& a, uint32_t recno) {
    // Pending changes are written before anything else, so moving never loses an edit.
    write_pending(a);
    if (recno != a.appended) a.appended = 0;
    a.snapshot = false;
    // A table held still serves any record within the count from a small block. Any other load
    // drops the block.
    if (a.still && recno >= 1 && recno <= a.table->count() && from_block(a, recno, kStillBytes)) {
        a.cursor.rec = 0;
        return;
    }
    a.ahead_count = 0;
    // A record past the known count makes the count be read again, so records appended since
    // become reachable.
    if (recno > a.table->count()) a.table->reread_count();
    if (recno >= 1 && recno <= a.table->count() && a.table->read_record(recno, a.buf)) {
        a.recno = recno;
        a.eof = false;
    } else {
        // A record that is missing or unreadable gives the phantom record: number count+1, blank,
        // with EOF set.
        a.recno = a.table->count() + 1;
        a.buf = a.table->blank_record();
        a.eof = true;
    }
    a.cursor.rec = 0;
}

// Record 0 is never within 1..count, so this always lands on the phantom record.
void load_phantom(Area& a) { load(a, 0); }

// The next record of a forward walk in record order, from a block read ahead when no lock is held: a lock, a
// write or any other move drops the block, so nothing read ahead outlives them.
static void load_next(Area& a, uint32_t recno) {
    const size_t len = a.table->record_length();
    // With a pending change, any lock held, or a record longer than the block, the record is read
    // on its own.
    if (a.dirty || a.flocked || !a.locks.empty() || len > kAheadBytes) return load(a, recno);
    if (!from_block(a, recno, kAheadBytes)) return load(a, recno);
    a.snapshot = false;
    a.cursor.rec = 0;
}

bool visible(Area& a) {
    // The phantom record always counts as visible, so walks stop there. A deleted record is hidden
    // only while deleted records are hidden. A filter result that is not logical keeps the record.
    if (a.eof) return true;
    if (engine().hide_deleted && a.buf[0] == '*') return false;
    if (a.filter) {
        const Value v = eval_in(a, a.filter);
        if (v.is_logical() && !v.logical()) return false;
    }
    return true;
}

// active counts from 1. Zero means record order, with no order.
Order* active_order(Area& a) { return a.active > 0 ? &a.orders[a.active - 1] : nullptr; }

// The active order's entry of the current record.
NtxEntry current_entry(Area& a, Order& o) {
    // The cached entry is reused only when it belongs to the current record. Otherwise the key is
    // computed from the record.
    if (a.cursor.rec == a.recno && a.cursor.rec != 0) return a.cursor;
    return NtxEntry{order_key_of(a, o), a.recno};
}

bool position_entry(Area& a, Order& o, const NtxEntry& e) {
    load(a, e.rec);
    if (!a.eof) {
        a.cursor = e;
        return true;
    }
    // No record of the table (re-read) has that number: the order lies, and a walk must not end there.
    return o.ntx->lies("pozycja rekordu " + std::to_string(e.rec) + " poza zbiorem");
}

// One step in the active order or in record order; false when there is no record that way.
bool step(Area& a, bool forward) {
    if (Order* o = active_order(a)) {
        NtxEntry next;
        const NtxEntry from = current_entry(a, *o);
        if (!(forward ? o->ntx->next(from, next) : o->ntx->prev(from, next))) return false;
        // The entry beside one lies past it in the walk's direction, or the order lies: a walk over it would
        // skip records, or go round.
        int c = compare_keys(next.key, from.key);
        // Equal keys are ordered by record number. Going forward from key "A", record 5, a next
        // entry of "A", record 3 gives c = -1, so the order is reported as lying.
        if (c == 0) c = next.rec < from.rec ? -1 : (next.rec > from.rec ? 1 : 0);
        if (forward ? c <= 0 : c >= 0) {
            o->ntx->lies("klucze w złej kolejności");
            // Ends the walk on the phantom record, so a broken order can never loop.
            load_phantom(a);
            return false;
        }
        return position_entry(a, *o, next);
    }
    uint32_t n = a.recno;
    if (forward) {
        // Before stopping at the end, the count is read again, so a forward walk reaches records
        // appended since.
        if (n + 1 > a.table->count() && n + 1 > a.table->reread_count()) return false;
        load_next(a, n + 1);
    } else {
        if (n <= 1) return false;
        if (n - 1 > a.table->count()) a.table->reread_count();
        load(a, n - 1);
    }
    return !a.eof;
}

// Moves from the current record to the first visible one in a direction; false at the end.
bool settle(Area& a, bool forward) {
    // Steps past hidden records. It returns false when the step fails or the walk reaches EOF.
    while (!a.eof && !visible(a)) {
        if (!step(a, forward)) return false;
    }
    return !a.eof;
}

// The first (or last) visible record of the active order; the phantom record with BOF set when there is none.
static void to_end(Area& a, bool first) {
    write_pending(a);
    a.bof = a.eof = false;
    a.found = false;
    bool any = false;
    if (Order* o = active_order(a)) {
        NtxEntry e;
        // The walk settles in the same direction as the end it started from: forward from the
        // first record, backward from the last.
        if (first ? o->ntx->first(e) : o->ntx->last(e)) any = position_entry(a, *o, e);
    } else {
        const uint32_t n = a.table->reread_count();
        if (n > 0) {
            load(a, first ? 1 : n);
            any = true;
        }
    }
    // No record, or none visible, leaves the phantom record with BOF set.
    if (!any || !settle(a, first)) {
        load_phantom(a);
        a.bof = true;
    }
}

void top(Area& a) { to_end(a, true); }
static void bottom(Area& a) { to_end(a, false); }

void close_area(int number) {
    auto& slot = engine().areas[number];
    if (!slot) return;
    Area& a = *slot;
    // The area is closed even when writing fails. The failure has already been raised, so the
    // exception is dropped and the area is freed anyway.
    end_still(a);
    try {
        write_pending(a);
        a.table->write_header();
    } catch (...) {
        // closing goes on; the error has been raised
    }
    try {
        flush_orders(a);
    } catch (...) {
        // closing goes on; the error has been raised
    }
    slot.reset();
    auto& in_use = engine().in_use;
    // The number is in in_use whenever its slot is filled, so find never returns end here.
    in_use.erase(std::find(in_use.begin(), in_use.end(), number));
    ++engine().generation;
}

SharedFile::Mode mode_of(const Table& t) {
    return t.exclusive() ? SharedFile::Mode::Exclusive
                         : (t.read_only() ? SharedFile::Mode::ReadOnly : SharedFile::Mode::Shared);
}

static bool write_allowed(Area& a, bool need_lock) {
    if (a.table->read_only()) {
        raise(gen::kReadOnly, "Zbiór otwarty tylko do odczytu", a.program_path);
        return false;
    }
    // A write needs the record locked, unless the table is open exclusively or the whole file is
    // locked.
    if (need_lock && !a.table->exclusive() && !a.flocked && !a.locks.count(a.recno)) {
        raise(gen::kUnlocked, "Rekord nie jest zablokowany", a.program_path);
        return false;
    }
    return true;
}

OpenOptions private_open(bool exclusive, bool read_only, std::string alias) {
    OpenOptions o;
    o.exclusive = exclusive;
    o.read_only = read_only;
    o.alias = std::move(alias);
    return o;
}

Area* area_ptr(int number) {
    Engine& e = engine();
    // 0 means the current area. A number outside 1..kMaxAreas gives null.
    if (number == 0) number = e.current;
    if (number < 1 || number > kMaxAreas) return nullptr;
    return e.areas[number].get();
}

// ---- expressions

void set_compiler(Compiler compiler) { engine().compiler = std::move(compiler); }

Expression compile(std::string_view text, bool user) {
    // Blank text gives an empty Expression. An installed compiler replaces the built-in one
    // completely.
    if (text::alltrim(text).empty()) return {};
    if (engine().compiler) return engine().compiler(text, user);
    install_field_source();
    expr::CompileResult r = expr::compile(text, user ? Trust::User : Trust::Program);
    if (!r) {
        // A compile error is raised. When a handler lets it pass, the empty Expression is
        // returned.
        raise_error(expr::compile_error_info(text, r));
        return {};
    }
    return Expression{std::string(text), CompiledEval{std::move(r.code)}};
}

// ---- work areas

int select() { return engine().current; }

void select(int area) {
    // Area 0 picks the first free area. When every area is in use, first_free returns 0 and the
    // current area stays as it was.
    if (area == 0) area = first_free(1);
    if (area >= 1 && area <= kMaxAreas) engine().current = area;
}

int area_of(std::string_view alias) {
    const std::string_view want = text::alltrim(alias);
    if (want.empty()) return 0;
    const Engine& e = engine();
    for (const int i : e.in_use) {
        const Area& a = *e.areas[i];
        // An alias matches either the area's alias or its second alias. Blank text matches
        // nothing.
        if (same_name(a.alias, want) || (!a.second_alias.empty() && same_name(a.second_alias, want))) return i;
    }
    return 0;
}

bool select(std::string_view alias) {
    const int n = area_of(alias);
    if (n) engine().current = n;
    return n != 0;
}

bool used(int area) { return area_ptr(area) != nullptr; }

int first_free(int from) {
    for (int i = std::max(from, 1); i <= kMaxAreas; ++i) {
        if (!engine().areas[i]) return i;
    }
    return 0;
}

std::string alias(int area) {
    const Area* a = area_ptr(area);
    return a ? a->alias : std::string();
}

AreaScope::AreaScope(int area) : previous_(engine().current) { select(area); }
// The previous area number is restored as it was, even if that area was closed inside the scope.
AreaScope::~AreaScope() { engine().current = previous_; }

uint64_t area_generation(int area) {
    const Area* a = area_ptr(area);
    return a ? a->generation : 0;
}

// ---- opening and closing

bool use(std::string_view path, const OpenOptions& options) {
    install_field_source();
    Engine& e = engine();
    const int number = e.current;
    // The current area is closed before anything is checked, so a failed open leaves it empty.
    // Reopening an alias in its own area passes the alias check.
    close_area(number);
    const std::string program_path = with_extension(path, ".DBF");
    const std::string alias = text::upper(options.alias.empty() ? default_alias(program_path) : options.alias);
    if (area_of(alias)) {
        raise(gen::kOpen, "Alias jest już używany: " + alias, program_path);
        return false;
    }
    const auto mode = options.exclusive ? SharedFile::Mode::Exclusive
                                        : (options.read_only ? SharedFile::Mode::ReadOnly : SharedFile::Mode::Shared);
    auto table = std::make_unique<Table>();
    int rc = 0;
    std::filesystem::path failed;
    try {
        rc = table->open(os::to_host(program_path), mode, &failed);
    } catch (const FormatError& f) {
        raise(gen::kCorruption, f.message, beside(program_path, failed));
        return false;
    }
    if (rc) {
        // neterr is set when an open fails with an OS code, and cleared by the next successful
        // open.
        e.neterr = true;
        // A memo file that cannot be opened is named, not its table.
        raise(gen::kOpen, open_text(rc), beside(program_path, failed), rc);
        return false;
    }
    if (options.header_count) table->leave_uncounted();
    if (Memo* memo = table->memo()) table->set_memo_name(beside(program_path, memo->file().path()));
    auto a = std::make_unique<Area>();
    a->number = number;
    a->alias = alias;
    a->program_path = program_path;
    a->table = std::move(table);
    a->generation = ++e.generation;
    e.areas[number] = std::move(a);
    e.in_use.push_back(number);
    e.neterr = false;
    // A newly opened table starts on its first visible record, or on the phantom record with BOF
    // set.
    top(*e.areas[number]);
    return true;
}

void close(int area) { close_area(area == 0 ? engine().current : area); }

void close_all() {
    for (int i = 1; i <= kMaxAreas; ++i) close_area(i);
}

bool create(std::string_view path, const Structure& fields) {
    const std::string program_path = with_extension(path, ".DBF");
    try {
        // A nonzero return is a DOS error code, and it is raised with that code.
        if (const int rc = Table::create(os::to_host(program_path), fields)) {
            raise(gen::kCreate, "Błąd tworzenia zbioru", program_path, rc);
            return false;
        }
    } catch (const FormatError& f) {
        raise(gen::kCreate, f.message, program_path);
        return false;
    } catch (const WriteFailure& f) {
        raise(gen::kCreate, "Błąd tworzenia zbioru", program_path, f.dos_code);
        return false;
    }
    return true;
}

// ---- structure and fields

Structure structure() {
    Structure out;
    if (Area* a = area_ptr()) {
        for (const Field& f : a->table->fields()) out.push_back(FieldDef{f.name, f.type, f.len, f.dec});
    }
    return out;
}

int field_count() {
    Area* a = area_ptr();
    return a ? static_cast<int>(a->table->fields().size()) : 0;
}

int field_pos(std::string_view name) {
    Area* a = area_ptr();
    // A field that is not found gives index -1, so the result is 0.
    return a ? a->table->field_index(name) + 1 : 0;
}

FieldDef field(int pos) {
    Area* a = area_ptr();
    if (!a || pos < 1 || pos > static_cast<int>(a->table->fields().size())) return {"", 0, 0, 0};
    const Field& f = a->table->fields()[pos - 1];
    return FieldDef{f.name, f.type, f.len, f.dec};
}

std::string table_path() {
    Area* a = area_ptr();
    return a ? a->table->path().string() : std::string();
}

bool exclusive() {
    Area* a = area_ptr();
    return a && a->table->exclusive();
}

Value get(int pos) {
    Area& a = need();
    if (pos < 1 || pos > static_cast<int>(a.table->fields().size())) {
        raise(gen::kArg, "Numer pola poza zakresem", a.program_path);
        return Value();
    }
    return a.table->get(a.buf, pos - 1);
}

Value get(std::string_view name) {
    Area& a = need();
    const int i = a.table->field_index(name);
    if (i < 0) {
        raise(gen::kNoVar, "Nie ma pola " + std::string(name), a.program_path);
        return Value();
    }
    return a.table->get(a.buf, i);
}

void put(int pos, const Value& value) {
    Area& a = need();
    if (pos < 1 || pos > static_cast<int>(a.table->fields().size())) {
        raise(gen::kArg, "Numer pola poza zakresem", a.program_path);
        return;
    }
    // On the phantom record, put changes nothing and raises nothing.
    if (a.eof || !write_allowed(a, true)) return;
    take_snapshot(a);
    try {
        a.table->put(a.buf, pos - 1, value);
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Błąd zapisu pola memo", beside(a.program_path, a.table->memo()->file().path()), f.dos_code,
              a.table->fields()[pos - 1].name);
        return;
    } catch (const FormatError& f) {
        raise(gen::kCorruption, f.message, beside(a.program_path, a.table->memo()->file().path()), 0,
              a.table->fields()[pos - 1].name);
        return;
    }
    a.dirty = true;
}

// Takes the value of an N field as a whole count of 10^-decimals units, without passing through
// double. For example, "  12.50" gives mantissa 1250 with 2 decimals. Asking for 1 decimal gives
// 125. Asking for 0 decimals fails, because the dropped digit 5 is not zero.
bool get_units(int pos, int decimals, int64_t& units) {
    Area& a = need();
    if (pos < 1 || pos > static_cast<int>(a.table->fields().size()) || decimals < 0) return false;
    const Field& f = a.table->fields()[pos - 1];
    if (f.type != 'N') return false;
    const NumberText n = scan_number(std::string_view(a.buf.data() + f.offset, static_cast<size_t>(f.len)));
    // Too many digits for a count, before or after scaling: left to get.
    if (n.digits > 18 || n.digits - n.decimals + decimals > 18) return false;
    uint64_t m = n.mantissa;
    for (int d = n.decimals; d > decimals; --d) {
        if (m % 10) return false;  // finer than asked: rounding it is left to get
        m /= 10;
    }
    for (int d = n.decimals; d < decimals; ++d) m *= 10;
    units = n.negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
    return true;
}

std::optional<std::string_view> char_field(int pos) {
    Area& a = need();
    if (pos < 1 || pos > static_cast<int>(a.table->fields().size())) return std::nullopt;
    const Field& f = a.table->fields()[pos - 1];
    if (f.type != 'C') return std::nullopt;
    return std::string_view(a.buf.data() + f.offset, static_cast<size_t>(f.len));
}

void put_units(int pos, int64_t units, int decimals) {
    Area& a = need();
    const auto& fields = a.table->fields();
    if (pos >= 1 && pos <= static_cast<int>(fields.size()) && decimals >= 0 && decimals <= 15) {
        const Field& f = fields[pos - 1];
        // The text put writes: at least one digit before the point, `decimals` after it, right-aligned.
        char text[32];
        char* const end = text + sizeof text;
        char* at = end;
        uint64_t n = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
        int i = 0;
        // At least decimals+1 digits are written. Units 5 with decimals 2 gives "0.05", and units
        // -1234 gives "-12.34", which is then stored in an 8-byte field as "  -12.34".
        do {
            if (i == decimals && decimals > 0) *--at = '.';
            *--at = static_cast<char>('0' + n % 10);
            n /= 10;
            ++i;
        } while (n > 0 || i <= decimals);
        if (units < 0) *--at = '-';
        const int length = static_cast<int>(end - at);
        // The text is written directly only into an N field with the same number of decimals, with
        // room for the point, and with the text fitting the field. Any other case goes through put
        // with a number.
        if (n == 0 && f.type == 'N' && f.dec == decimals && (decimals == 0 || decimals + 1 < f.len) &&
            length <= f.len) {
            if (a.eof || !write_allowed(a, true)) return;
            take_snapshot(a);
            char* raw = a.buf.data() + f.offset;
            std::memset(raw, ' ', static_cast<size_t>(f.len - length));
            std::memcpy(raw + f.len - length, at, static_cast<size_t>(length));
            a.dirty = true;
            return;
        }
    }
    double divisor = 1;
    for (int i = 0; i < decimals; ++i) divisor *= 10;
    put(pos, Value::number(static_cast<double>(units) / divisor, decimals));
}

void put(std::string_view name, const Value& value) {
    Area& a = need();
    const int i = a.table->field_index(name);
    if (i < 0) {
        raise(gen::kNoVar, "Nie ma pola " + std::string(name), a.program_path);
        return;
    }
    put(i + 1, value);
}

// ---- position

void positioning(Area& a, const std::function<void()>& op) {
    // Orders are repaired before the move. When the second repair_orders returns true, the area is
    // put back where it was, with BOF restored, and the move runs once more.
    repair_orders(a);
    const uint32_t here = a.recno;
    const bool was_eof = a.eof, was_bof = a.bof;
    op();
    if (!repair_orders(a)) return;
    if (was_eof)
        load_phantom(a);
    else
        load(a, here);
    a.bof = was_bof;
    op();
}

void go_top() {
    if (Area* a = area_ptr()) positioning(*a, [a] { top(*a); });
}

void go_bottom() {
    if (Area* a = area_ptr()) positioning(*a, [a] { bottom(*a); });
}

void go_to(uint32_t recno) {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    repair_orders(*a);
    // A record past the known count makes the count be read again. If it is still past the count,
    // load leaves the phantom record with EOF set.
    if (recno > a->table->count()) a->table->reread_count();
    load(*a, recno);
    a->bof = false;
    a->found = false;
}

namespace {

void skip_in(Area* a, long n) {
    a->found = false;
    if (n == 0) {
        // skip(0) reloads the same record, or the phantom record at EOF, which writes pending
        // changes and refreshes the buffer.
        load(*a, a->eof ? 0 : a->recno);
        return;
    }
    a->bof = false;
    if (n > 0) {
        for (; n > 0; --n) {
            if (a->eof) return;
            // Each forward step must reach a visible record. Otherwise the walk ends on the
            // phantom record, and BOF stays cleared.
            if (!step(*a, true) || !settle(*a, true)) {
                load_phantom(*a);
                return;
            }
        }
        return;
    }
    for (; n < 0; ++n) {
        if (a->eof) {
            // Going backward from EOF, the first step lands on the bottom record. A table with no
            // visible record stays at EOF.
            bottom(*a);
            if (a->eof) return;
            continue;
        }
        const uint32_t here = a->recno;
        const NtxEntry cursor = a->cursor;
        if (!step(*a, false) || !settle(*a, false)) {
            // Before the first visible record: stay on it with BOF set.
            load(*a, here);
            a->cursor = cursor;
            if (!visible(*a)) top(*a);
            a->bof = true;
            return;
        }
    }
}

}  // namespace

void skip(long n) {
    Area* a = area_ptr();
    if (!a) return;
    // Pending changes are written before the repair check, so the orders see the record as it now
    // stands.
    write_pending(*a);
    positioning(*a, [a, n] { skip_in(a, n); });
}

// Without an open area, BOF and EOF both report true.
bool bof() {
    Area* a = area_ptr();
    return !a || a->bof;
}

bool eof() {
    Area* a = area_ptr();
    return !a || a->eof;
}

bool found() {
    Area* a = area_ptr();
    return a && a->found;
}

uint32_t recno() {
    Area* a = area_ptr();
    return a ? a->recno : 0;
}

void reread_after_playback() {
    Area* a = area_ptr();
    if (!a) return;
    a->ahead_count = 0;
    a->snapshot = false;
    // Pending changes are dropped without being written. Then the current record is read again, or
    // the phantom record is taken when it no longer exists.
    a->dirty = false;
    a->old_keys.clear();
    a->old_in.clear();
    a->old_known.clear();
    a->table->reread_after_playback();
    const uint32_t rec = a->recno;
    a->appended = 0;
    if (rec >= 1 && rec <= a->table->count() && a->table->read_record(rec, a->buf)) {
        a->eof = false;
    } else {
        a->recno = a->table->count() + 1;
        a->buf = a->table->blank_record();
        a->eof = true;
    }
    a->cursor.rec = 0;
}

uint32_t lastrec() {
    Area* a = area_ptr();
    // Reads the count again, so records appended since are included.
    return a ? a->table->reread_count() : 0;
}

bool deleted() {
    Area* a = area_ptr();
    return a && !a->eof && a->buf[0] == '*';
}

static void set_deletion(char mark) {
    Area& a = need();
    // Does nothing at EOF, on a record already carrying the mark, or when writing is refused.
    if (a.eof || a.buf[0] == mark || !write_allowed(a, true)) return;
    take_snapshot(a);
    a.buf[0] = mark;
    a.dirty = true;
}

void delete_record() { set_deletion('*'); }
void recall() { set_deletion(' '); }

void set_deleted_hidden(bool on) { engine().hide_deleted = on; }
bool deleted_hidden() { return engine().hide_deleted; }

void set_filter(Expression filter) {
    if (Area* a = area_ptr()) a->filter = std::move(filter);
}

void clear_filter() { set_filter({}); }

std::string filter_text() {
    Area* a = area_ptr();
    return a && a->filter ? a->filter.text : std::string();
}

Expression current_filter() {
    Area* a = area_ptr();
    return a ? a->filter : Expression{};
}

TableDamage damage(int area) {
    const Area* a = area_ptr(area);
    return a ? a->table->damage() : TableDamage{};
}

bool neterr() { return engine().neterr; }
void set_neterr(bool on) { engine().neterr = on; }

void commit() {
    Area* a = area_ptr();
    if (!a) return;
    // The record is written first, then the header, and the orders are flushed last. A failed
    // header write stops the commit before the orders are flushed.
    write_pending(*a);
    try {
        a->table->write_header();
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Błąd zapisu", a->program_path, f.dos_code);
        return;
    }
    flush_orders(*a);
}

void commit_all() {
    for (int i = 1; i <= kMaxAreas; ++i) {
        if (engine().areas[i]) {
            // Each area is made current in turn, because commit works on the current area.
            AreaScope scope(i);
            commit();
        }
    }
}

}  // namespace vk::dbf
