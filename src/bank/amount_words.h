// Amounts in Polish words, as transfer orders and finance forms print them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::bank {

// The whole złoty amount in words, each word followed by a blank, then two blanks and the grosze as "56/100";
// none for an amount below 0 or above the billions (999,999,999,999.99).
std::optional<std::string> slownie(double amount);
// The same; "0" for anything but a number, and an empty text with a message for an amount it cannot write.
std::string SLOWNIE(const Value& amount);
// The label ("Słownie" unless given) and the amount in words: for "ZLN" złote and grosze both in words and
// declined, for another currency its short name and SLOWNIE of the amount; an empty text with a message for
// an amount SLOWNIE cannot write.
std::string FORM_SLOWNIE(double amount, std::string_view currency,
                         std::optional<std::string> label = std::nullopt);
// The words in lines of `width` broken at blanks, every word whole (one longer than a line is cut), each line
// padded to the width; at least `at_least` lines.
std::vector<std::string> words_in_lines(std::string_view words, size_t width, size_t at_least);

void register_amount_words_functions();

}  // namespace vk::bank
