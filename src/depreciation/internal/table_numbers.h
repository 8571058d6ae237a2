// The numbers of the module's tables (as the opener knows them) and the orders of their indexes that several
// files of this folder open and search (internal to src/depreciation).
#pragma once

namespace vk::depreciation {

constexpr int kDocuments = 91, kWriteOffs = 92, kInsurance = 93, kYears = 96, kDocTypes = 99, kCards = 103;

constexpr int kCardsActive = 1;        // KST: ARCHIWUM + NRINW
constexpr int kYearsByAsset = 1;       // ROCZ: NRINW + ROK
constexpr int kWriteOffsByPeriod = 2;  // AMORT: RRRRMM + GRUPA + NRINW

}  // namespace vk::depreciation
