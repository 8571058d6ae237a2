// The opening-balance printout of the register ("Wydruk BO za rok"): every asset's opening values of a year,
// by classification group, book, tax or both, in detail or as group totals.
#pragma once

#include <memory>
#include <string>

#include "platform/value/value.h"

namespace vk::reports {

// The range the dialog asks.
struct OpeningBalanceRange {
    std::string year;
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    int kind = 1;               // 1 book, 2 tax, 3 both
    bool itemised = true;  // false: group totals only
    std::string filter_field = " ";
    Value filter_value;
    // The dialog's extra filter field, kept to the end of the report (it may hold the fund table open).
    std::shared_ptr<void> filter_keeper;
};

// The range dialog; false after Esc or a refusal.
bool ZAKRES_BO(OpeningBalanceRange& range);
// The next yearly row of the range in ROCZ (ordered by year, group, number), KST on its card; false when the
// rows of the year and group range are through.
bool SKIPERBO(bool first, const OpeningBalanceRange& range);
// Prints the range through the column report; the number of rows printed (0: none).
int print_opening_balance(const OpeningBalanceRange& range, bool preview);
// The report: the dialog, the printout, "Brak danych do wydruku" when nothing was printed; the tables' orders
// and records are put back.
void PRINT_BO(bool preview);

void register_opening_balance_functions();

}  // namespace vk::reports
