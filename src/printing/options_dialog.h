// The printout options dialog of a line report, over the caller's report variables (T, ZBS, TNAZ, TNAE, TPIK,
// TTYP, TOPTYP, TINF, TSORT); the caller's filter and order are put back when it is left without running.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::printing {

void OBWYDR(const std::string& prefix, const Value& master = {});

void register_options_dialog_functions();

}  // namespace vk::printing
