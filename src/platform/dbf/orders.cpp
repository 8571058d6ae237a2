// Orders: building index files, opening them, keeping them current and seeking in them.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/calls/error.h"
#include "platform/dbf/internal/area.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::dbf {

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

// The records of a scope in an order, from an entry on: the entries come in growing batches (one look at a
// shared index for each), the records in small blocks kept while the walk lasts.
class OrderWalk {
  public:
    OrderWalk(Ntx& ntx, const Table& table, const NtxEntry& from)
        : ntx_(ntx),
          table_(table),
          per_block_(static_cast<uint32_t>(std::max<size_t>(1, kWalkBlockBytes / table.record_length()))) {
        ntx_.following(from, true, batch_, entries_);
    }

    // The next record number; 0 at the end.
    uint32_t next() {
        if (at_ == entries_.size()) {
            if (entries_.empty()) return 0;
            const NtxEntry last = entries_.back();
            batch_ = std::min<size_t>(batch_ * 2, kMaxBatch);
            at_ = 0;
            if (!ntx_.following(last, false, batch_, entries_)) return 0;
        }
        return entries_[at_++].rec;
    }

    // The bytes of a record; null past the end of the table.
    const char* record(uint32_t r) {
        const size_t len = table_.record_length();
        const uint32_t b = (r - 1) / per_block_;
        auto it = blocks_.find(b);
        if (it == blocks_.end()) {
            if (blocks_.size() >= kMaxBlocks) blocks_.clear();
            std::string data(static_cast<size_t>(per_block_) * len, '\0');
            data.resize(table_.read_records(b * per_block_ + 1, data.data(), per_block_) * len);
            it = blocks_.emplace(b, std::move(data)).first;
        }
        const size_t at = static_cast<size_t>(r - 1 - b * per_block_) * len;
        return at + len <= it->second.size() ? it->second.data() + at : nullptr;
    }

  private:
    static constexpr size_t kWalkBlockBytes = 32 << 10;
    static constexpr size_t kMaxBlocks = 1024;
    static constexpr size_t kMaxBatch = 8192;
    Ntx& ntx_;
    const Table& table_;
    const uint32_t per_block_;
    std::vector<NtxEntry> entries_;
    size_t at_ = 0;
    size_t batch_ = 64;
    std::unordered_map<uint32_t, std::string> blocks_;
};

// The key size and decimals of an index whose key gives `sample` on the blank record; false for a value that
// makes no key.
bool key_layout(const Value& sample, NtxInfo& info) {
    switch (sample.type()) {
        case Type::Text: info.key_size = static_cast<int>(sample.text().size()); return true;
        case Type::Date: info.key_size = 8; return true;
        case Type::Logical: info.key_size = 1; return true;
        case Type::Number: {
            const Number& n = sample.number_info();
            info.key_dec = n.decimals;
            info.key_size = n.width > 0 ? n.width : text::default_width(n.decimals);
            return true;
        }
        default: return false;
    }
}

