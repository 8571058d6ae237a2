#include "platform/dbf/internal/ntx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/internal/bytes.h"
#include "platform/dbf/internal/ntx_pages.h"
#include "platform/dbf/internal/table.h"
#include "platform/text/cp852.h"

namespace vk::dbf {

namespace {

constexpr size_t kCachePages = 100'000;

int max_items_for(int item_size) {
    int n = (1024 - 2) / (item_size + 2) - 1;
    if (n % 2) --n;
    return n;
}

}  // namespace

using namespace ntx_pages;

// A broken index met while working: the order is marked broken and the fault raised as a corruption error that
// may be answered with the default; the operation then finds nothing, and the engine rebuilds the order before
// its next positioning.
bool Ntx::corrupt(const FormatError& f) {
    broken_ = true;
    ErrorInfo e;
    e.subsystem = "DBFNTX";
    e.gen_code = gen::kCorruption;
    e.sub_code = kBrokenIndex;
    e.description = f.message;
    e.filename = file_.path().filename().string();
    e.can_default = true;
    raise_error(std::move(e));
    return false;
}

bool Ntx::lies(const std::string& what) {
    return corrupt(FormatError{file_.path().filename().string() + ": uszkodzony indeks (" + what + ")"});
}

const std::array<uint8_t, 256>& key_ranks() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int c = 0; c < 256; ++c) t[c] = text::rank(static_cast<uint8_t>(c));
        return t;
    }();
    return table;
}

