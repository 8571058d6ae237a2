// What a format's file cannot hold: accounts it would cut or whose check digits are wrong, and amounts or
// totals wider than its fields, of zero or less.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "bank/bank_export.h"
#include "bank/bank_standards.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/trimmed.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

// ---- The accounts a format holds whole

// The account's parts between "-", each trimmed.
std::vector<std::string> dash_split(std::string_view account) {
    std::vector<std::string> out;
    const std::string a = text::trimmed(account);
    for (size_t at = 0;;) {
        const size_t dash = a.find('-', at);
        out.push_back(text::trimmed(a.substr(at, dash == std::string::npos ? std::string::npos : dash - at)));
        if (dash == std::string::npos) return out;
        at = dash + 1;
    }
}

// Whether a writer keeps the account whole, as the payer's (true) or the payee's.
using Holds = std::function<bool(std::string_view account, bool payer)>;

// At most n characters, blanks inside counted or not.
Holds within(size_t n, bool blanks_count) {
    return [n, blanks_count](std::string_view a, bool) {
        return (blanks_count ? text::trimmed(a) : BEZ(a, " ")).size() <= n;
    };
}

// Parts between "-" of at most these widths (0: any), at least `least` of them; with `more` the parts beyond
// the widths are written as they are, else there are none.
Holds in_parts(std::vector<size_t> widths, size_t least = 1, bool more = false) {
    return [widths = std::move(widths), least, more](std::string_view a, bool) {
        const std::vector<std::string> parts = dash_split(a);
        if (parts.size() < least || (!more && parts.size() > widths.size())) return false;
        for (size_t i = 0; i < std::min(parts.size(), widths.size()); ++i)
            if (widths[i] && parts[i].size() > widths[i]) return false;
        return true;
    };
}

// The payee's fourth part of the fixed-width records stands only between a third and a fourth "-".
Holds fourth_part_closed(std::vector<size_t> widths, size_t fourth_width, size_t least) {
    return [widths, fourth_width, least](std::string_view a, bool payer) {
        if (in_parts(widths, least)(a, payer)) return true;
        std::vector<size_t> five = widths;
        five.resize(3);
        five.push_back(fourth_width);
        const std::vector<std::string> parts = dash_split(a);
        return !payer && parts.size() == 5 && parts[4].empty() && in_parts(five, 4, true)(a, payer);
    };
}

Holds payer_and_payee(Holds payer, Holds payee) {
    return [payer = std::move(payer), payee = std::move(payee)](std::string_view a, bool is_payer) {
        return is_payer ? !payer || payer(a, true) : !payee || payee(a, false);
    };
}

// The writers that cut or drop a part of some account; the others write every account whole.
Holds holds_of(std::string_view writer, const BankStandard& s) {
    static const std::map<std::string, Holds, std::less<>> rooms{
        {"PRZELMTC", payer_and_payee({}, within(34, false))},
        {"PRZELZORBA", payer_and_payee(in_parts({8, 8, 7}), fourth_part_closed({8, 8, 7}, 13, 1))},
        {"PVIDEOTEL", payer_and_payee({}, within(35, true))},
        {"PRZELNOVUM", within(34, true)},
        {"PRZELBGZ", payer_and_payee(in_parts({8}, 1, true), in_parts({0, 8}, 2, true))},
        {"PPKOBPLI", payer_and_payee(in_parts({8}, 1, true), fourth_part_closed({0, 12, 5}, 12, 2))},
        {"TERMIT", within(34, false)},
        {"INTEGRUM", payer_and_payee({}, within(35, true))},
        {"PGONIEC", within(34, true)},
        {"PMINIBANK", in_parts({10, 12, 12, 12, 12})},
    };
    if (writer == "PMINI_IBAN" && !s.has(kIbanRecord))
        return [](std::string_view a, bool) { return national_account(a).size() <= 26; };
    const auto it = rooms.find(writer);
    return it == rooms.end() ? Holds{} : it->second;
}

// The Polish 26-digit account's check: "PL" (2521) and its first two digits moved to its end give 1
// modulo 97.
bool check_digits_hold(const std::string& digits) {
    if (digits.size() != 26) return true;
    int rest = 0;
    for (char c : digits.substr(2) + "2521" + digits.substr(0, 2)) rest = (rest * 10 + (c - '0')) % 97;
    return rest == 1;
}

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- The amounts a format holds exactly

// The widest amount the program holds to the grosz: 13 whole digits.
constexpr int kExactDigits = 13;

// A writer's room for an amount in whole złoty digits, and whether it also writes the group's total (in a
// header or a trailer, with the same room).
struct AmountRoom {
    int digits = kExactDigits;
    bool total = false;
};

