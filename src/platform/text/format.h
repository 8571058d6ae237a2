// Numbers and dates as text, the way the program shows and stores them.
#pragma once

#include <string>
#include <string_view>

#include "platform/value/date.h"

namespace vk::text {

// Width the runtime gives a computed number's integer part when no width is known.
inline constexpr int kDefaultNumberWidth = 10;

// 10 to the power n, exact for the powers a double holds exactly (0..22) without calling pow.
double pow10(int n);
// A number rounded half away from zero to the given decimals, as decimal text without padding ("-12.50").
std::string format_fixed(double value, int decimals);
// Right-aligned in width with exactly the given decimals; a number that does not fit gives width asterisks.
std::string str(double value, int width, int decimals);
// Width a number takes when none is given: 10 integer places, plus the point and the decimals.
int default_width(int decimals);
// The number at the front of the text: leading blanks, sign, digits, one point; anything else ends it. 0 when
// there is none.
double val(std::string_view text);
// Decimals written in the text read by val (digits after the point).
int val_decimals(std::string_view text);

// Date display settings: the format ("yyyy.mm.dd", "yy.mm.dd", "dd-mm-yyyy" ...) and the epoch for two-digit years.
struct DateSettings {
    std::string format = "yy.mm.dd";
    int epoch = 1900;
};
DateSettings& date_settings();

// Date text by a format ("yyyy", "yy", "mm", "dd"; any other character is copied); blanks in place of digits for
// the empty date.
std::string dtoc(Date date, std::string_view format);
inline std::string dtoc(Date date) { return dtoc(date, date_settings().format); }
// Reads a date typed in a format; a two-digit year falls in the century that puts it at or after the epoch. Blank
// or invalid text gives the empty date.
Date ctod(std::string_view text, std::string_view format, int epoch);
inline Date ctod(std::string_view text) { return ctod(text, date_settings().format, date_settings().epoch); }

}  // namespace vk::text
