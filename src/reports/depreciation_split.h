// The split of the depreciation of a month or a year ("Podział amortyzacji"): book and tax depreciation and,
// while funds of activity are kept, the book depreciation per fund, in a small boxed table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::reports {

struct DepreciationSplitRange {
    bool monthly = true;
    std::string period;  // "yyyymm" (monthly) or "yyyy" (yearly)
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

// One entry: "AK" book total, "AP" tax total, "FK" a fund; sums in cents (the yearly split uses `month` alone).
struct SplitEntry {
    std::string kind, fund, name;
    int64_t month = 0, cumulative = 0;
};

bool ZAKR_AMFMC(DepreciationSplitRange& range);
bool ZAKR_AMFROK(DepreciationSplitRange& range);
// The entries ("AK", "AP", then the funds by code); false when the user stopped the collection.
bool AMFMCCREATE(const DepreciationSplitRange& range, std::vector<SplitEntry>& entries);
bool amfrok_entries(const DepreciationSplitRange& range, std::vector<SplitEntry>& entries);
// The printed lines of the entries, 78 wide.
std::vector<std::string> split_lines(const DepreciationSplitRange& range, const std::vector<SplitEntry>& entries);
// Prints the lines through a paged report; the number of lines printed.
int print_depreciation_split(const DepreciationSplitRange& range, const std::vector<std::string>& lines,
                             bool preview);
void PRINT_AMFMC(bool preview);
void PRINT_AMFROK(bool preview);

void register_depreciation_split_functions();

}  // namespace vk::reports
