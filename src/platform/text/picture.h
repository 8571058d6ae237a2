// Pictures: the format of a value shown or edited in a field ("@" functions, then a template). One
// implementation serves TRANSFORM and the form reader's edit fields.
//
// Functions: "!" upper case, "R" template characters inserted (not stored), "K" the first typed character
// clears the field, "S<n>" edit in a window of n columns, "Z" blank when zero, "B" left-justified, "E"
// European number punctuation, "(" negative numbers in parentheses, "C"/"X" CR/DB after positive/negative
// numbers. Template places: "9" digit (and sign in numbers), "#" digit, blank or sign, "A" letter, "N" letter
// or digit, "X" any character, "!" any character in upper case, "L" T/F/Y/N, "Y" Y/N; in numbers "." the
// decimal point and
// "," a thousands separator. Anything else is shown as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::text {

struct Picture {
    std::string functions;  // upper case, without "@" and the scroll width
    std::string tmpl;
    int scroll = 0;  // window width of "S<n>", 0 when absent
    bool has(char function) const { return functions.find(function) != std::string::npos; }
};

Picture parse_picture(std::string_view picture);

// TRANSFORM: the value shown with the picture (a date in the date format, a logical as T/F or, with a "Y" in
// the template, Y/N; NIL as empty text).
std::string transform(const Value& value, std::string_view picture);
std::string transform(const Value& value, const Picture& picture);

// ---- Editing

// The template an edit field works with: the picture's own, or one made for the value (a text: one "X" per
// character; a number: nines with the point at its decimals in its width; a date: nines in the date format; a
// logical: "L").
std::string edit_template(const Value& value, const Picture& picture);
// Does a template character take typed input (for the value's type)?
bool is_edit_place(char place, Type type);
// The character stored when c is typed at a template place; 0 when the place refuses it.
uint8_t accept_char(char place, uint8_t c, Type type, bool all_upper);
// The value an edit buffer holds, given the value it started from (its type, decimals and width; a text
// longer than the buffer keeps its tail).
Value unformat(std::string_view buffer, const Picture& picture, std::string_view tmpl, const Value& original);

}  // namespace vk::text
