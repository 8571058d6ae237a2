/*
 * Tests the print stream that writes report bytes to a file. It covers moving the print head with
 * line ends, blanks and form feeds, opening a file to replace or append, keeping unwritten bytes
 * after a failed write, and opening a file whole so it takes its name's place only when it closes
 * successfully. The stream and its row and column are global, so the fixture gives each process
 * its own file. TearDown discards pending bytes before closing, because close fails while bytes
 * remain.
 */
#include "platform/term/print_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/io_faults.h"

namespace vk::term {
namespace {

namespace fs = std::filesystem;

class PrintStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = fs::temp_directory_path() / ("vk_print_" + std::to_string(::getpid()) + ".prn");
        fs::remove(file_);
    }
    void TearDown() override {
        print_take_pending();
        print_close();
        fs::remove(file_);
    }
    // Flushes first so the buffered bytes are in the file before it is read; a failed flush fails
    // the calling test.
    std::string contents() {
        EXPECT_TRUE(print_flush());
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path file_;
};

TEST_F(PrintStreamTest, PositionsByWritingLinesBlanksAndFormFeeds) {
    struct Case {
        int from_row, from_col, row, col;
        const char* bytes;
        int end_row, end_col;
    } cases[] = {
        {0, 0, 2, 3, "\r\n\r\n   ", 2, 3},     // later row: CR LF per row, then blanks
        {2, 3, 2, 7, "    ", 2, 7},            // later column: blanks
        {2, 7, 2, 7, "", 2, 7},                // same place: nothing
        {5, 4, 1, 2, "\f\r\r\n  ", 1, 2},      // earlier row: FF CR, then from row 0
        {3, 10, 3, 4, "\r\n    ", 3, 4},       // earlier column: CR LF, then blanks
    };
    // Each case reopens without append, which empties the file, so contents shows only that move's
    // bytes.
    for (const Case& c : cases) {
        ASSERT_EQ(print_open(file_, false), 0);
        set_prc(c.from_row, c.from_col);
        // Moving back a row starts a new page: the form feed and CR put the head at row 0, column
        // 0, and one CR LF then reaches row 1; for an earlier column the CR LF is written, yet the
        // row counter stays at 3.
        EXPECT_TRUE(print_pos(c.row, c.col));
        EXPECT_EQ(contents(), c.bytes) << c.from_row << "," << c.from_col << " -> " << c.row << "," << c.col;
        EXPECT_EQ(prow(), c.end_row);
        EXPECT_EQ(pcol(), c.end_col);
    }
}

TEST_F(PrintStreamTest, FileGetsExactBytesReplacedOrAppended) {
    ASSERT_EQ(print_open(file_, false), 0);
    set_prc(0, 0);
    print_write("Łódź\r\n");
    EXPECT_EQ(prow(), 1);
    EXPECT_EQ(pcol(), 0);
    // Ejecting writes a form feed and a carriage return, as the final contents show, and sets the
    // row to 0.
    EXPECT_TRUE(print_eject());
    EXPECT_EQ(prow(), 0);
    ASSERT_TRUE(print_close());
    EXPECT_FALSE(print_is_open());
    // Opening with append keeps the earlier bytes; the reopening below without it replaces them.
    ASSERT_EQ(print_open(file_, true), 0);
    print_write("x");
    EXPECT_EQ(contents(), "Łódź\r\n\f\rx");
    ASSERT_EQ(print_open(file_, false), 0);
    print_write("y");
    EXPECT_EQ(contents(), "y");
}

TEST_F(PrintStreamTest, ClosedStreamDropsOutputButCountsPosition) {
    print_close();
    set_prc(0, 0);
    // With no file open, a write still reports success and moves the column, and no bytes are kept
    // pending.
    EXPECT_TRUE(print_write("abc"));
    EXPECT_EQ(pcol(), 3);
    EXPECT_EQ(print_take_pending(), "");
}

TEST_F(PrintStreamTest, FailedWriteKeepsTheUnwrittenBytes) {
    // Every write to /dev/full fails for lack of space, so the test needs that device.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(print_open("/dev/full", true), 0);
    EXPECT_TRUE(print_write("abc"));  // buffered
    EXPECT_FALSE(print_flush());
    EXPECT_FALSE(print_close());  // still open, bytes still pending
    EXPECT_TRUE(print_is_open());
    // print_take_pending hands back and discards the unwritten bytes, after which close succeeds.
    EXPECT_EQ(print_take_pending(), "abc");
    EXPECT_TRUE(print_close());
}

TEST_F(PrintStreamTest, FailedOpenLeavesTheStreamAsItWas) {
    ASSERT_EQ(print_open(file_, false), 0);
    print_write("kept");
    // Opening a path in a missing directory returns a nonzero code and leaves the old stream open
    // on its old path, with its buffered bytes.
    EXPECT_EQ(print_open(file_.parent_path() / "no_such_dir" / "x.prn", false), 2);
    EXPECT_TRUE(print_is_open());
    EXPECT_EQ(print_path(), file_);
    EXPECT_EQ(contents(), "kept");
}

// A file opened whole takes its name's place when the stream closes: the name holds the old bytes until then, a
// hard link at the name is replaced (the other name keeps its bytes), and output given up after a failed write
// leaves the name as it was.
TEST_F(PrintStreamTest, AFileOpenedWholeTakesTheNamesPlaceOnlyWhenComplete) {
    const fs::path other = file_.string() + ".other";
    std::ofstream(other, std::ios::binary) << "table";
    // The old file gets a second name, so the test can see whether replacing this name disturbs
    // the other link.
    fs::create_hard_link(other, file_);
    ASSERT_EQ(print_open_whole(file_), 0);
    EXPECT_EQ(print_path(), file_);
    print_write("report");
    EXPECT_TRUE(print_flush());
    std::ifstream before(file_, std::ios::binary);
    // After a flush the name still shows the old bytes; the new ones appear there only once close
    // succeeds.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "table");
    ASSERT_TRUE(print_close());
    std::ifstream after(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "report");
    std::ifstream kept(other, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "table");
    // A link count of 1 shows the name now refers to a new file rather than the shared one
    // rewritten.
    EXPECT_EQ(fs::hard_link_count(file_), 1u);
    fs::remove(other);

    ASSERT_EQ(print_open_whole(file_), 0);
    print_write("lost");
    // The fault hook makes each file write fail with ENOSPC and leaves other steps alone, so close
    // fails and the bytes stay pending.
    os::set_io_fault([](os::IoStep s) { return s == os::IoStep::FileWrite ? ENOSPC : 0; });
    EXPECT_FALSE(print_close());  // still open, the bytes pending
    os::set_io_fault({});
    EXPECT_EQ(print_take_pending(), "lost");
    EXPECT_TRUE(print_close());
    std::ifstream last(file_, std::ios::binary);
    // Output that was given up leaves the name holding the previous report.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "report");
    // No entry may remain whose name is the file's plus ".~", so nothing the stream made under
    // such a name outlives the close.
    for (const auto& e : fs::directory_iterator(file_.parent_path()))
        EXPECT_EQ(e.path().string().rfind(file_.string() + ".~", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace vk::term
