// Updates of an index file: entries added and erased in one descent from the root, pages split, merged and
// balanced on the way back up.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dbf/internal/ntx.h"
#include "platform/dbf/internal/ntx_pages.h"

namespace vk::dbf {

using namespace ntx_pages;

void Ntx::insert(const NtxEntry& entry) {
    try {
        // The guard is committed only when add put a new entry in; a duplicate returns without
        // commit.
        WriteGuard g(*this);
        if (add(entry)) g.commit();
    } catch (const FormatError& f) {
        // A FormatError raised while reading pages during the update is handed to corrupt.
        corrupt(f);
    }
}

// Adds an entry in one descent from the root, splitting full pages on the way back up; false when it is there
// already (in a unique order: an entry with its key). The pages on the path are changed where they lie in the
// cache, which stays put during an update.
bool Ntx::add(const NtxEntry& e) {
    const size_t ks = info_.key_size;
    struct Step {
        uint32_t offset;
        size_t at;  // the first item after the entry
    };
    std::array<Step, kMaxDepth> path;
    size_t depth = 0;
    // The entries nearest the new one on either side.
    const char* before = nullptr;
    const char* after = nullptr;
    uint32_t before_rec = 0;
    for (uint32_t off = root_;;) {
        // A descent longer than path can hold, as a cycle of child links in a damaged file would
        // make, stops with an error before path overflows.
        if (depth == path.size()) broken(file_.path(), "za głębokie drzewo");
        const Page& p = page(off);
        size_t lo = 0, hi = p.n;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            int c = cmp_bytes(p.keys.data() + mid * ks, e.key.data(), ks);
            // Equal keys are ordered by record number, so each key and record pair has one place
            // in the tree.
            if (c == 0) c = p.rec[mid] < e.rec ? -1 : (p.rec[mid] > e.rec ? 1 : 0);
            // lo ends as the first item above the entry: with items keyed 10, 20, 30 and key 20 of
            // a higher record than the stored one, lo is 2.
            if (c > 0) hi = mid;
            else lo = mid + 1;
        }
        // Deeper pages overwrite before and after only where they have an item on that side, so
        // after the leaf they hold the nearest entries of the whole tree.
        if (lo > 0) {
            before = p.keys.data() + (lo - 1) * ks;
            before_rec = p.rec[lo - 1];
        }
        if (lo < p.n) after = p.keys.data() + lo * ks;
        path[depth++] = Step{off, lo};
        if (p.leaf()) break;
        off = p.child[lo];
    }
    auto same_key = [&](const char* k) { return k && std::memcmp(k, e.key.data(), ks) == 0; };
    // A unique order refuses any second entry with the key, whatever its record; otherwise an item
    // equal to the new entry sorts before lo, so only before can be it.
    if (info_.unique ? same_key(before) || same_key(after) : same_key(before) && before_rec == e.rec) return false;

    // What goes into each page on the way up: the entry, then the middle item of the page split below.
    std::string_view key(e.key.data(), ks);
    // right is the page split off below; at the leaf level it is 0 and becomes the leaf's extra
    // child link.
    uint32_t rec = e.rec, right = 0;
    std::string promoted;
    while (depth > 0) {
        const Step& at = path[--depth];
        Page& p = edit(at.offset);
        // The item goes at at.at with its right-hand link after it, keeping n items with n + 1
        // links.
        p.child.insert(p.child.begin() + static_cast<ptrdiff_t>(at.at) + 1, right);
        p.rec.insert(p.rec.begin() + static_cast<ptrdiff_t>(at.at), rec);
        p.keys.insert(at.at * ks, key);
        ++p.n;
        if (p.n <= max_items_) {
            write_items(at.offset, p, at.at);
            return true;
        }
        // Overflow by one: the first half_ items stay, item half_ moves up, the rest go to a new
        // right page; with five items and half_ of 2, two stay, one rises, two move.
        const size_t h = half_;
        Page r;
        r.n = static_cast<uint16_t>(p.n - h - 1);
        r.child.assign(p.child.begin() + static_cast<ptrdiff_t>(h) + 1, p.child.end());
        r.rec.assign(p.rec.begin() + static_cast<ptrdiff_t>(h) + 1, p.rec.end());
        r.keys.assign(p.keys, (h + 1) * ks);
        rec = p.rec[h];
        // The promoted key is copied out before p.keys is cut, since key views it after the
        // resize.
        promoted.assign(p.keys, h * ks, ks);
        key = promoted;
        p.n = static_cast<uint16_t>(h);
        p.child.resize(h + 1);
        p.rec.resize(h);
        p.keys.resize(h * ks);
        right = alloc_page();
        write_page(right, std::move(r));
        write_page(at.offset, p);
    }
    // Reached only when the root itself split: a new root holds the promoted item between the old
    // root and right, the only place the tree gains a level.
    Page r;
    r.n = 1;
    r.child = {root_, right};
    r.rec = {rec};
    r.keys = promoted;
    const uint32_t off = alloc_page();
    write_page(off, std::move(r));
    root_ = off;
    return true;
}

