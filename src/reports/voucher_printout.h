// The voucher printout (report 15, and the print keys of the voucher screen): the decree lines of a range of
// vouchers grouped by voucher, with each voucher's total and the grand total.
#pragma once

#include <string>

#include "platform/value/date.h"

namespace vk::reports {

// The dialog's range: voucher numbers and three pairs of dates (empty: no bound).
struct VoucherRange {
    std::string from = std::string(10, ' '), to = std::string(10, ' ');
    Date voucher_from, voucher_to, posting_from, posting_to, export_from, export_to;
};

// The range dialog; false after Esc.
bool ZAKRES_DOWODY(VoucherRange& range);
// The printout of the range (STDOW and STDEKR open): the lines printed, 0 when there were none.
int print_vouchers(const VoucherRange& range, bool preview);
void PRINTDOWODY(bool preview);

void register_voucher_printout_functions();

}  // namespace vk::reports
