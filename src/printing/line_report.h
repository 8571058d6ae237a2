// Line reports: a report name N and functions found by name ("WGLO", "WNAG", "WLIN", "WKON" + N for printing)
// driven over the current work area with the counters LW (row on the page), LS (page), LP (records) as private
// variables; the page check, the standard title block, the start and closing lines and the status line.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::printing {

// The line-report loop over the current work area (from the current record, or the records of a scope).
void WYDRUKUJ(const Value& scope, const std::string& document);
// Page check: false when the user refused to go on at a page break.
bool SPR_STRONY(int extra_lines = 0, const Value& line = {});
// The standard title block of a line report.
void N_POCZ(int width, const Value& title1, const Value& title2, const Value& title3);
bool POCZDR();
void KONDR(bool completed);
void KOMESC();
bool PAPIER();
bool PRNREADY(const std::string& port);
// The pause after messages.
void PRZERWA();
// The cargo of the running line report: set when the value is not NIL; the old cargo is returned.
Value SETCARGODR(const Value& cargo);

// "DATA " + date + the module's long name centred + " Str. " + page, over the width (the pitch code not
// counted): the dated page heading of both report engines.
std::string dated_heading(int width, int page);
// "|" + title centred in (width - 38) + "|" + company line centred in 35 + "|".
std::string boxed_title(const std::string& title, const std::string& company, int width);
// Company lines 1-3 of the current data set, trimmed.
std::string company_line(int n);
// The running report's name (ZBS, else NT), and a call of its callback prefix + name with the given arguments
// and the cargo (by reference) after them; nothing when the report has no such callback.
std::string report_name();
void call_report(const std::string& prefix, std::vector<Value> args = {});
// Writes a line at row LW of the running line report and moves LW on.
void print_line_at(const std::string& text);
// Today's date in the terminal's format, the time (hh:mm:ss) and the user's name, as reports print them.
std::string report_date();
std::string report_time();
std::string report_user();

void register_line_report_functions();

}  // namespace vk::printing
