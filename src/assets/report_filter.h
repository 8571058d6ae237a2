// The extra report filter: one more card field, chosen by module parameter ST_WDFILTR, that every report range
// tests, and the report header's description of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::assets {

// The filter's choices in the order the parameter dialog offers them: the label and the KST field name stored
// in the parameter (" " for none; "POCHODZENIE" stands for the origin field POCHODZ).
struct FilterChoice {
    const char* label;
    const char* name;
};
const std::vector<FilterChoice>& extra_filter_choices();

// Whether the card passes: positioned on the card by number (or the current KST record with current), it
// passes when there is no filter (field " " or an empty value) or its field equals the value exactly.
bool DODFILTR(std::string_view nrinw, std::string_view field, const Value& value, bool current = false);
// The header text of the filter ("NR FABRYCZNY: ..."); empty when there is none.
std::string TXTDFILTR(std::string_view field, const Value& value);

void register_report_filter();

}  // namespace vk::assets
