// Processing periods ("yyyymm", or "yyyyBZ" for the closing-balance state of the financial year beginning in
// yyyy) and the financial year, which begins in any calendar month and is named by the year it begins in.
#pragma once

#include <string>
#include <string_view>

#include "platform/value/date.h"

namespace vk::assets {

// The module parameters the calendar reads: the current period, the financial year's first month ("01"-"12")
// and the write-off period ("M", "K" or "R").
std::string current_period();
std::string financial_year_start();
std::string write_off_period();

// Quarterly write-offs need a financial year that begins at a calendar quarter (month 01, 04, 07 or 10):
// otherwise a quarter would span two years. The message that says so.
bool quarters_fit(std::string_view frequency, std::string_view fin_start);
extern const char* const kQuartersNeedQuarterYear;

// With an explicit first month f ("01"-"12").
std::string begin_fin(std::string_view rm, std::string_view f);
std::string end_fin(std::string_view rm, std::string_view f);
int month_in_fin(std::string_view rm, std::string_view f);
std::string fin_month(int n, std::string_view f);
std::string max_rm(std::string_view rm, std::string_view f, std::string_view czodpis);
// The first month of the write-off period (month, quarter or financial year) holding rm.
std::string min_rm(std::string_view rm, std::string_view f, std::string_view czodpis);

// The month a processing period stands for: the period itself, or for the closing-balance state the financial
// year's last month.
std::string period_as_month(std::string_view rm, std::string_view f);
// The first day of a period's month; empty when the period names no month.
Date month_first_day(std::string_view rm);

// With the module parameters.
std::string period_as_month(std::string_view rm);
std::string BEGINFIN(std::string_view rm);
std::string ENDFIN(std::string_view rm);
Date BORM();
Date EORM();
int MCNUM(std::string_view rm);
std::string MCFIN(int n);
std::string DTORM(Date d);
std::string NEXTRM(std::string_view rm);
std::string PREVRM(std::string_view rm);
std::string MAXRM(std::string_view rm);
std::string MINRM(std::string_view rm);
std::string KWARTAL(std::string_view rm);
Date BBOM(Date d);
Date BEOM(Date d);

void register_calendar_functions();

}  // namespace vk::assets
