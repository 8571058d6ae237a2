// The table catalogue: which table has number n (its descriptor, files, directory source, indexes and
// fields), which system table has name x, and the preparation of a descriptor for opening.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/date.h"
#include "tables/descriptor.h"

namespace vk::tables {

// The module's own tables 91-107; nothing for any other number.
std::optional<TableDescriptor> KO_ST(int n);
// Installation tables of the suite kept by the catalogue itself (users, help, data-set dictionary ...).
std::optional<TableDescriptor> catalogue_table(int n);
// System tables by name: the help table ("KORAHELP") and the make tables ("VEKMAKE", "VEKMOD").
std::optional<TableDescriptor> KO_HELP(std::string_view name);
std::optional<TableDescriptor> KO_MAKE(std::string_view name);

// A new descriptor of table n: the catalogue's own, else the first answer of the suite modules' descriptor
// functions. Nothing when no one knows n.
std::optional<TableDescriptor> KORAFILE(int n);

// Replacement file names for opening a table under other names (the plan of a given year).
struct FileNames {
    std::string dbf;
    std::vector<std::string> ntx;  // position by position; not more than the descriptor has indexes
};
// Resolves the directory (variable, data class of the current set, explicit directory, else ".\") and applies
// an alias and file names.
void KORAPREPARE(TableDescriptor& d, std::string_view alias = {}, const FileNames* names = nullptr,
                 const std::optional<std::string>& directory = std::nullopt);

// Six-character right-aligned text of a number, used in keys of the set dictionary.
std::string SSS(double n);

// Module switches: with a value they store it; they return the previous value.
bool OPUM(std::optional<bool> on = std::nullopt);
bool GETOPENMODE(std::optional<bool> on = std::nullopt);

// Table number -> {work area, DBF name} while areas are remembered.
void SELDICTINIT();
void SELDICTPUT(int n, int area, std::string dbf = {});
std::optional<int> SELDICTSCAN(int n);
void SELDICTREMOVE(int n);
int SELDICTSTATSCAN(int area);
std::string SELDICTTBLSCAN(int area);

// System-table alias -> work area.
void ALWORKINIT();
void ALWORKPUT(const std::string& name, int area);
int ALWORKSCAN(const std::string& name);
void ALWORKREMOVE(const std::string& name);

// A date written in a file name (the eight characters around a "."), or the fallback.
Date date_in_name(std::string_view text, Date fallback);

void register_catalogue_functions();

}  // namespace vk::tables
