// The depreciation state of a year ("Stany umorzenia"): each asset's opening and accumulated depreciation, gross
// and net value and wear, by classification group, book, tax or both, in detail or as group totals.
#pragma once

#include <memory>
#include <string>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::reports {

struct DepreciationStateRange {
    std::string year;
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    Date received_from, received_to;  // empty: no limit
    int kind = 1;                     // 1 book, 2 tax, 3 both
    bool itemised = true;             // false: group totals only
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

bool ZAKRES_SUM(DepreciationStateRange& range);
// The next yearly row of the year and group range in ROCZ (by year, group, number) whose card was received
// within the dates; KST on its card.
bool SKIPERSUM(bool first, const DepreciationStateRange& range);
// Prints the range; the number of rows printed (0: none).
int print_depreciation_states(const DepreciationStateRange& range, bool preview);
void PRINT_SUM(bool preview);

void register_depreciation_state_functions();

}  // namespace vk::reports
