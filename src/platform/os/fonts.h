// The machine's fonts (fontconfig): the TrueType file that stands for a font name a printer record stores.
#pragma once

#include <string>

namespace vk::os {

// The file of a monospaced TrueType font with Polish letters for the family ("Courier New CE" is looked up as
// "Courier New", and any monospaced font stands in when the machine does not have it), in the weight and slant
// asked for; "" when the machine has no such font.
std::string monospaced_font_file(const std::string& family, bool bold, bool italic);

}  // namespace vk::os
