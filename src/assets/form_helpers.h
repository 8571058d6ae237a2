// Form helpers of the module's dialogs: redisplaying named fields and changing a field's picture.
#pragma once

#include <string_view>

#include "platform/value/value.h"

namespace vk::assets {

// Redisplays every field of the list whose name, lower-cased, is among the names.
void ODSWGET(const Value& fields, const Value& names);
// Gives the field named name (compared lower-cased) the picture.
void ODSWPICT(const Value& fields, std::string_view name, std::string_view picture);

void register_form_helpers();

}  // namespace vk::assets
