#include "platform/dbf/area.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/calls/error.h"
#include "platform/dbf/bytes.h"
#include "platform/dbf/field_source.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::dbf {

namespace {

struct Engine {
    std::vector<std::unique_ptr<Area>> areas = std::vector<std::unique_ptr<Area>>(kMaxAreas + 1);
    int current = 1;
    bool hide_deleted = false;
    bool neterr = false;
    uint64_t generation = 0;
    Compiler compiler;
};

Engine* the_engine = nullptr;

[[gnu::noinline]] Engine& make_engine() {
    static Engine e;
    the_engine = &e;
    return e;
}

// Called for nearly everything: kept small enough to be inlined.
inline Engine& engine() { return the_engine ? *the_engine : make_engine(); }

ErrorAnswer raise(int gen_code, std::string description, std::string filename = {}, int os_code = 0,
                  std::string operation = {}) {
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

[[noreturn]] void fail(int gen_code, std::string description) {
    ErrorInfo e;
    e.subsystem = "DBFNTX";
    e.gen_code = gen_code;
    e.description = std::move(description);
    throw_error(std::move(e));
}

const char* open_text(int os_code) {
    switch (os_code) {
        case 2: return "Open error: file not found";
        case 3: return "Open error: path not found";
        case 5: return "Open error: access denied";
        case 32: return "Open error: file in use";
        default: return "Open error";
    }
}

}  // namespace

// A program path with ".DBF" (or the given extension) added when its name has none.
std::string with_extension(std::string_view path, std::string_view ext) {
    std::string p(path);
    const size_t slash = p.find_last_of("\\/:");
    const size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos) p += ext;
    return p;
}

namespace {

// The program path of a file beside a table (its memo file): the table's with the file's extension.
std::string beside(const std::string& program_path, const std::filesystem::path& host) {
    const std::filesystem::path ext = host.extension();
    if (ext.empty()) return program_path;
    return program_path.substr(0, program_path.rfind('.')) + text::upper(ext.string());
}

std::string default_alias(std::string_view path) {
    std::string p(path);
    const size_t slash = p.find_last_of("\\/:");
    if (slash != std::string::npos) p = p.substr(slash + 1);
    const size_t dot = p.find('.');
    if (dot != std::string::npos) p = p.substr(0, dot);
    return text::upper(p);
}

Area& need(int number = 0) {
    Area* a = area_ptr(number);
    if (!a) {
        fail(gen::kNoTable, "Work area not in use");
    }
    return *a;
}

}  // namespace

std::string encode_key(const Value& v, int size, int dec) {
    std::string out;
    switch (v.type()) {
        case Type::Text: out = v.text(); break;
        case Type::Date: out = v.date().dtos(); break;
        case Type::Logical: out = v.logical() ? "T" : "F"; break;
        case Type::Number: {
            const double x = v.num();
            if (x >= 0 || text::format_fixed(x, dec).find_first_not_of("-0.") == std::string::npos) {
                out = text::str(x < 0 ? 0.0 : x, size, dec);
            } else {
                // A negative number: its magnitude with complemented digits and a padding that orders after
                // them, behind a byte that orders before every non-negative key.
                out = text::str(-x, size, dec);
                if (out.empty() || out[0] != ' ') {
                    out.assign(size, '\x1F');
                } else {
                    for (char& c : out) {
                        if (c == ' ') c = ':';
                        else if (text::is_digit(c)) c = static_cast<char>('0' + '9' - c);
                    }
                    out[0] = '\x1F';
                }
            }
            break;
        }
        default: fail(gen::kDataType, "bad key type");
    }
    out.resize(size, ' ');
    return out;
}

