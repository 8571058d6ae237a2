// Helpers of the suite modules' table descriptors: period dates, key parts, the other modules' parameter files
// read for a conversion, and the width of the product symbol.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::catalogue {

// The last day of a month as two characters ("29" for February of every fourth year).
std::string LAST_DAY(const std::string& year, const std::string& month);
// The last day of the period "yyyymm" (a month beyond "12" is December).
Date WEZ_DATA(const std::string& period);
// The date of six characters YYMMDD when the text begins with 9 or 0, else the empty date.
Date WST_DATA(const std::string& text);
// Whether a country code is one of the union's.
bool TOUE(const std::string& code);
// The digits of a text, padded with blanks to its length.
std::string CYFRY(const std::string& text);
// Key part: the date's year, the identifier padded to three, the kind.
std::string RK1DOBR(Date date, const std::string& ident, const std::string& kind);
// The first three characters and the next three, cut or padded with characters of code 0.
std::string SETIDENT(const std::string& text);
// The clients module's default currency (MKLWAL of its "klmem.mem"; empty when it keeps none).
std::string WALKL();
// The width of the product symbol SWW of the warehouse's product table; 5 when it cannot be read.
int DLIND();

// Restores only the named variables from a .MEM file, each only when the file holds a value of the type the
// variable has now; a missing or damaged file changes nothing. The count restored.
int restore_named(const std::string& file, const std::vector<std::string>& names);

void register_suite_helpers();

}  // namespace vk::catalogue
