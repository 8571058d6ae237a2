// What the two algorithm editors share (internal to src/documents): the elements of a form's parts, the checks
// and choices of their fields, the deletion of a record, and the form itself with its parts and hot keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "documents/internal/form_codes.h"
#include "platform/dbf/dbf.h"
#include "platform/value/value.h"

namespace vk::documents {

// Keys.
constexpr int kF5 = -4, kF6 = -5, kF7 = -6, kF8 = -7, kF9 = -8, kCtrlF3 = -22, kCtrlF4 = -23, kAltF3 = -32,
              kAltF4 = -33, kAltF8 = -37;

// What may only the administrator do: write definitions or run an algorithm (an algorithm reads and writes any
// table of the data set).
constexpr int kWriteLevel = 0;
constexpr int kReadLevel = 5;

std::string last_chars(const std::string& s, size_t n);

int area(const char* alias);
Value field_of(const char* alias, const char* field);
std::string text_of(const char* alias, const char* field);

using Check = std::function<bool(const Value& element, int mode)>;

// An element of a part (its field empty for one only shown) and a field written with the record but not shown.
Value element(const char* field, int row, int col, const std::string& prompt, const std::string& picture,
              std::function<std::string()> shown = {}, Check valid = {}, Check when = {});
Value hidden(const char* field);
Value element_named(const Value& buffer, const char* field);
std::string element_text(const Value& e);
void set_element(const Value& e, const std::string& text);
std::function<std::string()> shown_first(const char* alias, const char* field, size_t n);
std::map<std::string, std::function<void(const Value& element)>>& actions();

// A position in the current area kept while it is looked around in: order, record, and the end of file.
class KeepPlace {
public:
    KeepPlace() : order_(dbf::order()), rec_(dbf::recno()), at_end_(dbf::eof()) {}
    ~KeepPlace() {
        dbf::set_order(order_);
        if (at_end_) {
            dbf::go_bottom();
            dbf::skip();
        } else {
            dbf::go_to(rec_);
        }
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;
    uint32_t recno() const { return rec_; }
    bool at_end() const { return at_end_; }

private:
    int order_;
    uint32_t rec_;
    bool at_end_;
};

// Checks and choices of the fields.
bool required(const Value& e, const std::string& message);
bool taken(const char* alias, int order, const std::string& key, int mode);
bool number_taken(const char* alias, int order, const std::string& prefix, const char* field, double n, int mode);
bool valid_index(const Value& e, const std::string& starter);
void choose_file(const Value& e, const char* mask);
// The directory of an algorithm's table path, when it lies in the data set and exists; empty otherwise.
std::string table_directory(const std::string& table);
// An index file chosen for a path field, the chooser starting in the directory of the table the part's typed
// record names in `table_field` (else in the current one); kept only when one was chosen.
void choose_index(const Value& e, const char* table_field);
std::string choose_field(const dbf::Structure& fields);

void lines_from_first(int lines_area);
bool delete_current(const std::function<bool()>& ask, const std::function<bool()>& remove);
bool ask_plain_delete();

std::string relation_text(const std::string& code);
std::string action_text(const std::string& code);
void choose_code(const Value& e, const std::vector<std::pair<std::string, std::string>>& options);
extern const std::vector<std::pair<std::string, std::string>> kRelations;
extern const std::vector<std::pair<std::string, std::string>> kActions;
bool one_of(const Value& e, const std::vector<std::pair<std::string, std::string>>& options);

double last_field_number(const std::string& prefix);

// One of the two forms: its parts (the header a single record, the lines a list under it), what each part's
// elements are, how the form is drawn, what a new record starts with and how a record is deleted.
struct DefinitionForm {
    int header_area = 0, lines_area = 0;
    int header_bottom = 0;  // last row of the header part; its frame closes on the next row
    int lines_top = 0;      // first row of the lines; the frame, headings and divider stand above it
    Value header_scope, lines_scope;
    const char* help_prefix = "";
    std::function<Value(bool header)> buffer;
    std::function<void()> draw;
    std::function<void(bool header, const Value& buffer)> preset;  // a record being added
    std::function<bool(bool header)> remove;                        // the current record and what hangs on it
};

// The hot keys of a form: {key, label, rights level, condition (NIL: always), what it does}.
struct HotKey {
    int key;
    const char* label;
    int level;
    Value condition;
    std::function<void()> run;
};
void add_keys(std::initializer_list<HotKey> keys);

void run_definition_form(const DefinitionForm& f);

}  // namespace vk::documents
