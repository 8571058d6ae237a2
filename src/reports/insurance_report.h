// The printout of the insurance register: the contracts of a range of assets concluded within a range of dates,
// asset by asset ("Ubezpieczenia").
#pragma once

#include <memory>
#include <string>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::reports {

class ExtraFilter;

struct InsuranceRange {
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    Date from, to;  // the contracts' start of cover
    // The dialog's extra card filter (none: every card).
    std::shared_ptr<ExtraFilter> filter;
};

// The range dialog; false after Esc.
bool ZAKRES_UBEZ(InsuranceRange& range);
// Prints the range; the number of contracts printed (0: none).
int print_insurance(const InsuranceRange& range, bool preview);
// The dialog, the printout, "Brak danych do wydruku" when nothing was printed; tables put back as they were.
void PRINTUBEZ(bool preview);

void register_insurance_report_functions();

}  // namespace vk::reports
