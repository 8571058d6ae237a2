// Shared between the users files of the start-up subsystem.
#pragma once

#include "startup/users.h"

namespace vk::startup {

// The user of the current record of the users table.
CurrentUser user_of_record();
// A change of the records of the table open in the current area (the users', their passwords' history) written as
// one unit of the write journal, so that a stop leaves no record half written: the tables layer's
// "ZAPISCALY" (reached by name, as it lies above); run as it is where that layer is absent.
bool write_whole(const std::function<bool()>& write);
void register_login_functions();

}  // namespace vk::startup
