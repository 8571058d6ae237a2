// What the folder's registers and their forms share (internal to src/depreciation): the amount picture, the
// double frame, the function keys they take, the current card's number, a date as shown and a search field.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::depreciation {

constexpr const char* kAmount = "999,999,999.99";
constexpr const char* kDoubleFrame = "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba";  // code page 852

// Function keys as the key reader gives them.
constexpr int kF2 = -1, kF4 = -3, kF5 = -4, kF7 = -6, kF8 = -7, kShiftF2 = -11, kShiftF3 = -12,
              kShiftF5 = -14, kShiftF7 = -16, kCtrlF2 = -21, kCtrlF4 = -23, kCtrlF6 = -25, kCtrlF8 = -27,
              kAltF2 = -31;

// The rights level of the registers' hot keys that write, as of their own adding, updating and deleting.
constexpr int kWritingLevel = 4;

// The inventory number of the current card (KST), empty at the table's end.
std::string card_number();

// A date as the registers show it.
std::string date_text(Date d);

// A field of a search dialog over a kept value; `pick`, when given, is the field's pick list key.
Value search_field(const std::shared_ptr<Value>& value, int row, int col, const char* prompt,
                   const char* picture, std::function<void(const Value&)> pick = {}, Value post = {});

}  // namespace vk::depreciation
