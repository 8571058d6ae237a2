// The register reports' by-name functions.
#pragma once

namespace vk::reports {

void register_report_functions();

}  // namespace vk::reports