namespace {

// ---- records and orders

// What compile() makes of a text: the engine knows its own compiled expressions by this type.
struct CompiledEval {
    expr::Code code;
    Value operator()() const { return expr::eval(code); }
};

Value eval_in(Area& a, const Expression& e) {
    AreaScope scope(a.number);
    return e.eval();
}

std::string order_key_of(Area& a, Order& o) {
    const NtxInfo& info = o.ntx->info();
    std::string k = encode_key(eval_in(a, o.key), info.key_size, info.key_dec);
    if (info.descend) k = text::descend(k);
    return k;
}

bool order_for_of(Area& a, Order& o) { return !o.for_cond || eval_in(a, o.for_cond).logical_or(false); }

void take_snapshot(Area& a) {
    if (a.snapshot) return;
    a.old_keys.resize(a.orders.size());
    a.old_in.resize(a.orders.size());
    for (size_t i = 0; i < a.orders.size(); ++i) {
        a.old_in[i] = order_for_of(a, a.orders[i]);
        a.old_keys[i] = order_key_of(a, a.orders[i]);
    }
    a.snapshot = true;
}

// Writes the current record when changed and brings every order up to date.
void write_pending(Area& a) {
    if (!a.dirty) return;
    a.dirty = false;
    try {
        a.table->write_record(a.recno, a.buf);
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Write error", a.program_path, f.dos_code);
        return;
    }
    if (a.snapshot) {
        for (size_t i = 0; i < a.orders.size(); ++i) {
            Order& o = a.orders[i];
            const bool in = order_for_of(a, o);
            const std::string key = order_key_of(a, o);
            if (in == static_cast<bool>(a.old_in[i]) && key == a.old_keys[i]) continue;
            if (a.old_in[i]) o.ntx->erase(NtxEntry{a.old_keys[i], a.recno});
            if (in) o.ntx->insert(NtxEntry{key, a.recno});
        }
    }
    a.snapshot = false;
    a.cursor.rec = 0;
}

constexpr uint32_t kAheadBytes = 64 * 1024;

void load(Area& a, uint32_t recno) {
    write_pending(a);
    if (recno != a.appended) a.appended = 0;
    a.ahead_count = 0;
    a.snapshot = false;
    if (recno > a.table->count()) a.table->reread_count();
    if (recno >= 1 && recno <= a.table->count() && a.table->read_record(recno, a.buf)) {
        a.recno = recno;
        a.eof = false;
    } else {
        a.recno = a.table->count() + 1;
        a.buf = a.table->blank_record();
        a.eof = true;
    }
    a.cursor.rec = 0;
}

void load_phantom(Area& a) { load(a, 0); }

// The next record of a forward walk in record order, from a block read ahead when no lock is held: a lock, a
// write or any other move drops the block, so nothing read ahead outlives them.
void load_next(Area& a, uint32_t recno) {
    const size_t len = a.table->record_length();
    if (a.dirty || a.flocked || !a.locks.empty() || len > kAheadBytes) return load(a, recno);
    if (recno < a.ahead_first || recno >= a.ahead_first + a.ahead_count) {
        const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(kAheadBytes / len), a.table->count() - recno + 1);
        a.ahead.resize(static_cast<size_t>(want) * len);
        const size_t got = a.table->read_records(recno, a.ahead.data(), want);
        if (got == 0) return load(a, recno);
        a.ahead_first = recno;
        a.ahead_count = static_cast<uint32_t>(got);
    }
    a.buf.assign(a.ahead, static_cast<size_t>(recno - a.ahead_first) * len, len);
    a.recno = recno;
    a.eof = false;
    a.snapshot = false;
    a.cursor.rec = 0;
}

bool visible(Area& a) {
    if (a.eof) return true;
    if (engine().hide_deleted && a.buf[0] == '*') return false;
    if (a.filter) {
        const Value v = eval_in(a, a.filter);
        if (v.is_logical() && !v.logical()) return false;
    }
    return true;
}

Order* active_order(Area& a) { return a.active > 0 ? &a.orders[a.active - 1] : nullptr; }

// The active order's entry of the current record.
NtxEntry current_entry(Area& a, Order& o) {
    if (a.cursor.rec == a.recno && a.cursor.rec != 0) return a.cursor;
    return NtxEntry{order_key_of(a, o), a.recno};
}

void position_entry(Area& a, const NtxEntry& e) {
    load(a, e.rec);
    if (!a.eof) a.cursor = e;
}

// One step in the active order or in record order; false when there is no record that way.
bool step(Area& a, bool forward) {
    if (Order* o = active_order(a)) {
        NtxEntry next;
        const NtxEntry from = current_entry(a, *o);
        if (!(forward ? o->ntx->next(from, next) : o->ntx->prev(from, next))) return false;
        position_entry(a, next);
        return true;
    }
    uint32_t n = a.recno;
    if (forward) {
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
    while (!a.eof && !visible(a)) {
        if (!step(a, forward)) return false;
    }
    return !a.eof;
}

// The first (or last) visible record of the active order; the phantom record with BOF set when there is none.
void to_end(Area& a, bool first) {
    write_pending(a);
    a.bof = a.eof = false;
    a.found = false;
    bool any = false;
    if (Order* o = active_order(a)) {
        NtxEntry e;
        if (first ? o->ntx->first(e) : o->ntx->last(e)) {
            position_entry(a, e);
            any = true;
        }
    } else {
        const uint32_t n = a.table->reread_count();
        if (n > 0) {
            load(a, first ? 1 : n);
            any = true;
        }
    }
    if (!any || !settle(a, first)) {
        load_phantom(a);
        a.bof = true;
    }
}

void top(Area& a) { to_end(a, true); }
void bottom(Area& a) { to_end(a, false); }

void close_area(int number) {
    auto& slot = engine().areas[number];
    if (!slot) return;
    Area& a = *slot;
    try {
        write_pending(a);
        a.table->write_header();
    } catch (...) {
        // closing goes on; the error has been raised
    }
    for (auto& o : a.orders) o.ntx->flush();
    slot.reset();
    ++engine().generation;
}

SharedFile::Mode mode_of(const Table& t) {
    return t.exclusive() ? SharedFile::Mode::Exclusive
                         : (t.read_only() ? SharedFile::Mode::ReadOnly : SharedFile::Mode::Shared);
}

bool write_allowed(Area& a, bool need_lock) {
    if (a.table->read_only()) {
        raise(gen::kReadOnly, "Table is read-only", a.program_path);
        return false;
    }
    if (need_lock && !a.table->exclusive() && !a.flocked && !a.locks.count(a.recno)) {
        raise(gen::kUnlocked, "Record not locked", a.program_path);
        return false;
    }
    return true;
}

}  // namespace

OpenOptions private_open(bool exclusive, bool read_only, std::string alias) {
    OpenOptions o;
    o.exclusive = exclusive;
    o.read_only = read_only;
    o.alias = std::move(alias);
    return o;
}

