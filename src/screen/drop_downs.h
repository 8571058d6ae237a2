// Drop-downs and combos of form buttons: a drop-down shows the label of its value and opens a small list
// window; a combo shows a code, "»" and a description, takes a typed code looked up in a table or an array,
// and opens a browse to choose one. Value variables are get/set callbacks (called without an argument they
// read).
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"
#include "screen/get_field.h"

namespace vk::screen {

// A DropDownList {labels, values, default index} in C++.
struct DropDown {
    std::vector<std::string> labels;
    std::vector<Value> values;
    Value default_index;  // a number, or NIL

    Value to_value() const;
    static DropDown from_value(const Value& v);
    // Position of the value among the values (exact comparison), 0 when absent.
    int position(const Value& value) const;
    size_t label_width() const;
};

// ---- Over an array
Value DDARNEW(const Value& default_index = {});
void DDARADD(const Value& list, const Value& label, const Value& value);
void DDARDEFAULT(const Value& list, const Value& index);
int DDARPOSITION(const Value& value, const Value& list);
std::string DDARDISPLAY(const Value& list, const Value& value_var);
std::string DDARDESC(const Value& list, const Value& value);
void DDAREDIT(const GetRef& field, const Value& list, const Value& value_var);
// The drop-down window below (or above) a screen place; DDAREPILOG closes the innermost one.
void DDARPROLOG(int top, int left, int rows, int cols, const Value& colour = {});
void DDAREPILOG();

// ---- Over a table (the current work area)
std::string DDDBDISPLAY(const Value& value_var, const Value& key_block, const Value& display_block, int order,
                        int prefix_order, const std::string& prefix);
void DDDBEDIT(const GetRef& field, const Value& value_var, const Value& key_block, const Value& display_block,
              int order, int prefix_order, const std::string& prefix);
long DDSKIP(long n, const Value& key_block, const std::string& prefix);

// ---- Combos
std::string CBDBDISPLAY(const Value& value_var, const Value& key_block, const Value& display_block, int order,
                        int prefix_order, const std::string& prefix, bool strict, const Value& desc_block,
                        const std::string& field_name);
bool CBDBEDIT(const GetRef& field, const Value& value_var, const Value& key_block, const Value& display_block,
              const Value& columns, int order, int prefix_order, const std::string& prefix, bool strict,
              const Value& not_in_list, const Value& desc_block, bool seek_with_prefix);
std::string CBARDISPLAY(const Value& value_var, const Value& rows, const Value& columns,
                        const Value& key_column, const Value& display_column, bool strict,
                        const Value& desc_block, const std::string& field_name);
bool CBAREDIT(const GetRef& field, const Value& value_var, const Value& rows, const Value& rows_text,
              const Value& columns, const Value& value_column, const Value& display_column,
              const std::string& prefix, bool strict, const Value& not_in_list, const Value& desc_block);
// The first row whose column (the row itself for column 0) begins with the value; 0 when none.
int CBARSEEK(const Value& value, const Value& column, const Value& rows, int position = 1);
// Applies a key to the code part of a combo (the text before "»").
void CBDBAPPLYKEY(const GetRef& field, int key);

void register_drop_down_functions();

}  // namespace vk::screen
