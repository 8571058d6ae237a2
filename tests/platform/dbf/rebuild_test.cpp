// An index built anew in its own file while other stations may hold it open (the playback of a unit on a
// shared table), killed at each of its writes: the header names a whole tree all along.
#include <sys/wait.h>

#include "fixture.h"
#include "platform/os/io_faults.h"
#include "support/killed_at.h"

namespace vk::dbf::testing {
namespace {

// The file of the directory with this name in any letter case.
std::filesystem::path named(const std::filesystem::path& dir, const std::string& upper) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (text::upper(e.path().filename().string()) == upper) return e.path();
    return {};
}

// Record 1 given back its own bytes under its lock: every order of the area is built anew in its file.
void rebuild_through_playback(const std::filesystem::path& table) {
    ASSERT_TRUE(use("RB", shared_as("RB")));
    ASSERT_TRUE(add_index("RB"));
    const std::string bytes = file_bytes(table);
    const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    ASSERT_TRUE(rlock(1, false));
    ASSERT_TRUE(restore_records({{1, bytes.substr(header, length)}}));
    close();
}

TEST_F(DbfTest, AnIndexBuiltAnewInItsFileAndKilledAtAnyWriteStaysWhole) {
    // Filled key by key: half-full pages, more of them than the new tree takes, which is written over them.
    ASSERT_TRUE(create("RB", {{"NAME", 'C', 20, 0}}));
    ASSERT_TRUE(use("RB", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    IndexPlan plan;
    plan.key = compile("NAME");
    ASSERT_TRUE(create_index("RB", plan));
    for (int i = 400; i > 0; --i) {
        ASSERT_TRUE(append());
        put("NAME", Value("R" + std::to_string(i * 7919 % 1000)));
    }
    close();
    const std::filesystem::path table = named(dir_, "RB.DBF"), index = named(dir_, "RB.NTX");
    const std::string before = file_bytes(index);

    int steps = 0;
    os::set_io_fault([&steps](os::IoStep) {
        ++steps;
        return 0;
    });
    rebuild_through_playback(table);
    os::set_io_fault({});
    EXPECT_LT(file_bytes(index).size(), before.size())
        << "the new tree is smaller, and the file cut after it";
    EXPECT_EQ(check("RB", {"RB"}), std::vector<std::string>{});

    for (int point = 1; point <= steps; ++point) {
        SCOPED_TRACE(point);
        write_bytes(index, before);
        ASSERT_TRUE(test::killed_at_step(point, [&table] { rebuild_through_playback(table); }));
        EXPECT_EQ(check("RB", {"RB"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vk::dbf::testing
