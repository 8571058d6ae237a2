// Whole-file reads and writes by program path, with failures in the DOS numbering the program's messages use.
#pragma once

#include <string>
#include <string_view>

namespace vk::os {

// Reads the whole file into out; returns 0 or the DOS error (2 not found, 3 path not found, 5 access denied ...).
int read_file(std::string_view program_path, std::string& out);

// Writes the file whole, replacing any file of that name in one step: a reader sees the old content or the new,
// never a part, and a failed write leaves the old file as it was. Returns 0 or the DOS error.
int replace_file(std::string_view program_path, std::string_view bytes);

}  // namespace vk::os
