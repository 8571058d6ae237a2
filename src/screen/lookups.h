// Table lookups of form fields: the records under a key prefix shown in a pick list with incremental search,
// the search field's post-validation and the default-value lookup built on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/value/value.h"
#include "screen/get_field.h"

namespace vk::screen {

struct Lookup {
    Value line_block;  // the text of one record's line
    std::string heading;
    int order = 0;  // 0: the current order
    Value key;      // the key prefix (text), or for MYDBSEARCH/MYDBDEFAULT a callback giving the whole key
    std::string title;
    Value count_block;   // with footer_block: every record in scope passes through it
    Value footer_block;  // the footer text
    int search_len = 0;  // incremental search when positive
    int search_col = 0;
    Value prefix_block;  // the fixed text shown before the typed search text (default: the key)
    bool always_list = false;
    Value tab_block;
    std::string help_id;  // the list's help (F1)
};

inline constexpr int kLookupCancelled = 0, kLookupChosen = 1, kLookupOnlyOne = 2, kLookupNone = 3;

// Lists the records of the current table whose key begins with the key: 0 cancelled, 1 chosen, 2 the only
// matching record (no list shown unless always_list), 3 none. The table is left on the chosen record, or on
// the one current before; the order is put back.
int MYDBLIST(const Lookup& lookup);
// Post-validation of a search field: on Enter looks up the field's value; a choice ends the form.
bool MYDBSEARCH(const GetRef& field, Lookup lookup);
// Looks up the field's value and puts the found record's value (assign_block) into it; true when found.
bool MYDBDEFAULT(const GetRef& field, const Value& assign_block, Lookup lookup);
// The record number chosen, 0 when none.
uint32_t MYDBCHOOSE(const Lookup& lookup);

void register_lookup_functions();

}  // namespace vk::screen
