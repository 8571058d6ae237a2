// Test fixtures of the start-up tests: a fresh root directory, a capture of the universal dialog, whole files.
#pragma once

#include <filesystem>
#include <string>

#include "support/dialog_capture.h"
#include "support/temp_root.h"

namespace vk::test {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace vk::test