bool Ntx::erase(const NtxEntry& entry) {
    try {
        WriteGuard g(*this);
        const bool found = erase_at(root_, entry, 0);
        if (found) {
            const Page& r = page(root_);
            // Merges can leave an internal root with no items and one child, which becomes the
            // root; a leaf root has a zero link and stays even when empty.
            if (r.n == 0 && r.child[0] != 0) {
                const uint32_t old = root_;
                root_ = r.child[0];
                free_page(old);
            }
            g.commit();
        }
        return found;
    } catch (const FormatError& f) {
        return corrupt(f);
    }
}

// Returns whether the entry was found in the subtree at offset; each internal level rebalances the
// child it went into on the way back.
bool Ntx::erase_at(uint32_t offset, const NtxEntry& e, int depth) {
    if (depth >= kMaxDepth) broken(file_.path(), "za głębokie drzewo");
    Page p = page(offset);
    const size_t ks = info_.key_size;
    size_t i = 0, hi = p.n;
    while (i < hi) {
        const size_t mid = (i + hi) / 2;
        int c = cmp_bytes(p.keys.data() + mid * ks, e.key.data(), ks);
        if (c == 0) c = p.rec[mid] < e.rec ? -1 : (p.rec[mid] > e.rec ? 1 : 0);
        // c >= 0 keeps hi on a match, so i is the first item not below the entry and lands on it
        // when present.
        if (c >= 0) hi = mid;
        else i = mid + 1;
    }
    const bool here = i < p.n && p.rec[i] == e.rec && std::memcmp(p.keys.data() + i * ks, e.key.data(), ks) == 0;
    if (here && p.leaf()) {
        p.child.erase(p.child.begin() + i);
        p.rec.erase(p.rec.begin() + i);
        p.keys.erase(i * ks, ks);
        --p.n;
        write_page(offset, p);
        return true;
    }
    if (p.leaf()) return false;
    // An internal item is replaced by the largest entry of the subtree to its left, taken from its
    // leaf, so the order around position i holds.
    if (here) {
        const NtxEntry pred = pop_max(p.child[i], depth + 1);
        Page q = page(offset);
        q.rec[i] = pred.rec;
        q.keys.replace(i * ks, ks, pred.key);
        write_page(offset, q);
    } else if (!erase_at(p.child[i], e, depth + 1)) {
        return false;
    }
    // Child i may now hold fewer than half_ items; fix_child borrows or merges to restore it.
    fix_child(offset, i);
    return true;
}

// Removes and returns the last entry of the subtree by following the last link down, rebalancing
// that link's child on each level back up.
NtxEntry Ntx::pop_max(uint32_t offset, int depth) {
    if (depth >= kMaxDepth) broken(file_.path(), "za głębokie drzewo");
    Page p = page(offset);
    const size_t ks = info_.key_size;
    if (p.leaf()) {
        if (p.n == 0) broken(file_.path(), "pusta strona");
        NtxEntry out{p.keys.substr((p.n - 1) * ks), p.rec.back()};
        p.child.pop_back();
        p.rec.pop_back();
        p.keys.resize((p.n - 1) * ks);
        --p.n;
        write_page(offset, p);
        return out;
    }
    NtxEntry out = pop_max(p.child[p.n], depth + 1);
    fix_child(offset, p.n);
    return out;
}

