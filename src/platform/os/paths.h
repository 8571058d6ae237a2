// The program's Windows paths on this machine: drive letters map to directories, "\" and "/" both separate, each
// component is found case-insensitively among existing entries, and names cross to the system in UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::os {

// The directory that stands for the current drive's root. Other drive letters come from the file "DRIVES.INI" in
// that root (lines "F=/some/dir"); an unmapped letter is the root itself.
void set_root(const std::filesystem::path& root);
const std::filesystem::path& root();
// Host directory of a drive letter.
std::filesystem::path drive_dir(char letter);
// The letters DRIVES.INI maps, in order.
std::string mapped_drives();

// The current drive letter (upper case) and the current directory of a drive, as program paths ("\TQ\ST").
char current_drive();
void set_current_drive(char letter);
std::string current_dir(char letter = 0);
// Makes a directory current (program path, may name a drive); false when it does not exist.
bool change_dir(std::string_view program_path);

// Host path of a program path. Existing components are matched without regard to case; missing ones keep the
// spelling the program gave.
std::filesystem::path to_host(std::string_view program_path);
// Program path (CP852, "\" separators) of a host path under the root (the current drive's letter) or under a
// drive DRIVES.INI maps (that drive's letter; the deepest directory wins); other host paths come back in CP852.
std::string from_host(const std::filesystem::path& host);
// Host file name (UTF-8) of a CP852 name, and back.
std::string host_name(std::string_view cp852_name);
std::string program_name(std::string_view host_name);

// The station's own directory for what belongs to the user on this machine rather than to the shared
// installation: $XDG_CONFIG_HOME/vekst, else ~/.config/vekst.
std::filesystem::path user_config_dir();

// The DOS error number the program's messages use for an errno value (2 not found, 3 path not found, 5 access
// denied, 32 sharing violation ...).
int dos_error(int errno_value);
// What the user reads of an operating-system error (errno): a Polish sentence, the number for one not named.
std::string error_text(int errno_value);

}  // namespace vk::os
