// The depreciation plan's printouts from the plan register: the plan of a year per asset or summed by group or
// department, with the year's changes and the planned amounts by quarter, also projected into a later year.
#pragma once

#include <string>

#include "platform/value/date.h"

namespace vk::reports {

// Arrangements of the plan printouts.
inline constexpr int kByGroups = 1, kByDepartments = 2, kByNumbers = 3;

// The range the yearly plan's dialog asks; kept for the next printout until the program ends.
struct PlanPrintRange {
    std::string year;  // empty: the plan year shown
    std::string group_from, group_to;  // first character of the group
    std::string department_from, department_to;
    std::string number_from, number_to;
    int side = 1;  // 1 book, 2 tax
    int arrangement = kByDepartments;
    bool itemised = true;
};
PlanPrintRange& remembered_plan_range();

// The range the state printout's dialog asks; kept likewise.
struct PlanStateRange {
    Date date;  // empty: the last day of the plan year
    std::string group_from, group_to, department_from, department_to, number_from, number_to;
    int kind = 1;  // 1 book, 2 tax, 3 both
    int arrangement = kByDepartments;
};
PlanStateRange& remembered_state_range();
void forget_plan_ranges();

// The yearly plan of the open plan tables (PLAM, PLAP; `plan_year` their year) printed for the range; the
// number of assets printed (0: none). A year after the plan year is a projection.
int print_yearly_plan(const PlanPrintRange& range, const std::string& plan_year, bool preview);
// The dialog and the printout; "Brak danych do wydruku" when nothing was printed.
void PRINT_PLAM(bool preview);
// The state of the plan at a date per asset: the amounts planned up to that date; the number of assets printed.
int print_plan_state(const PlanStateRange& range, const std::string& plan_year, bool preview);
void PRINT_SAPLAM(bool preview);
// The plan register's print key: the choice of printout, then the destination dialog.
void PLAPWYDR();

void register_plan_printout_functions();

}  // namespace vk::reports
