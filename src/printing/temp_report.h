// The one-column temporary report: a fill callback appends lines to a temporary table, which is then printed as
// the line report "TMP" (title block, column heading, keep-together lines) through the destination dialog.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// Fills the table (the given field list or TXT C80) through the callback, then offers the report; with a text
// as direct_print it is first printed at once to the current device and "Zbiór" is left out of the dialog.
void TMPREPORT(const Value& fill, const Value& fields = {}, const Value& direct_print = {});
void TMPADDLINE(const std::string& text);

void register_temp_report_functions();

}  // namespace vk::printing
