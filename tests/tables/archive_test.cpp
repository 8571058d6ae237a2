// Archive parts: the block layout, packing and checksum; blocks written across parts and read back; the
// catalogue part; and the swap of a restored group, whole or not at all, also when the program is killed.
#include "tables/archive.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/os/file_handles.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "support/child_process.h"
#include "support/fixed_clock.h"
#include "tables/fixtures.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;
using test::TablesRoot;

// Reads the whole file as raw bytes into a string; the binary mode keeps line ends and zero bytes
// exactly as stored.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Overwrites the file with exactly these bytes, in binary mode so nothing is translated on the way
// out.
void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Maps each file name in the directory to its full contents, so comparing two snapshots checks
// names and bytes at once: a leftover staged file or list shows up as a difference as surely as a
// changed byte.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = slurp(e.path());
    return files;
}

// Builds a byte string from small integers, so expected blocks and payloads can be written out
// byte by byte.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(ArchiveBlock, LayoutChecksumAndPacking) {
    // Fixed values pin the checksum and one whole block byte for byte, so any change to the layout
    // or to the sum fails here.
    EXPECT_EQ(archive_checksum("abc"), 50382374u);
    EXPECT_EQ(archive_block("abc", 72000, 0),
              bytes({0x03, 0x00, 0x00, 0x00, 0x40, 0x19, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x26, 0xC6,
                     0x00, 0x03, 0x61, 0x62, 0x63}));

    // Each case gives the method asked for, the method the block must record at byte 8, and the
    // payload length expected after the header.
    struct Case {
        const char* what;
        std::string chunk;
        int method;
        int stored_method;
        size_t payload;
    };
    std::string mixed;
    // Adjacent values differ by 7 modulo 251 and so are never equal, which leaves packing no run
    // of equal bytes to gain on.
    for (int i = 0; i < 4096; ++i) mixed += static_cast<char>(i * 7 % 251);
    // Raw bytes that begin like a packed payload; the case below expects the block to fall back to
    // method 0, so a reader never tries to unpack them.
    const std::string looks_packed = bytes({0x9E, 0x9E, 0x00, 0x05, 0x41, 0x42});
    // The expected sizes fit a packed payload of two leading bytes plus three bytes per run of at
    // most 255: 4096 equal bytes need 17 runs, so 2 + 3 * 17 = 53, and 256 zeros then x, y, z need
    // two runs plus three single-byte ones, so 2 + 3 * 5.
    const std::vector<Case> cases = {
        {"equal bytes packed", std::string(4096, 'A'), 2, 2, 53},
        {"no runs stays raw under method 2", mixed, 2, 2, 4096},
        {"raw chunk starting 9E 9E", looks_packed, 2, 0, looks_packed.size()},
        {"stored", std::string(4096, 'A'), 0, 0, 4096},
        {"run of 256 splits", std::string(256, '\0') + "xyz", 2, 2, 2 + 3 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string block = archive_block(c.chunk, 9, c.method);
        EXPECT_EQ(block.size(), kBlockHeader + c.payload);
        EXPECT_EQ(static_cast<int>(block[8]), c.stored_method);
        const std::string payload = block.substr(kBlockHeader);
        // A method 0 block carries the chunk as it is; under method 2 the payload must unpack to
        // the chunk, and the mixed case shows a payload without the leading marker comes back from
        // unpacking unchanged.
        EXPECT_EQ(c.stored_method == 2 ? archive_unpack(payload) : payload, c.chunk);
    }
    // A payload with a triple not led by 0 is taken as it stands; one or two bytes left over are ignored.
    EXPECT_EQ(archive_unpack(bytes({0x9E, 0x9E, 0x01, 0x02, 0x41})), bytes({0x9E, 0x9E, 0x01, 0x02, 0x41}));
    // The trailing lone 0 is a leftover byte, so only the run of two A's comes out.
    EXPECT_EQ(archive_unpack(bytes({0x9E, 0x9E, 0x00, 0x02, 0x41, 0x00})), "AA");
}

