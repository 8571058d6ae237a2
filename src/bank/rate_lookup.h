// The exchange-rate table: the rate of a currency on a date (with the entry of a missing rate), the rate
// table's number and date for forms, and conversions of amounts between currencies by the rates of a date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::bank {

// The rates table's number and alias.
inline constexpr int kRateTable = 16;
inline constexpr int kCurrencyTable = 15;

// A currency code as the tables hold it: three characters, padded with blanks.
std::string currency_code(std::string_view code);

// One record of the rates table.
struct RateEntry {
    Date date;
    std::string table;  // number of the rate table
    double buying = 0, selling = 0, average = 0;
    double unit = 1;  // currency units the rates are given for
    // The rate of one unit: average, or selling (kind true) or buying (kind false), divided by the unit.
    double rate(std::optional<bool> kind) const;
};
// In the rates table (selected, order 1): the latest rate of the currency dated on or before the date.
std::optional<RateEntry> seek_rate(const std::string& code, Date date);
// The same with the table opened when needed.
std::optional<RateEntry> rate_on(std::string_view currency, Date date);

// The rate of the currency on the date (today when empty) into `rate`; a missing rate is asked for. False
// when it is still missing: the rate is then 1 (0.0001 for old złoty).
bool KURSPOBIERZ(double& rate, std::string_view currency, Date date = {}, std::optional<bool> kind = {});
// The rate without asking; 0 when missing.
double FRMKURS(std::string_view currency, Date date, std::optional<bool> kind = {});
// Number and date of the rate table that applies on the date; nothing when none.
std::optional<std::string> FRMNRTBL(std::string_view currency, Date date);
std::optional<Date> FRMDATETBL(std::string_view currency, Date date);

// The amount in currency `to`, by both rates of the date, to the cent; false (and 0) when a rate is missing.
bool WALPOLICZ(std::string_view from, double amount, std::string_view to, double& out, Date date,
               std::optional<bool> kind = {});
// The amount of a document at its rate, in the print currency at the rate of the date (1 when missing:
// `found` tells), to the cent.
double WARTDOKUMENTU(double amount, const Value& rate, Date date, bool* found = nullptr);

void register_rate_lookup_functions();

}  // namespace vk::bank
