// The built program's start over the private directories of other programs: a killed program's, which nobody
// holds, is removed with what it holds; a live program's (held, as every program holds its own) is kept.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

TEST(LeftoversRun, TheStartRemovesAKilledProgramsDirectoryAndKeepsALiveOnes) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-leftovers");
    ASSERT_TRUE(program.install());
    const fs::path killed = program.root() / "VKTMP-Ab12Cd", live = program.root() / "VKTMP-Zy98Xw";
    fs::create_directories(killed / "SUB");
    std::ofstream(killed / "SUB" / "RAPORT.TXT") << "a report the killed program showed";
    fs::create_directories(live);
    std::ofstream(live / "RAPORT.TXT") << "a report the live program shows";
    // The live program's hold on its directory, as it keeps it while it runs.
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    program.run("Esc");  // the start, then the login given up

    EXPECT_FALSE(fs::exists(killed)) << program.errors();
    EXPECT_TRUE(fs::exists(live / "RAPORT.TXT"));
    ::close(held);
}

}  // namespace
}  // namespace vk