// The keys of the records an index takes, sorted: from `start` on (0: none) in record order, or in the order
// `walk` from its entry `entry` on when one is given; WHILE, NEXT and FOR applied.
void gather_keys(Area& a, const BuildInput& in, Order* walk, const NtxEntry& entry, uint32_t start,
                 const NtxInfo& info, NtxSorted& sorted) {
    const uint32_t total = a.table->reread_count();
    // The keys as stored, back to back in record order.
    const size_t ks = static_cast<size_t>(info.key_size);
    const std::vector<KeyPart> built = built_key_parts(*a.table, in.key);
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
    std::optional<OrderWalk> ordered;
    if (walk) ordered.emplace(*walk->ntx, *a.table, entry);
    for (uint32_t r = ordered ? ordered->next() : start; r > 0 && r <= total;
         r = ordered ? ordered->next() : r + 1) {
        if (in.next > 0 && done >= in.next) break;
        write_pending(a);
        // Records come in blocks: each one is as it stood when its block was read.
        if (ordered) {
            const char* record = ordered->record(r);
            if (!record) break;
            a.buf.assign(record, len);
        } else {
            if (r >= block_first + block_count) {
                const uint32_t want = std::min(per_read, total - r + 1);
                block.resize(static_cast<size_t>(want) * len);
                block_count = static_cast<uint32_t>(a.table->read_records(r, block.data(), want));
                block_first = r;
                if (block_count == 0) break;
            }
            a.buf.assign(block, static_cast<size_t>(r - block_first) * len, len);
        }
        a.recno = r;
        a.eof = a.bof = false;
        a.snapshot = false;
        a.cursor.rec = 0;
        ++done;
        if (in.while_cond && !eval_in(a, in.while_cond).logical_or(false)) break;
        if (in.progress && (r % std::max<uint32_t>(in.progress_every, 1) == 0 || r == total)) in.progress(r, total);
        if (in.for_cond && !eval_in(a, in.for_cond).logical_or(false)) continue;
        const size_t at = keys.size();
        if (!built.empty()) {
            append_built_key(a.buf.data(), built, ks, keys);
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
    ordered.reset();
    sort_keys(sorted, ks, in.unique);
}

// Builds an NTX file from the records of the area; returns the open index or null (error raised). A scope
// (REST, NEXT or WHILE) starts at the current record, where there is none takes nothing, and runs on in
// `walk`, the order that was active, or in record order without one.
std::unique_ptr<Ntx> build_index(Area& a, const std::string& program_path, const BuildInput& in,
                                 std::unique_ptr<Order> walk) {
    if (!in.key) {
        raise(gen::kArg, "Brak wyrażenia klucza", program_path);
        return nullptr;
    }
    write_pending(a);
    const bool scoped = in.rest || in.next > 0 || in.while_cond;
    NtxEntry entry;
    if (scoped && walk && !a.eof) entry = current_entry(a, *walk);
    const uint32_t start = scoped ? (a.eof ? 0 : a.recno) : 1;

    // Size and decimals of the key come from its value on the blank record.
    load_phantom(a);
    NtxInfo info;
    info.key_text = in.key.text;
    info.for_text = in.for_cond ? in.for_cond.text : std::string();
    info.unique = in.unique;
    info.descend = in.descend;
    if (!key_layout(eval_in(a, in.key), info)) {
        raise(gen::kDataType, "Wyrażenie klucza nie daje wartości klucza", program_path);
        return nullptr;
    }
    if (info.key_size < 1 || info.key_size > 250) {
        raise(gen::kLimit, "Długość klucza musi wynosić od 1 do 250 bajtów", program_path);
        return nullptr;
    }

    NtxSorted sorted;
    gather_keys(a, in, scoped && walk && start > 0 ? walk.get() : nullptr, entry, start, info, sorted);
    walk.reset();  // closed before its file may be written again
    auto ntx = std::make_unique<Ntx>();
    try {
        if (const int rc = ntx->create(os::to_host(program_path), info, sorted, mode_of(*a.table))) {
            raise(gen::kCreate, "Błąd tworzenia zbioru", program_path, rc);
            return nullptr;
        }
    } catch (const FormatError& f) {
        raise(gen::kCreate, f.message, program_path);
        return nullptr;
    } catch (const WriteFailure& f) {
        raise(gen::kCreate, "Błąd tworzenia zbioru", program_path, f.dos_code);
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
    std::unique_ptr<Order> walk;
    if (a.active > 0) walk = std::make_unique<Order>(std::move(a.orders[static_cast<size_t>(a.active) - 1]));
    a.orders.clear();
    a.active = 0;
    BuildInput in{layout.key,    layout.for_cond, layout.while_cond, layout.next,          layout.rest,
                  layout.unique, layout.descend,  layout.progress,   layout.progress_every};
    auto ntx = build_index(a, program_path, in, std::move(walk));
    if (!ntx) {
        top(a);
        return false;
    }
    a.orders.push_back(Order{std::move(ntx), layout.key, layout.for_cond, program_path, {}, false, {}});
    learn_reads(*a.table, a.orders.back());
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
    a.orders.push_back(Order{std::move(ntx), std::move(key), std::move(for_cond), program_path, {}, false, {}});
    learn_reads(*a.table, a.orders.back());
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
            raise(gen::kCorruption, "Błędne wyrażenie indeksu", program_path);
            return false;
        }
        return true;
    });
}

