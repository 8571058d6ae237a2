// Currency conversions by rates and units, the currency of a document's date, the base-128 number of a finance
// document's identifier and the bank account found in a text.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/value/value.h"

namespace vk::bank {

// amount × (rate1 / unit1) / (rate2 / unit2); a rate or unit that is no number counts as 1. A first rate of 0
// gives 0; a unit or a second rate of 0 gives no value.
std::optional<double> VALKURSKURS(double amount, const Value& rate1, const Value& rate2,
                                  const Value& unit1 = {}, const Value& unit2 = {});
// The same rounded half away from zero to 2 decimals.
std::optional<double> KURS_KURS(double amount, const Value& rate1, const Value& rate2,
                                const Value& unit1 = {}, const Value& unit2 = {});
// "ZLS" before 1995-01-01, "ZLN" from then on (today when the date is empty).
std::string WALDOKUMENTU(Date date);
// The identifier as a number in base 128, the first character most significant.
double KONWERTID(const std::string& id);
// {account, rest}: the longest run of digits and "-" (the first of equal length), and the text with one blank
// in its place; {"", ""} when there is none.
std::pair<std::string, std::string> SEEKACCOUNT(const std::string& text);

void register_rate_functions();

}  // namespace vk::bank
