// What the index files' reading and updating share (engine-internal, ntx.cpp and ntx_update.cpp): the page in
// memory, a search target, the guards of the index locks, and the byte order of keys.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/internal/ntx.h"
#include "platform/dbf/internal/table.h"

namespace vk::dbf {

namespace ntx_pages {

inline constexpr uint32_t kPage = 1024;
inline constexpr int kMaxDepth = 64;

// The order of two bytes known to differ.
inline int cmp_differing(char a, char b) {
    const auto& r = key_ranks();
    return r[static_cast<uint8_t>(a)] < r[static_cast<uint8_t>(b)] ? -1 : 1;
}

// Eight bytes at a time: the lowest differing bit of two little-endian words lies in their first differing byte.
inline int cmp_words(const char* a, const char* b, size_t at) {
    uint64_t x, y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x == y) return 0;
    const size_t i = at + static_cast<size_t>(__builtin_ctzll(x ^ y)) / 8;
    return cmp_differing(a[i], b[i]);
}

inline int cmp_bytes(const char* a, const char* b, size_t n) {
    static_assert(std::endian::native == std::endian::little);
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return cmp_differing(a[i], b[i]);
        return 0;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (const int c = cmp_words(a, b, i)) return c;
    // The last word overlaps bytes already found equal.
    return i == n ? 0 : cmp_words(a, b, n - 8);
}

[[noreturn]] inline void broken(const std::filesystem::path& path, const std::string& what) {
    throw FormatError{path.filename().string() + ": uszkodzony indeks (" + what + ")"};
}

}  // namespace ntx_pages

struct Ntx::Page {
    uint16_t n = 0;
    std::vector<uint32_t> child;  // n + 1: the left child of each item, then the rightmost subtree
    std::vector<uint32_t> rec;
    std::string keys;  // n keys of key_size bytes
    // The file holds the page as encode() gives it, so that a change can be written from its first changed item.
    bool encoded = false;
    bool leaf() const { return child[0] == 0; }
};

struct Ntx::Target {
    std::string_view key;
    uint32_t rec = 0;
    bool prefix = false;
};

class Ntx::ReadGuard {
public:
    explicit ReadGuard(Ntx& x) : x_(x), locked_(!x.exclusive_ && !x.still_) {
        if (!locked_) return;
        x_.file_.index_read_lock();
        x_.refresh_under_lock();
    }
    ~ReadGuard() {
        if (locked_) x_.file_.index_unlock();
    }

private:
    Ntx& x_;
    bool locked_;
};

class Ntx::WriteGuard {
public:
    explicit WriteGuard(Ntx& x) : x_(x) {
        x_.still_ = false;  // a write ends a hold (the table's hold ends before any write)
        if (!x_.exclusive_) {
            x_.file_.index_write_lock();
            x_.refresh_under_lock();
        }
        // Pages held by reference while the tree changes stay where they are.
        x_.updating_ = true;
        x_.hint_leaf_ = 0;
    }
    void commit() {
        ++x_.counter_;
        if (x_.exclusive_) {
            x_.header_dirty_ = true;
        } else {
            x_.write_header();
        }
        done_ = true;
    }
    ~WriteGuard() {
        x_.updating_ = false;
        x_.hint_leaf_ = 0;
        if (!done_) {
            // Pages may have been written before the fault: others must not trust their caches.
            x_.drop_cache();
            try {
                ++x_.counter_;
                x_.write_header();
            } catch (...) {
            }
        }
        if (!x_.exclusive_) x_.file_.index_unlock();
    }

private:
    Ntx& x_;
    bool done_ = false;
};

}  // namespace vk::dbf
