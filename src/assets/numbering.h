// Inventory and document numbers: proposals for new ones and their normalisation in form fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::assets {

constexpr size_t kNrInwWidth = 11;
constexpr size_t kNrDokWidth = 10;

// The letter prefix of a typed inventory number: without leading blanks, cut before its first character that
// is not a letter; empty when the text holds no letter at all.
std::string nrinw_prefix(std::string_view typed);
bool has_letter(std::string_view text);

// The next inventory number given the stored numbers in text order: with a typed prefix of letters the
// greatest number carrying it, otherwise the greatest number without letters, plus one. right_aligned: numbers
// are stored right-aligned (zero-filled when the base is).
std::string propose_nrinw(std::string_view typed, const std::vector<std::string>& numbers, bool right_aligned);

// The next document number given the stored numbers of the type: yearly "    12/2024", else right-aligned.
std::string propose_nrdok(const std::vector<std::string>& numbers, bool yearly, std::string_view year);

// Normalised field values.
std::string pad_nrinw(std::string_view value, bool right_aligned);
std::string pad_nrdok(std::string_view value);

}  // namespace vk::assets
