// A text's blanks trimmed into a string of its own, and the test for a blank text: one helper each for the
// trimming screens and reports do on a field's or an argument's text once it is read.
#pragma once

#include <string>
#include <string_view>

namespace vk::text {

// The text without its leading and trailing blanks.
std::string trimmed(std::string_view text);
// The text without its trailing blanks.
std::string rtrimmed(std::string_view text);
// True when the text holds only blanks (or nothing).
bool blank(std::string_view text);

}  // namespace vk::text
