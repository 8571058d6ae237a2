// The numbers of the module's tables (as the opener knows them) and the orders of their indexes that several
// files of this folder open and search (internal to src/depreciation).
#pragma once

namespace vk::depreciation {

constexpr int kDocuments = 91, kWriteOffs = 92, kInsurance = 93, kVouchers = 94, kLines = 95, kYears = 96,
              kDocTypes = 99, kCards = 103;

constexpr int kCardsActive = 1;        // KST: ARCHIWUM + NRINW
constexpr int kYearsByAsset = 1;       // ROCZ: NRINW + ROK
constexpr int kWriteOffsByPeriod = 2;  // AMORT: RRRRMM + GRUPA + NRINW
constexpr int kDocumentsByPeriod = 5;  // DOKRUCH: NRINW + RRRRMM
constexpr int kLinesByPeriod = 3;      // STDEKR: RRRRMM

// The approval stamp of a document not yet approved.
constexpr const char* kBlankPeriod = "      ";

}  // namespace vk::depreciation
