// Shared between the users files of the start-up subsystem.
#pragma once

#include "startup/users.h"

namespace vk::startup {

// Opens a table of the catalogue by number in its own work area; false when it cannot be opened.
bool open_catalogue_table(int number, const char* mode);
// The user of the current record of the users table.
CurrentUser user_of_record();
void register_login_functions();

}  // namespace vk::startup
