// Printing on user-defined forms: a form is a table of text lines ("{" + name + ".DBF"), a file of form parameters
// ("{" + name + ".mem") placing values of expressions on those lines, and an optional table of pictures
// ("[" + name + ".DBF"). W_FORM prints one form for the current record; GETDEFHEADER gives its filled lines.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::printing {

// One value placed on the form.
struct FormValue {
    std::string expression;  // compiled at user trust; an empty one gives an empty text
    std::string picture;     // a picture, or an expression giving one
    int line = 0;            // the form line (record number) it belongs to
    int column = 0;          // 1-based
    std::string kind;        // "EMP", "SPE..." or anything else
};

// The per-value lists of the form parameters F_ZMMAX, F_ZM, F_PI, F_WI, F_KO and F_DR (visible variables).
std::vector<FormValue> form_values();

// A form line with the values of `values` that belong to `line` placed over `text` (cut to `width`); `spe`
// counts the "SPE" values met so far. `has_emp` tells whether an "EMP" value belongs to the line.
std::string place_values(std::string text, int line, int width, const std::vector<FormValue>& values, int& spe,
                         bool* has_emp = nullptr);
// Inserts the control-code entries of a ZNAKI field (up to six entries of a three-digit column and a
// four-character code, column 0 ending the list). With `translate` each code becomes the printer code it stands
// for and the new-page code is left out, `new_page` set; otherwise the four-character texts are inserted.
std::string insert_codes(std::string line, const std::string& entries, bool translate, bool* new_page = nullptr);
// The printer code of one entry's code text.
std::string entry_code(const std::string& code);

void W_FORM(const std::string& form, const Value& key = {}, bool keep_printer = false,
            const std::string& report_name = {});
bool WYDRFOR();
void WNAGFR();
void WLINFR();
void WSTOPAFR();
bool EMIFORM(const Value& mode);
Value GETDEFHEADER(const std::string& form);
bool READMEM(const std::string& form, Value& info);
std::string READFORM(const std::string& directory, const std::string& mask);
void GRAPHPRINT(int top, int rows, bool under_text);
std::string NAMEFOR(const Value& name = {});
void ZERF_ZM();
bool OTWZB(const std::string& file, const std::string& alias, bool exclusive = false);

void register_form_printer_functions();

}  // namespace vk::printing
