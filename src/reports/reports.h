// The register reports' by-name functions.
#pragma once

namespace vk::reports {

void register_report_functions();
// The dialog values some reports remember until the program ends go back to their first values.
void forget_remembered_ranges();

}  // namespace vk::reports
