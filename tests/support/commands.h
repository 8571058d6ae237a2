// Shell commands of tests that drive other programs (tmux, the built program): their output and exit status.
#pragma once

#include <string>

namespace vk::test {

// What the command wrote to its standard output.
std::string output_of(const std::string& command);
// The command's exit status, -1 when it did not exit by itself.
int status_of(const std::string& command);

}  // namespace vk::test
