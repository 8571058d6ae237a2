// The range printouts of the code tables: classification groups, departments or funds, document types and
// responsible persons, each a from-to dialog on the table's code and a numbered column report of the records
// between the bounds.
#pragma once

#include <string>

namespace vk::reports {

enum class CodeTable { Groups, Departments, Funds, DocumentTypes, Persons };

// The bounds as the dialog gives them (padded to the code's width); a blank bound is open.
struct CodeRange {
    std::string from, to;
};

// The dialog "Podaj zakres wydruku"; false after Esc.
bool ask_code_range(CodeTable table, CodeRange& range);
// Prints the records of the range through the print pipeline; the number of records printed (0: none, -1:
// interrupted). The table is opened for the run when it is not open; its order and record are put back.
int print_code_range(CodeTable table, const CodeRange& range, bool preview);

// The dialog, the printout and "Brak danych do wydruku" when nothing was printed.
void PRINTKRST(bool preview);
void PRINTDF(int kind, bool preview);
void PRINTTYPYDOK(bool preview);
void PRINTOSOBY(bool preview);

void register_code_printout_functions();

}  // namespace vk::reports
