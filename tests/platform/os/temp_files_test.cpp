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

}  // namespace
}  // namespace vk::os
