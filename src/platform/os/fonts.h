// The machine's fonts (fontconfig): the TrueType file that stands for a font name a printer record stores.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vk::os {

// The file of a monospaced TrueType font with Polish letters for the family ("Courier New CE" is looked up as
// "Courier New", and any monospaced font stands in when the machine does not have it), in the weight and slant
// asked for; "" when the machine has no such font.
std::string monospaced_font_file(const std::string& family, bool bold, bool italic);

// The families of the machine's monospaced fonts with Polish letters, in order, each once and kept only when
// monospaced_font_file of its name gives a file of that family back (so a name chosen from the list is the font
// the pages are drawn in). The font configuration is read afresh on each call; nullopt when it cannot be read.
std::optional<std::vector<std::string>> monospaced_families();

}  // namespace vk::os
