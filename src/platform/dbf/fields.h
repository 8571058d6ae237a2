// Fields of the current record read the way most screens and reports read them: one helper per idiom, so that
// every caller means the same by "the field as text" or "a blank field".
#pragma once

#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::dbf {

// The field as text, as stored (trailing blanks kept); empty when the field is not text.
std::string text_field(std::string_view name);
// The field as text without its leading and trailing blanks; empty when the field is not text.
std::string trimmed_field(std::string_view name);
// True when the field holds only blanks (or is not text).
bool blank_field(std::string_view name);
// The field as a date; the empty date when the field is not a date.
Date date_field(std::string_view name);
// The field as a number; 0 when the field is not a number.
double number_field(std::string_view name);
// The same by field number, for a walk over many rows that looks its fields up once: a character field is read
// without making a value of it.
std::string text_field(int pos);
Date date_field(int pos);

}  // namespace vk::dbf
