// Data groups of the data sets: whether a group's directory holds the files its class requires, the creation of a
// group's files from a template group, the department codes of new invoice groups, and the verification marks the
// administration registers show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/data_sets.h"

namespace vk::tables {

// True when every required entry (creation mode 3, 4 or 5) of `files` exists in the directory; a name with "*" or
// "?" exists when any file matches it. Without `missing` the test stops at the first missing file; with it every
// entry is checked and `missing` receives the missing paths (directory + file name).
bool FINDFILES(std::string_view directory, const std::vector<DataClassFile>& files,
               std::vector<std::string>* missing = nullptr);

// Creates in `destination` every creatable entry (mode 1, 2, 4 or 5) that `source` has and `destination` lacks:
// tables get the source's structure without indexes and, for mode 5, all its records; other files are copied
// byte for byte, a name pattern copying every matching file. Files already in the destination stay untouched.
// On failure the reason is shown, every file this call created is erased again and the result is false.
bool CREATEFILES(std::string_view source, std::string_view destination, const std::vector<DataClassFile>& files,
                 std::string_view description);

// The next department code for a prefix (first three characters of the branch name): prefix + "001" when no
// department code of the table under alias "DEPTS" begins with it, else the highest such code's final three
// digits + 1, written as three digits.
std::string GETNOREG(std::string_view prefix);

// The next number of a set dictionary table (under its alias): the number field of the last record in the number
// order + 1, 1 for an empty table. The area's record and order are put back.
double next_number(std::string_view alias, const char* field, int order);

// ---- the data-group register (tables CLASS and ITEM open under their aliases)
// Prepares a new data group ("D"): locks the CLASS table and puts the next data-group number (highest + 1) into
// item 1 of the buffer; false when the lock fails. "A" is always allowed; other modes are not.
bool SP_CLASS(std::string_view mode, Value& buffer);
// Writes items 1-4 of the buffer (number, name, type, directory) into the current, locked CLASS record; the
// group is no longer marked by the verification.
void RP_CLASS(const Value& buffer);
// The directory of the data group a set uses for a type: false when the set has no item of the type or the
// item's group is missing. Records and orders of ITEM and CLASS are put back.
bool GETPATH(double set, std::string_view type, std::string& directory);
std::optional<std::string> GETPATHCLASS(double set, std::string_view type);

// ---- departments of new invoice data groups (tables ITEM, CLASS and DEPTS open under their aliases)
// The bank account of a set's invoice group: "202" for "03_BA2", "201" otherwise, unless the directory of the
// set's "00_SE0" group holds "sozmem.mem" with MEMKONTOKO ("03_BA2") or MEMKONTOKL (the others) as text.
std::string GETACCOUNT(double set, std::string_view type);
// Records a new data group of a set for its department: groups of type "03_BA1", "03_BA2" and "03_BA5" wait
// for create_pending_departments(); other types are ignored.
void CREATEREG(double set, double group, std::string_view type);
// Gives every waiting "03_BA1" ("S") and "03_BA2" ("Z") group that has no department yet one department record,
// all under the one next code for the branch name's prefix; "03_BA5" groups get none. The waiting list is
// emptied. False when a record could not be appended (those written stay).
bool create_pending_departments(std::string_view branch_name);
void reset_pending_departments();

// While it lives, table numbers name the tables of the class's own module: this module's for the fixed-asset
// classes ("ST_DAT", "ST_ARC"), the suite modules' for every other class.
class ClassTables {
  public:
    explicit ClassTables(std::string_view type);
    ~ClassTables();
    ClassTables(const ClassTables&) = delete;
    ClassTables& operator=(const ClassTables&) = delete;

  private:
    bool previous_;
};

// ---- verification of the data sets (tables HEAD, ITEM, CLASS, GROUP and DEPTS open under their aliases)
// Makes the current set's item list (HEAD on the set, GROUP on its branch) match the modules the set serves and
// gives every item its data group: an existing one, a new one in the branch's directory, or one created or
// completed from a template set the user chooses. False when a lock or an append failed or the user broke off;
// what was written stays.
bool VERIFYSET();
// Verifies every set, then marks the branches, sets and data groups that need attention, removes items and
// groups of unknown types and offers unused groups without a directory for deletion; closes with a message
// (`short_wording`: the shorter one on faults). False when it could not be completed.
bool VERIFYALL(bool short_wording = false);

// ---- verification marks: 1 branch numbers, 2 set numbers, 3 data-group numbers, 4 unused.
// After a reset list 3 holds the number 0, so that an item without a data group is always marked.
void reset_verification_marks();
void add_verification_mark(int list, double number);
bool verification_marked(int list, double number);
// A written data group is no longer marked.
void unmark_group(double number);
// Whether a branch or a set is marked or list 3 holds more than its 0.
bool verification_faults();

void register_data_group_functions();
void register_set_verification_functions();

}  // namespace vk::tables
