// The module's dialogs build their small forms with the screen toolkit's form.
#pragma once

#include "screen/dialog_form.h"

namespace vk::assets {

using screen::DialogForm;
using screen::held_value;

}  // namespace vk::assets
