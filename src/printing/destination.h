// The print-destination dialog every report leaves through: screen, printer, print file, exports, printer choice
// and binding, repeated until Esc; the runs it starts (WYDRUK0 to the device, EKRAN0 to the screen), the
// preview wrapper CALLPRINT, and the key that binds a printer to one report call site.
#pragma once

#include <source_location>
#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// The dialog. A report declares the private variables CZYM_DRUK and CZYM_PRZEG first (see the line-report
// protocol). On return the current work area, its order, filter and record are as they were. `report_id` tells
// apart the reports that one call site opens the dialog for (a dispatcher's report number): it joins the key
// that binds a printer to the report, and nothing else.
void WYDRUK(const Value& export_callback = {}, const Value& export_caption = {}, const Value& report_name = {},
            const std::string& report_id = {}, std::source_location where = std::source_location::current());
void WYDRUK0(const std::string& document);
void EKRAN0();
// Runs one callback or an array of them, printing (into a preview shown afterwards, when asked); the sum of
// their numeric results, -1 when the preview file cannot be prepared.
double CALLPRINT(const Value& callbacks, bool preview);
// Without the flag saves the area, order and open indexes; with it puts them back (when saved).
void KTOREIND(const Value& restore);

// The report key: the report name, the report identifier followed by "-" when there is one, then for each
// caller outwards its name and call line, joined by "-".
std::string report_key(const std::string& report_name, const std::string& caller, uint32_t call_line,
                       const std::string& report_id = {});

// Two module-wide flags of the dialog, set by the printer configuration's loader: each setter returns the old
// value and leaves the flag as it is for a value that is not logical.
bool SETCHANGEPRN(const Value& on = {});
bool GETCHANGEPRN();
bool SETCHOICESCRN(const Value& on = {});
bool GETCHOICESCRN();

void register_destination_functions();

}  // namespace vk::printing
