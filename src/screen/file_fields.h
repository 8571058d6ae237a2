// File-name fields and choosers: validators of a file name typed into the active form field, the
// directory-walking file chooser and the voivodeship pick list.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::screen {

// The active field's file name checked (see tables::check_file_name), the default extension added and shown;
// VALIDFILE reports a failure in a message box, NEWVALIDFILE returns its code silently.
bool VALIDFILE(const Value& extension, const Value& allow_empty = {}, const Value& mode = {});
int NEWVALIDFILE(const Value& extension, const Value& allow_empty = {}, const Value& mode = {});
// Lets the user walk directories from the given (or the last) one and pick a file matching the mask: its
// full path, or "" when the user gives up.
std::string SZPERACZ(const Value& mask = {}, const Value& directory = {}, const Value& from_last = {});
// The voivodeship pick list for the field (the active one when none); the chosen name is written into it.
// The chosen position, 0 on Esc.
int PODAJWOJEW(const Value& field = {});

void register_file_field_functions();

}  // namespace vk::screen
