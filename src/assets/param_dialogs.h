// The parameter dialogs of the administration menu ("PARAMETRY SYSTEMU") and the first-use dialog of a data
// set. Each works on a fresh copy of the parameters; only a user with rights level 0 gets "OK", which writes
// the dialog's own values onto a fresh read of the parameter file. Each returns true when it saved.
#pragma once

#include "platform/value/value.h"

namespace vk::assets {

bool READPARAM(bool first_use);
bool READEWID();
bool READINWENT();
bool READUBEZP();
bool READDEKR();
bool READWYDRUKI();

// Value callback of the document-type fields: a pick list over the document types; the chosen type and kind
// go into the field.
void LISTDOK(const Value& field);

void register_param_dialog_functions();

}  // namespace vk::assets
