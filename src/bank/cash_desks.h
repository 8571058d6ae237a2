// Cash desks and bank accounts of the payments module: the currency of a desk with its rate on a date, and
// the payout rate of a cash report.
#pragma once

#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::bank {

inline constexpr int kDeskTable = 58;

// The currency of the cash desk (else the bank account) with code `desk` and its rate on the date; false when
// the desk or its rate is missing.
bool WALUTAKASY(std::string_view desk, Date date, std::string& currency, double& rate);
// The payout rate of the current cash report: its złoty balance over its balance in the desk's currency, else
// the desk's rate on the report's first day (1 for a desk in złoty, 0 when that fails).
double SETRKKURS();

void register_cash_desk_functions();

}  // namespace vk::bank
