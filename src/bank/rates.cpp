/*
 * Converts an amount between currencies by two rates and their units, with a second version that
 * rounds the result to 2 decimals. It also picks a currency code by a document's date, turns an
 * identifier into a base-128 number and splits the longest run of digits and dashes out of a text.
 * Each function is registered under its own name for scripts: a missing conversion result becomes
 * NIL, and the split comes back as a two-element array.
 */
#include "bank/rates.h"

#include "platform/calls/adapt.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

// A rate or unit that is no number counts as 1; a number, 0 too, counts as itself.
double factor(const Value& v) {
    return v.is_number() ? v.num() : 1.0;
}

}  // namespace

// Example: amount 100, rate1 4.5 per unit1 1 and rate2 3 per unit2 100 give 100 × 4.5 / 0.03 =
// 15000. With all four rates and units left NIL, the amount comes back unchanged.
std::optional<double> VALKURSKURS(double amount, const Value& rate1, const Value& rate2, const Value& unit1,
                                  const Value& unit2) {
    // Nothing to divide by: a unit of 0 or a second rate of 0.
    if (factor(unit1) == 0 || factor(unit2) == 0 || factor(rate2) == 0) return std::nullopt;
    return amount * (factor(rate1) / factor(unit1)) / (factor(rate2) / factor(unit2));
}

std::optional<double> KURS_KURS(double amount, const Value& rate1, const Value& rate2, const Value& unit1,
                                const Value& unit2) {
    const std::optional<double> value = VALKURSKURS(amount, rate1, rate2, unit1, unit2);
    if (!value) return std::nullopt;
    return startup::XROUND(*value, 2);
}

std::string WALDOKUMENTU(Date date) {
    if (date.empty()) date = Date::today();
    return date < Date::from_ymd(1995, 1, 1) ? "ZLS" : "ZLN";
}

double KONWERTID(const std::string& id) {
    double n = 0;
    // Each character's byte is one digit, so "AB" gives 65 × 128 + 66 = 8386, and an empty
    // identifier gives 0.
    for (unsigned char c : id) n = n * 128 + c;
    return n;
}

std::pair<std::string, std::string> SEEKACCOUNT(const std::string& text) {
    size_t best_at = 0, best_len = 0;
    for (size_t i = 0; i < text.size();) {
        auto in_run = [&](size_t k) { return (text[k] >= '0' && text[k] <= '9') || text[k] == '-'; };
        if (!in_run(i)) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && in_run(j)) ++j;
        if (j - i > best_len) {
            best_at = i;
            best_len = j - i;
        }
        i = j;
    }
    if (best_len == 0) return {"", ""};
    const std::string account = text.substr(best_at, best_len);
    const size_t first = text.find(account);
    // Example: "Bank 12-3456 x" gives the account "12-3456" and the rest "Bank " + " " + " x", so
    // the added blank stands beside the blanks already there.
    return {account, text.substr(0, first) + " " + text.substr(first + account.size())};
}

void register_rate_functions() {
    // No value (NIL) when there is nothing to divide by.
    register_function(
        "VALKURSKURS", +[](double amount, Value r1, Value r2, Value u1, Value u2) {
            const std::optional<double> value = VALKURSKURS(amount, r1, r2, u1, u2);
            return value ? Value::number(*value, 8) : Value();
        });
    register_function(
        "KURS_KURS", +[](double amount, Value r1, Value r2, Value u1, Value u2) {
            const std::optional<double> value = KURS_KURS(amount, r1, r2, u1, u2);
            return value ? Value::number(*value, 2) : Value();
        });
    register_function("WALDOKUMENTU", &WALDOKUMENTU);
    register_function("KONWERTID", +[](std::string id) { return Value::number(KONWERTID(id), 0); });
    register_function("SEEKACCOUNT", +[](std::string t) {
        const auto [account, rest] = SEEKACCOUNT(t);
        return Value::make_array({Value(account), Value(rest)});
    });
}

}  // namespace vk::bank
