// The mode and group the administrator gave a table's files stay with them through every rewrite: the index
// rebuild, the reorganisation, the pack and the restore of its group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/dbf/dbf.h"
#include "support/dialog_capture.h"
#include "tables/archive.h"
#include "tables/fixtures.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::tables {
namespace {

// A group other than the one new files get that this user may give a file; the user's own when there is none
// (only the mode is then shown to be kept).
gid_t another_group() {
    if (::geteuid() == 0) return ::getegid() + 4242;
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return ::getegid();
}

// Each file's mode and group, as "0660 1234".
std::map<std::string, std::string> permissions(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        struct stat st {};
        if (!e.is_regular_file() || ::stat(e.path().c_str(), &st) != 0) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%04o %u", static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(st.st_gid));
        out[e.path().filename().string()] = text;
    }
    return out;
}

TEST(KeptPermissions, ATablesFilesKeepTheirModeAndGroupThroughEveryRewrite) {
    constexpr int kYears = 96;  // ROCZ.DBF and its two indexes
    using Rewrite = std::function<void(const std::filesystem::path&)>;
    const struct {
        const char* name;
        Rewrite rewrite;
    } cases[] = {
        {"index rebuild", [](const std::filesystem::path&) { EXPECT_TRUE(KORAOPEN(kYears, {}, "I")); }},
        {"reorganisation", [](const std::filesystem::path&) { EXPECT_TRUE(KORAOPEN(kYears, {}, "R")); }},
        {"pack",
         [](const std::filesystem::path&) {
             ASSERT_TRUE(KORAOPEN(kYears, {}, "XAP"));
             dbf::go_to(1);
             dbf::delete_record();
             EXPECT_TRUE(dbf::pack());
         }},
        {"restore",
         [](const std::filesystem::path& dir) {
             std::ifstream in(dir / "ROCZ.DBF", std::ios::binary);
             const std::string bytes((std::istreambuf_iterator<char>(in)), {});
             GroupSwap swap(dir);
             int error = 0;
             const int fd = swap.stage("ROCZ.DBF", {"ROCZ1.NTX", "ROCZ2.NTX"}, &error);
             ASSERT_GE(fd, 0) << error;
             ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
             ASSERT_EQ(swap.swap(), 0);
             EXPECT_TRUE(KORAOPEN(kYears, {}, ""));  // the indexes the restore erased are built anew
         }},
    };
    const gid_t group = another_group();
    const mode_t umask_before = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TablesRoot root;
        test::AlertCapture alerts;
        ASSERT_TRUE(KORAOPEN(kYears, {}, "AP"));
        for (const char* number : {"1", "2", "3"}) {
            ASSERT_TRUE(ADDREC());
            dbf::put("NRINW", Value(number));
            dbf::put("ROK", Value("2026"));
        }
        dbf::commit();
        dbf::close_all();
        for (const auto& e : std::filesystem::directory_iterator(root.data())) {
            ASSERT_EQ(::chown(e.path().c_str(), static_cast<uid_t>(-1), group), 0) << e.path();
            ASSERT_EQ(::chmod(e.path().c_str(), 0660), 0) << e.path();
        }
        const auto before = permissions(root.data());
        ASSERT_EQ(before.size(), 3u);
        c.rewrite(root.data());
        dbf::close_all();
        EXPECT_EQ(permissions(root.data()), before);
        for (const std::string& text : alerts.texts) ADD_FAILURE() << text;
    }
    ::umask(umask_before);
}

}  // namespace
}  // namespace vk::tables
