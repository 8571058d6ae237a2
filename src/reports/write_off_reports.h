// The printouts of the write-off register and of the yearly-values register: an asset's write-offs of a range
// of periods ("Odpisy amortyzacji ...", also the monthly write-off list of the print menu) and its yearly values
// of a range of years ("Dane roczne ..."), book, tax or both, with the group split of the totals.
#pragma once

#include <memory>
#include <string>

#include "platform/value/value.h"

namespace vk::reports {

// What both dialogs ask.
struct AssetRowsRange {
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    std::string from, to;  // periods "yyyymm" of the write-offs, or years "yyyy" of the yearly values
    int kind = 3;          // 1 book, 2 tax, 3 both
    std::string filter_field = " ";
    Value filter_value;
    // The dialog's extra filter field, kept to the end of the report (it may hold the fund table open).
    std::shared_ptr<void> filter_keeper;
};

// The default periods of the write-off printout: from the first period of the financial year (or the last
// closed period when the processing period opens the year) to the last closed period.
AssetRowsRange default_write_off_range();
// The default years of the yearly-values printout: the first year of the current financial year.
AssetRowsRange default_yearly_range();

// The range dialogs; false after Esc.
bool ZAKRES_AMORT(AssetRowsRange& range);
bool ZAKRES_ROCZ(AssetRowsRange& range);

// Print the range through the column report; the number of rows printed (0: none).
int print_write_offs(const AssetRowsRange& range, bool preview);
int print_yearly_values(const AssetRowsRange& range, bool preview);

// The reports: the dialog, the printout, "Brak danych do wydruku" when nothing was printed; the tables'
// orders and records are put back.
void PRINTAMORT(bool preview);
void PRINTROCZ(bool preview);

void register_write_off_report_functions();

}  // namespace vk::reports
