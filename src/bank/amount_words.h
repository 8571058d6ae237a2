// Amounts in Polish words, as transfer orders and finance forms print them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::bank {

// The whole złoty amount in words, each word followed by a blank, then two blanks and the grosze as "56/100";
// "0" for anything but a number. Groups above the billions are not written.
std::string SLOWNIE(const Value& amount);
std::string slownie(double amount);
// The label ("Słownie" unless given) and the amount in words: for "ZLN" złote and grosze both in words and
// declined, for another currency its short name and SLOWNIE of the amount.
std::string FORM_SLOWNIE(double amount, std::string_view currency,
                         std::optional<std::string> label = std::nullopt);

void register_amount_words_functions();

}  // namespace vk::bank
