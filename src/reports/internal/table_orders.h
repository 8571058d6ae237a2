// Orders of the module's tables that several reports walk in (their position in the table's index list).
#pragma once

namespace vk::reports {

inline constexpr int kYearsByNumber = 1;      // ROCZ: NRINW + ROK
inline constexpr int kYearsByGroup = 2;       // ROCZ: ROK + GRUPA + NRINW
inline constexpr int kWriteOffsByPeriod = 2;  // AMORT: RRRRMM + GRUPA + NRINW

}  // namespace vk::reports
