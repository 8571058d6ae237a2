// Names of the module's codes read from their tables (a code missing from its table reads "?"), for the
// screens and reports that show names instead of codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk::assets {

// kind 0: departments (DZIAL), 1: funds (FUNDUSZ). Widths are in characters; the default is the field's.
std::string CZYTAJKOD(int kind, std::string_view code, std::optional<int> width = std::nullopt);
std::string CZYTAJKONTO(int kind, std::string_view code);
std::string CZYTAJOS(std::string_view nrewid, std::optional<int> width = std::nullopt);
std::string CZYTAJGRUPE(std::string_view group, std::optional<int> width = std::nullopt);
std::string CZYTAJTYPD(std::string_view type_kind);

void register_code_lookup_functions();

}  // namespace vk::assets
