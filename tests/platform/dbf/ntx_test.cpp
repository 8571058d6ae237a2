// NTX index files at their own level: entries already there are not added again (in a unique order, none with a
// key already there), and a write that fails part way through an insert leaves the index's cached pages as the
// file holds them.
#include <algorithm>
#include <set>

#include "fixture.h"
#include "platform/dbf/internal/ntx.h"

namespace vk::dbf::testing {
namespace {

constexpr int kKeySize = 6;

std::string key_of(int i) {
    char k[kKeySize + 1];
    std::snprintf(k, sizeof k, "K%05d", i);
    return k;
}

std::vector<std::pair<std::string, uint32_t>> entries(Ntx& x) {
    std::vector<std::pair<std::string, uint32_t>> out;
    x.walk([&](const NtxEntry& e) { out.emplace_back(e.key, e.rec); });
    return out;
}

class NtxTest : public DbfTest {
protected:
    // An index of `n` entries (key i, record i + 1000) inserted in a scattered order: a tree of three levels.
    void make(Ntx& x, const std::string& name, bool unique, int n, SharedFile::Mode mode) {
        NtxInfo info;
        info.key_text = "NAME";
        info.key_size = kKeySize;
        info.unique = unique;
        ASSERT_EQ(x.create(host(name), info, NtxSorted{}, mode), 0);
        for (int i = 0; i < n; ++i) {
            const int k = (i * 7919) % n;
            x.insert(NtxEntry{key_of(k), static_cast<uint32_t>(k + 1000)});
        }
    }
};

TEST_F(NtxTest, EntriesAlreadyThereAreNotAddedAgain) {
    constexpr int n = 3000;
    for (const bool unique : {false, true}) {
        Ntx x;
        make(x, unique ? "U.NTX" : "N.NTX", unique, n, SharedFile::Mode::Exclusive);
        const auto before = entries(x);
        ASSERT_EQ(before.size(), static_cast<size_t>(n));
        // Every entry again; in a unique order also each key under a record before and after its own, so that
        // the entry with the key lies on either side of the new one, in a leaf or in a page above.
        for (int k = 0; k < n; ++k) {
            const auto rec = static_cast<uint32_t>(k + 1000);
            x.insert(NtxEntry{key_of(k), rec});
            if (unique) {
                x.insert(NtxEntry{key_of(k), rec - 1});
                x.insert(NtxEntry{key_of(k), rec + 1});
            }
        }
        EXPECT_EQ(entries(x), before) << unique;
        // A new record of a key already there joins a plain order beside it.
        x.insert(NtxEntry{key_of(5), 1});
        x.insert(NtxEntry{key_of(5), 9999});
        const auto after = entries(x);
        EXPECT_EQ(after.size(), before.size() + (unique ? 0 : 2)) << unique;
        if (!unique) {
            EXPECT_EQ(after[5], (std::pair<std::string, uint32_t>{key_of(5), 1}));
            EXPECT_EQ(after[7], (std::pair<std::string, uint32_t>{key_of(5), 9999}));
        }
    }
}

// Seeks in a row, in order and scattered, with whole keys and prefixes, first and last of a prefix, then steps both
// ways: each finds what the sorted entries give, wherever the last search ended.
TEST_F(NtxTest, SearchesInARowFindWhatTheSortedEntriesGive) {
    constexpr int n = 3000;
    Ntx x;
    make(x, "S.NTX", false, n, SharedFile::Mode::Exclusive);
    const auto all = entries(x);
    auto first_from = [&](const std::string& prefix) {
        return std::lower_bound(all.begin(), all.end(), std::pair<std::string, uint32_t>{prefix, 0});
    };
    std::vector<std::string> targets;
    for (int i = 0; i < n + 5; i += 3) targets.push_back(key_of(i));                   // whole keys, in order
    for (int i = 0; i < 400; ++i) targets.push_back(key_of((i * 7907) % (n + 10)));    // scattered, some past the end
    for (int i = 0; i < 40; ++i) targets.push_back(key_of(i * 77).substr(0, 4));       // prefixes of ten keys
    targets.push_back("A");
    for (const auto& t : targets) {
        for (const bool last : {false, true}) {
            NtxEntry e;
            bool exact = false;
            const bool got = x.seek(t, last, e, exact);
            auto want = first_from(t);
            const bool match = want != all.end() && want->first.compare(0, t.size(), t) == 0;
            if (last && match) {
                auto end = first_from(t);
                while (end != all.end() && end->first.compare(0, t.size(), t) == 0) ++end;
                want = end - 1;
            }
            ASSERT_EQ(got, want != all.end()) << t << last;
            EXPECT_EQ(exact, match) << t << last;
            if (!got) continue;
            EXPECT_EQ(std::make_pair(e.key, e.rec), *want) << t << last;
            // A few steps each way from there.
            const auto at = static_cast<size_t>(want - all.begin());
            NtxEntry from = e, step;
            for (size_t i = at + 1; i < std::min(all.size(), at + 50); ++i, from = step) {
                ASSERT_TRUE(x.next(from, step)) << t;
                EXPECT_EQ(std::make_pair(step.key, step.rec), all[i]) << t;
            }
            from = e;
            for (size_t i = at; i > 0 && i + 50 > at; --i, from = step) {
                ASSERT_TRUE(x.prev(from, step)) << t;
                EXPECT_EQ(std::make_pair(step.key, step.rec), all[i - 1]) << t;
            }
        }
    }
}

// The k-th write of an insert that splits pages up to the root fails: the pages the index then reads are the
// file's, whichever write failed, and the next insert works on them.
TEST_F(NtxTest, AWriteFailingPartWayThroughAnInsertLeavesTheCacheAsTheFile) {
    constexpr int n = 3000;
    {
        Ntx x;
        make(x, "BASE.NTX", false, n, SharedFile::Mode::Exclusive);
    }
    // Appending keys past the last splits the rightmost leaf now and then; find how many appends until one
    // splits up to the root (the file grows by more than one page).
    int appends = 0;
    {
        std::filesystem::copy_file(host("BASE.NTX"), host("PROBE.NTX"));
        Ntx x;
        ASSERT_EQ(x.open(host("PROBE.NTX"), SharedFile::Mode::Shared), 0);
        int levels = 0;
        for (int64_t size = std::filesystem::file_size(host("PROBE.NTX")); levels < 2; ++appends) {
            x.insert(NtxEntry{key_of(n + appends), static_cast<uint32_t>(n + appends + 1000)});
            const int64_t now = std::filesystem::file_size(host("PROBE.NTX"));
            levels = static_cast<int>((now - size) / 1024);
            size = now;
        }
        ASSERT_LT(appends, 2000);
    }
    for (const auto mode : {SharedFile::Mode::Shared, SharedFile::Mode::Exclusive}) {
        // Its writes: the leaf's new neighbour, the leaf, the same of its parent, the page above; the header too
        // in shared use (held exclusively, it is written when the index closes).
        const int writes = mode == SharedFile::Mode::Shared ? 6 : 5;
        for (int fail_at = 1; fail_at <= writes; ++fail_at) {
            const std::string name = "F" + std::to_string(fail_at) + (mode == SharedFile::Mode::Shared ? "S" : "X") + ".NTX";
            std::filesystem::copy_file(host("BASE.NTX"), host(name));
            std::vector<std::pair<std::string, uint32_t>> held, more;
            {
                Ntx x;
                ASSERT_EQ(x.open(host(name), mode), 0);
                for (int i = 0; i + 1 < appends; ++i)
                    x.insert(NtxEntry{key_of(n + i), static_cast<uint32_t>(n + i + 1000)});
                int written = 0;
                set_change_watch([&](int, uint64_t, int64_t, int64_t, bool, const char*) { return ++written == fail_at ? 29 : 0; });
                bool failed = false;
                try {
                    x.insert(NtxEntry{key_of(n + appends - 1), static_cast<uint32_t>(n + appends - 1 + 1000)});
                } catch (const WriteFailure& f) {
                    failed = true;
                    EXPECT_EQ(f.dos_code, 29);
                }
                set_change_watch(nullptr);
                EXPECT_TRUE(failed) << name;
                held = entries(x);
                if (mode == SharedFile::Mode::Shared) {
                    Ntx fresh;
                    ASSERT_EQ(fresh.open(host(name), mode), 0);
                    EXPECT_EQ(held, entries(fresh)) << name;
                }
                x.insert(NtxEntry{key_of(0), 1});
                more = entries(x);
            }
            EXPECT_EQ(more.size(), held.size() + 1) << name;
            Ntx fresh;
            ASSERT_EQ(fresh.open(host(name), SharedFile::Mode::Shared), 0);
            EXPECT_EQ(more, entries(fresh)) << name;
        }
    }
}

}  // namespace
}  // namespace vk::dbf::testing
