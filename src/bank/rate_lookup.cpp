/*
 * Looks up exchange rates in the rates table and converts amounts with them. Blank, ZLN and ZLS
 * codes have fixed rates and never touch the table. Other codes are padded to three characters and
 * sought through seek_rate, with TableInUse opening the table when needed and putting the caller's
 * area back. KURSPOBIERZ alone asks the user for a missing rate; FRMKURS, FRMNRTBL and FRMDATETBL
 * only look. The registered functions wrap these for scripts, returning rates with 8 decimals and
 * amounts with 2.
 */
#include "bank/rate_lookup.h"

#include "bank/currencies.h"
#include "bank/internal/table_in_use.h"
#include "bank/rate_dialogs.h"
#include "bank/rates.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

constexpr double kOldZlotyRate = 0.0001;

// The rates of the fixed codes: none for a currency kept in the table.
std::optional<double> fixed_rate(const std::string& code) {
    const std::string_view trimmed = text::rtrim(code);
    // Codes are compared right-trimmed, so "ZLN" and a blank code both give 1.
    if (trimmed.empty() || trimmed == "ZLN") return 1.0;
    if (trimmed == "ZLS") return kOldZlotyRate;
    return std::nullopt;
}

Date or_today(Date date) {
    return date.empty() ? Date::today() : date;
}

}  // namespace

std::string currency_code(std::string_view code) {
    // For example, "US" becomes "US " and "EURO" becomes "EUR".
    std::string c(code.substr(0, 3));
    c.resize(3, ' ');
    return c;
}

double RateEntry::rate(std::optional<bool> kind) const {
    const double r = !kind ? average : *kind ? selling : buying;
    // A unit field left empty counts as one unit, as the table's default is.
    if (unit == 1 || unit <= 0) return r;
    return startup::XROUND(r / unit, 8);
}

std::optional<RateEntry> seek_rate(const std::string& code, Date date) {
    // Within a currency the newest date comes first: a soft seek stops on the latest rate dated on or before.
    dbf::seek(Value(code + text::descend(date.dtos())), true);
    // Nothing when the seek runs off the end or lands on another currency, that is, when no rate
    // of this one is dated on or before the date.
    if (dbf::eof() || dbf::get("WALUTA").text_or() != code) return std::nullopt;
    RateEntry e;
    e.date = dbf::get("DATA").date_or();
    e.table = dbf::get("TABELA_KUR").text_or();
    e.buying = dbf::get("KURS_ZAKUP").num_or(0);
    e.selling = dbf::get("KURS_SPRZE").num_or(0);
    e.average = dbf::get("KURS_SRED").num_or(0);
    // A unit field that holds no number reads as 1.
    e.unit = dbf::get("JEDNOSTKA").num_or(1);
    return e;
}

std::optional<RateEntry> rate_on(std::string_view currency, Date date) {
    // The caller's area, with the order and record of a table already open, comes back when rates
    // goes out of scope after the seek.
    TableInUse rates(kRateTable, "WKR", "OHP");
    if (!rates.ok()) return std::nullopt;
    return seek_rate(currency_code(currency), or_today(date));
}

bool KURSPOBIERZ(double& rate, std::string_view currency, Date date, std::optional<bool> kind) {
    const std::string code = currency_code(currency);
    if (const auto fixed = fixed_rate(code)) {
        rate = *fixed;
        return true;
    }
    // Preset so that each failure below leaves 1 in rate.
    rate = 1.0;
    date = or_today(date);
    TableInUse rates(kRateTable, "WKR", "OHP");
    if (!rates.ok()) return false;
    auto entry = seek_rate(code, date);
    // After a record is added, the seek is repeated from the requested date.
    if (!entry && ask_missing_rate(code, date)) entry = seek_rate(code, date);
    if (!entry) return false;
    rate = entry->rate(kind);
    return true;
}

double FRMKURS(std::string_view currency, Date date, std::optional<bool> kind) {
    const std::string code = currency_code(currency);
    if (const auto fixed = fixed_rate(code)) return *fixed;
    // rate_on pads the code again and takes today for an empty date.
    const auto entry = rate_on(code, date);
    return entry ? entry->rate(kind) : 0.0;
}

std::optional<std::string> FRMNRTBL(std::string_view currency, Date date) {
    const auto entry = rate_on(currency, date);
    if (!entry) return std::nullopt;
    return entry->table;
}

std::optional<Date> FRMDATETBL(std::string_view currency, Date date) {
    const auto entry = rate_on(currency, date);
    if (!entry) return std::nullopt;
    return entry->date;
}

bool WALPOLICZ(std::string_view from, double amount, std::string_view to, double& out, Date date,
               std::optional<bool> kind) {
    // Codes equal after padding return the amount untouched, with no rate looked up.
    if (currency_code(from) == currency_code(to)) {
        out = amount;
        return true;
    }
    double from_rate = 1, to_rate = 1;
    // A rate of 0 to divide by answers as a missing one.
    const std::optional<double> converted =
        KURSPOBIERZ(from_rate, from, date, kind) && KURSPOBIERZ(to_rate, to, date, kind)
            ? KURS_KURS(amount, Value(from_rate), Value(to_rate))
            : std::nullopt;
    out = converted.value_or(0);
    return converted.has_value();
}

double WARTDOKUMENTU(double amount, const Value& rate, Date date, bool* found) {
    double print_rate = 1;
    // A print currency's rate of 0 answers as a missing one.
    const bool ok = KURSPOBIERZ(print_rate, WALWYDRUKU(), date) && print_rate != 0;
    // A missing print rate falls back to 1, so the amount is still converted by the document's own
    // rate.
    if (!ok) print_rate = 1;
    if (found) *found = ok;
    return KURS_KURS(amount, rate, Value(print_rate)).value_or(0);
}

void register_rate_lookup_functions() {
    register_function(
        "KURSPOBIERZ", +[](Value& rate, std::string c, Date d, std::optional<bool> kind) {
            // Starts at 1; the script's rate receives whatever KURSPOBIERZ left there, with 8
            // decimals.
            double found = 1;
            const bool ok = KURSPOBIERZ(found, c, d, kind);
            rate = Value::number(found, 8);
            return ok;
        });
    register_function(
        "FRMKURS", +[](std::string c, Date d, std::optional<bool> kind) {
            return Value::number(FRMKURS(c, d, kind), 8);
        });
    register_function("FRMNRTBL", &FRMNRTBL);
    register_function("FRMDATETBL", &FRMDATETBL);
    register_function(
        "WALPOLICZ",
        +[](std::string from, double amount, std::string to, Value& out, Date d, std::optional<bool> kind) {
            double converted = 0;
            const bool ok = WALPOLICZ(from, amount, to, converted, d, kind);
            out = Value::number(converted, 2);
            return ok;
        });
    register_function(
        "WARTDOKUMENTU", +[](double amount, Value rate, Date d, Value& found) {
            bool ok = false;
            const double value = WARTDOKUMENTU(amount, rate, d, &ok);
            found = Value(ok);
            return Value::number(value, 2);
        });
}

}  // namespace vk::bank