int compare_keys(std::string_view a, std::string_view b) {
    const int c = cmp_bytes(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c) return c;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

Ntx::Ntx() = default;
Ntx::~Ntx() {
    try {
        flush();
    } catch (...) {
    }
}

int Ntx::open(const std::filesystem::path& host, SharedFile::Mode mode) {
    exclusive_ = mode == SharedFile::Mode::Exclusive;
    if (const int rc = file_.open(host, mode)) return rc;
    uint8_t h[kPage] = {};
    if (file_.read_at(0, h, kPage) < kPage) broken(host, "brak nagłówka");
    const uint16_t sig = le16(h);
    if (sig != 6 && sig != 7) throw FormatError{host.filename().string() + ": to nie jest indeks"};
    item_size_ = le16(h + 12);
    info_.key_size = le16(h + 14);
    info_.key_dec = le16(h + 16);
    max_items_ = le16(h + 18);
    if (info_.key_size < 1 || info_.key_size > 250 || item_size_ != info_.key_size + 8 || max_items_ < 2 ||
        2 + (max_items_ + 1) * (item_size_ + 2) > static_cast<int>(kPage)) {
        broken(host, "rozmiary w nagłówku");
    }
    half_ = max_items_ / 2;
    auto text_at = [&](int at, int n) {
        const auto* p = reinterpret_cast<const char*>(h + at);
        return std::string(p, strnlen(p, n));
    };
    info_.key_text = text_at(22, 256);
    info_.for_text = text_at(282, 256);
    info_.unique = h[278] != 0;
    info_.descend = h[280] != 0;
    if (text::alltrim(info_.key_text).empty()) broken(host, "brak wyrażenia klucza");
    counter_ = le16(h + 2);
    root_ = le32(h + 4);
    free_ = le32(h + 8);
    drop_cache();
    page(root_);  // the root must be readable
    return 0;
}

int Ntx::create(const std::filesystem::path& host, const NtxInfo& info, const NtxSorted& sorted,
                SharedFile::Mode mode) {
    if (info.key_size < 1 || info.key_size > 250) throw FormatError{"długość klucza poza zakresem (od 1 do 250)"};
    if (info.key_text.size() > 255 || info.for_text.size() > 255) throw FormatError{"za długi tekst wyrażenia"};
    if (const int rc = file_.create(host)) return rc;
    info_ = info;
    exclusive_ = true;
    item_size_ = info.key_size + 8;
    max_items_ = max_items_for(item_size_);
    half_ = max_items_ / 2;
    drop_cache();
    uint32_t end = 0;
    root_ = write_tree(sorted, kPage, end, true);
    free_ = 0;
    counter_ = 1;

    uint8_t h[kPage] = {};
    put_le16(h, 6);
    put_le16(h + 12, item_size_);
    put_le16(h + 14, info.key_size);
    put_le16(h + 16, info.key_dec);
    put_le16(h + 18, max_items_);
    put_le16(h + 20, half_);
    std::memcpy(h + 22, info.key_text.data(), info.key_text.size());
    h[278] = info.unique;
    h[280] = info.descend;
    std::memcpy(h + 282, info.for_text.data(), info.for_text.size());
    file_.write_at(0, h, kPage);
    write_header();
    if (mode != SharedFile::Mode::Exclusive) {
        file_.share();  // from the creator's exclusive hold to a shared one
        exclusive_ = false;
    }
    return 0;
}

// Balanced bulk load of entries sorted by (key, record): pages from `base` on, written a few MiB at a time
// (only counted unless `write`). Returns the root's offset; `end` is past the last page.
uint32_t Ntx::write_tree(const NtxSorted& sorted, uint32_t base, uint32_t& end, bool write) {
    const size_t ks = info_.key_size;
    // cap[h] is the most entries a tree of height h holds.
    std::vector<uint64_t> cap{static_cast<uint64_t>(max_items_)};
    while (cap.back() < sorted.order.size()) cap.push_back((max_items_ + 1) * cap.back() + max_items_);
    uint32_t next_off = base;
    std::string body;
    int64_t body_at = base;
    auto emit = [&](const Page& p) {
        const uint32_t off = next_off;
        next_off += kPage;
        if (!write) return off;
        uint8_t raw[kPage];
        encode(p, raw);
        body.append(reinterpret_cast<const char*>(raw), kPage);
        if (body.size() >= (4u << 20)) {
            file_.write_at(body_at, body.data(), body.size());
            body_at += static_cast<int64_t>(body.size());
            body.clear();
        }
        return off;
    };
    std::function<uint32_t(size_t, size_t, size_t)> build = [&](size_t lo, size_t hi, size_t h) -> uint32_t {
        Page p;
        const size_t n = hi - lo;
        if (h == 0) {
            p.child.assign(n + 1, 0);
            p.rec.reserve(n);
            p.keys.reserve(n * ks);
            for (size_t i = lo; i < hi; ++i) {
                // The keys lie in record order: fetched ahead, the scattered reads overlap.
                if (i + 16 < sorted.order.size()) {
                    __builtin_prefetch(sorted.keys.data() + sorted.order[i + 16] * ks);
                    __builtin_prefetch(sorted.recs.data() + sorted.order[i + 16]);
                }
                p.rec.push_back(sorted.recs[sorted.order[i]]);
                p.keys.append(sorted.keys, sorted.order[i] * ks, ks);
            }
            p.n = static_cast<uint16_t>(n);
            return emit(p);
        }
        const uint64_t c = cap[h - 1];
        size_t k = static_cast<size_t>((n + 1 + c) / (c + 1));
        if (k < 2 && n >= 1) k = 2;
        if (k < 1) k = 1;
        const size_t rest = n - (k - 1);
        size_t pos = lo;
        for (size_t j = 0; j < k; ++j) {
            const size_t size = rest / k + (j < rest % k ? 1 : 0);
            p.child.push_back(build(pos, pos + size, h - 1));
            pos += size;
            if (j + 1 < k) {
                p.rec.push_back(sorted.recs[sorted.order[pos]]);
                p.keys.append(sorted.keys, sorted.order[pos] * ks, ks);
                ++pos;
            }
        }
        p.n = static_cast<uint16_t>(k - 1);
        return emit(p);
    };
    const uint32_t root = build(0, sorted.order.size(), cap.size() - 1);
    if (!body.empty()) file_.write_at(body_at, body.data(), body.size());
    end = next_off;
    return root;
}

// The tree built anew in the file it lies in, which other stations may hold open: under the index update lock
// the entries are gathered, the new tree is written past both the old one and the place it ends up in, the
// header switched to it, the same tree written again from the first page on, the header switched back there
// and the file cut after it. Stopped at any point, the header names a whole tree; pages past it are cut by
// the next rebuild.
void Ntx::rebuild(const std::function<void(NtxSorted&)>& gather) {
    WriteGuard g(*this);
    NtxSorted sorted;
    gather(sorted);
    drop_cache();
    uint32_t low_end = 0, high_end = 0;
    write_tree(sorted, kPage, low_end, false);
    const int64_t size = file_.size();
    const auto high = static_cast<uint32_t>(std::max<int64_t>((size + kPage - 1) / kPage * kPage, low_end));
    root_ = write_tree(sorted, high, high_end, true);
    free_ = 0;
    ++counter_;
    write_header();
    root_ = write_tree(sorted, kPage, low_end, true);
    ++counter_;
    write_header();
    file_.truncate(low_end);
    drop_cache();
    broken_ = false;
    g.commit();
}

void Ntx::refresh() {
    uint8_t h[12];
    if (file_.read_at(0, h, 12) < 12) broken(file_.path(), "brak nagłówka");
    const uint16_t counter = le16(h + 2);
    const uint32_t root = le32(h + 4), free = le32(h + 8);
    if (counter != counter_ || root != root_ || free != free_) {
        drop_cache();
        counter_ = counter;
        root_ = root;
        free_ = free;
    }
}

void Ntx::refresh_under_lock() {
    try {
        refresh();
    } catch (...) {
        file_.index_unlock();  // a header that cannot be read must not leave the index locked
        throw;
    }
}

void Ntx::hold_still() {
    if (exclusive_ || still_) return;
    file_.index_read_lock();
    try {
        refresh();
    } catch (const FormatError&) {
        file_.index_unlock();
        return;  // reads go on under the lock, and meet the fault there
    }
    file_.index_unlock();
    still_ = true;
}

bool Ntx::hold_reads() {
    if (exclusive_ || reads_held_) return true;
    if (!file_.try_index_read_lock()) return false;
    refresh_under_lock();
    reads_held_ = still_ = true;
    return true;
}

void Ntx::end_reads() {
    if (!reads_held_) return;
    reads_held_ = still_ = false;
    file_.index_unlock();
}

void Ntx::write_header() {
    uint8_t h[12];
    put_le16(h, 6);
    put_le16(h + 2, counter_);
    put_le32(h + 4, root_);
    put_le32(h + 8, free_);
    file_.write_at(0, h, 12);
    header_dirty_ = false;
}

void Ntx::flush() {
    if (file_.is_open() && header_dirty_) write_header();
}

Ntx::Page& Ntx::edit(uint32_t offset) {
    const size_t i = offset / kPage;
    if (offset % kPage == 0 && i < cache_.size() && cache_[i]) return *cache_[i];
    if (offset < kPage || offset % kPage != 0 || offset + int64_t{kPage} > file_.size()) {
        broken(file_.path(), "wskaźnik strony " + std::to_string(offset));
    }
    uint8_t raw[kPage];
    if (file_.read_at(offset, raw, kPage) < kPage) broken(file_.path(), "niepełna strona");
    auto p = std::make_unique<Page>();
    p->n = le16(raw);
    if (p->n > max_items_) broken(file_.path(), "liczba pozycji strony");
    const size_t ks = info_.key_size;
    p->child.resize(p->n + 1);
    p->rec.resize(p->n);
    p->keys.resize(p->n * ks);
    for (size_t i = 0; i <= p->n; ++i) {
        const uint16_t slot = le16(raw + 2 + 2 * i);
        if (slot < 2 || slot + (i < p->n ? item_size_ : 4) > static_cast<int>(kPage)) {
            broken(file_.path(), "pozycja strony");
        }
        p->child[i] = le32(raw + slot);
        if (i < p->n) {
            p->rec[i] = le32(raw + slot + 4);
            std::memcpy(p->keys.data() + i * ks, raw + slot + 8, ks);
        }
    }
    if (p->n > 0) {
        const bool leaf = p->child[0] == 0;
        for (size_t i = 0; i < p->n; ++i) {
            if ((p->child[i] == 0) != leaf) broken(file_.path(), "strona mieszana");
        }
        if (leaf) p->child[p->n] = 0;
        else if (p->child[p->n] == 0) broken(file_.path(), "brak prawej gałęzi");
    }
    // A page's items in order, or every walk through it goes wrong from its first step.
    for (size_t i = 1; i < p->n; ++i) {
        int c = cmp_bytes(p->keys.data() + (i - 1) * ks, p->keys.data() + i * ks, ks);
        if (c == 0) c = p->rec[i - 1] < p->rec[i] ? -1 : (p->rec[i - 1] > p->rec[i] ? 1 : 0);
        if (c >= 0) broken(file_.path(), "klucze w złej kolejności");
    }
    p->encoded = encoded_form(raw, p->n);
    return keep(offset, std::move(p));
}

void Ntx::drop_cache() {
    cache_.clear();
    cached_ = 0;
    hint_leaf_ = 0;
}

Ntx::Page& Ntx::keep(uint32_t offset, std::unique_ptr<Page> p) {
    if (cached_ >= kCachePages && !updating_) drop_cache();
    const size_t i = offset / kPage;
    if (i >= cache_.size()) cache_.resize(std::max(i + 1, cache_.size() * 2));
    if (!cache_[i]) ++cached_;
    cache_[i] = std::move(p);
    return *cache_[i];
}

void Ntx::forget(uint32_t offset) {
    const size_t i = offset / kPage;
    if (i < cache_.size() && cache_[i]) {
        cache_[i].reset();
        --cached_;
    }
    if (offset == hint_leaf_) hint_leaf_ = 0;
}

// The page as stored: the count, every slot of the page (items in slot order), the items, zeros after them.
void Ntx::encode(const Page& p, uint8_t* raw) const {
    const int base = 2 + (max_items_ + 1) * 2;
    put_le16(raw, p.n);
    for (int i = 0; i <= max_items_; ++i) put_le16(raw + 2 + 2 * i, base + i * item_size_);
    uint8_t* end = put_items(p, 0, raw + base);
    std::memset(end, 0, kPage - static_cast<size_t>(end - raw));
}

// Stores the items of a page from item `from` on, where that item's bytes begin, and the rightmost child after them;
// returns the end of what it stored.
uint8_t* Ntx::put_items(const Page& p, size_t from, uint8_t* item) const {
    const size_t ks = info_.key_size;
    for (size_t i = from; i < p.n; ++i, item += item_size_) {
        put_le32(item, p.child[i]);
        put_le32(item + 4, p.rec[i]);
        std::memcpy(item + 8, p.keys.data() + i * ks, ks);
    }
    put_le32(item, p.child[p.n]);
    return item + 4;
}

// Whether raw page bytes are what encode() makes of the page they hold.
bool Ntx::encoded_form(const uint8_t* raw, size_t n) const {
    const int base = 2 + (max_items_ + 1) * 2;
    for (int i = 0; i <= max_items_; ++i)
        if (le16(raw + 2 + 2 * i) != base + i * item_size_) return false;
    const uint8_t* end = raw + base + n * item_size_ + 4;
    return std::all_of(end, raw + kPage, [](uint8_t b) { return b == 0; });
}

void Ntx::write_page(uint32_t offset, const Page& p) {
    uint8_t raw[kPage];
    encode(p, raw);
    file_.write_at(offset, raw, kPage);
    const size_t i = offset / kPage;
    if (i >= cache_.size() || cache_[i].get() != &p) keep(offset, std::make_unique<Page>(p));
    cache_[i]->encoded = true;
}

void Ntx::write_page(uint32_t offset, Page&& p) { write_page(offset, keep(offset, std::make_unique<Page>(std::move(p)))); }

// Writes the cached page whose items changed from item `from` on: the file's bytes of the page (at hand in memory
// while the file is held exclusively) with the count and those items put in, still in one write.
void Ntx::write_items(uint32_t offset, const Page& p, size_t from) {
    uint8_t raw[kPage];
    if (!p.encoded || !exclusive_ || file_.read_at(offset, raw, kPage) < kPage) return write_page(offset, p);
    put_le16(raw, p.n);
    put_items(p, from, raw + 2 + (max_items_ + 1) * 2 + from * item_size_);
    file_.write_at(offset, raw, kPage);
}

uint32_t Ntx::alloc_page() {
    const int64_t size = file_.size();
    if (free_) {
        const uint32_t off = free_;
        uint32_t next = 0;
        if (off % kPage == 0 && off >= kPage && off + int64_t{kPage} <= size) {
            uint8_t raw[8];
            file_.read_at(off, raw, 8);
            const uint16_t slot = le16(raw + 2);
            uint8_t link[4] = {};
            if (slot + 4 <= static_cast<int>(kPage)) file_.read_at(off + slot, link, 4);
            next = le32(link);
            if (next % kPage != 0 || next < kPage || next + int64_t{kPage} > size || next == off) next = 0;
            free_ = next;
            forget(off);
            return off;
        }
        free_ = 0;
    }
    return static_cast<uint32_t>((size + kPage - 1) / kPage * kPage);
}

std::string Ntx::free_list_fault() {
    ReadGuard g(*this);
    const int64_t size = file_.size();
    std::vector<bool> in_tree(static_cast<size_t>(size / kPage) + 1);
    std::vector<uint32_t> todo{root_};
    while (!todo.empty()) {
        const uint32_t off = todo.back();
        todo.pop_back();
        if (off / kPage >= in_tree.size() || in_tree[off / kPage]) continue;
        in_tree[off / kPage] = true;
        const Page& p = page(off);
        if (!p.leaf()) todo.insert(todo.end(), p.child.begin(), p.child.end());
    }
    std::vector<bool> seen(in_tree.size());
    for (uint32_t off = free_; off != 0;) {
        if (off % kPage != 0 || off < kPage || off + int64_t{kPage} > size) {
            return "free page list points to offset " + std::to_string(off) + ", not a page of the file";
        }
        if (in_tree[off / kPage]) {
            return "free page list holds page " + std::to_string(off / kPage) +
                   (off == root_ ? ", the root page" : ", a page of the tree");
        }
        if (seen[off / kPage]) return "free page list runs in a loop";
        seen[off / kPage] = true;
        uint8_t raw[4] = {};
        file_.read_at(off + 2, raw, 2);
        const uint16_t slot = le16(raw);
        uint8_t link[4] = {};
        if (slot + 4 <= static_cast<int>(kPage)) file_.read_at(off + slot, link, 4);
        off = le32(link);
    }
    return {};
}

void Ntx::free_page(uint32_t offset) {
    Page p;
    p.child = {free_};
    write_page(offset, p);
    forget(offset);
    free_ = offset;
}

// Forward: the first entry after the target (strict) or at it; backward: the last one before it or at it.
bool Ntx::find(const Target& t, bool strict, bool forward, NtxEntry& out) {
    const size_t ks = info_.key_size;
    const bool at_excluded = forward == strict;  // whether an entry equal to the target lies on the far side
    auto far = [&](const Page& p, size_t i) {
        int c = cmp_bytes(p.keys.data() + i * ks, t.key.data(), t.prefix ? t.key.size() : ks);
        if (c == 0 && !t.prefix) c = p.rec[i] < t.rec ? -1 : (p.rec[i] > t.rec ? 1 : 0);
        return at_excluded ? c > 0 : c >= 0;
    };
    // The first item of a page on the far side of the target, searched from `lo` on.
    auto split_at = [&](const Page& p, size_t lo, size_t hi) {
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (far(p, mid)) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    auto take = [&](const Page& p, size_t at) {
        out.key.assign(p.keys, at * ks, ks);
        out.rec = p.rec[at];
    };
    if (hint_leaf_ != 0) {
        // Searches in a row mostly end in the leaf the last one ended in: when the target falls between its first
        // and last items, the entries beside it are both there.
        const Page& p = *cache_[hint_leaf_ / kPage];
        if (p.n >= 2 && !far(p, 0) && far(p, p.n - 1)) {
            const size_t lo = split_at(p, 1, p.n - 1u);
            hint_at_ = forward ? lo : lo - 1;
            take(p, hint_at_);
            return true;
        }
    }
    bool got = false;
    uint32_t off = root_;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const Page& p = page(off);
        const size_t lo = split_at(p, 0, p.n);
        const bool here = forward ? lo < p.n : lo > 0;
        const size_t at = forward ? lo : lo - 1;
        if (here) {
            take(p, at);
            got = true;
        }
        const uint32_t child = p.child[lo];
        if (child == 0) {
            hint_leaf_ = here ? off : 0;
            hint_at_ = at;
            return got;
        }
        off = child;
    }
    broken(file_.path(), "za głębokie drzewo");
}

// The entry beside `from` in its leaf, when `from` is where the last search or step ended and the tree has not
// changed since: most steps of a walk need no descent.
bool Ntx::step_in_leaf(const NtxEntry& from, bool forward, NtxEntry& out) {
    if (hint_leaf_ == 0) return false;
    const Page& p = *cache_[hint_leaf_ / kPage];
    const size_t ks = info_.key_size;
    const size_t at = hint_at_;
    if (at >= p.n || (forward ? at + 1 >= p.n : at == 0) || p.rec[at] != from.rec || from.key.size() != ks ||
        std::memcmp(p.keys.data() + at * ks, from.key.data(), ks) != 0) {
        return false;
    }
    hint_at_ = forward ? at + 1 : at - 1;
    out.key.assign(p.keys, hint_at_ * ks, ks);
    out.rec = p.rec[hint_at_];
    return true;
}

bool Ntx::first(NtxEntry& out) {
    try {
        ReadGuard g(*this);
        return find(Target{{}, 0, true}, false, true, out);
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}

bool Ntx::last(NtxEntry& out) {
    try {
        ReadGuard g(*this);
        return find(Target{{}, 0, true}, false, false, out);
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}

bool Ntx::next(const NtxEntry& from, NtxEntry& out) {
    try {
        ReadGuard g(*this);
        return step_in_leaf(from, true, out) || find(Target{from.key, from.rec, false}, true, true, out);
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}

bool Ntx::prev(const NtxEntry& from, NtxEntry& out) {
    try {
        ReadGuard g(*this);
        return step_in_leaf(from, false, out) || find(Target{from.key, from.rec, false}, true, false, out);
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}

bool Ntx::seek(std::string_view prefix, bool last, NtxEntry& out, bool& exact) {
    exact = false;
    try {
        ReadGuard g(*this);
        if (prefix.size() > static_cast<size_t>(info_.key_size)) prefix = prefix.substr(0, info_.key_size);
        const Target t{prefix, 0, true};
        exact = false;
        if (last && find(t, false, false, out) && cmp_bytes(out.key.data(), prefix.data(), prefix.size()) == 0) {
            exact = true;
            return true;
        }
        if (!find(t, false, true, out)) return false;
        exact = cmp_bytes(out.key.data(), prefix.data(), prefix.size()) == 0;
        return true;
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}

bool Ntx::following(const NtxEntry& from, bool inclusive, size_t max, std::vector<NtxEntry>& out) {
    out.clear();
    try {
        ReadGuard g(*this);
        const Target t{from.key, from.rec, false};
        size_t pages = static_cast<size_t>(file_.size() / kPage);  // visits left before a loop is certain
        collect(root_, &t, inclusive, max, out, 0, pages);
        return !out.empty();
    } catch (const FormatError& f) {
        out.clear();
        return corrupt(f);
    }
}

// Appends the entries of the subtree at `offset` in order (those after the target, or at it when inclusive;
// all of them without one) while `out` holds fewer than `max`.
void Ntx::collect(uint32_t offset, const Target* after, bool inclusive, size_t max,
                  std::vector<NtxEntry>& out, int depth, size_t& pages) {
    if (depth >= kMaxDepth || pages-- == 0) broken(file_.path(), "pętla stron");
    const Page p = page(offset);  // a copy: reading the children may drop the cache
    const size_t ks = info_.key_size;
    size_t lo = 0;
    if (after) {
        size_t hi = p.n;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            int c = cmp_bytes(p.keys.data() + mid * ks, after->key.data(), ks);
            if (c == 0) c = p.rec[mid] < after->rec ? -1 : (p.rec[mid] > after->rec ? 1 : 0);
            if (inclusive ? c >= 0 : c > 0)
                hi = mid;
            else
                lo = mid + 1;
        }
    }
    for (size_t i = lo; i <= p.n && out.size() < max; ++i) {
        if (!p.leaf()) collect(p.child[i], i == lo ? after : nullptr, inclusive, max, out, depth + 1, pages);
        if (i < p.n && out.size() < max) out.push_back(NtxEntry{p.keys.substr(i * ks, ks), p.rec[i]});
    }
}

bool Ntx::find_key(std::string_view key, NtxEntry& out) {
    try {
        ReadGuard g(*this);
        return find(Target{key, 0, true}, false, true, out) && compare_keys(out.key, key) == 0;
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}


void Ntx::walk(const std::function<void(const NtxEntry&)>& fn) {
    ReadGuard g(*this);
    int leaf_depth = -1;
    NtxEntry previous;
    bool any = false;
    size_t pages = 0;
    walk_at(root_, 0, leaf_depth, previous, any, fn, pages);
}

void Ntx::walk_at(uint32_t offset, int depth, int& leaf_depth, NtxEntry& previous, bool& any,
                  const std::function<void(const NtxEntry&)>& fn, size_t& pages) {
    if (depth >= kMaxDepth || ++pages > static_cast<size_t>(file_.size() / kPage)) {
        broken(file_.path(), "pętla stron");
    }
    const Page p = page(offset);
    const size_t ks = info_.key_size;
    for (size_t i = 0; i <= p.n; ++i) {
        if (!p.leaf()) walk_at(p.child[i], depth + 1, leaf_depth, previous, any, fn, pages);
        if (i == p.n) break;
        NtxEntry e{p.keys.substr(i * ks, ks), p.rec[i]};
        if (any) {
            int c = cmp_bytes(previous.key.data(), e.key.data(), ks);
            if (c == 0) c = previous.rec < e.rec ? -1 : (previous.rec > e.rec ? 1 : 0);
            if (c >= 0) broken(file_.path(), "klucze w złej kolejności");
        }
        fn(e);
        previous = std::move(e);
        any = true;
    }
    if (p.leaf()) {
        if (leaf_depth < 0) leaf_depth = depth;
        else if (leaf_depth != depth) broken(file_.path(), "nierówne drzewo");
    }
}

}  // namespace vk::dbf