// Brings child i back to at least half_ items from its left sibling, or for the first child its
// right one: one item moves through the parent when the sibling has more than half_, else the two
// merge with their separator.
void Ntx::fix_child(uint32_t offset, size_t i) {
    Page p = page(offset);
    // A parent with no items has no sibling to offer; erase replaces such a root.
    if (p.n == 0) return;
    const size_t ks = info_.key_size;
    const uint32_t c = p.child[i];
    Page cp = page(c);
    if (cp.n >= half_) return;
    if (i > 0) {
        const uint32_t l = p.child[i - 1];
        Page lp = page(l);
        if (lp.leaf() != cp.leaf()) broken(file_.path(), "nierówne drzewo");
        // The separator goes to the front of the child and the sibling's last item takes its
        // place, its last link moving along; with half_ 2, a sibling of 3 and a child of 1 end
        // with 2 each.
        if (lp.n > half_) {
            cp.child.insert(cp.child.begin(), lp.child.back());
            cp.rec.insert(cp.rec.begin(), p.rec[i - 1]);
            cp.keys.insert(0, p.keys, (i - 1) * ks, ks);
            ++cp.n;
            p.rec[i - 1] = lp.rec.back();
            p.keys.replace((i - 1) * ks, ks, lp.keys, (lp.n - 1) * ks, ks);
            lp.child.pop_back();
            lp.rec.pop_back();
            lp.keys.resize((lp.n - 1) * ks);
            --lp.n;
            write_page(l, lp);
            write_page(c, cp);
            write_page(offset, p);
        } else {
            lp.rec.push_back(p.rec[i - 1]);
            lp.keys.append(p.keys, (i - 1) * ks, ks);
            lp.child.insert(lp.child.end(), cp.child.begin(), cp.child.end());
            lp.rec.insert(lp.rec.end(), cp.rec.begin(), cp.rec.end());
            lp.keys += cp.keys;
            lp.n = static_cast<uint16_t>(lp.n + 1 + cp.n);
            p.child.erase(p.child.begin() + i);
            p.rec.erase(p.rec.begin() + (i - 1));
            p.keys.erase((i - 1) * ks, ks);
            --p.n;
            write_page(l, lp);
            write_page(offset, p);
            free_page(c);
        }
        return;
    }
    // The first child has no left sibling, so its right neighbour gives an item or is merged into
    // it.
    const uint32_t r = p.child[1];
    Page rp = page(r);
    if (rp.leaf() != cp.leaf()) broken(file_.path(), "nierówne drzewo");
    if (rp.n > half_) {
        cp.rec.push_back(p.rec[0]);
        cp.keys.append(p.keys, 0, ks);
        cp.child.push_back(rp.child[0]);
        ++cp.n;
        p.rec[0] = rp.rec[0];
        p.keys.replace(0, ks, rp.keys, 0, ks);
        rp.child.erase(rp.child.begin());
        rp.rec.erase(rp.rec.begin());
        rp.keys.erase(0, ks);
        --rp.n;
        write_page(c, cp);
        write_page(r, rp);
        write_page(offset, p);
    } else {
        cp.rec.push_back(p.rec[0]);
        cp.keys.append(p.keys, 0, ks);
        cp.child.insert(cp.child.end(), rp.child.begin(), rp.child.end());
        cp.rec.insert(cp.rec.end(), rp.rec.begin(), rp.rec.end());
        cp.keys += rp.keys;
        cp.n = static_cast<uint16_t>(cp.n + 1 + rp.n);
        p.child.erase(p.child.begin() + 1);
        p.rec.erase(p.rec.begin());
        p.keys.erase(0, ks);
        --p.n;
        write_page(c, cp);
        write_page(offset, p);
        free_page(r);
    }
}

}  // namespace vk::dbf