// Writes chunks into archive parts and reads them back, logging every trouble the reader reports;
// each trouble is answered with Abort, so a read stops at the first one.
class ArchiveParts : public ::testing::Test {
  protected:
    // Writes the chunks as blocks with the given part size; the parts are files of the drive's root.
    void write(const std::vector<std::string>& chunks, int method, int64_t part_size) {
        ArchiveControl c = ARCCONTROL("TEST", "", "A");
        c.method = method;
        c.part_size = part_size;
        for (const std::string& chunk : chunks)
            ASSERT_EQ(write_block(chunk, c, kId, create_part_plain), WriteOutcome::Written);
        ASSERT_TRUE(close_part(c));
        // The part the control ended on, which the first test uses as the number of parts written.
        parts = c.part;
    }
    std::vector<std::string> read(size_t n, ReadResult* last = nullptr) {
        ArchiveControl c = ARCCONTROL("TEST", "", "A");
        // Reading always starts at part 1 and goes on to later parts itself when a block runs past
        // a part's end.
        c.part = 1;
        std::vector<std::string> out;
        for (size_t i = 0; i < n; ++i) {
            std::string chunk;
            // The reader checks each part against id; the callback logs the trouble's kind and
            // code and answers Abort, ending the read.
            const ReadResult r = READFROM(chunk, c, id, [&](ArchiveControl&, ReadTrouble t, int code) {
                troubles.push_back({t, code});
                return TroubleAnswer::Abort;
            });
            // Keeps the result of every call, so after the loop it holds the failing one that
            // stopped it.
            if (last) *last = r;
            // A false result (abort, bad checksum) ends reading; the chunks read before it are
            // still returned.
            if (!r) break;
            out.push_back(chunk);
        }
        close_part(c);
        return out;
    }
    // The host path of part n of archive TEST on drive A.
    fs::path part(int n) const { return os::to_host(archive_part_name('A', "TEST", n)); }

    // The archive id written into the blocks; tests change id, not this, to read as another
    // archive.
    static constexpr uint32_t kId = 72000;
    TablesRoot root;
    uint32_t id = kId;
    int parts = 0;
    std::vector<std::pair<ReadTrouble, int>> troubles;
};

TEST_F(ArchiveParts, BlocksCutAtAPartsEndAreReadFromTheNext) {
    std::vector<std::string> chunks;
    // Seven runs of one letter, 1000 to 2800 bytes each, plus "tail", so raw they overflow
    // 5000-byte parts several times, while packed they shrink to little.
    for (int i = 0; i < 7; ++i) chunks.push_back(std::string(1000 + i * 300, static_cast<char>('a' + i)) + "tail");
    for (int method : {0, 2}) {
        SCOPED_TRACE(method);
        write(chunks, method, 5000);
        if (method == 0) {
            // Raw, the chunks hold 7000 + 300 * 21 + 4 * 7 = 13328 bytes plus headers, more than
            // two 5000-byte parts can take.
            EXPECT_GT(parts, 2);
            // The cut copy stays at the end of the earlier part, which is then full.
            EXPECT_EQ(fs::file_size(part(1)), 5000u);
        }
        const auto back = read(chunks.size());
        // Every chunk must come back whole and in order, including those cut at a part's end, with
        // no trouble reported.
        EXPECT_TRUE(back == chunks);
        EXPECT_TRUE(troubles.empty());
    }
}

