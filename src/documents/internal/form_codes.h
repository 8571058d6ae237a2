// What the folder's forms on the record-form engine share (internal to src/documents): the operations they
// replace, the slots of a form element, and the key that puts today's date into a date field.
#pragma once

#include <cstddef>

#include "screen/get_field.h"

namespace vk::documents {

// Operations of the record-form engine.
constexpr int kOpOpen = 1, kOpAssign = 2, kOpDraw = 6, kOpDisp = 7, kOpGet = 9, kOpReplace = 14, kOpDele = 15,
              kOpClose = 19, kOpSwitch = 21, kOpFind = 27;

// Slots of a form element (1-based).
constexpr size_t kValue = 1, kDisplay = 2, kPrompt = 4, kPicture = 5, kRow = 6, kCol = 7, kField = 8, kValid = 9,
                 kWhen = 10;

// A date field's key action: today's date put into it.
void today_key(const screen::GetRef& g);

}  // namespace vk::documents
