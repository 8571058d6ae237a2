// Changes to the posting generator's definition tables that the algorithm editors make: cascading deletes, the
// change of an input table's identifier, the renumbering and generation of field algorithms, the index list of
// an output table, the table check and the check of one field algorithm. Each change of many rows holds the
// tables it changes (the common timed retry) and writes one journalled unit: all of it or nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/value/value.h"

namespace vk::documents {

// The keys of the definitions, padded as the definition tables' indexes hold them.
std::string starter_key(const std::string& starter);                            // 10
std::string input_key(const std::string& starter, const std::string& input);   // + 5
std::string record_key(const std::string& starter, const std::string& input, int record);  // + STR(n, 3)

// Removes an algorithm (the current row of "DS" when `row` is given, else the one found) with every input table,
// record definition and field algorithm of it; an input table (of "DT") with its record definitions and their
// field algorithms; a record definition (of "DR") with its field algorithms. False, with the reason shown and
// nothing changed, when a table could not be held or the unit failed.
bool delete_algorithm(const std::string& starter);
bool delete_input_table(const std::string& starter, const std::string& input);
bool delete_record_definition(const std::string& starter, const std::string& input, int record);

// Gives every record definition, field algorithm and the input table of `from` the identifier `to`.
bool change_input_identifier(const std::string& starter, const std::string& from, const std::string& to);

// Numbers the field algorithms of a record definition 1, 2, 3 ... in their order.
bool renumber_fields(const std::string& starter, const std::string& input, int record);

// Adds a field algorithm for each field of the structure the record does not define yet, numbered by the
// field's position; how many were added.
int add_missing_fields(const std::string& starter, const std::string& input, int record,
                       const dbf::Structure& fields);

// The index file names of an output alias, and their replacement by a new list.
std::vector<std::string> output_indexes(const std::string& starter, const std::string& output);
bool save_output_indexes(const std::string& starter, const std::string& output,
                         const std::vector<std::string>& names);

// The table check of a path typed into an editor: the program path when accepted (a required empty name, a
// name with "*" or "?", a path outside the data set and a missing file that cannot be created are refused with
// their messages; the user may still accept a missing one). An existing file is only read; for a missing one a
// probe is created exclusively and deleted. `fields` receives the table's field list when it could be read.
std::optional<std::string> VALTAB(const std::string& name, bool required, const std::string& starter,
                                  dbf::Structure* fields = nullptr);

// The field list of a table path accepted by the generator's path rule; empty when it cannot be read.
dbf::Structure table_fields(const std::string& raw);

// What one field algorithm's check found.
enum class FieldCheck { Correct, MissingField, TypeMismatch, Error };

// Checks one field algorithm of the starter's record against the output table's fields: every input table of
// the algorithm and its main table are opened (the main table on its first record), the expression compiled at
// the user trust level and evaluated under the generator's error handler, and the result shown. Only what it
// opened is closed; the areas it reused get their positions back.
FieldCheck RACTRLFIELD(const std::string& starter, const std::string& field, const std::string& expression,
                       const dbf::Structure& output_fields);

// Called after each row a change writes, with the count of rows written since the hook was set (tests stop a
// process part way through).
void set_definition_step_hook(std::function<void(int)> hook);

void register_algorithm_definition_functions();

}  // namespace vk::documents
