/*
 * Finds a cash desk's currency in the desk table and its rate through KURSPOBIERZ. Also derives
 * the payout rate of the current cash report from its balances, falling back to that desk lookup.
 * SETRKKURS reads fields of whichever area is selected, so it must run with the reports area
 * current, as SETKURSWYPL arranges.
 */
#include "bank/cash_desks.h"

#include <algorithm>
#include <cstdint>

#include "assets/asset_areas.h"
#include "bank/internal/table_in_use.h"
#include "bank/rate_lookup.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

// Upper bound for a rate kept with eight decimals; a larger quotient is not used.
constexpr double kLargestRate = 9999999.99999999;

// A missing field reads as nil, so cents() counts it as 0.
Value field_or_nil(const char* name) {
    return dbf::field_pos(name) > 0 ? dbf::get(name) : Value();
}

int64_t cents(const char* name) {
    return assets::cents_of(field_or_nil(name).num_or(0));
}

}  // namespace

bool WALUTAKASY(std::string_view desk, Date date, std::string& currency, double& rate) {
    const std::string code = currency_code(desk);  // desk codes are three characters as well
    {
        TableInUse desks(kDeskTable, "KA", "OHP");
        // Tries the cash-desk key "K" first, then the bank key "B". If the table is not opened or
        // neither key is found, the result is false and `currency` is left untouched.
        if (!desks.ok() || (!dbf::seek(Value("K" + code)) && !dbf::seek(Value("B" + code)))) return false;
        currency = dbf::get("WALUTA").text_or();
    }
    // The table is released before the rate lookup, and a found currency stays written even when
    // the rate then fails.
    return KURSPOBIERZ(rate, currency, date);
}

double SETRKKURS() {
    // Closing balances in cents (opening plus debit minus credit), in the desk's currency and in
    // złoty.
    const int64_t in_currency = cents("BILANS") + cents("WINIEN") - cents("MA");
    const int64_t in_zloty = cents("BILANSS") + cents("WINIENS") - cents("MAS");
    // Example: 123450 cents in złoty over 30000 cents in currency gives 4.115. No currency
    // balance, or a quotient not above 0, falls through to the desk's rate.
    const double rate =
        in_currency != 0
            ? startup::XROUND(static_cast<double>(in_zloty) / static_cast<double>(in_currency), 8)
            : -1;
    if (rate > 0 && startup::XROUND(rate, 8) <= kLargestRate) return rate;

    const std::string ident = field_or_nil("IDENT").text_or();
    std::string currency;
    double desk_rate = 0;
    if (!WALUTAKASY(ident.substr(0, std::min<size_t>(3, ident.size())), field_or_nil("ODDATY").date_or(),
                    currency, desk_rate))
        return 0;
    // A złoty desk answers 1 whatever rate was found.
    return currency == "ZLN" ? 1 : desk_rate;
}

void register_cash_desk_functions() {
    register_function(
        "WALUTAKASY", +[](std::string desk, Date d, Value& currency, Value& rate) {
            std::string found_currency;
            double found_rate = 1;
            const bool ok = WALUTAKASY(desk, d, found_currency, found_rate);
            if (!found_currency.empty()) {  // the desk was found: its currency, and its rate or 1
                currency = Value(found_currency);
                rate = Value::number(found_rate, 8);
            }
            return ok;
        });
    register_function(
        "SETRKKURS", +[] { return Value::number(SETRKKURS(), 8); });
}

}  // namespace vk::bank
