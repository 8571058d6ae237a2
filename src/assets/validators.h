// Checks that the card and document forms attach to their fields: each shows its message and gives false when
// the value is refused, true when it is valid.
#pragma once

#include <string_view>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::assets {

// The value a drop-down or check field holds in its cargo must not be empty.
bool NOTEMPTY(const Value& field);
// A period or year of a range: empty, or not before the start of work with the module (and a month 01-12).
bool SPRRRRRMM(std::string_view rm);
bool SPRROK(std::string_view year);
// A date a document carries or sets (the document's, a receipt's, a liquidation's) in a period already closed
// (before the write-off period being processed, once the first opening balance is approved): refused with the
// first day it may carry; `what` names the date.
bool open_period_date(Date date, std::string_view what);
// The receipt and liquidation dates of a card; after the first opening balance not in a closed period.
bool SPRDATAP(Date receipt, Date liquidation);
bool SPRDATAL(Date liquidation, Date receipt);
// A document's date against the asset's other documents; mode "A": the current DOKRUCH record is being updated.
bool SPRDATADOK(Date date, std::string_view klasa, std::string_view nrinw, std::string_view mode);
// A liquidation document's date of liquidation: refused (and said why) before the financial year, which is
// closed, or before another document of the asset (other than `updated`), which would then follow the
// liquidation.
bool liquidation_date_allowed(Date liquidation, std::string_view nrinw, uint32_t updated);
// A document's type; with check, a second liquidation document of the asset is refused.
bool SPRTYPDOK(std::string_view type, std::string_view klasa, std::string_view nrinw, bool check);
// The asset's first document of a class named as the refusals name it (type, its name and date); empty when
// it has none.
std::string asset_document_text(std::string_view nrinw, std::string_view klasa);

void register_asset_validators();

}  // namespace vk::assets
