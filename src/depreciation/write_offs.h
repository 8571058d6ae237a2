// Write-off rules: whether an asset is depreciated in a write-off period and by how much, for one side (book or
// tax) at a time. Pure functions of their arguments and of the write-off settings; amounts in whole cents,
// rates and coefficients in hundredths (10.00 % is 1000, a coefficient of 1.50 is 150).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value/date.h"

namespace vk::depreciation {

// The module parameters the rules read.
struct WriteOffSettings {
    char frequency = 'M';         // write-off period: M monthly, K quarterly, R yearly
    char one_time_timing = 'B';   // one-time write-off: B in the month of receipt, N in the month after
    char instalments = 'D';       // D: no amount above the remaining value; R: equal instalments
    std::string fin_start = "01"; // the financial year's first month
    // From the module parameters.
    static WriteOffSettings current();
};

// The season of an asset: 12 characters, January first, blank = depreciated that month; mode "S" seasonal.
struct Season {
    std::string months;
    char mode = ' ';
    bool seasonal() const { return mode == 'S'; }
    bool active(int calendar_month) const;  // 1..12
};

// Method, rate and coefficient of one side.
struct Method {
    char code = 'N';       // L linear, D degressive, J one-time, N none
    int64_t rate = 0;      // hundredths of a percent a year
    int64_t factor = 100;  // hundredths
};

// What the due rule needs of an asset and one side.
struct DueInput {
    std::string rm;            // the write-off period's first month
    Date received;             // DATAP
    Date liquidated;           // DATAL, empty when none
    Method method;             // in force for the period
    Season season;
    std::string state;         // blank: active
    Date last_correction;      // empty when none counts
    int64_t net = 0;           // gross - accumulated, cents
};

// What the amount rule needs.
struct AmountInput {
    std::string rm;
    Date received;
    Date liquidated;
    Method method;
    Season season;
    int64_t gross = 0;          // cents
    int64_t accumulated = 0;    // cents
    int64_t brought_in = 0;     // accumulated depreciation brought into the year (UM_PRZESZ)
    int64_t one_time = 0;       // one-time amount kept out of the degressive base (UM_JEDN)
};

// The last month of the write-off period that holds rm.
std::string period_end(std::string_view rm, const WriteOffSettings& s);
// The first month of the write-off period that holds the month.
std::string period_start(std::string_view month, const WriteOffSettings& s);
// Months over which a year's amount is spread (ILOSCMC).
int months_in_year(const Season& season);
// Months charged in the write-off period of rm (ILOSCWOK).
int charged_months(std::string_view rm, Date received, Date liquidated, const Season& season,
                   const WriteOffSettings& s);
// Active season months among the months of the write-off period of rm (ILSEZON).
int season_months(const Season& season, std::string_view rm, const WriteOffSettings& s);
// Whether a write-off of this side is due (ISODPIS).
bool write_off_due(const DueInput& in, const WriteOffSettings& s);
// The write-off amount in cents (F_ODPIS).
int64_t write_off_amount(const AmountInput& in, const WriteOffSettings& s);

// a * b / c rounded half away from zero (c > 0).
int64_t mul_div_round(int64_t a, int64_t b, int64_t c);

void register_write_off_functions();

}  // namespace vk::depreciation
