// Display helpers of the fixed-asset module: code-to-text lookups and the picture used for amounts.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>

#include "platform/value/value.h"

namespace vk::assets {

// A dictionary {texts, codes} of {code, text} pairs.
Value code_dictionary(std::initializer_list<std::pair<const char*, const char*>> entries);

// The text of a code in a dictionary {texts, codes}, padded to the longest text (at least 1 wide); question
// marks of that width when the code is not in it.
std::string WYSWSKROT(const Value& dictionary, const Value& code);
// Asset states and depreciation methods as dictionaries, and the text of one code.
Value states_dictionary();
Value methods_dictionary();
std::string F_STAN(std::string_view code);
std::string F_RODZAM(std::string_view code);

// Amounts: the picture, its width and an amount shown with it.
std::string GETFORM();
int LENFORM();
std::string N2W(double amount);
// An amount in an amount picture with thousands separators, its sign against its first digit.
std::string amount_in_picture(double amount, std::string_view picture);

void register_text_helpers();

}  // namespace vk::assets
