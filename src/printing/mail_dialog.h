// The dialog of the user's mail settings and its text editor.
#pragma once

#include "platform/value/value.h"

namespace vk::printing {

// "Obsługa poczty": true when confirmed and stored.
bool KORAPARSMAIL();
// The default text in the memo editor (by reference), right-trimmed.
void MOREBODY(Value& text);

void register_mail_dialog_functions();

}  // namespace vk::printing