Area* area_ptr(int number) {
    Engine& e = engine();
    if (number == 0) number = e.current;
    if (number < 1 || number > kMaxAreas) return nullptr;
    return e.areas[number].get();
}

// ---- expressions

void set_compiler(Compiler compiler) { engine().compiler = std::move(compiler); }

Expression compile(std::string_view text, bool user) {
    if (text::alltrim(text).empty()) return {};
    if (engine().compiler) return engine().compiler(text, user);
    install_field_source();
    expr::CompileResult r = expr::compile(text, user ? Trust::User : Trust::Program);
    if (!r) {
        raise_error(expr::compile_error_info(text, r));
        return {};
    }
    return Expression{std::string(text), CompiledEval{std::move(r.code)}};
}

// ---- work areas

int select() { return engine().current; }

void select(int area) {
    if (area == 0) area = first_free(1);
    if (area >= 1 && area <= kMaxAreas) engine().current = area;
}

int area_of(std::string_view alias) {
    const std::string want = text::upper(text::alltrim(alias));
    if (want.empty()) return 0;
    const auto& areas = engine().areas;
    for (int i = 1; i <= kMaxAreas; ++i) {
        if (areas[i] && areas[i]->alias == want) return i;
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
    close_area(number);
    const std::string program_path = with_extension(path, ".DBF");
    const std::string alias = text::upper(options.alias.empty() ? default_alias(program_path) : options.alias);
    if (area_of(alias)) {
        raise(gen::kOpen, "Alias already in use: " + alias, program_path);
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
        raise(gen::kCorruption, f.message, program_path);
        return false;
    }
    if (rc) {
        e.neterr = true;
        // A memo file that cannot be opened is named, not its table.
        raise(gen::kOpen, open_text(rc), beside(program_path, failed), rc);
        return false;
    }
    auto a = std::make_unique<Area>();
    a->number = number;
    a->alias = alias;
    a->program_path = program_path;
    a->table = std::move(table);
    a->generation = ++e.generation;
    e.areas[number] = std::move(a);
    e.neterr = false;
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
        if (const int rc = Table::create(os::to_host(program_path), fields)) {
            raise(gen::kCreate, "Create error", program_path, rc);
            return false;
        }
    } catch (const FormatError& f) {
        raise(gen::kCreate, f.message, program_path);
        return false;
    } catch (const WriteFailure& f) {
        raise(gen::kCreate, "Create error", program_path, f.dos_code);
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
        raise(gen::kArg, "Field position out of range", a.program_path);
        return Value();
    }
    return a.table->get(a.buf, pos - 1);
}

Value get(std::string_view name) {
    Area& a = need();
    const int i = a.table->field_index(name);
    if (i < 0) {
        raise(gen::kNoVar, "Field does not exist: " + std::string(name), a.program_path);
        return Value();
    }
    return a.table->get(a.buf, i);
}

void put(int pos, const Value& value) {
    Area& a = need();
    if (pos < 1 || pos > static_cast<int>(a.table->fields().size())) {
        raise(gen::kArg, "Field position out of range", a.program_path);
        return;
    }
    if (a.eof || !write_allowed(a, true)) return;
    take_snapshot(a);
    try {
        a.table->put(a.buf, pos - 1, value);
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Write error (memo)", beside(a.program_path, a.table->memo()->file().path()), f.dos_code,
              a.table->fields()[pos - 1].name);
        return;
    } catch (const FormatError& f) {
        raise(gen::kCorruption, f.message, beside(a.program_path, a.table->memo()->file().path()), 0,
              a.table->fields()[pos - 1].name);
        return;
    }
    a.dirty = true;
}

void put(std::string_view name, const Value& value) {
    Area& a = need();
    const int i = a.table->field_index(name);
    if (i < 0) {
        raise(gen::kNoVar, "Field does not exist: " + std::string(name), a.program_path);
        return;
    }
    put(i + 1, value);
}

// ---- position

void go_top() {
    if (Area* a = area_ptr()) top(*a);
}

void go_bottom() {
    if (Area* a = area_ptr()) bottom(*a);
}

void go_to(uint32_t recno) {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    if (recno > a->table->count()) a->table->reread_count();
    load(*a, recno);
    a->bof = false;
    a->found = false;
}

