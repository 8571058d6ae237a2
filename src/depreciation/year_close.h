// The register at a year boundary: the first opening balance approved, the financial year closed (liquidated
// assets archived, closing values carried into the next year's rows, methods set for the next year) and that
// close cancelled, and the yearly sums rebuilt from the documents and write-off rows. The close and its
// cancellation run over the card and yearly-value tables held exclusively as one journalled unit.
#pragma once

#include <string_view>

namespace vk::depreciation {

// The menu actions; each needs rights level 0.
void ZAMKNIJBO();
void ZAMKNIJROK();
void ANULZAMKROK();
void WERYFIROCZ();

// One card (the current KST record) at the close of the financial year beginning in `year` (four digits); the
// tables are open.
void ZAMKROKJEDEN(std::string_view year);
// One card when the close of the financial year ending with the period `last_month` is cancelled.
void ANULROKJEDEN(std::string_view last_month);

void register_year_close_functions();

}  // namespace vk::depreciation
