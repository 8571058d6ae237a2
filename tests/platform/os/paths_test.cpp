#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

// A child that has ended and been reaped: its number names no process.
pid_t gone_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A replacement killed part way leaves "<name>.~<pid>"; the next start removes such copies of processes that are
// gone, but never one a program holds (another station's writer, whose process this machine cannot see), nor one
// of a process still running (made, not yet locked), nor other files.
TEST_F(PathsTest, UnfinishedCopiesOfAReplacedFileAreRemoved) {
    const fs::path file = dir_ / "DeZIRMem.mem";
    ASSERT_EQ(replace_host_file(file, "params"), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        char c;
        ::close(ready[1]);
        (void)!::read(ready[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[0]);
    // A replacement killed while it writes.
    const pid_t killed = ::fork();
    if (killed == 0) {
        set_io_fault([](IoStep) { return ::raise(SIGKILL); });
        replace_host_file(file, "never");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string left = "DeZIRMem.mem.~" + std::to_string(killed);
    ASSERT_TRUE(fs::exists(dir_ / left));
    const std::string held = "DeZIRMem.mem.~" + std::to_string(gone_pid());
    const std::string unlocked = "DeZIRMem.mem.~" + std::to_string(running);
    const std::string other = "Other.mem.~" + std::to_string(gone_pid());
    for (const std::string& name : {held, unlocked, std::string("DeZIRMem.mem.~x1"), other})
        std::ofstream(dir_ / name) << "part";
    const int writing = ::open((dir_ / held).c_str(), O_RDONLY);
    ASSERT_EQ(flock(writing, LOCK_EX), 0);
    EXPECT_EQ(remove_unfinished_copies(file), 1);
    ::close(writing);
    ::close(ready[1]);
    ::waitpid(running, nullptr, 0);
    EXPECT_FALSE(fs::exists(dir_ / left));
    for (const std::string& name : {std::string("DeZIRMem.mem"), held, unlocked, std::string("DeZIRMem.mem.~x1"), other})
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    std::string kept;
    ASSERT_EQ(read_file(from_host(file), kept), 0);
    EXPECT_EQ(kept, "params");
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

// A link at the name, or at the name of the copy written beside it, is never written through: the name gets the
// new bytes, and the file the link led to keeps its own.
TEST_F(PathsTest, AReplacementWritesThroughNoLink) {
    const fs::path file = dir_ / "wynik.txt";
    const fs::path table = dir_ / "KST.DBF";
    const fs::path copy = file.string() + ".~" + std::to_string(::getpid());
    const struct {
        const char* what;
        fs::path at;
        bool symbolic;
    } cases[] = {
        {"a symbolic link at the name", file, true},
        {"a hard link at the name", file, false},
        {"a symbolic link at the copy's name", copy, true},
        {"a hard link at the copy's name", copy, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        std::ofstream(table, std::ios::binary) << "table";
        if (c.symbolic) {
            fs::create_symlink(table, c.at);
        } else {
            fs::create_hard_link(table, c.at);
        }
        ASSERT_EQ(replace_host_file(file, "output"), 0);
        std::string text;
        ASSERT_EQ(read_file(from_host(table), text), 0);
        EXPECT_EQ(text, "table");
        ASSERT_EQ(read_file(from_host(file), text), 0);
        EXPECT_EQ(text, "output");
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
    }
}

}  // namespace
}  // namespace vk::os
