// The turnover sheets of a month or a financial year ("Obrotówka"): opening balance, increases, decreases,
// expert corrections and closing balance of the values, and of the depreciation, by classification groups or by
// departments, book, tax or both.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/value/value.h"

namespace vk::reports {

struct TurnoverRange {
    bool monthly = true;
    std::string period;  // "yyyymm" (monthly) or "yyyy" (yearly)
    int kind = 1;        // 1 book, 2 tax, 3 both
    bool by_groups = true;
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

// One row of the work table: the key (a group's first character or a department), its name and four sums in
// cents (values: opening, increases, decreases, expert corrections; depreciation: opening, of the year, -,
// corrections).
struct TurnoverRow {
    std::string name;
    int64_t bo = 0, zw = 0, zm = 0, ko = 0;
};
// Rows by side ("K" book, "P" tax) + table ("A" values, "B" depreciation) + key: the order they print in.
using TurnoverRows = std::map<std::string, TurnoverRow>;

// The default range: the last closed period (its financial year for the yearly sheet), kind 1, by groups.
TurnoverRange default_turnover_range(bool monthly);
bool ZAKR_OBR(TurnoverRange& range);
// The first and last period of the range's window.
std::pair<std::string, std::string> turnover_window(const TurnoverRange& range);
// Fills the work rows; false when the user stopped it (Esc, "Przerwać").
bool OBRCREATE(const TurnoverRange& range, TurnoverRows& rows);
// Prints the rows; the number of rows printed (0: none).
int print_turnover(const TurnoverRange& range, const TurnoverRows& rows, bool preview);
// The report: the dialog, the work rows, the printout; the tables' orders and records are put back.
void PRINT_OBR(bool preview, bool monthly);

void register_turnover_functions();

}  // namespace vk::reports
