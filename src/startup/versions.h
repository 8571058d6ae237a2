// The module's and the library's version texts, and the about box that shows them.
#pragma once

#include <optional>
#include <string>

namespace vk::startup {

enum class VersionText { Module, ModuleSuffix, Library, LibrarySuffix };

// This module's version and suffix: set at its start, and given by the program file's version texts.
inline constexpr const char* kModuleVersion = "12.825";
inline constexpr const char* kModuleVersionSuffix = "0001";

// The text held (empty until set); setting stores the new text and returns the one held before.
const std::string& version_text(VersionText which);
std::string set_version_text(VersionText which, std::string value);

// Version and suffix joined by "." ("12.825.0001"); the version alone when the suffix is empty.
std::string GETMODV();
std::string GETMODVL();
// "wersja " and the module's full version.
std::string BCFGVERTXT();
// The about box lines, ";"-separated, and the box itself.
std::string about_text();
void BCFGINFO();

void reset_versions();
void register_version_functions();

}  // namespace vk::startup