void skip(long n) {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    a->found = false;
    if (n == 0) {
        load(*a, a->eof ? 0 : a->recno);
        return;
    }
    a->bof = false;
    if (n > 0) {
        for (; n > 0; --n) {
            if (a->eof) return;
            if (!step(*a, true) || !settle(*a, true)) {
                load_phantom(*a);
                return;
            }
        }
        return;
    }
    for (; n < 0; ++n) {
        if (a->eof) {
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

uint32_t lastrec() {
    Area* a = area_ptr();
    return a ? a->table->reread_count() : 0;
}

bool deleted() {
    Area* a = area_ptr();
    return a && !a->eof && a->buf[0] == '*';
}

static void set_deletion(char mark) {
    Area& a = need();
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

Expression filter() {
    Area* a = area_ptr();
    return a ? a->filter : Expression{};
}

std::string filter_text() {
    Area* a = area_ptr();
    return a && a->filter ? a->filter.text : std::string();
}

Expression current_filter() {
    Area* a = area_ptr();
    return a ? a->filter : Expression{};
}

// ---- orders

namespace {

constexpr size_t kBuildReadBytes = 1 << 20;

// Large buffers an index build fills once: huge pages, where the system gives them on request, spare most of
// the page faults of their first use.
void prefer_huge_pages(const void* data, size_t size) {
    constexpr uintptr_t kHuge = 2u << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The text field of the area a key consists of, when the key is that field alone and as wide as the key: its
// bytes are then the key bytes, read straight from the record.
const Field* lone_text_field(Area& a, const Expression& key, size_t key_size) {
    const auto* compiled = key.eval.target<CompiledEval>();
    if (!compiled) return nullptr;
    const std::string_view name = expr::lone_field(compiled->code);
    if (name.empty()) return nullptr;
    const int i = a.table->field_index(name);
    if (i < 0) return nullptr;
    const Field& f = a.table->fields()[i];
    return f.type == 'C' && static_cast<size_t>(f.len) == key_size ? &f : nullptr;
}

// Sorts keys (key_size bytes each, taken in ascending record order) by key under the text order, then by
// record; unique keeps the first record of each key.
void sort_keys(NtxSorted& keys, size_t ks, bool unique) {
    const auto& rank = key_ranks();
    const size_t n = keys.recs.size();
    const char* base = keys.keys.data();
    // Keys often share a long beginning: eight bytes from where they first differ decide most comparisons.
    size_t common = ks;
    for (size_t i = 1; i < n && common > 0; ++i) {
        const char* k = base + i * ks;
        size_t j = 0;
        while (j < common && base[j] == k[j]) ++j;
        common = j;
    }
    if (common == ks) common = ks - 1;
    const size_t head = std::min<size_t>(8, ks - common);
    const size_t tail_at = common + head;
    struct Item {
        uint64_t head;   // the rank bytes from `common` on
        uint32_t index;  // position in record order
    };
    std::vector<Item> items;
    items.reserve(n);
    prefer_huge_pages(items.data(), n * sizeof(Item));
    for (size_t i = 0; i < n; ++i) {
        const auto* k = reinterpret_cast<const uint8_t*>(base + i * ks + common);
        uint64_t h = 0;
        for (size_t j = 0; j < 8; ++j) h = (h << 8) | (j < head ? rank[k[j]] : 0);
        items.push_back(Item{h, static_cast<uint32_t>(i)});
    }
    // By head, a byte at a time from the last: each pass keeps the order of equal bytes, so equal heads stay
    // in record order. A pass where every item has the same byte moves nothing.
    std::vector<Item> spare;
    spare.reserve(n);
    prefer_huge_pages(spare.data(), n * sizeof(Item));
    spare.resize(n);
    for (int shift = 0; shift < 64 && n > 0; shift += 8) {
        std::array<size_t, 256> count{};
        for (const Item& it : items) ++count[(it.head >> shift) & 0xFF];
        if (count[(items[0].head >> shift) & 0xFF] == n) continue;
        size_t at = 0;
        for (size_t& c : count) at += std::exchange(c, at);
        for (const Item& it : items) spare[count[(it.head >> shift) & 0xFF]++] = it;
        items.swap(spare);
    }
    spare = std::vector<Item>();
    if (tail_at < ks) {
        // Equal heads: the rest of the keys decide, then the record.
        const size_t rest = ks - tail_at;
        auto by_tail = [&](const Item& x, const Item& y) {
            const int c = compare_keys(std::string_view(base + x.index * ks + tail_at, rest),
                                       std::string_view(base + y.index * ks + tail_at, rest));
            return c < 0 || (c == 0 && x.index < y.index);
        };
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && items[j].head == items[i].head) ++j;
            const auto first = items.begin() + static_cast<ptrdiff_t>(i);
            if (j - i > 1) std::sort(first, first + static_cast<ptrdiff_t>(j - i), by_tail);
            i = j;
        }
    }
    keys.order.clear();
    keys.order.reserve(n);
    prefer_huge_pages(keys.order.data(), n * sizeof(uint32_t));
    const char* kept = nullptr;
    for (const Item& it : items) {
        const char* k = base + static_cast<size_t>(it.index) * ks;
        if (unique && kept && std::memcmp(kept, k, ks) == 0) continue;
        kept = k;
        keys.order.push_back(it.index);
    }
}

struct BuildInput {
    Expression key, for_cond, while_cond;
    long next = 0;
    bool rest = false, unique = false, descend = false;
    std::function<void(uint32_t, uint32_t)> progress;
    uint32_t progress_every = 1000;
};

// Builds an NTX file from the records of the area; returns the open index or null (error raised).
std::unique_ptr<Ntx> build_index(Area& a, const std::string& program_path, const BuildInput& in) {
    if (!in.key) {
        raise(gen::kArg, "No key expression", program_path);
        return nullptr;
    }
    write_pending(a);
    const uint32_t start = (in.rest || in.next > 0 || in.while_cond) && !a.eof ? a.recno : 1;
    const uint32_t total = a.table->reread_count();

    // Size and decimals of the key come from its value on the blank record.
    load_phantom(a);
    const Value sample = eval_in(a, in.key);
    NtxInfo info;
    info.key_text = in.key.text;
    info.for_text = in.for_cond ? in.for_cond.text : std::string();
    info.unique = in.unique;
    info.descend = in.descend;
    switch (sample.type()) {
        case Type::Text: info.key_size = static_cast<int>(sample.text().size()); break;
        case Type::Date: info.key_size = 8; break;
        case Type::Logical: info.key_size = 1; break;
        case Type::Number: {
            const Number& n = sample.number_info();
            info.key_dec = n.decimals;
            info.key_size = n.width > 0 ? n.width : text::default_width(n.decimals);
            break;
        }
        default:
            raise(gen::kDataType, "Key expression gives no key value", program_path);
            return nullptr;
    }
    if (info.key_size < 1 || info.key_size > 250) {
        raise(gen::kLimit, "Key size must be 1 to 250 bytes", program_path);
        return nullptr;
    }

    // The keys as stored, back to back in record order.
    const size_t ks = static_cast<size_t>(info.key_size);
    const Field* direct = lone_text_field(a, in.key, ks);
    NtxSorted sorted;
    std::string& keys = sorted.keys;
    if (total >= start) {
        keys.reserve(static_cast<size_t>(total - start + 1) * ks);
        sorted.recs.reserve(total - start + 1);
        prefer_huge_pages(keys.data(), keys.capacity());
        prefer_huge_pages(sorted.recs.data(), sorted.recs.capacity() * sizeof(uint32_t));
    }
    const size_t len = a.table->record_length();
    const uint32_t per_read = static_cast<uint32_t>(std::max<size_t>(1, kBuildReadBytes / len));
    std::string block;
    uint32_t block_first = 0, block_count = 0;
    long done = 0;
    for (uint32_t r = start; r <= total; ++r) {
        if (in.next > 0 && done >= in.next) break;
        write_pending(a);
        // Records come in large blocks: each one is as it stood when its block was read.
        if (r >= block_first + block_count) {
            const uint32_t want = std::min(per_read, total - r + 1);
            block.resize(static_cast<size_t>(want) * len);
            block_count = static_cast<uint32_t>(a.table->read_records(r, block.data(), want));
            block_first = r;
            if (block_count == 0) break;
        }
        a.buf.assign(block, static_cast<size_t>(r - block_first) * len, len);
        a.recno = r;
        a.eof = a.bof = false;
        a.snapshot = false;
        a.cursor.rec = 0;
        ++done;
        if (in.while_cond && !eval_in(a, in.while_cond).logical_or(false)) break;
        if (in.progress && (r % std::max<uint32_t>(in.progress_every, 1) == 0 || r == total)) in.progress(r, total);
        if (in.for_cond && !eval_in(a, in.for_cond).logical_or(false)) continue;
        const size_t at = keys.size();
        if (direct) {
            keys.append(a.buf, static_cast<size_t>(direct->offset), ks);
        } else {
            const Value v = eval_in(a, in.key);
            if (v.is_text()) {
                keys.append(v.text(), 0, ks);
                keys.resize(at + ks, ' ');
            } else {
                keys += encode_key(v, info.key_size, info.key_dec);
            }
        }
        if (in.descend) {
            for (size_t i = at; i < at + ks; ++i) {
                keys[i] = static_cast<char>(text::descend(static_cast<uint8_t>(keys[i])));
            }
        }
        sorted.recs.push_back(r);
    }
    a.ahead_count = 0;
    block = std::string();
    sort_keys(sorted, ks, in.unique);
    auto ntx = std::make_unique<Ntx>();
    try {
        if (const int rc = ntx->create(os::to_host(program_path), info, sorted, mode_of(*a.table))) {
            raise(gen::kCreate, "Create error", program_path, rc);
            return nullptr;
        }
    } catch (const FormatError& f) {
        raise(gen::kCreate, f.message, program_path);
        return nullptr;
    } catch (const WriteFailure& f) {
        raise(gen::kCreate, "Create error", program_path, f.dos_code);
        return nullptr;
    }
    return ntx;
}

Order* order_at(int n) {
    Area* a = area_ptr();
    if (!a) return nullptr;
    if (n == 0) n = a->active;
    if (n < 1 || n > static_cast<int>(a->orders.size())) return nullptr;
    return &a->orders[n - 1];
}

}  // namespace

bool create_index(std::string_view path, const IndexPlan& layout) {
    Area& a = need();
    const std::string program_path = with_extension(path, ".NTX");
    write_pending(a);
    a.orders.clear();
    a.active = 0;
    BuildInput in{layout.key,    layout.for_cond, layout.while_cond, layout.next,          layout.rest,
                  layout.unique, layout.descend,  layout.progress,   layout.progress_every};
    auto ntx = build_index(a, program_path, in);
    if (!ntx) {
        top(a);
        return false;
    }
    a.orders.push_back(Order{std::move(ntx), layout.key, layout.for_cond, program_path});
    a.active = 1;
    top(a);
    return true;
}

namespace {

// Opens an index file; `expressions` gives the key and FOR that keep it (from its stored texts unless the caller
// supplies them).
bool open_order(std::string_view path,
                const std::function<bool(const NtxInfo&, const std::string&, Expression&, Expression&)>& expressions) {
    Area& a = need();
    const std::string program_path = with_extension(path, ".NTX");
    write_pending(a);
    auto ntx = std::make_unique<Ntx>();
    try {
        if (const int rc = ntx->open(os::to_host(program_path), mode_of(*a.table))) {
            raise(gen::kOpen, open_text(rc), program_path, rc);
            return false;
        }
    } catch (const FormatError& f) {
        raise(gen::kCorruption, f.message, program_path);
        return false;
    }
    Expression key;
    Expression for_cond;
    if (!expressions(ntx->info(), program_path, key, for_cond)) return false;
    a.orders.push_back(Order{std::move(ntx), std::move(key), std::move(for_cond), program_path});
    if (a.active == 0) a.active = 1;
    return true;
}

}  // namespace

bool add_index(std::string_view path) {
    return open_order(path, [](const NtxInfo& info, const std::string& program_path, Expression& key,
                               Expression& for_cond) {
        // The texts come from a file others may write: compiled as user texts.
        key = compile(info.key_text, true);
        for_cond = compile(info.for_text, true);
        if (!key || (!info.for_text.empty() && !for_cond)) {
            raise(gen::kCorruption, "Index expression does not compile", program_path);
            return false;
        }
        return true;
    });
}

bool add_index(std::string_view path, Expression key, Expression for_cond) {
    return open_order(path, [&](const NtxInfo&, const std::string& program_path, Expression& k, Expression& f) {
        if (!key) {
            raise(gen::kArg, "Index key missing", program_path);
            return false;
        }
        k = std::move(key);
        f = std::move(for_cond);
        return true;
    });
}

void clear_indexes() {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    for (auto& o : a->orders) o.ntx->flush();
    a->orders.clear();
    a->active = 0;
}

void reindex() {
    Area& a = need();
    write_pending(a);
    std::vector<Order> old = std::move(a.orders);
    a.orders.clear();
    const int active = a.active;
    a.active = 0;
    for (auto& o : old) {
        BuildInput in;
        in.key = o.key;
        in.for_cond = o.for_cond;
        in.unique = o.ntx->info().unique;
        in.descend = o.ntx->info().descend;
        o.ntx.reset();  // the file is closed before it is written again
        auto ntx = build_index(a, o.name, in);
        if (!ntx) continue;
        a.orders.push_back(Order{std::move(ntx), std::move(o.key), std::move(o.for_cond), o.name});
    }
    a.active = std::min<int>(active, static_cast<int>(a.orders.size()));
    top(a);
}

void set_order(int n) {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    if (n >= 0 && n <= static_cast<int>(a->orders.size())) a->active = n;
    a->cursor.rec = 0;
}

int order() {
    Area* a = area_ptr();
    return a ? a->active : 0;
}

int order_count() {
    Area* a = area_ptr();
    return a ? static_cast<int>(a->orders.size()) : 0;
}

std::string order_key(int n) {
    Order* o = order_at(n);
    return o ? o->ntx->info().key_text : std::string();
}

std::string order_for(int n) {
    Order* o = order_at(n);
    return o ? o->ntx->info().for_text : std::string();
}

std::string order_file(int n) {
    Order* o = order_at(n);
    return o ? o->name : std::string();
}

int order_key_size(int n) {
    Order* o = order_at(n);
    return o ? o->ntx->info().key_size : 0;
}

bool order_unique(int n) {
    Order* o = order_at(n);
    return o && o->ntx->info().unique;
}

bool order_descend(int n) {
    Order* o = order_at(n);
    return o && o->ntx->info().descend;
}

std::string key_value() {
    Area* a = area_ptr();
    Order* o = order_at(0);
    if (!a || !o) return {};
    const NtxInfo& info = o->ntx->info();
    return encode_key(eval_in(*a, o->key), info.key_size, info.key_dec);
}

bool seek(const Value& key, bool soft, bool last) {
    Area& a = need();
    write_pending(a);
    a.bof = false;
    Order* o = active_order(a);
    if (!o) {
        raise(gen::kNoOrder, "No active order", a.program_path);
        return a.found = false;
    }
    const NtxInfo& info = o->ntx->info();
    std::string prefix;
    if (key.is_text()) {
        prefix = key.text().substr(0, info.key_size);
    } else {
        prefix = encode_key(key, info.key_size, info.key_dec);
    }
    if (info.descend) prefix = text::descend(prefix);
    auto matches = [&](const NtxEntry& e) { return e.key.compare(0, prefix.size(), prefix) == 0; };

    NtxEntry e;
    bool exact = false;
    if (!o->ntx->seek(prefix, last, e, exact)) {
        load_phantom(a);
        return a.found = false;
    }
    position_entry(a, e);
    if (exact && last) {
        // The last visible match, going back.
        while (!a.eof && !visible(a)) {
            NtxEntry p;
            if (!o->ntx->prev(current_entry(a, *o), p) || !matches(p)) {
                exact = false;
                break;
            }
            position_entry(a, p);
        }
        if (!exact) {
            if (!o->ntx->seek(prefix, false, e, exact)) {
                load_phantom(a);
                return a.found = false;
            }
            position_entry(a, e);
            exact = false;
        }
    }
    if (!settle(a, true)) {
        load_phantom(a);
        return a.found = false;
    }
    a.found = matches(current_entry(a, *o));
    if (!a.found && !soft) load_phantom(a);
    return a.found;
}

// ---- locks

namespace {

void release_locks(Area& a) {
    a.ahead_count = 0;
    if (!a.table->exclusive() && (a.flocked || !a.locks.empty())) {
        a.table->file().unlock_all();
    }
    a.locks.clear();
    a.flocked = false;
}

}  // namespace

bool rlock(uint32_t n, bool keep) {
    Area* a = area_ptr();
    if (!a) return false;
    write_pending(*a);
    a->ahead_count = 0;
    if (!keep && !a->locks.count(n)) release_locks(*a);
    if (n < 1 || (n > a->table->count() && n > a->table->reread_count())) return false;
    if (a->table->exclusive() || a->flocked || a->locks.count(n)) {
        a->locks.insert(n);
    } else {
        if (!a->table->file().lock_record(n)) return false;
        a->locks.insert(n);
    }
    if (n == a->recno) load(*a, n);  // read again under the lock
    return true;
}

bool rlock(bool keep) {
    Area* a = area_ptr();
    return a && !a->eof && rlock(a->recno, keep);
}

bool flock() {
    Area* a = area_ptr();
    if (!a) return false;
    write_pending(*a);
    if (a->flocked) return true;
    release_locks(*a);
    if (!a->table->exclusive() && !a->table->file().lock_file()) return false;
    a->flocked = true;
    if (!a->eof) load(*a, a->recno);
    return true;
}

void unlock() {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    release_locks(*a);
}

void unlock_record(uint32_t n) {
    Area* a = area_ptr();
    if (!a || !a->locks.count(n)) return;
    write_pending(*a);
    a->ahead_count = 0;
    a->locks.erase(n);
    // Inside a file lock or in exclusive use the record holds no lock of its own.
    if (!a->table->exclusive() && !a->flocked) a->table->file().unlock_record(n);
}

bool is_locked(uint32_t n) {
    Area* a = area_ptr();
    if (!a) return false;
    if (n == 0) n = a->recno;
    return a->flocked || a->locks.count(n) > 0;
}

std::vector<uint32_t> locked_records() {
    Area* a = area_ptr();
    return a ? std::vector<uint32_t>(a->locks.begin(), a->locks.end()) : std::vector<uint32_t>();
}

bool append(bool keep) {
    Area& a = need();
    // A change to the last record, on a table without orders, goes to the file in one write with the new
    // record, under the lock it was made under.
    const bool shared = !a.table->exclusive() && !a.flocked;
    bool carry = a.dirty && shared && a.orders.empty() && a.recno > 0 && a.recno == a.table->count();
    if (!carry) write_pending(a);
    if (a.table->read_only()) {
        raise(gen::kReadOnly, "Table is read-only", a.program_path);
        return false;
    }
    SharedFile& f = a.table->file();
    // Record locks given up by this append go with the append lock in one call once the new record is locked.
    const bool release_after = !keep && shared;
    if (!keep && !release_after) release_locks(a);
    const bool lock_needed = !a.table->exclusive() && !a.flocked;
    auto refuse = [&](bool holding_append_lock) {
        if (holding_append_lock) f.unlock_append();
        if (carry) write_pending(a);
        if (release_after) release_locks(a);
        engine().neterr = true;
        return false;
    };
    if (lock_needed && !f.lock_append()) return refuse(false);
    const std::string blank = a.table->blank_record();
    uint32_t n = 0;
    if (lock_needed) {
        // The new record is locked before the count that makes it visible is written.
        n = a.table->recount() + 1;
        if (!f.lock_record(n)) return refuse(true);
    }
    try {
        if (carry && a.recno + 1 != n) {  // another program appended since
            a.dirty = false;
            a.table->write_record(a.recno, a.buf);
            carry = false;
        }
        if (carry) a.dirty = false;
        n = a.table->append_record(blank, lock_needed, carry ? &a.buf : nullptr);
    } catch (const WriteFailure& w) {
        carry = false;  // the changed record failed with the new one
        if (lock_needed && n) f.unlock_record(n);
        refuse(lock_needed);
        engine().neterr = false;  // not a lock held elsewhere: the write failed
        raise(gen::kWrite, "Write error", a.program_path, w.dos_code);
        return false;
    }
    if (release_after) {
        f.unlock_all_but(n);
        a.locks.clear();
        a.ahead_count = 0;
    } else if (lock_needed) {
        f.unlock_append();
    }
    a.locks.insert(n);
    a.recno = n;
    a.appended = n;
    a.buf = blank;
    a.eof = a.bof = a.found = false;
    a.dirty = false;
    a.snapshot = false;
    a.cursor.rec = 0;
    for (auto& o : a.orders) {
        if (order_for_of(a, o)) o.ntx->insert(NtxEntry{order_key_of(a, o), n});
    }
    engine().neterr = false;
    return true;
}

bool cancel_append() {
    Area& a = need();
    if (a.eof || a.appended == 0 || a.recno != a.appended) return false;
    const uint32_t n = a.recno;
    a.appended = 0;
    // The orders hold the record under the keys it was appended with: they change with it.
    take_snapshot(a);
    a.buf = a.table->blank_record();
    a.buf[0] = '*';
    a.dirty = true;
    if (a.table->exclusive() && n == a.table->count()) {
        for (size_t i = 0; i < a.orders.size(); ++i) {
            if (a.old_in[i]) a.orders[i].ntx->erase(NtxEntry{a.old_keys[i], n});
        }
        a.dirty = a.snapshot = false;
        try {
            a.table->set_count(n - 1);
        } catch (const WriteFailure& f) {
            raise(gen::kWrite, "Write error", a.program_path, f.dos_code);
            return false;
        }
        load_phantom(a);
        return true;
    }
    write_pending(a);
    return true;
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
    write_pending(*a);
    a->table->write_header();
    for (auto& o : a->orders) o.ntx->flush();
}

void commit_all() {
    for (int i = 1; i <= kMaxAreas; ++i) {
        if (engine().areas[i]) {
            AreaScope scope(i);
            commit();
        }
    }
}

// ---- reorganisation

bool pack() {
    Area& a = need();
    write_pending(a);
    if (!a.table->exclusive()) {
        raise(gen::kShared, "Exclusive use required", a.program_path);
        return false;
    }
    // The records kept go to a new file beside the table, which takes the table's place only once complete: a
    // failure on the way leaves the table as it was.
    const std::filesystem::path host = a.table->path();
    std::filesystem::path scratch = host;
    scratch.replace_extension(".$PK");
    SharedFile out;
    if (const int rc = out.create(scratch)) {
        raise(gen::kCreate, "Create error", a.program_path, rc);
        return false;
    }
    const uint32_t n = a.table->count();
    const size_t len = a.table->record_length();
    const uint32_t header = a.table->header_length();
    uint32_t kept = 0;
    try {
        std::string head(header, '\0');
        a.table->file().read_at(0, head.data(), header);
        std::string rec, block;
        for (uint32_t r = 1; r <= n; ++r) {
            if (!a.table->read_record(r, rec)) break;
            if (rec[0] == '*') continue;
            block += rec;
            ++kept;
            if (block.size() >= (1u << 20)) {
                out.write_at(header + static_cast<int64_t>(kept) * len - block.size(), block.data(), block.size());
                block.clear();
            }
        }
        block += '\x1A';
        out.write_at(header + static_cast<int64_t>(kept) * len + 1 - block.size(), block.data(), block.size());
        put_le32(reinterpret_cast<uint8_t*>(head.data()) + 4, kept);
        out.write_at(0, head.data(), header);
        out.flush();
        if (::rename(scratch.c_str(), host.c_str()) != 0) throw WriteFailure{os::dos_error(errno)};
    } catch (const WriteFailure& f) {
        std::error_code ec;
        std::filesystem::remove(scratch, ec);
        raise(gen::kWrite, "Write error", a.program_path, f.dos_code);
        return false;
    }
    a.table->replace_file(std::move(out), kept);
    a.table->touch();
    reindex();
    return true;
}

bool zap() {
    Area& a = need();
    write_pending(a);
    if (!a.table->exclusive()) {
        raise(gen::kShared, "Exclusive use required", a.program_path);
        return false;
    }
    a.table->set_count(0);
    reindex();
    return true;
}

bool copy_structure(std::string_view path) { return used() && create(path, structure()); }

namespace {

// Appends the current record of area `from` to area `to` (both open), fields matched by name.
void copy_record(Area& from, Area& to) {
    const auto& src = from.table->fields();
    for (size_t i = 0; i < src.size(); ++i) {
        const int j = to.table->field_index(src[i].name);
        if (j < 0 || to.table->fields()[j].type != src[i].type) continue;
        Value v = from.table->get(from.buf, static_cast<int>(i));
        to.table->put(to.buf, j, v);
    }
    to.buf[0] = from.buf[0];
    to.dirty = true;
}

}  // namespace

bool copy_to(std::string_view path, const Expression& for_cond) {
    Area& a = need();
    write_pending(a);
    if (!create(path, structure())) return false;
    const int target = first_free(1);
    {
        AreaScope scope(target);
        if (!use(path, private_open(true, false, "COPY_TO_" + std::to_string(target)))) return false;
    }
    Area& b = *engine().areas[target];
    const uint32_t here = a.eof ? 0 : a.recno;
    const int order_was = a.active;
    a.active = 0;
    for (top(a); !a.eof;) {
        if (!for_cond || eval_in(a, for_cond).logical_or(false)) {
            AreaScope scope(target);
            append(true);
            take_snapshot(b);
            copy_record(a, b);
            write_pending(b);
        }
        if (!step(a, true) || !settle(a, true)) break;
    }
    a.active = order_was;
    close_area(target);
    load(a, here);
    return true;
}

bool append_from(std::string_view path, const Expression& for_cond) {
    Area& a = need();
    write_pending(a);
    const int source = first_free(1);
    {
        AreaScope scope(source);
        if (!use(path, private_open(false, true, "APPEND_FROM_" + std::to_string(source)))) {
            return false;
        }
    }
    Area& s = *engine().areas[source];
    bool ok = true;
    for (top(s); !s.eof;) {
        if (!for_cond || eval_in(s, for_cond).logical_or(false)) {
            AreaScope scope(a.number);
            if (!append(true)) {
                ok = false;
                break;
            }
            take_snapshot(a);
            copy_record(s, a);
            write_pending(a);
        }
        if (!step(s, true) || !settle(s, true)) break;
    }
    close_area(source);
    if (!a.table->exclusive()) release_locks(a);
    return ok;
}

}  // namespace vk::dbf
