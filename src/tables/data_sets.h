// Data sets: the data classes of the suite and the classes each system uses, the descriptor of the current data
// set (every table of a data class opens in the directory the set gives that class), and the choice of branch
// and set at start and from the menu.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/value/value.h"

namespace vk::tables {

// ---- data classes
struct DataClassFile {
    std::variant<int, std::string> table;  // table number, or file name (wildcards allowed)
    int creation = 0;                      // 0 never, 1/2 created, 3 required, 4 created and required, 5 copied
    int archive = 0;                       // 0 no, 1 yes, 2 when present
};
struct DataClassRecord {
    std::string type;  // six characters
    std::string description;
    std::optional<std::string> subdir;  // relative to the branch main directory
    std::optional<int> sharing;         // 1 one group for every set, 0 a group per set
    std::vector<DataClassFile> files;

    Value to_value() const;
};
std::optional<DataClassRecord> KORASETFILES(std::string_view type);
// The types of every data class, in the order of the class list.
std::vector<std::string> data_class_types();
// The data-class types system n uses ("05_WAL" last); empty for a system without data classes.
std::vector<std::string> KORASETSYSTEMS(int system);

// ---- the set descriptor
struct ClassEntry {
    std::string directory;  // trimmed
    double group = 0;
    std::string group_name;
    std::string type;
};
struct SetDescriptor {
    double set = 0;
    std::string set_name;
    std::string branch_code;
    double branch = 0;
    std::string branch_name;
    std::map<std::string, ClassEntry> classes;
    std::string name1, name2, name3, postal_code, city, street, phone, fax, tax_number;
    std::string form_lines[7];
    std::string currency;
    std::string systems;
    std::string branch_dir;
    std::string regon;

    // The 26-item array (class map as a dictionary).
    Value to_value() const;
    static SetDescriptor from_value(const Value& v);
    // Item i (1..26) as a value.
    Value item(int i) const;
};

const SetDescriptor& current_set();
void set_current_set(const SetDescriptor& d);
// Back to the empty descriptor of a fresh run.
void reset_data_sets();

// The directory of a data class in the current set: "" and found = false when the set has none.
std::string SETDRVRPATH(std::string_view type, bool* found = nullptr);
const ClassEntry* SETDRVRCLASS(std::string_view type);

// Filters of the choice: called with the branch (or set) record current. Empty: the user's defaults.
using RecordFilter = std::function<bool()>;

// The choice of branch and set; true when a set became current.
bool SETDRVRGET(const Value& main_class, bool use_last, bool quiet, const RecordFilter& branch_filter = {},
                const RecordFilter& set_filter = {});
// Whether the last choice failed because a table of the installation could not be opened (the opener showed
// why), rather than by the user's or the rights' decision.
bool set_choice_tables_failed();
// The choice of a branch and then one of its sets among those passing the filters (both tables open); false on
// Esc or when there is nothing to choose. `branch` and `set` bring the preselection and take the choice.
bool choose_branch_and_set(double& branch, double& set, const RecordFilter& branch_filter,
                           const RecordFilter& set_filter);
bool SETDRVRREAD(SetDescriptor& out, double branch, double set, const Value& main_class,
                 const RecordFilter& branch_filter = {}, const RecordFilter& set_filter = {});
// Restores the module's parameter variables from the main class directory of a set.
bool READCONFIG(const Value& main_class, const SetDescriptor& d);
std::map<std::string, ClassEntry> SETGETPATH(double set);
// The station's last-choice file "LAST_nnn.CFG" in the user's configuration directory: writes {branch, set},
// or reads them (true when dated today).
bool SETDCOLD(bool write, double& branch, double& set);
bool SETDRVRSINGLETON(std::optional<bool> flag = std::nullopt);

// The branches and sets a user may work in: the selection texts GROUPS and SETS of his users-table record.
struct UserSets {
    std::string branches;
    std::string sets;
    bool allows_branch(double branch) const;
    bool allows_set(double set) const;
};
// The current user's, read from his active record of the users table (opened for it when it is not open);
// none when the table does not open or holds no such record.
std::optional<UserSets> current_user_sets();

// ---- set lists and department codes (for the other modules of the suite; this module calls none of them)
struct SetEntry {
    std::string branch_code;
    std::optional<double> branch;  // none when the set's branch is missing
    std::string set_name;
    double set = 0;
};
// Every set passing both filters (each called with the set record current), in the order of branch code,
// symbol and name. The set and branch tables must be open.
std::vector<SetEntry> GETSETS(const RecordFilter& system_filter = {}, const RecordFilter& user_filter = {});
// Lets the user pick several sets that a system uses and the user may work in; a single possible set is taken
// without asking. Empty on Esc or when there is none.
std::vector<SetEntry> CHOOSESETS(int system);
// Makes a set current, restores the module's parameters kept with its sales parameters and records its
// department codes.
void WCZYTAJZESTAW(const SetDescriptor& d);
// The directory of the data group bound to a department of a kind; "" when there is none.
std::string DEPTPATH(std::string_view department, std::string_view kind);
// Whether system n uses the current set.
bool ISMOD(int system);
// Department codes recorded by WCZYTAJZESTAW (invoice and delivery groups), and their comparison.
std::string IDENTFA();
std::string IDENTDO();
bool REJESTRFA(std::string_view code);
bool REJESTRDO(std::string_view code);

void register_data_set_functions();
void register_set_list_functions();

}  // namespace vk::tables
