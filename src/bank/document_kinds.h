// The user-defined kinds of finance documents (posting kinds): three lists that extend the built-in kind
// lists in the payments tables' index conditions, each kind its two-character code followed by ".".
#pragma once

#include <optional>
#include <string>

namespace vk::bank {

inline constexpr int kPostingKindTable = 245;

// Fills the lists from the posting-kinds table of the directory (its data class's when none is given).
void INITDRDLIST(std::optional<std::string> directory = std::nullopt);
void EMPTYDRDLIST();
// Every kind; the kinds of side "WN"; the kinds of side "MA".
std::string GETDRDLIST();
std::string GETDRDWNLIST();
std::string GETDRDMALIST();

void register_document_kind_functions();

}  // namespace vk::bank
