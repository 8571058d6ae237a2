// Runs code on the scripted terminal with a key script and keeps the screen of every wait for input.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vk::test {

struct KeyRun {
    std::vector<std::string> screens;  // UTF-8, one per wait for input
    bool keys_ran_out = false;
    int bells = 0;
};

// Runs fn with the keys (one event a line) and puts a fresh scripted terminal back afterwards. With VK_DUMP set
// in the environment the screens are printed to the error output.
KeyRun run_on_keys(const std::string& keys, const std::function<void()>& fn);

// The screens of a run in the program's code page, a failure of the case when the keys ran out.
std::vector<std::string> cp852_screens_of_keys(const std::string& keys, const std::function<void()>& fn);

}  // namespace vk::test
