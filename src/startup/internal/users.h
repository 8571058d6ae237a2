// Shared between the users files of the start-up subsystem.
#pragma once

#include "startup/users.h"

namespace vk::startup {

// The user of the current record of the users table.
CurrentUser user_of_record();
void register_login_functions();

}  // namespace vk::startup
