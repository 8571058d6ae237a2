// The dialogs of exchange rates: the entry of a missing rate into the rates table, and the rate of a form
// field given per a number of currency units.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::bank {

// With the rates table selected (order 1): asks for the rates of the currency on the date and adds them as a
// record. True when a record was added; false when the user gave up.
bool ask_missing_rate(const std::string& code, Date date);

// The rate of a form field as a rate per unit: the field receives rate / unit (8 decimals) and true is
// returned; on Esc it keeps its value and false is returned. `value` proposes the rate (else the field's
// own).
bool READKURS(const Value& field, const Value& value, const std::string& currency, Date date);

void register_rate_dialog_functions();

}  // namespace vk::bank
