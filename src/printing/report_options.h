// Saved option sets of a line report (".DEW" memory-variable files named by the report's prefix and a short set
// name): the report type, ordering, summary and the filter's conditions. Sets are read back defensively: only the
// set's own names are taken, every condition is checked against the report's columns, and nothing in a file is
// ever compiled or run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printing/report_filter.h"

namespace vk::printing {

struct OptionSet {
    std::string type;  // report type code
    int order = 1;     // ordering number
    bool summary = false;
    ReportFilter filter;
};

// Set names are one to six letters or digits, so that a set file stays beside the report's other sets.
bool valid_set_name(std::string_view name);
// The set file of a prefix and name (prefix + name + ".DEW"); the prefix's own set when the name is empty.
std::string set_file(const std::string& prefix, const std::string& name);

// Writes the set (the filter's text too, for the files' other readers); false when it could not be written.
bool save_option_set(const std::string& file, const OptionSet& set, const std::vector<FilterColumn>& columns);

struct LoadedSet {
    OptionSet set;        // the defaults when the file was refused
    std::string problem;  // why it was refused; empty when loaded
};
// Reads a set: a damaged file, a type not among `types`, or a condition that does not validate gives the
// defaults with the reason.
LoadedSet load_option_set(const std::string& file, const std::vector<FilterColumn>& columns,
                          const std::vector<std::string>& types, const OptionSet& defaults);

// The set names of a prefix, sorted.
std::vector<std::string> option_sets(const std::string& prefix);

// "Kasować?" answered "TAK".
bool TKASOW();

void register_report_option_functions();

}  // namespace vk::printing
