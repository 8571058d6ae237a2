#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace vk::os
