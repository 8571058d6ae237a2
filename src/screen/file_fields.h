// File-name fields and choosers: validators of a file name typed into the active form field, the
// directory-walking file chooser and the voivodeship pick list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::screen {

// The active field's file name checked (see tables::check_file_name), the default extension added and shown;
// VALIDFILE reports a failure in a message box, NEWVALIDFILE returns its code silently.
bool VALIDFILE(const Value& extension, const Value& allow_empty = {}, const Value& mode = {});
int NEWVALIDFILE(const Value& extension, const Value& allow_empty = {}, const Value& mode = {});
// The folder a chooser starts in, as an absolute program path, for a typed one ("" the current directory): a
// program path (an absolute one as given), or a host path ("/home/...") under the root or a drive DRIVES.INI
// maps, as its program path with the drive ("C:\\POCZTA"); nothing when it names no directory the program
// reaches.
std::optional<std::string> chooser_folder(std::string_view typed);
// Lets the user walk directories from the given (or the last) one and pick a file matching the mask: its
// full path, or "" when the user gives up. A folder it cannot start in is reported and gives "".
std::string SZPERACZ(const Value& mask = {}, const Value& directory = {}, const Value& from_last = {});
// The voivodeship pick list for the field (the active one when none); the chosen name is written into it.
// The chosen position, 0 on Esc.
int PODAJWOJEW(const Value& field = {});

void register_file_field_functions();

}  // namespace vk::screen