TEST_F(ArchiveParts, ForeignDamagedAndMissingParts) {
    const std::vector<std::string> chunks = {std::string(3000, 'x'), std::string(3000, 'y')};
    // Part size 0 keeps both blocks in part 1, which the byte offset computed below relies on.
    write(chunks, 0, 0);
    ReadResult r;

    id = kId + 1;  // the catalogue of another archive
    // The part is rejected before any chunk is returned, and the callback is asked exactly once.
    EXPECT_TRUE(read(1, &r).empty());
    EXPECT_EQ(r.kind, ReadResult::Aborted);
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].first, ReadTrouble::WrongArchive);
    troubles.clear();
    // Back to the right id for the damage cases.
    id = kId;

    std::string data = slurp(part(1));
    // The offset skips the first block (its header and 3000 raw bytes) and the second header,
    // landing 10 bytes into the second chunk.
    data[kBlockHeader + 3000 + kBlockHeader + 10] ^= 1;  // a byte of the second chunk
    spit(part(1), data);
    // The first chunk still reads; the second fails its checksum, which ends the read without
    // asking the callback, as the single trouble counted below shows.
    EXPECT_EQ(read(2, &r).size(), 1u);
    EXPECT_EQ(r.kind, ReadResult::BadChecksum);

    // Part 1 ends inside the second block and there is no part 2: the part is asked for.
    spit(part(1), data.substr(0, data.size() - 5));
    EXPECT_EQ(read(2, &r).size(), 1u);
    EXPECT_EQ(r.kind, ReadResult::Aborted);
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].first, ReadTrouble::PartMissing);
    // The trouble's code is the number of the part the reader wanted.
    EXPECT_EQ(troubles[0].second, 2);
}

TEST_F(ArchiveParts, CatalogueStartsAsAnArrayAndEndsWithTheId) {
    // With the clock fixed at 72000.25 seconds, the id the catalogue ends with is expected to be
    // 72000.
    test::FixedClock clock(Date::from_ymd(2026, 12, 15), 72000.25);
    const Value c = ARCCREATE(14, " 3");
    ARCADD_GROUP(c, "Centrala", 1);
    ARCADD_SET(c, 1, "Firma", 2);
    // The same set added twice must leave one entry in the tree, as checked below.
    ARCADD_SET(c, 1, "Firma", 2);
    ARCADD_CLASS(c, 2, "ST_DAT", 5);
    ARCADDGROUP(c, "Środki trwałe", "\\DANE\\ST\\", 5, "ST_DAT");
    ARCADDXFILE(c, DataClassFile{103, 4, 1});
    // The same table added twice must be listed once among the group's files.
    ARCADDXFILE(c, DataClassFile{103, 4, 1});
    ARCADDXFILE(c, DataClassFile{std::string("PLAM*.DBF"), 0, 2});
    // Archive mode 0, so this table is expected to be left out of the group's files.
    ARCADDXFILE(c, DataClassFile{104, 4, 0});
    const std::string path = "\\CAT.000";
    ASSERT_EQ(write_catalogue(path, c), 0);
    const std::string text = slurp(os::to_host(path));
    EXPECT_EQ(text.substr(0, 4), "A10 ");
    EXPECT_EQ(text.substr(text.size() - 5), "72000");

    Value back;
    ASSERT_EQ(read_catalogue(path, back), 0);
    // The id read back is a number again, not the text it was written as.
    EXPECT_EQ(back.at(cat::kId).num(), 72000);
    ASSERT_EQ(back.at(cat::kTree).size(), 1u);
    EXPECT_EQ(back.at(cat::kTree).at(1).at(3).size(), 1u);
    const Value& files = back.at(cat::kGroups).at(1).at(cat::kGFiles);
    // A table listed twice once, with its memo file (from its memo field); archive mode 0 left out.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at(1).at(cat::kFName).text(), "KST.DBF");
    EXPECT_EQ(files.at(1).at(cat::kFIndexes).at(1).text(), "KST.NTX");
    EXPECT_EQ(files.at(2).at(cat::kFName).text(), "KST.DBT");
    EXPECT_EQ(files.at(3).at(cat::kFName).text(), "PLAM*.DBF");
    EXPECT_EQ(files.at(3).at(cat::kFMode).num(), 2);

    // Each malformed text, from an empty file to an array cut short and padded with spaces, must
    // make reading return -1.
    for (const std::string& bad : {std::string(""), std::string("C3 abc"), std::string("A2 N1 1N1 2"),
                                   std::string("A10 N1 1") + std::string(200, ' ')}) {
        SCOPED_TRACE(bad);
        spit(os::to_host(path), bad);
        EXPECT_EQ(read_catalogue(path, back), -1);
    }
    // A missing file returns 2, kept apart from the -1 of a malformed one.
    EXPECT_EQ(read_catalogue("\\NONE.000", back), 2);
}

