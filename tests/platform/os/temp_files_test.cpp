#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/os/paths.h"
#include "platform/os/temp_files.h"

namespace fs = std::filesystem;

namespace vk::os {
namespace {

class TempFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vk_temp_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        set_root(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(TempFilesTest, OneOwnerOnlyDirectoryUnderTheRootWithUniqueNames) {
    const fs::path dir = private_temp_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.parent_path(), dir_);
    EXPECT_EQ(private_temp_dir(), dir);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) names.insert(temp_name("RZ", "NTX"));
    EXPECT_EQ(names.size(), 50u);
    const std::string name = *names.begin();
    EXPECT_EQ(to_host(name).parent_path(), dir);
    EXPECT_FALSE(fs::exists(to_host(name)));  // a name only
    EXPECT_EQ(to_host(name).extension(), ".NTX");

    const std::string made = create_temp_file("PRN", "pdf");
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(::stat(to_host(made).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

// Files of the private directory are told from the others, and messages name them by their names alone; other
// files go by their program paths.
TEST_F(TempFilesTest, PrivateFilesAreKnownAndShownByTheirNames) {
    const fs::path dir = private_temp_dir();
    const fs::path private_file = dir / "STGRUP.NTX", shared_file = dir_ / "KST.NTX";
    std::ofstream(private_file) << "x";
    std::ofstream(shared_file) << "x";
    EXPECT_TRUE(in_private_temp_dir(private_file));
    EXPECT_FALSE(in_private_temp_dir(shared_file));
    EXPECT_FALSE(in_private_temp_dir(dir));
    EXPECT_EQ(shown_file_name(private_file), "STGRUP.NTX");
    EXPECT_EQ(shown_file_name(shared_file), from_host(shared_file));
    EXPECT_EQ(shown_file_name(shared_file).find(dir_.string()), std::string::npos);
}

TEST_F(TempFilesTest, AVanishedDirectoryOrANewRootGivesAFreshOne) {
    const fs::path first = private_temp_dir();
    fs::remove_all(first);
    const fs::path second = private_temp_dir();
    EXPECT_TRUE(fs::is_directory(second));

    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    set_root(other);
    EXPECT_EQ(private_temp_dir().parent_path(), other);
    set_root(dir_);
}

TEST_F(TempFilesTest, RemovedWhenItsProcessEndsButNotByAForkedChild) {
    const fs::path parent_dir = private_temp_dir();
    const fs::path report = dir_ / "child.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child makes its own directory, puts a file in it and ends normally.
        const std::string file = create_temp_file("X");
        std::ofstream(report) << to_host(file).parent_path().string();
        std::exit(file.empty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string child_dir;
    std::getline(std::ifstream(report), child_dir);
    ASSERT_FALSE(child_dir.empty());
    EXPECT_NE(fs::path(child_dir), parent_dir);
    EXPECT_FALSE(fs::exists(child_dir));     // the child's own, removed at its exit
    EXPECT_TRUE(fs::is_directory(parent_dir));  // the parent's, left alone
}

// Each program holds its directory while it lives: a start removes those whose programs were killed, and leaves
// alone its own and another running program's (here a child, which could as well run on another station).
TEST_F(TempFilesTest, AStartRemovesTheDirectoriesOfProgramsNoLongerRunning) {
    const fs::path own = private_temp_dir();
    std::ofstream(own / "RAPORT.TXT") << "own";
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t live = fork();
    if (live == 0) {
        const fs::path dir = private_temp_dir();
        std::ofstream(dir / "RAPORT.TXT") << "live";
        const char made = dir.empty() ? 'n' : 'y';
        (void)!::write(ready[1], &made, 1);
        char any;
        (void)!::read(stop[0], &any, 1);  // until the parent says
        _exit(0);  // (exit handlers would remove the directory: a kill leaves it)
    }
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    ASSERT_EQ(made, 'y');
    // A program killed before: its directory with a report it was showing, nobody holding it.
    const fs::path left = dir_ / "VKTMP-Ab12Cd";
    fs::create_directories(left / "SUB");
    std::ofstream(left / "SUB" / "RAPORT.TXT") << "left";
    std::ofstream(dir_ / "VKTMP-PLIK") << "a file of that name is no program's directory";

    auto directories = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.is_directory()) out.insert(e.path().filename().string());
        return out;
    };
    const std::set<std::string> before = directories();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(remove_abandoned_temp_dirs(), 1);
    std::set<std::string> running = before;
    running.erase("VKTMP-Ab12Cd");
    EXPECT_EQ(directories(), running);
    EXPECT_TRUE(fs::exists(own / "RAPORT.TXT"));
    EXPECT_TRUE(fs::exists(dir_ / "VKTMP-PLIK"));

    // Once the other program has ended (without removing its directory), the next start takes it.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(live, &status, 0), live);
    EXPECT_EQ(remove_abandoned_temp_dirs(), 1);
    EXPECT_EQ(directories(), std::set<std::string>{own.filename().string()});
    for (int fd : {ready[0], ready[1], stop[0], stop[1]}) ::close(fd);
}

}  // namespace
}  // namespace vk::os
