// The search and range dialog: a form of search values tied to table expressions (some pairs forming a from-to
// range) and a choice of order; the filled fields become a seek, a WHILE and a FOR over which a temporary index
// is built, then either browsed for the user to pick a record (search) or left open for a report (range).
// The values the user typed are data: the conditions are evaluated in C++ over the caller's compiled
// expressions, never pasted into an expression's text.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

struct SearchDialog {
    Value fields;        // the form fields
    Value descriptions;  // one per field: {expression, order, range start, weight, value block, heading,
                         // condition expression, {parameter, transform}, condition callback}
    Value orders;        // the DropDownList {labels, values, default}
    Value order_keys;    // one index key expression per order
    Value columns;       // the result browse's columns
    bool propose = false;
    bool range_mode = false;
    int top = -1, left = -1, bottom = -1, right = -1;
    int area = 0;
    Value extra_for;     // a program condition text the records must also meet
    Value before_index;  // called with the fields before the index is built
    bool on_copy = false;
    std::string search_prefix;  // what every key of the orders begins with, put before the text typed in the
                                // result browse (as the text transforms put it before the typed values)
    std::string help;           // the help identifier of the order and of the fields not given one of their own
};

struct SearchOutcome {
    bool confirmed = false;
    Value range_text;  // range mode: one line as text, several as an array
    int order_index = 1;
};
SearchOutcome SZUKAJ_OG(const SearchDialog& dialog, int order_index = 1);

// The wildcard test: "*" any run, "?" one character, over the whole text, letters in either case.
bool MYLIKE(const std::string& pattern, const std::string& text);
// Blanks, control characters and characters from code 168 on that are no letters, removed from both ends.
std::string CZYSTE(const std::string& text);
// Range description pieces accumulated into lines closed once longer than 50 characters.
Value range_lines(const std::vector<std::string>& pieces);
// The highest work area in use (1-255), 0 when none.
int MAXWORKAREA();
// The columns with the column of the expression moved to the front.
Value ZAM_PODP(const std::string& expression, const Value& columns);

void register_search_functions();

}  // namespace vk::screen
