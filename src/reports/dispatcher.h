// The register's printouts by number (STDRUK), the card register's print menu (KSTWYDR), the document
// register's list (DOKWYDR), the print action of registers and record forms (PFWYDRUK), the form printer's
// hook (W_FORM1) and the line counter of paged reports (WYDARRLINE).
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::reports {

// One report of the register: its number, menu text, help identifier, function and tables (opening order).
struct ReportEntry {
    int number;
    const char* menu_text;
    const char* help_id;
    const char* function;
    std::vector<int> tables;
    Value second_argument = {};  // the monthly/yearly flag of the turnover sheet
};
const std::vector<ReportEntry>& register_reports();
// The report of a number, nullptr for an unknown one.
const ReportEntry* report_of(int number);

// A printout's own name, which the destination dialog hands to the printers and exports (the file dialogs
// propose it): its menu text without the item number.
std::string printout_name(const std::string& menu_text);

// Declares CZYM_DRUK and CZYM_PRZEG (private to the caller's frame) for a report function.
void declare_print_ways(const std::string& function, const Value& second_argument = {});

bool STDRUK(int number);
void KSTWYDR(const std::string& archive);
// The menu's entries for an archive flag (texts; a blank entry where an item is not offered).
std::vector<std::string> kstwydr_entries(const std::string& archive);
void DOKWYDR(const Value& scope);
void PFWYDRUK();
void W_FORM1();
// Adds the lines to a paged report object and counts them in its cargo (a single line starts the count again).
void WYDARRLINE(const Value& report, const Value& lines);

void register_dispatcher_functions();

}  // namespace vk::reports
