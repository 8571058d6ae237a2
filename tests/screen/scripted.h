// Runs screen code on the scripted terminal with a key script and keeps the screen of every wait for input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"
#include "support/key_script.h"

namespace vk::test {

// Registers the program's functions once, resets the terminal, then runs fn with the keys.
KeyRun with_keys(const std::string& keys, const std::function<void()>& fn);

std::string u8(const std::string& cp852);
// Whether any screen of the run shows the (CP852) text.
bool shown(const KeyRun& run, const std::string& text);

// An array of the values.
Value arr(std::vector<Value> items);
// The universal dialog with these arguments; its answer, -1 when it is not a number.
int myalert(std::vector<Value> args);

}  // namespace vk::test
