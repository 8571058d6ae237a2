// The installation of a module into the data sets: a branch and data set for it (found, chosen or created),
// the set's items of the module's data classes and the data groups those items lack, created with their
// tables. Run by the suite's installation step, not by this module's menus. The tables of the set dictionary
// (20 HEAD, 21 ITEM, 22 CLASS, 23 GROUP, 24 DEPTS) are open in their work areas while these run.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"
#include "tables/data_sets.h"

namespace vk::assets {

// The data-class types that get a data group of their own at installation.
const std::vector<std::string>& installed_types();

// Opens the set dictionary and installs every module whose state is 3; closes the tables again.
bool INTEGRGROUP(const std::vector<int>& modules, const std::vector<int>& states);
// Installs one module: into the first branch whose main directory is "\TQ\" and its first set, or else into a
// branch and set chosen or created; then the set's missing data groups and the set's verification.
bool MODIVEK(int module);
// Asks whether to add the module to an existing branch and set ("Dodać") or make a new one ("Nowy"); the
// branch and set chosen or made, as {branch, set} numbers (0 when none).
bool MODIFYGROUP(int module, double& branch, double& set);
// A new branch with the next number and the main directory "\TQ\", edited in the branch form and written with
// its set: one unit, the branch kept whole or taken back. Then, asked, the module's items.
bool CREATEGROUP(int module, double& branch, double& set);
// Writes the 20 branch fields of the branch buffer into the current branch record; unless the form ended with
// Esc, adds a set for the module and, when asked, the module's items. The new set's number comes back in
// `set`.
bool WRITEGROUP(const Value& branch, int module, bool escaped, double& set);
// Adds the set's items of the module's data-class types; `types` collects those of the installed types.
bool MODIVEKITEM(double set, std::vector<std::string>& types, int module);
// Adds the set's item {set, no data group, type} unless the set has one of the type.
bool ADDITEM(double set, const std::string& type, std::vector<std::string>& types);
// Types of the installed types whose item in the set has no existing data group.
std::vector<std::string> CLASSVERIFY(double set);
// Reports the set's items without a data group and creates those marked (all of them unless `ask`): their
// directories first, then the groups with their tables in one unit, all of them or none.
bool ITEMSVERIFY(double branch, double set, const std::string& set_name, const std::string& branch_code,
                 bool ask);
// Makes the data group of a class in the branch's directory: the directory, then in one unit the missing tables,
// the group record and the set's current item linked to it.
bool CREATEDEF(const tables::DataClassRecord& data_class, const std::string& branch_path,
               const std::string& branch_code);
// Creates table n of the catalogue, empty, in the directory.
bool CREATETBL(int number, const std::string& directory);

void register_install_group_functions();

}  // namespace vk::assets
