// Runs screen code on the scripted terminal with a key script and keeps the screen of every wait for input.
#pragma once

#include <functional>
#include <string>

#include "support/key_script.h"

namespace vk::test {

// Registers the program's functions once, resets the terminal, then runs fn with the keys.
KeyRun with_keys(const std::string& keys, const std::function<void()>& fn);

std::string u8(const std::string& cp852);

}  // namespace vk::test
