// The write-offs of a range of periods per cost account (the account of the asset's department) and
// classification-group column, with subtotals by account prefix and the funds' share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::reports {

struct CostAccountRange {
    std::string from, to;  // periods "yyyymm"
    int control = 3;       // the account prefix length of the subtotals (1-13)
    int kind = 1;          // 1 book, 2 tax
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

// The work rows: a column per first character of the classification groups (in the group table's order), the
// amounts in cents per account and per fund (the last amount of a row is its sum).
struct CostAccountTable {
    std::string columns;
    std::map<std::string, std::vector<int64_t>> accounts;
    std::map<std::string, std::vector<int64_t>> funds;  // by fund code
    size_t longest_account = 0;
};

CostAccountRange default_cost_account_range();
bool ZAKR_AMKOSZ(CostAccountRange& range);
// Fills the work rows; false when the user stopped it.
bool AMKOSZCREATE(const CostAccountRange& range, CostAccountTable& table);
int print_cost_accounts(const CostAccountRange& range, const CostAccountTable& table, bool preview);
void PRINT_AMKOSZ(bool preview);

void register_cost_account_functions();

}  // namespace vk::reports
