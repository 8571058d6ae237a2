// Shell commands of tests that drive other programs (tmux, the built program): their output and exit status.
#pragma once

#include <string>

namespace vk::test {

// What the command wrote to its standard output.
std::string output_of(const std::string& command);
// The command's exit status, -1 when it did not exit by itself.
int status_of(const std::string& command);

// Whether a program of the build (its path in the build directory, "src/vekst") is there. The test build makes
// every program the tests start before the tests themselves: one missing fails the calling test (which then
// stops), so that a partial build never passes the cases that need it.
bool program_built(const std::string& path);

}  // namespace vk::test
