// Checks that the card and document forms attach to their fields: each shows its message and gives false when
// the value is refused, true when it is valid.
#pragma once

#include <string>
#include <string_view>

#include "assets/module_params.h"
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
// Whether a write-off period of the financial year being processed is closed: the open period is not the year's
// first, or the year stands in its closing balance (never before the first opening balance).
bool year_period_closed();
// A card's season changed: refused with the reason once a closed period of the year may have booked the card's
// write-offs, which were spread over the months of its season then (a card received in the open period is
// free). Before that the change counts for the whole year.
extern const char* const kSeasonFixed;
bool season_change_allowed(Date received);
// Why processing parameter n may no longer be changed in the parameters `p`; empty when it may. The term of the
// one-time write-off is fixed once any period is closed (a one-time card of the last closed period awaits its
// write-off under the term in force, or has had it), the rule of the instalments once a period of the financial
// year is closed (the year's closed periods booked by it). The others the close or the plan reads are set on
// first use only.
std::string parameter_fixed(int n, const ModuleParameterSet& p);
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
