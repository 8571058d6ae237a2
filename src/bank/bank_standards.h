// The dictionary of bank standards: which export standard (and default export directory) the transfers of a
// payer's bank are written in, keyed by the bank number (the first six characters of the payer's account).
// Loaded at start, kept in memory, edited in a small browse and saved whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/transfer_row.h"
#include "platform/value/value.h"

namespace vk::bank {

// The dictionary's file.
inline constexpr std::string_view kStandardsFile = "\\TQ\\INSTAL\\STDBANK.CFG";
// The key of the entry that stands for "no conversion".
inline constexpr std::string_view kNoConversionBank = "Bez   ";

// Loads the file into the dictionary: the default entry when it is missing or unreadable, entries of the old
// form (the standard's name alone) turned into {name, ""}.
void ABANKINIT();
// The bank's standard name, export writer and default export directory; nothing for an unknown bank.
std::optional<std::string> ABANKSCAN(std::string_view bank);
std::optional<std::string> ABANKBLSCAN(std::string_view bank);
std::optional<std::string> ABANKPATHSCAN(std::string_view bank);
// The standard of the bank's entry, nullptr for an unknown bank or a name no standard begins with.
const BankStandard* standard_of_bank(std::string_view bank);
// Stores or replaces the bank's entry {standard, directory}, first dropping the default entry.
void ABANKPUT(std::string_view bank, const Value& entry);
// Removes the bank's entry; the last one removed brings the default entry back.
void ABANKREMOVE(std::string_view bank);
// Writes the dictionary to its file; false when that failed.
bool ABANKWRITE();
// The standards' names in their order.
std::vector<std::string> APODPCNV();
// True when some row's payer account begins with a bank number of the dictionary.
bool ISCONVER(const TransferRows& rows);
// The dictionary as {bank, {standard, directory}} pairs (a copy).
Value bank_dictionary();

// The editor: the browse of the entries with adding, removing and changing; Enter saves.
void ABANKEWID();

// Back to the default dictionary (a new run).
void reset_bank_dictionary();

void register_bank_standard_functions();

}  // namespace vk::bank
