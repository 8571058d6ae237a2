// NTX index files at their own level: entries already there are not added again (in a unique order, none with a
// key already there), and a write that fails part way through an insert leaves the index's cached pages as the
// file holds them.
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
                set_change_watch([&](int, uint64_t, int64_t, int64_t, bool) { return ++written == fail_at ? 29 : 0; });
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
