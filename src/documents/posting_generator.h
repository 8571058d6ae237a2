// The posting generator: user-defined algorithms, kept in five definition tables in the algorithms directory,
// that turn records of input tables into records of output tables (decree lines and vouchers of a period
// close, the voucher export). Conditions, keys and field values are expression texts evaluated at the user
// trust level; every table an algorithm names must lie in a directory of the current data set or in the
// algorithms directory.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calls/error.h"
#include "platform/value/value.h"
#include "tables/descriptor.h"

namespace vk::documents {

// The descriptor of a definition table: "DS" algorithms, "DT" input tables, "DR" output records, "DA" field
// algorithms, "DI" index files of output tables; nothing for any other name.
std::optional<tables::TableDescriptor> KO_GENER(std::string_view name);

// Records of chosen tables that a run took as its main or input records in a pass that wrote, updated or deleted
// an output record: the tables are named by their host files (whatever alias the algorithm gives them), and each
// record taken is noted by the value of one of its fields.
struct TakenRecords {
    std::vector<std::filesystem::path> tables;
    std::string field;
    std::set<std::string> values;
};

// Runs the algorithm of a starter symbol; with `main_table` the starter's main table drives one pass per record;
// with `messages` the final messages are shown. True on success. Records written before a failure stay.
bool VEKGEN(const std::string& starter, bool main_table = false, bool messages = false,
            TakenRecords* taken = nullptr);

// A table or index path of an algorithm as a program path (a bare name lies in the algorithms directory, the
// extension is added when the name has none); nothing when it lies outside the current data set's directories
// and the algorithms directory. The generator and the algorithm editors accept the same paths.
std::optional<std::string> algorithm_path(const std::string& raw, const char* extension);
// The message refusing a path of the starter's algorithm.
std::string path_refusal(const std::string& starter, const std::string& raw);
// The generator's message for a run-time error of an algorithm.
void generror(const ErrorInfo& e);

// Lookup of algorithm names for a form field: the chosen starter is written into the field.
void ZALG(const Value& field);

// The running counters of algorithms: a number given sets the counter; then it is increased and returned.
double NEXTLP(std::optional<double> set = std::nullopt);
double NEXTKOL(std::optional<double> set = std::nullopt);

void register_posting_generator_functions();

}  // namespace vk::documents
