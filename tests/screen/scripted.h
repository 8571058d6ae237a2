// Runs screen code on the scripted terminal with a key script and keeps the screen of every wait for input.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vk::test {

struct Screens {
    std::vector<std::string> shown;  // UTF-8, one per wait for input
    bool keys_ran_out = false;
    int bells = 0;
};

// Registers the program's functions once, resets the terminal, then runs fn with the keys.
Screens with_keys(const std::string& keys, const std::function<void()>& fn);

std::string u8(const std::string& cp852);

}  // namespace vk::test