TEST(ArchiveNames, OnlyPlainNamesOfTheClassAreRestored) {
    TablesRoot root;
    // The data-class record of ST_DAT, whose tables decide which names a restore may write.
    const auto record = KORASETFILES("ST_DAT");
    ASSERT_TRUE(record);
    struct Case {
        const char* name;
        bool restored;
    };
    // Only a bare file name of a table in the class passes, in any letter case and also for
    // year-numbered plan tables; paths, a drive prefix, a table of another class, a trailing
    // control character, an empty name and a wildcard are all refused.
    for (const Case& c : std::vector<Case>{{"KST.DBF", true},
                                           {"kst.dbf", true},
                                           {"PLAM2026.DBF", true},
                                           {"..\\..\\TQ\\INSTAL\\UZYTK.DBF", false},
                                           {"C:X", false},
                                           {"../KST.DBF", false},
                                           {"UZYTK.DBF", false},
                                           {"KST.DBF\n", false},
                                           {"", false},
                                           {"PLAM*.DBF", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(class_file_name(*record, c.name), c.restored);
    }
    // The index files restored with a year's plan table carry the same year in their names.
    EXPECT_EQ(restored_indexes(*record, "PLAP2026.DBF"),
              (std::vector<std::string>{"PLM2026.NTX", "PLN2026.NTX", "PLDP2026.NTX", "PLND2026.NTX"}));
    EXPECT_EQ(restored_indexes(*record, "OSOBY.DBF"), (std::vector<std::string>{"OSOBY.NTX", "OSOBYN.NTX"}));
}

// Starts each test with two tables and one index in the data directory and keeps their snapshot to
// compare against after a swap, a rollback or a crash.
class GroupSwapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        spit(root.data() / "OSOBY.DBF", "old table");
        spit(root.data() / "OSOBY.NTX", "old index");
        spit(root.data() / "KST.DBF", "old kst");
        before = snapshot(root.data());
    }
    // Stages new contents of both tables.
    void stage(GroupSwap& swap) {
        // The lower-case name checks that staging maps a name onto the stored upper-case file, as
        // the snapshot after a swap shows.
        for (const auto& [name, content] : {std::pair<std::string, std::string>{"osoby.dbf", "new table"},
                                            {"KST.DBF", "new kst"}}) {
            int error = 0;
            // stage returns a descriptor to write the new contents into and names OSOBY.NTX as an
            // index to drop; on failure the error code is printed.
            const int fd = swap.stage(name, {"OSOBY.NTX"}, &error);
            ASSERT_GE(fd, 0) << error;
            ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            ::close(fd);
        }
    }
    TablesRoot root;
    std::map<std::string, std::string> before;
};

TEST_F(GroupSwapTest, SwapReplacesTheFilesWholeOrLeavesThem) {
    {
        GroupSwap swap(root.data());
        stage(swap);
        // Not swapped: everything staged goes.
    }
    // A swap object destroyed without swap() removes what it staged, so the directory equals the
    // snapshot byte for byte.
    EXPECT_EQ(snapshot(root.data()), before);
    {
        GroupSwap swap(root.data());
        stage(swap);
        // swap() returns 0 on success; afterwards the new contents stand under the table names and
        // OSOBY.NTX, named as an index to drop, is gone.
        ASSERT_EQ(swap.swap(), 0);
    }
    const auto after = snapshot(root.data());
    EXPECT_EQ(after, (std::map<std::string, std::string>{{"OSOBY.DBF", "new table"}, {"KST.DBF", "new kst"}}));
    // A finished swap leaves no list behind, so the next open finds nothing to recover.
    EXPECT_EQ(finish_group_swap(root.data()), SwapRecovery::None);
}

