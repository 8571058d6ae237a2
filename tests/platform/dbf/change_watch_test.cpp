// The change watch while write-back keeps an exclusive table's changes: the first change of each block is
// announced with the bytes the block holds at that moment, so that the watcher need not read the file.
#include <unistd.h>

#include <cstring>

#include "fixture.h"

namespace vk::dbf::testing {
namespace {

// Records of about 4 KB, more of them than the engine keeps in memory: the blocks of the first pass leave memory
// and come back for the second. Between the records changed first lie blocks only read, changed in the second
// pass; appended records lie past the file's end; a long memo is written in whole blocks never read.
TEST_F(DbfTest, ChangeWatchIsHandedTheBytesABlockHoldsBeforeItsFirstChange) {
    constexpr uint32_t kRecords = 4500;
    ASSERT_TRUE(create("BIG", {{"KEY", 'C', 8, 0}, {"FILL", 'C', 4000, 0}, {"NOTE", 'M', 10, 0}}));
    ASSERT_TRUE(use("BIG", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    for (uint32_t r = 1; r <= kRecords; ++r) {
        ASSERT_TRUE(append());
        put("KEY", Value(std::to_string(r)));
        put("FILL", Value(std::string(4000, static_cast<char>('a' + r % 26))));
    }
    commit();

    int handed = 0, not_handed = 0, wrong = 0;
    set_change_watch([&](int fd, uint64_t, int64_t offset, int64_t length, bool, const char* earlier) {
        if (length <= 0) return 0;
        if (!earlier) {
            ++not_handed;
            return 0;
        }
        ++handed;
        // Not changed yet, so the file holds what the block holds (zeros past its end).
        std::string now(static_cast<size_t>(length), '\0');
        EXPECT_GE(::pread(fd, now.data(), now.size(), offset), 0);
        if (std::memcmp(now.data(), earlier, now.size()) != 0 && ++wrong <= 3) ADD_FAILURE() << "block at " << offset;
        return 0;
    });
    set_write_back(true);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t r = 1; r <= kRecords; ++r) {
            if ((r % 3 == 0) != (pass == 0)) continue;
            go_to(r);
            put("FILL", Value(std::string(4000, static_cast<char>('A' + r % 26))));
        }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(append());
        put("KEY", Value("NEW"));
    }
    put("NOTE", Value(std::string(20000, 'm')));
    EXPECT_EQ(set_write_back(false), 0);
    set_change_watch({});

    EXPECT_EQ(wrong, 0);
    EXPECT_GE(handed, static_cast<int>(kRecords * (1 + 8 + 4000 + 10) / 4096));  // every block of the records
    EXPECT_GT(not_handed, 0);
    for (uint32_t r : {1u, 2u, 3u, 2250u, kRecords}) {
        go_to(r);
        EXPECT_EQ(get("FILL").text_or().substr(0, 2), std::string(2, static_cast<char>('A' + r % 26))) << r;
    }
    EXPECT_EQ(get("NOTE").text_or().size(), 0u);
    go_to(kRecords + 3);
    EXPECT_EQ(get("NOTE").text_or(), std::string(20000, 'm'));
}

// A change written in one piece over more blocks than write-back keeps in memory, past the file's end: the memory
// fills with its blocks part way, and everything kept is written out then; each block written out holds what the
// change put there, and ending write-back reports no failure.
TEST_F(DbfTest, AChangeLongerThanTheMemoryWriteBackKeepsReachesTheFileWhole) {
    struct FewFrames {
        FewFrames() { set_write_back_frames(8); }
        ~FewFrames() { set_write_back_frames(0); }
    } few;
    ASSERT_TRUE(create("LONG", {{"KEY", 'C', 8, 0}, {"NOTE", 'M', 10, 0}}));
    ASSERT_TRUE(use("LONG", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    ASSERT_TRUE(append());
    put("KEY", Value("1"));
    commit();
    std::string note;
    for (int i = 0; note.size() < 100000; ++i) note += std::to_string(i) + ' ';
    set_write_back(true);
    put("NOTE", Value(note));
    commit();
    EXPECT_EQ(set_write_back(false), 0);
    close();
    ASSERT_TRUE(use("LONG", OpenOptions{}));
    EXPECT_TRUE(get("NOTE").text_or() == note);  // (100 KB: not printed)
}

}  // namespace
}  // namespace vk::dbf::testing
