// The stock-taking printouts of the inventory the register shows: the count sheet ("ARKUSZ SPISU Z NATURY"), the
// blank sheet and the settlement of the differences ("ROZLICZENIE INWENTARYZACJI"), grouped by department,
// person or group, with the committee's block.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::reports {

// The range of the sheet and the settlement, kept until the program ends. Orders: 1 departments, 2 departments
// and persons, 3 persons, 4 persons and departments, 5 groups.
struct StockRange {
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string department_from = std::string(6, ' '), department_to = std::string(6, ' ');
    std::string person_from = std::string(6, ' '), person_to = std::string(6, ' ');
    int order = 1;
};
StockRange& kept_stock_range();
void forget_stock_range();

// The range dialog (the settlement's title first for an approved inventory); false after Esc.
bool ZAKRES_INW(StockRange& range, bool approved);
// The printouts of the inventory INWM stands on; each the number of positions printed (0: none).
int PRINTSPIS(const StockRange& range, bool preview);
int PRINTROZLICZ(const StockRange& range, bool preview);
int PRINTEMPTYSPIS(bool preview);
// The register's print: an open inventory offers the three printouts, an approved one prints its settlement.
void PRINTINW(bool preview);

void register_stock_taking_report_functions();

}  // namespace vk::reports
