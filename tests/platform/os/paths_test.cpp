#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/os/file_io.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace vk::os {
namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vk_paths_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "TQ" / "Instal");
        fs::create_directories(dir_ / "other");
        std::ofstream(dir_ / "DRIVES.INI") << "F=" << (dir_ / "other").string() << "\r\n";
        set_root(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(PathsTest, FindsComponentsInAnyCaseAndMapsDrives) {
    std::ofstream(dir_ / "TQ" / "Instal" / "users.dbf") << "x";
    EXPECT_EQ(to_host("\\TQ\\INSTAL\\USERS.DBF"), dir_ / "TQ" / "Instal" / "users.dbf");
    EXPECT_EQ(to_host("c:/tq/instal/"), dir_ / "TQ" / "Instal");
    EXPECT_EQ(to_host("F:\\DANE\\ST\\KST.DBF"), dir_ / "other" / "DANE" / "ST" / "KST.DBF");
    EXPECT_EQ(to_host("G:\\X"), dir_ / "X");  // an unmapped letter is the root
    // New names keep the program's spelling, Polish letters in UTF-8.
    EXPECT_EQ(to_host("\\TQ\\Środki.txt"), dir_ / "TQ" / reinterpret_cast<const char*>(u8"Środki.txt"));
    EXPECT_EQ(from_host(dir_ / "TQ" / "Instal"), "C:\\TQ\\Instal");
}

TEST_F(PathsTest, RelativePathsFollowTheCurrentDirectory) {
    EXPECT_TRUE(change_dir("\\tq\\instal"));
    EXPECT_EQ(to_host("..\\x.cfg"), dir_ / "TQ" / "x.cfg");
    EXPECT_EQ(to_host("LAST_ID.CFG"), dir_ / "TQ" / "Instal" / "LAST_ID.CFG");
    EXPECT_FALSE(change_dir("\\missing"));
    EXPECT_TRUE(change_dir("\\"));
}

TEST(DosErrors, FollowTheProgramsNumbering) {
    EXPECT_EQ(dos_error(ENOENT), 2);
    EXPECT_EQ(dos_error(ENOTDIR), 3);
    EXPECT_EQ(dos_error(EACCES), 5);
    EXPECT_EQ(dos_error(EAGAIN), 32);
}

TEST(OsErrorTexts, AreWhatTheUserReads) {
    const std::pair<int, const char*> cases[] = {{ENOSPC, "Brak miejsca na dysku"},
                                                 {EDQUOT, "Brak miejsca na dysku"},
                                                 {EACCES, "Brak uprawnień"},
                                                 {ENOENT, "Nie znaleziono pliku"},
                                                 {12345, "Błąd systemu (12345)"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(error_text(code), text) << code;
}

// A replacement killed part way leaves "<name>.~<pid>"; the next start removes such copies, but never one a
// program is writing now, nor other files.
TEST_F(PathsTest, UnfinishedCopiesOfAReplacedFileAreRemoved) {
    const fs::path file = dir_ / "DeZIRMem.mem";
    ASSERT_EQ(replace_host_file(file, "params"), 0);
    for (const char* name : {"DeZIRMem.mem.~123", "DeZIRMem.mem.~456", "DeZIRMem.mem.~x1", "Other.mem.~77"})
        std::ofstream(dir_ / name) << "part";
    const int writing = ::open((dir_ / "DeZIRMem.mem.~456").c_str(), O_RDONLY);
    ASSERT_EQ(flock(writing, LOCK_EX), 0);
    EXPECT_EQ(remove_unfinished_copies(file), 1);
    ::close(writing);
    EXPECT_FALSE(fs::exists(dir_ / "DeZIRMem.mem.~123"));
    for (const char* name : {"DeZIRMem.mem", "DeZIRMem.mem.~456", "DeZIRMem.mem.~x1", "Other.mem.~77"})
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

// A replacement whose write or sync fails (a full disk, a failing device) leaves the old file and no copy, and
// names the error.
TEST_F(PathsTest, AFailedWriteOrSyncOfAReplacementLeavesTheOldFile) {
    const fs::path file = dir_ / "DeZIRMem.mem";
    ASSERT_EQ(replace_host_file(file, "old"), 0);
    const std::pair<IoStep, int> cases[] = {{IoStep::FileWrite, ENOSPC}, {IoStep::FileSync, EIO}};
    for (const auto& [step, error] : cases) {
        SCOPED_TRACE(error);
        set_io_fault([step = step, error = error](IoStep s) { return s == step ? error : 0; });
        EXPECT_EQ(replace_host_file(file, "new and longer"), dos_error(error));
        set_io_fault({});
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "old");
        EXPECT_FALSE(fs::exists(file.string() + ".~" + std::to_string(::getpid())));
    }
    EXPECT_EQ(replace_host_file(file, "new"), 0);
}

}  // namespace
}  // namespace vk::os
