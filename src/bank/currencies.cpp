/*
 * Answers the currency questions of the finance screens from the currencies table: the data set's
 * default currency, the currency reports are printed in, a currency's short name and euro parity,
 * and the drop-down of currencies. The print currency lives in one static string. WALWYDRUKU fills
 * it with the default on first use, and reset_print_currency empties it so the next use takes the
 * default again. Each lookup opens the currencies table only for its own scope through TableInUse
 * and seeks the code. When the table or the code is missing, the caller's starting value is kept.
 */
#include "bank/currencies.h"

#include <algorithm>
#include <functional>

#include "bank/internal/table_in_use.h"
#include "bank/rate_lookup.h"
#include "bank/rates.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/colors.h"
#include "screen/register_engine.h"
#include "tables/data_sets.h"

namespace vk::bank {

namespace {

// Held between calls for the whole run; empty means not yet chosen.
std::string& print_currency() {
    static std::string held;
    return held;
}

// Runs `read` on the currency's record of the currencies table; false when the table or the code is missing.
bool with_currency(std::string_view code, const std::function<void()>& read) {
    TableInUse currencies(kCurrencyTable, "WKD", "OHP");
    if (!currencies.ok() || !dbf::seek(Value(currency_code(code)))) return false;
    read();
    return true;
}

}  // namespace

std::string WALDOMYSLNA() {
    // The set's currency is trimmed first, so a blank field falls back to the currency
    // WALDOKUMENTU gives for today.
    const std::string_view own = text::alltrim(tables::current_set().currency);
    return own.empty() ? WALDOKUMENTU(Date::today()) : std::string(own);
}

std::string WALWYDRUKU(std::optional<std::string> currency) {
    // The default is put in only when nothing is held, so a currency set earlier survives.
    // Example: with "EUR" held, WALWYDRUKU("USD") returns "EUR" and holds "USD", and a plain call
    // then returns "USD".
    std::string& held = print_currency();
    if (held.empty()) held = WALDOMYSLNA();
    std::string previous = held;
    if (currency) held = *currency;
    return previous;
}

void DISPWALWYDRUKU() {
    const std::string text = "Waluta: " + WALWYDRUKU();
    // The text ends two columns short of the right edge, so its start moves left as the code
    // grows.
    const int col = term::kCols - 2 - static_cast<int>(text.size());
    term::write_at(screen::MW_LINIA() + 1, col, text, term::attr_of(screen::color_var("C_S")));
}

std::string NAZWAWALUTY(std::string_view code) {
    // Starts as the code, so an unknown code or a missing table still yields something printable.
    std::string name(code);
    with_currency(code, [&] { name = dbf::get("SKROT").text_or(); });
    return name;
}

double GETEUROP(std::string_view code) {
    double parity = 0;
    with_currency(code, [&] { parity = dbf::get("P_EURO").num_or(0); });
    return parity;
}

screen::DropDown WALUTYLISTA(std::optional<std::string> extra, bool no_table) {
    screen::DropDown list;
    auto add = [&](const std::string& label, const std::string& code) {
        list.labels.push_back(label);
        list.values.push_back(Value(code));
    };
    if (!no_table) {
        TableInUse currencies(kCurrencyTable, "WKD", "OHP");
        if (currencies.ok()) {
            for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
                const std::string code = dbf::get("WALUTA").text_or();
                add(code + " " + dbf::get("NAZWA").text_or(), code);
            }
        }
    }
    // The two złoty entries are used only when the table gave no row, whether it is missing or
    // empty.
    if (list.labels.empty()) {
        add("ZLS Stary złoty", "ZLS");
        add("ZLN Nowy złoty", "ZLN");
    }
    // The code's 1-based position in the list, with trailing blanks ignored on both sides; 0 when
    // it is absent.
    auto position = [&](std::string_view code) {
        for (size_t i = 0; i < list.values.size(); ++i)
            if (text::rtrim(list.values[i].text()) == text::rtrim(code)) return static_cast<int>(i) + 1;
        return 0;
    };
    if (extra && !text::rtrim(*extra).empty() && position(*extra) == 0) add(*extra + " ?", *extra);
    // When the default currency is not listed, the first entry is chosen rather than 0.
    list.default_index = Value(std::max(1, position(WALDOMYSLNA())));
    return list;
}

void reset_print_currency() {
    print_currency().clear();
}

void register_currency_functions() {
    register_function("WALDOMYSLNA", &WALDOMYSLNA);
    register_function("WALWYDRUKU", &WALWYDRUKU);
    register_function("DISPWALWYDRUKU", &DISPWALWYDRUKU);
    register_function("NAZWAWALUTY", &NAZWAWALUTY);
    register_function(
        "GETEUROP", +[](std::string code) { return Value::number(GETEUROP(code), 8); });
    register_function("WALUTYLISTA", &WALUTYLISTA);
}

}  // namespace vk::bank
