#include "platform/os/desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/term/backend.h"

namespace fs = std::filesystem;

namespace vk::os {
namespace {

TEST(Desktop, ProgramsStartWithArgumentsNeverThroughAShell) {
    const fs::path dir = fs::temp_directory_path() / ("vk_desktop_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Characters a shell would act on reach the program as they are.
    const fs::path odd = dir / "a;b $(touch x) 'c'";
    ASSERT_TRUE(open_file(odd.string(), "touch"));
    // The program runs detached; wait for its file (bounded only against a hang: a loaded machine is slow).
    for (int i = 0; i < 6000 && !fs::exists(odd); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_FALSE(start_program("vk-no-such-program", {"arg"}));
    EXPECT_FALSE(start_program("", {}));
    fs::remove_all(dir);
}

TEST(Desktop, Tones) {
    auto script = std::make_unique<term::ScriptedBackend>();
    term::ScriptedBackend* backend = script.get();
    auto previous = term::set_backend(std::move(script));
    tone(440, 0);
    EXPECT_EQ(backend->bells(), 1);
    set_tones(false);
    tone(440, 0);
    EXPECT_EQ(backend->bells(), 1);
    set_tones(true);
    term::set_backend(std::move(previous));
}

}  // namespace
}  // namespace vk::os