bool add_index(std::string_view path, Expression key, Expression for_cond) {
    return open_order(path, [&](const NtxInfo&, const std::string& program_path, Expression& k, Expression& f) {
        if (!key) {
            raise(gen::kArg, "Brak klucza indeksu", program_path);
            return false;
        }
        k = std::move(key);
        f = std::move(for_cond);
        return true;
    });
}

bool mark_if_emptied(int n) {
    Area* a = area_ptr();
    Order* o = order_at(n);
    if (!a || !o || a->table->read_only()) return false;
    if (o->ntx->needs_rebuild()) return true;
    write_pending(*a);
    NtxEntry first;
    if (o->ntx->first(first)) return false;
    const uint32_t count = a->table->exclusive() ? a->table->count() : a->table->reread_count();
    SharedFile& f = a->table->file();
    const bool all_held = a->table->exclusive() || a->flocked || a->still;
    for (uint32_t r = 1; r <= count; ++r) {
        const bool held = all_held || a->locks.count(r) > 0;
        if (!held && !f.lock_record(r)) continue;  // an append or a change of it not finished elsewhere
        struct Release {
            SharedFile* f;
            uint32_t r;
            ~Release() {
                if (f) f->unlock_record(r);
            }
        } release{held ? nullptr : &f, r};
        // Record r is neither being appended nor given another key anywhere now: its entry is in the tree.
        if (o->ntx->first(first)) return false;
        o->ntx->mark_broken();
        a->cursor.rec = 0;
        return true;
    }
    return false;
}

void clear_indexes() {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    flush_orders(*a);
    a->orders.clear();
    a->active = 0;
}

void drop_index(int order) {
    Area* a = area_ptr();
    if (!a || order < 1 || order > static_cast<int>(a->orders.size())) return;
    write_pending(*a);
    flush_orders(*a);
    a->orders.erase(a->orders.begin() + (order - 1));
    if (a->active == order)
        a->active = 0;
    else if (a->active > order)
        --a->active;
    a->snapshot = false;
    a->cursor.rec = 0;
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
        auto ntx = build_index(a, o.name, in, nullptr);
        if (!ntx) continue;
        a.orders.push_back(Order{std::move(ntx), std::move(o.key), std::move(o.for_cond), o.name, {}, false, {}});
        learn_reads(*a.table, a.orders.back());
    }
    a.active = std::min<int>(active, static_cast<int>(a.orders.size()));
    top(a);
}

void rebuild_in_place(Area& a, Order& o) {
    write_pending(a);
    BuildInput in;
    in.key = o.key;
    in.for_cond = o.for_cond;
    in.unique = o.ntx->info().unique;
    in.descend = o.ntx->info().descend;
    o.ntx->rebuild([&](NtxSorted& sorted) { gather_keys(a, in, nullptr, {}, 1, o.ntx->info(), sorted); });
    a.cursor.rec = 0;
}

