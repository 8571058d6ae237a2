// Printouts of the asset register itself: the register as it stood on a day ("KST - stan na dzień") and the
// assets by department and responsible person ("KST - wg działu/osoby").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "assets/value_formulas.h"
#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::reports {

// The range of the register as at a day; the dialog remembers it until the program ends.
struct CardStateRange {
    Date day;
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    std::string department_from = std::string(6, ' '), department_to = std::string(6, ' ');
    std::string purchase = " ", source = " ", origin = " ";  // blank: all
    std::string fund = "  ";                                 // blank: all (asked while funds are kept)
    std::string state = "X";                                 // "X": every state
    int kind = 1;                                            // 1 book, 2 tax, 3 both
    bool itemised = true;                                    // false: group totals only
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

// The range of the assets by department and person; remembered likewise.
struct DepartmentRange {
    std::string department = std::string(6, ' ');  // blank: every department
    std::string person = std::string(6, ' ');      // blank: every person
    bool itemised = true;
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;
};

// The range of the investment outlays of a period; remembered likewise.
struct OutlayRange {
    std::string year;
    Date from, to;  // within the year; empty: its first or last day
    std::string group_from = std::string(7, ' '), group_to = std::string(7, ' ');
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    std::string department_from = std::string(6, ' '), department_to = std::string(6, ' ');
    std::string purchase = " ", source = " ", origin = " ", fund = "  ";
    int kind = 1;
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;
};

// One asset's outlays and depreciation, book and tax, in cents.
struct AssetOutlays {
    std::string nrinw;
    int64_t outlays[2] = {0, 0}, depreciation[2] = {0, 0};
};

// The dialogs; false after Esc.
bool ZAKRES_SAKT(CardStateRange& range);
bool ZAKRES_DZOS(DepartmentRange& range);

// The yearly values' year of the register as at a day: the financial year holding the day, at most the
// current one.
std::string card_state_year(Date day);
// The next row of the scratch index whose asset as at the day is in the range; `at` holds its values. Given
// the assets with documents or later write-offs to walk (assets::assets_to_walk), no other asset is looked
// for in them.
bool SKIPERSAKT(bool first, const CardStateRange& range, assets::AssetAsAt& at,
                const std::unordered_set<std::string>* walked = nullptr);

// The next card of the active register, not liquidated, of the department and person chosen (KST in the
// order of departments and persons); ROCZ on its row of the current financial year.
bool SKIPERDZOS(bool first, const DepartmentRange& range);

// The next asset of the outlay documents' scratch index (by number and date): its sums; the index stands on the
// next asset's first document afterwards.
bool SKIPERNFIN(bool first, AssetOutlays& asset);
bool ZAKRES_NFIN(OutlayRange& range);
int print_outlays(const OutlayRange& range, bool preview);
void PRINT_NFIN(bool preview);

// Print the range through the column report; the number of assets printed (0: none).
int print_card_state(const CardStateRange& range, bool preview);
int print_by_department(const DepartmentRange& range, bool preview);

// The reports: the dialog (with the values remembered from the last run), the printout, "Brak danych do
// wydruku" when nothing was printed; the tables' orders and records are put back.
void PRINT_SAKT(bool preview);
void PRINT_DZOS(bool preview);

// The remembered dialog values go back to their first values.
void forget_card_report_ranges();

void register_card_report_functions();

}  // namespace vk::reports
