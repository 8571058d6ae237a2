/*
 * Shell helpers for tests: output_of collects a command's standard output through popen, status_of
 * runs it through the shell, and program_built looks a program up under the build directory.
 */
#include "support/commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vk::test {

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

int status_of(const std::string& command) {
    const int status = std::system(command.c_str());
    // A command ended by a signal reports -1, not the signal's number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool program_built(const std::string& path) {
    if (std::filesystem::exists(std::filesystem::path(VK_TEST_BINARY_DIR) / path)) return true;
    ADD_FAILURE() << path << " is missing from the build " << VK_TEST_BINARY_DIR << ": build it before the tests";
    return false;
}

}  // namespace vk::test
