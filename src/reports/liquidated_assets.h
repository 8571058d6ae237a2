// The assets liquidated in a financial year ("Zestawienie środków zlikwidowanych w roku"): each card's data, memo,
// season, yearly values of every year and its liquidation, with the initial and liquidated values summed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/value/value.h"

namespace vk::reports {

struct LiquidatedRange {
    std::string year;
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;
};

bool ZAKRES_ZL(LiquidatedRange& range);
// The next card of the scratch index that passes the extra filter.
bool SKIPERZL(bool first, const LiquidatedRange& range);
// The book value of the asset's latest liquidation document, in cents (0 without one).
int64_t liquidated_value(const std::string& nrinw);
int print_liquidated(const LiquidatedRange& range, bool preview);
void PRINT_ZL(bool preview);

void register_liquidated_asset_functions();

}  // namespace vk::reports