AmountRoom amount_room(std::string_view writer) {
    static const std::map<std::string, AmountRoom, std::less<>> rooms{
        {"PRZELZORBA", {11, true}},  // 13 digits of grosze
        {"PMTMSCITI", {10, false}},  // "9999999999.99"
        {"PGONIEC", {12, false}},    // "999999999999.99"
        {"PHEUTHES", {kExactDigits, true}},
        {"PHEUTHPOB", {kExactDigits, true}},
        {"PRZELBGZ", {kExactDigits, true}},
        {"PPKOBPLI", {kExactDigits, true}},
        {"PKOBPPLACE", {kExactDigits, true}},
        {"PRZELBGZZ", {kExactDigits, true}},
    };
    const auto it = rooms.find(writer);
    return it == rooms.end() ? AmountRoom{} : it->second;
}

// The writers that put a split payment's VAT amount into the title in "9999999999.99".
bool writes_split_vat(std::string_view writer) {
    return writer == "PRZELMTC" || writer == "PVIDEOTEL" || writer == "PRZELBREMC";
}

// The amount a writer writes of the transfer: the foreign payment its amount in the foreign currency.
double written_amount(std::string_view writer, const TransferRow& row) {
    return writer == "PRZELBGZZ" ? row.foreign_amount : row.amount;
}

std::string amount_figure(double amount) {
    return text::format_fixed(amount, 2);
}

// The amount rounded to the grosz fits `digits` whole digits (not a number never does).
bool fits(double amount, int digits) {
    return std::fabs(startup::XROUND(amount, 2)) < std::pow(10.0, digits);
}

std::string too_wide(const std::string& what, double amount, int digits) {
    return what + " " + amount_figure(amount) + " nie mieści się w formacie banku (najwyżej " +
           std::string(static_cast<size_t>(digits), '9') + ".99).";
}

}  // namespace

std::string export_account_fault(std::string_view writer, const BankStandard& standard,
                                 const TransferRow& row) {
    const Holds holds = holds_of(writer, standard);
    for (const bool payer : {true, false}) {
        const std::string& account = payer ? row.payer_account : row.payee_account;
        const std::string whose = payer ? "Rachunek zleceniodawcy " : "Rachunek odbiorcy ";
        const std::string digits = national_account(account);
        const bool nrb = all_digits(digits);
        if (nrb && !check_digits_hold(digits))
            return whose + text::trimmed(account) + " ma błędne cyfry kontrolne.";
        if (holds && !holds(account, payer))
            return whose + text::trimmed(account) + " nie mieści się w formacie banku.";
        // One digit short of or past the 26 of a Polish account; a foreign payee's account is its country's.
        if (nrb && (digits.size() == 25 || digits.size() == 27) && (payer || writer != "PRZELBGZZ"))
            return whose + text::trimmed(account) + " ma błędną liczbę cyfr (rachunek NRB ma 26 cyfr).";
    }
    return {};
}

std::string export_amount_fault(std::string_view writer, const TransferRow& row) {
    const double amount = written_amount(writer, row);
    if (!(startup::XROUND(amount, 2) > 0))
        return "Kwota " + amount_figure(amount) + " nie jest większa od zera.";
    const int digits = amount_room(writer).digits;
    if (!fits(amount, digits)) return too_wide("Kwota", amount, digits);
    if (writes_split_vat(writer) && row.full && row.split && !fits(row.vat, 10))
        return too_wide("Kwota VAT", row.vat, 10);
    return {};
}

std::string export_refusal(std::string_view writer, const BankStandard& standard, const TransferRows& rows,
                           bool accounts) {
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string fault = accounts ? export_account_fault(writer, standard, rows[i]) : std::string();
        if (fault.empty()) fault = export_amount_fault(writer, rows[i]);
        if (fault.empty()) continue;
        const std::string payee(text::alltrim(rows[i].payee_name));
        return "Przelew nr " + std::to_string(i + 1) + (payee.empty() ? "" : " (" + payee + ")") +
               " nie został wyeksportowany.;" + fault;
    }
    const AmountRoom room = amount_room(writer);
    if (!room.total || rows.empty()) return {};
    // Each amount fits, so the sum in grosze is exact.
    long long total = 0;
    for (const TransferRow& r : rows) total += grosze(written_amount(writer, r));
    if (fits(static_cast<double>(total) / 100, room.digits)) return {};
    return "Przelewy z rachunku " + text::trimmed(rows.front().payer_account) +
           " nie zostały wyeksportowane.;" +
           too_wide("Suma kwot", static_cast<double>(total) / 100, room.digits);
}

}  // namespace vk::bank
