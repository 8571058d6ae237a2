// NTX index files: one order per file, a B-tree of 1024-byte pages (engine-internal). Keys are the stored bytes;
// they compare under the program's text order, then by record number. In shared use every operation reads the
// header under the index read lock and drops its page cache when the change counter moved; updates run under the
// index write lock and move the counter.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/internal/shared_file.h"

namespace vk::dbf {

struct FormatError;

struct NtxEntry {
    std::string key;  // key_size bytes
    uint32_t rec = 0;
};

// Entries for a new index: keys (key size bytes each, back to back) and their records, taken in any order;
// `order` lists their positions sorted by (key, record).
struct NtxSorted {
    std::string keys;
    std::vector<uint32_t> recs;
    std::vector<uint32_t> order;
};

struct NtxInfo {
    std::string key_text;
    std::string for_text;
    int key_size = 0;
    int key_dec = 0;
    bool unique = false;
    bool descend = false;
};

// The place of each byte in the text order.
const std::array<uint8_t, 256>& key_ranks();
// Compares keys under the text order (the shorter one as a prefix).
int compare_keys(std::string_view a, std::string_view b);

class Ntx {
public:
    Ntx();
    ~Ntx();
    // Opens an index file: DOS code, FormatError for a foreign or broken header.
    int open(const std::filesystem::path& host, SharedFile::Mode mode);
    // Writes a new index file from entries sorted by (key, record) and opens it. DOS code.
    int create(const std::filesystem::path& host, const NtxInfo& info, const NtxSorted& sorted,
               SharedFile::Mode mode);
    const NtxInfo& info() const { return info_; }
    const std::filesystem::path& path() const { return file_.path(); }

    bool first(NtxEntry& out);
    bool last(NtxEntry& out);
    bool next(const NtxEntry& from, NtxEntry& out);
    bool prev(const NtxEntry& from, NtxEntry& out);
    // The first entry whose key begins at or after `prefix` (soft position); with `last`, the last entry whose
    // key begins with `prefix` when there is one. Returns false at the end; `exact` tells whether it matches.
    bool seek(std::string_view prefix, bool last, NtxEntry& out, bool& exact);
    // Up to `max` entries in order from `from` on (itself first when `inclusive` and still there), read under
    // one look at the shared file; false when there are none.
    bool following(const NtxEntry& from, bool inclusive, size_t max, std::vector<NtxEntry>& out);
    // The first entry with this key (unique orders keep only that one).
    bool find_key(std::string_view key, NtxEntry& out);
    void insert(const NtxEntry& entry);
    bool erase(const NtxEntry& entry);
    // Every entry in order; FormatError on a structural fault (loops, bad pages, keys out of order).
    void walk(const std::function<void(const NtxEntry&)>& fn);
    // What is wrong with the list of free pages (a page of the tree on it, a loop, a page past the end); empty when
    // nothing. Call after walk() found the tree sound.
    std::string free_list_fault();
    void flush();
    // While the table is held still (no station can change it), the header is read once under the index read
    // lock and the pages read stay good: reads take no lock.
    void hold_still();
    void release_still() { still_ = false; }
    // Holds the index read lock for a series of reads (a check), tried once: false while an update holds it.
    // The reads meanwhile take no lock of their own, until end_reads().
    bool hold_reads();
    void end_reads();
    // A fault was met in the tree while working: the file is to be rebuilt.
    bool needs_rebuild() const { return broken_; }
    // Builds the tree anew in place from the entries `gather` gives (sorted by key and record, under the
    // index update lock, so that no station's update falls between the reading of the records and the writing
    // of the tree), while other stations may hold the file open. Clears a fault met in the tree.
    void rebuild(const std::function<void(NtxSorted&)>& gather);
    void mark_broken() { broken_ = true; }
    // Damage a walk found in pages that read well (an entry past the table's end, entries out of order): the
    // file is to be rebuilt, and the fault is raised as one met in its pages. False.
    bool lies(const std::string& what);

    struct Page;

private:
    struct Target;
    class ReadGuard;
    class WriteGuard;
    friend class ReadGuard;
    friend class WriteGuard;

    bool corrupt(const FormatError& f);
    void refresh();
    // refresh() with the index lock just taken: the lock is given back when the header cannot be read.
    void refresh_under_lock();
    const Page& page(uint32_t offset) { return edit(offset); }
    // The cached page itself, to be changed in place and written with write_page.
    Page& edit(uint32_t offset);
    Page& keep(uint32_t offset, std::unique_ptr<Page> p);
    void forget(uint32_t offset);
    void drop_cache();
    void encode(const Page& p, uint8_t* raw) const;
    uint8_t* put_items(const Page& p, size_t from, uint8_t* item) const;
    // Writes a page to the file; a page other than the cached one is cached as written.
    void write_page(uint32_t offset, const Page& p);
    void write_page(uint32_t offset, Page&& p);
    void write_items(uint32_t offset, const Page& p, size_t from);
    bool encoded_form(const uint8_t* raw, size_t n) const;
    uint32_t alloc_page();
    void free_page(uint32_t offset);
    void write_header();
    uint32_t write_tree(const NtxSorted& sorted, uint32_t base, uint32_t& end, bool write);
    bool find(const Target& t, bool strict, bool forward, NtxEntry& out);
    bool step_in_leaf(const NtxEntry& from, bool forward, NtxEntry& out);
    bool add(const NtxEntry& e);
    bool erase_at(uint32_t offset, const NtxEntry& e, int depth);
    NtxEntry pop_max(uint32_t offset, int depth);
    void fix_child(uint32_t offset, size_t i);
    void collect(uint32_t offset, const Target* after, bool inclusive, size_t max, std::vector<NtxEntry>& out,
                 int depth, size_t& pages);
    void walk_at(uint32_t offset, int depth, int& leaf_depth, NtxEntry& previous, bool& any,
                 const std::function<void(const NtxEntry&)>& fn, size_t& pages);

    SharedFile file_;
    bool exclusive_ = false;
    bool still_ = false;
    bool reads_held_ = false;
    bool broken_ = false;
    NtxInfo info_;
    int item_size_ = 0;
    int max_items_ = 0;
    int half_ = 0;
    uint16_t counter_ = 0;
    uint32_t root_ = 0;
    uint32_t free_ = 0;
    bool header_dirty_ = false;
    // Pages read or written, by page number; a page stays where it is until it is dropped, which never happens
    // during an update.
    std::vector<std::unique_ptr<Page>> cache_;
    size_t cached_ = 0;
    bool updating_ = false;
    // The leaf and item the last search ended on (leaf 0: none); cleared whenever the tree may change.
    uint32_t hint_leaf_ = 0;
    size_t hint_at_ = 0;
};

}  // namespace vk::dbf
