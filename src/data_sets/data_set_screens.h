// The administration of branches, data sets and data groups: the branch form with its save, write and delete
// rules (also used by the installation), the directory check of a branch, the module chooser, the four nested
// registers, the editor of a user's allowed branches and sets, and the reports of the branch register.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::data_sets {

// The branch form on the table under alias "GROUP": mode "A" edits the current branch, any other mode starts
// from blanks; `flags` "I" keeps the identifier, "P" the main directory read-only. The 34-item buffer is filled;
// true when the form was confirmed.
bool GT_GROUP(std::string_view mode, Value& buffer, std::string_view flags = {});
// The save check of the branch register: "D" locks the table and numbers the new branch; "A" gives the sets of
// a renamed branch (its only record) the new code under the set table's lock. False when a lock failed.
bool SP_GROUP(std::string_view mode, Value& buffer);
// Writes the buffer into the current branch record; after an add offers to create the branch's data set.
void RP_GROUP(std::string_view mode, const Value& buffer);
// The delete rule: the last record of a branch code takes the branch's sets and their items with it.
bool KAS_GROUP();
// Edits the current branch outside the register; true when it was written.
bool SETDRVRMG(std::string_view flags = {});
// Validator of a branch's main directory field: an accessible directory, created on request.
bool SPR__PATH(const Value& field);
// The first three characters of the name of each suite module selected in a set's systems.
std::string INSYSTEMS(std::string_view systems);
// The module chooser over a selection of module numbers; false on Esc (the selection unchanged).
bool choose_modules(std::string& systems);

// Edits the allowed branches (GROUPS) and sets (SETS) of the current record of the users table (alias "UZ"):
// the branches first, then the sets of the branches chosen; false when a table or the record lock failed.
bool SETDRVRUSER();
// The branch register and the registers nested in it (administrator only); tables 20-24 stay open.
void SETDRVRSET();

// The report menu of the branch register, and the lines of its reports: the set definitions of the current
// branch or of all, the data groups no item uses, the files of every data class.
void SETDRVRRPT();
std::vector<std::string> set_definition_lines(bool all_branches);
std::vector<std::string> unassigned_group_lines();
std::vector<std::string> data_class_lines();

void register_data_set_screen_functions();
void register_data_set_report_functions();
void register_data_set_register_functions();

}  // namespace vk::data_sets
