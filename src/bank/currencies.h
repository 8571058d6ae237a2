// The currencies table and the print currency: the default currency of the data set, the currency reports are
// printed in, a currency's short name and euro parity, and the drop-down list of currencies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen/drop_downs.h"

namespace vk::bank {

// The data set's currency, else the currency of today.
std::string WALDOMYSLNA();
// The print currency (the default currency until one is set); with a currency it is set and the previous one
// returned.
std::string WALWYDRUKU(std::optional<std::string> currency = std::nullopt);
// "Waluta: " and the print currency on the row below the action bar, at the right.
void DISPWALWYDRUKU();
// The currency's short name, or the code itself when the table does not know it.
std::string NAZWAWALUTY(std::string_view code);
// The currency's euro parity, 0 when unknown.
double GETEUROP(std::string_view code);
// One entry per currency (code, blank, name), unless no_table; old and new złoty when there is none; `extra`
// added with " ?" when the list lacks it; the default currency's entry chosen.
screen::DropDown WALUTYLISTA(std::optional<std::string> extra = std::nullopt, bool no_table = false);

// Forgets the print currency (a new run).
void reset_print_currency();

void register_currency_functions();

}  // namespace vk::bank
