// The selection text of a multi-selection list: the selected keys separated by one blank; a leading all-mark
// (the bytes 1, 246, 2) means every key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

inline constexpr std::string_view kAllMark = "\x01\xF6\x02";

// A key as it stands in a selection text: a number as its digits without leading blanks, a date as yyyymmdd,
// text trimmed; anything else is empty.
std::string selection_key(const Value& key);
// The selection text of the keys in order, padded with blanks to width (not cut).
std::string make_selection(const std::vector<std::string>& keys, size_t width);
// Is the key selected in the text (the all-mark selects every key); never for an empty key.
bool is_selected(std::string_view selection, std::string_view key);
// The same without the all-mark test.
bool is_listed(std::string_view selection, std::string_view key);

void register_selection_functions();

}  // namespace vk::screen
