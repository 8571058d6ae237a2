// Cash reports and bank statements (RKASOWY) of the finance documents: the report of a desk for a date found or
// opened with the amount booked on it, a report changed by the change of one document's value with the
// balances of every later report of the desk kept in step, cash and bank documents entered into their report,
// the report's turnovers, and the decree lines of a cash document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/value/value.h"

namespace vk::bank {

// Finds the report of the desk starting on the date (the month's first day when monthly), else opens the
// desk's next report there; books the amount on its debit or credit side and on the balances of the later
// reports. False when a report is closed or held elsewhere, or the desk has no number left this year.
bool RK1FIND(const std::string& desk, Date date, std::string& ident, bool debit, double amount, bool monthly);
// Changes the current report by the change of one document's value (and its złoty value by the rates) and the
// balances of every later report of the desk. False with `message` when the report cannot be changed.
bool WYRAMODIFY(bool bank, const Value& debit, Date date, double old_value, double new_value, double old_rate,
                double new_rate, std::string& message, bool even_closed = false);
void SETKURSWYPL();
struct DocumentDates {
    Date earliest, latest;
    uint32_t latest_record = 0;
};
DocumentDates MAXMINDOKDATE();
struct Turnovers {
    double debit = 0, credit = 0, debit_zl = 0, credit_zl = 0;
};
Turnovers LICZOBROTY(bool from_documents, Date* last_date = nullptr);
Turnovers OBROTY(bool from_documents, Date* last_date = nullptr);
std::string UST_FILTR();
bool KAS_STPOZ();
bool OK_DO_RAP();

// Called after each report of a chain is written, inside its journalled unit (tests).
void set_report_write_hook(std::function<void()> hook);

void register_cash_report_functions();

}  // namespace vk::bank
