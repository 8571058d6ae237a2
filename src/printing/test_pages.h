// The test outputs of a configured printer: the test page, the test form, and the test page with margins
// proposed from what the user reads on it.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// The test page on the current record's printer; the current printer name is put back afterwards.
void WINTSTRPT();
// The test form "\TQ\INSTAL\frmtest" on the current record's printer.
void WINTSTFRM();
// The test page, then the columns and rows the user reads on it turned into margins of the current record.
void WINASSISTRPT(const std::string& name, const Value& fields);

void register_test_page_functions();

}  // namespace vk::printing