TEST_F(GroupSwapTest, ABrokenRestoreIsFinishedOrUndoneAtTheNextOpen) {
    // Killed while staging: the list is incomplete and the group stays as it was.
    const pid_t child = test::fork_child();
    if (child == 0) {
        GroupSwap swap(root.data());
        stage(swap);
        test::kill_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    // The killed child's staged files are still present.
    EXPECT_NE(snapshot(root.data()), before);
    ASSERT_EQ(finish_group_swap(root.data()), SwapRecovery::RolledBack);
    EXPECT_EQ(snapshot(root.data()), before);

    // Broken off after the list was complete, one file already moved: carried out.
    spit(root.data() / "$1.$$$", "new kst");
    spit(root.data() / "OSOBY.DBF", "new table");
    // A complete list ends with END; $0.$$$ is already absent because its move onto OSOBY.DBF was
    // done, so recovery moves only $1.$$$ and drops OSOBY.NTX.
    spit(root.data() / kSwapList, "VKSWAP 1\nF\t$0.$$$\tOSOBY.DBF\tOSOBY.NTX\nF\t$1.$$$\tKST.DBF\nEND\n");
    ASSERT_EQ(finish_group_swap(root.data()), SwapRecovery::Completed);
    EXPECT_EQ(snapshot(root.data()),
              (std::map<std::string, std::string>{{"OSOBY.DBF", "new table"}, {"KST.DBF", "new kst"}}));

    // A list naming files elsewhere is set aside, never followed.
    spit(root.data() / kSwapList, "VKSWAP 1\nF\t$1.$$$\t..\\KST.DBF\nEND\n");
    ASSERT_EQ(finish_group_swap(root.data()), SwapRecovery::SetAside);
    // The list is kept under its name with .OBCY added, and KST.DBF keeps the contents it already
    // had.
    EXPECT_TRUE(fs::exists(root.data() / (std::string(kSwapList) + ".OBCY")));
    EXPECT_EQ(slurp(root.data() / "KST.DBF"), "new kst");
}

// Killed at each write of its list of staged files (the head, each file's line): the broken-off restore is undone
// whole at the next open, leaving no staged file and no list behind.
TEST_F(GroupSwapTest, KilledWhileWritingItsListLeavesNothingBehind) {
    // point counts journal writes: each round kills the child at one write later, until a round
    // reaches its end without meeting its point.
    for (int point = 1;; ++point) {
        SCOPED_TRACE(point);
        const pid_t child = test::fork_child();
        if (child == 0) {
            int seen = 0;
            // The hook sees every I/O step but counts only journal writes, killing the child at
            // the point-th one.
            os::set_io_fault([&seen, point](os::IoStep s) {
                if (s == os::IoStep::JournalWrite && ++seen == point) test::kill_child();
                return 0;
            });
            GroupSwap swap(root.data());
            stage(swap);
            test::end_child();  // broken off after staging, the list incomplete
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that was not killed got past all of its journal writes, so every point has now
        // been tried.
        const bool killed = WIFSIGNALED(status);
        if (killed) {
            EXPECT_TRUE(test::killed_by(status, SIGKILL));
        }
        // Whether the child was killed or ran to its end, the next open must undo the restore and
        // bring back the snapshot.
        EXPECT_EQ(finish_group_swap(root.data()), SwapRecovery::RolledBack);
        EXPECT_EQ(snapshot(root.data()), before);
        if (!killed) {
            EXPECT_TRUE(test::exited_with(status, 0));
            EXPECT_EQ(point, 4);  // the head and the two files' lines were each reached
            break;
        }
    }
}

}  // namespace
}  // namespace vk::tables
