// What the stock-taking's files share of the register's state (internal to src/depreciation).
#pragma once

namespace vk::depreciation {

// The register lists a position of the shown inventory.
bool position_listed();
// The shown inventory exists and is not approved.
bool open_shown();

}  // namespace vk::depreciation
