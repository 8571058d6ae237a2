// Reports of one financial year: the depreciation table with the monthly write-offs in quarter columns
// ("Tabela umorzeń"), the assets fully written off in the year ("Środki całkowicie umorzone w roku") and the
// assets received in the year ("Środki przyjęte w roku").
#pragma once

#include <memory>
#include <string>

#include "platform/value/value.h"

namespace vk::reports {

// The limits of the reports that walk the yearly rows in group or department order.
struct YearlyRowLimits {
    std::string year;
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string department_from = std::string(6, ' '), department_to = std::string(6, ' ');
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    bool by_groups = true;  // false: by departments
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

struct DepreciationTableRange : YearlyRowLimits {
    int kind = 1;          // 1 book, 2 tax
    bool itemised = true;  // false: group totals only
};

bool ZAKRES_UM(DepreciationTableRange& range);
// The next yearly row of the range in the scratch index (by groups: year, group, number; by departments: year,
// the card's department, number); KST on its card.
bool SKIPERUM(bool first, const DepreciationTableRange& range);
// Prints the range; the number of assets printed (0: none).
int print_depreciation_table(const DepreciationTableRange& range, bool preview);
// The report: the dialog (its defaults each time), the printout; the tables' orders and records are put back.
void PRINT_UM(bool preview);

// The range of the assets received in a year; the dialog remembers it until the program ends.
struct ReceivedRange {
    std::string year;
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string department_from = std::string(6, ' '), department_to = std::string(6, ' ');
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    std::string order = "G";  // "G" groups, "D" departments, "I" inventory numbers, "P" receipt dates
    bool itemised = true;     // false (groups and departments only): totals only
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;
};

bool ZAKRES_PR(ReceivedRange& range);
// The next receipt document of the range in the scratch index; KST on its card.
bool SKIPERPR(bool first, const ReceivedRange& range);
int print_received(const ReceivedRange& range, bool preview);
void PRINT_PR(bool preview);
void forget_yearly_report_ranges();

// The range of the assets fully written off in a year (defaults each time).
struct WrittenOffRange : YearlyRowLimits {
    int kind = 1;             // 1 book, 2 tax
    std::string which = " ";  // " " all, "Z" liquidated, "N" not liquidated
    bool itemised = true;     // "Z" prints the list of assets only
};

bool ZAKRES_CUM(WrittenOffRange& range);
// The next yearly row of the scratch index (rows of the year whose net value is 0) within the range.
bool SKIPERCUM(bool first, const WrittenOffRange& range);
int print_written_off(const WrittenOffRange& range, bool preview);
void PRINT_CUM(bool preview);

void register_yearly_report_functions();

}  // namespace vk::reports
