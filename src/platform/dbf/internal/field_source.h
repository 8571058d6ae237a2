// The engine's side of the expression compiler's field access: work areas, aliases and fields.
#pragma once

#include "platform/expr/fields.h"

namespace vk::dbf {

expr::FieldSource& engine_field_source();
// Makes the engine the expression compiler's field source (done at start and on the first open).
void install_field_source();

}  // namespace vk::dbf
