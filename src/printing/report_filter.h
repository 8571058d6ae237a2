// The record filter a user builds from conditions on a line report's columns: held as data (column, relation,
// typed value, brackets, connector) and evaluated by compiled code over the report's own column expressions, so
// nothing typed ever becomes code. Also its description (the title block's lines and the panel's), the text form
// written for the option-set files' other readers, and the filter description holder of the printouts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/value/value.h"

namespace vk::printing {

struct FilterCondition {
    int column = 0;         // 1-based into the report's columns
    std::string relation;   // "= ", "# ", "> ", "< ", ">=", "<=", "$ "
    Value value;            // text, number or date
    char connector = ' ';   // '&' and, 'U' or, ' ' last
    int open = 0;           // opening brackets before it (0..2)
    int close = 0;          // closing brackets after it (0..2)
};

// A report column as the filter sees it: its expression (compiled at user trust), label and type letter.
struct FilterColumn {
    std::string label;
    dbf::Expression expression;
    char type = 'C';  // C N D L M
};

struct ReportFilter {
    std::vector<FilterCondition> conditions;
    bool case_sensitive = false;
};

// The relations offered for a column of the type (the first two characters of each are the relation).
std::vector<std::string> relations_for(char column_type);

// Checks the conditions before they are used: brackets balanced ("Błędne ustawienie nawiasów !!"), every
// condition with a relation ("Błędnie zdefiniowane relacje !"). On success missing connectors become '&' and the
// last is cleared; the message otherwise (the filter left as it was).
std::string settle(ReportFilter& filter);

// The filter's text in the expression language, for readers of the option-set files and the area's filter text.
std::string filter_text(const ReportFilter& filter, const std::vector<FilterColumn>& columns);

// One line per condition: brackets, label, relation, value, closing brackets, connector.
std::vector<std::string> filter_lines(const ReportFilter& filter, const std::vector<FilterColumn>& columns);

// The filter as an engine expression: the conditions evaluated in their brackets, AND binding before OR, the
// comparisons of the language ("=" keeps its prefix rule). The master filter, when given, is joined by AND.
// Empty when there are no conditions and no master. The filter must be settled.
dbf::Expression build_filter(const ReportFilter& filter, const std::vector<FilterColumn>& columns,
                             const dbf::Expression& master = {});

// A condition as an option-set file holds it: brackets (2+2), column (2 digits), connector, relation, type letter,
// then the value as text. Decoding checks every part; nothing when one does not validate against the columns.
std::string encode_condition(const FilterCondition& condition);
std::optional<FilterCondition> decode_condition(const std::string& text, const std::vector<FilterColumn>& columns);

// The filter description holder: lines describing the active filter, printed in the line reports' title block.
Value JAKIFILTR(const Value& value = {});
// The summary flag of a screen printout and the font flag.
bool WYDLIBSUM(const Value& flag = {});
std::string SETFONT(const Value& value = {});

void register_report_filter_functions();

}  // namespace vk::printing
