// The process's private temporary directory: scratch indexes, report work files and print parts live there
// under names no other process can take or read.
//
// The directory is made on first use under the drive root (so the program's paths reach it), named
// "VKTMP-" and six random characters, readable and writable by its owner alone (0700). It holds whatever the
// process puts in it and is removed, contents and all, when the process ends normally. A child made by fork
// leaves it to the parent. When the root changes (tests set a new one) or the directory has vanished, the next
// call makes a fresh one; every directory made is removed at exit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::os {

// Host path of the private directory; empty when it cannot be made (the root is not writable). The process holds
// it locked while it lives.
std::filesystem::path private_temp_dir();

// Whether a host path names a file in a private directory this process made (none is made to answer).
bool in_private_temp_dir(const std::filesystem::path& host);
// Removes the private directories under the root that no live program holds (left by programs killed or stopped
// by a power cut), with what they hold; never one a program of this or another station still runs with. Returns
// how many went.
int remove_abandoned_temp_dirs();

// A file as messages name it: its program path ("F:\TQ\DANE\KST.NTX"), or its name alone in the private
// directory, whose path means nothing to the user.
std::string shown_file_name(const std::filesystem::path& host);

// Program path ("C:\VKTMP-ab12Cd\RZ000001.NTX") of a name in the private directory that no other call of this
// process returns: stem (at most 4 characters used) followed by a six-digit counter, then ".extension" when one
// is given. Nothing is created: the directory is the owner's alone, so the name stays free until used. Empty
// when the directory cannot be made.
std::string temp_name(std::string_view stem, std::string_view extension = {});

// The same, with the file created empty, exclusively and owner-only (0600). Empty on failure.
std::string create_temp_file(std::string_view stem, std::string_view extension = {});

}  // namespace vk::os