bool repair_orders(Area& a, bool quiet) {
    bool repaired = false;
    for (size_t i = 0; i < a.orders.size(); ++i) {
        Order& o = a.orders[i];
        if (!o.ntx->needs_rebuild()) continue;
        write_pending(a);
        const bool was_eof = a.eof, was_bof = a.bof;
        const uint32_t here = a.recno;
        BuildInput in;
        in.key = o.key;
        in.for_cond = o.for_cond;
        in.unique = o.ntx->info().unique;
        in.descend = o.ntx->info().descend;
        // Rebuilt only for a table open for writing, and not while a station opens the table's indexes. A tree
        // whose header reads well is built anew where it lies, while other stations may hold it open; else the
        // file is made anew, when no station has it open (its create is refused otherwise).
        const bool shared = !a.table->exclusive();
        std::string why;
        std::unique_ptr<Ntx> ntx;
        if (a.table->read_only()) {
            why = "zbiór otwarty tylko do odczytu";
        } else if (shared && !a.table->file().lock_index_rebuild(true)) {
            why = "inne stanowisko właśnie otwiera lub odbudowuje indeksy zbioru";
        } else {
            ErrorInfo failure;
            try {
                run_protected([&] { rebuild_in_place(a, o); }, &failure);
                if (!o.ntx->needs_rebuild()) ntx = std::move(o.ntx);
            } catch (const FormatError&) {
                // the header: made anew below
            } catch (const WriteFailure& f) {
                failure.description = "Błąd zapisu";
                failure.os_code = f.dos_code;
            }
            if (!ntx && failure.description.empty()) {
                o.ntx.reset();  // the file is closed before it is written again
                run_protected([&] { ntx = build_index(a, o.name, in, nullptr); }, &failure);
            }
            if (shared) a.table->file().unlock_index_rebuild();
            why = failure.os_code == 32  ? "inne stanowisko ma indeks otwarty"
                  : failure.os_code == 5 ? "brak prawa zapisu pliku indeksu"
                                         : failure.description;
        }
        if (!ntx) {
            // Nothing saved is lost: the next open of the table rebuilds the index.
            const std::string name = o.name;
            a.orders.erase(a.orders.begin() + static_cast<std::ptrdiff_t>(i));
            if (a.active > static_cast<int>(i)) a.active = a.active == static_cast<int>(i) + 1 ? 0 : a.active - 1;
            a.cursor.rec = 0;
            ErrorInfo e;
            e.subsystem = "DBFNTX";
            e.gen_code = gen::kCorruption;
            e.sub_code = kBrokenIndex;
            e.filename = name;
            e.description = "Uszkodzony indeks nie może być teraz odbudowany" +
                             (why.empty() ? std::string() : " (" + why + ")") +
                             "; zostanie odbudowany przy następnym otwarciu zbioru";
            throw_error(std::move(e));
        }
        o.ntx = std::move(ntx);
        if (was_eof)
            load_phantom(a);
        else
            load(a, here);
        a.bof = was_bof;
        a.cursor.rec = 0;
        repaired = true;
        if (quiet) continue;
        ErrorInfo e;
        e.subsystem = "DBFNTX";
        e.gen_code = gen::kCorruption;
        e.sub_code = kIndexRebuilt;
        e.severity = 0;
        e.filename = o.name;
        e.description = "Indeks " + o.name + " był uszkodzony;został odbudowany";
        e.can_default = true;
        raise_error(std::move(e));
    }
    return repaired;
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

bool order_fits_key(int n) {
    Area* a = area_ptr();
    Order* o = order_at(n);
    if (!a || !o) return false;
    write_pending(*a);
    // The key is evaluated on the blank record, and the area's record put back.
    struct Kept {
        Area& a;
        std::string buf;
        ~Kept() { a.buf = std::move(buf); }
    } kept{*a, a->buf};
    a->buf = a->table->blank_record();
    NtxInfo want;
    const NtxInfo& have = o->ntx->info();
    return key_layout(eval_in(*a, o->key), want) && want.key_size == have.key_size && want.key_dec == have.key_dec;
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

namespace {

bool seek_in(Area& a, const Value& key, bool soft, bool last) {
    a.bof = false;
    Order* o = active_order(a);
    if (!o) {
        raise(gen::kNoOrder, "Brak aktywnego indeksu", a.program_path);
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
    if (!position_entry(a, *o, e)) return a.found = false;
    if (exact && last) {
        // The last visible match, going back.
        while (!a.eof && !visible(a)) {
            NtxEntry p;
            if (!o->ntx->prev(current_entry(a, *o), p) || !matches(p)) {
                exact = false;
                break;
            }
            if (!position_entry(a, *o, p)) return a.found = false;
        }
        if (!exact) {
            if (!o->ntx->seek(prefix, false, e, exact)) {
                load_phantom(a);
                return a.found = false;
            }
            if (!position_entry(a, *o, e)) return a.found = false;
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

}  // namespace

bool seek(const Value& key, bool soft, bool last) {
    Area& a = need();
    write_pending(a);
    positioning(a, [&] { seek_in(a, key, soft, last); });
    return a.found;
}

}  // namespace vk::dbf
