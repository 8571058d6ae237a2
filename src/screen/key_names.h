// Names of the Ctrl+letter and Alt+letter keys, as the hot-key lists show them.
#pragma once

#include "platform/value/value.h"

namespace vk::screen {

// Sets name to "CTRL+A" ... "CTRL+Z" for the codes 1-26 and to "ALT+A" ... "ALT+Z" for the Alt-letter codes;
// any other code leaves it as it was. Always true.
bool KEYMORECNV(int key, Value& name);

void register_key_names();

}  // namespace vk::screen
