// Names of the module's codes read from their tables (a code missing from its table reads "?"), for the
// screens and reports that show names instead of codes; the pick lists of code fields, and the quick adding of
// a missing code straight from a field.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::assets {

// kind 0: departments (DZIAL), 1: funds (FUNDUSZ). Widths are in characters; the default is the field's.
std::string CZYTAJKOD(int kind, std::string_view code, std::optional<int> width = std::nullopt);
std::string CZYTAJKONTO(int kind, std::string_view code);
std::string CZYTAJOS(std::string_view nrewid, std::optional<int> width = std::nullopt);
std::string CZYTAJGRUPE(std::string_view group, std::optional<int> width = std::nullopt);
std::string CZYTAJTYPD(std::string_view type_kind);

// The code kind of the persons' numbers, as ADDFROMGET counts kinds.
constexpr int kPersonCodes = 2;
// Whether the code (kinds as ADDFROMGET's: 0 department, 1 fund, 2 person, 4 group) is in its table.
bool code_known(int kind, std::string_view code);
// The form in which a typed code is kept in its table: a person's number stands right-aligned in 6 characters, so
// a typed number is completed to it; any other code, and a text that is not a number, as typed.
std::string stored_code(int kind, std::string_view typed);
// A typed code as its table holds it: as typed when the table holds that, else completed to its stored form
// when the table holds that, else as typed.
std::string held_code(int kind, std::string_view typed);

// A pick list over the open table `alias` in `order` of the records whose key begins with `prefix`, started on
// the field's value; the chosen record's value (`value_of`) goes into the field. True when one was chosen. The
// table's order and record are put back.
struct FieldPick {
    std::string alias;
    int order = 1;
    std::string prefix;
    std::string title, heading;
    std::function<std::string()> line;
    std::function<Value()> value_of;
    std::string help = {};  // the list's help identifier
};
bool pick_into_field(const Value& field, const FieldPick& pick);

// The pick lists of code fields.
bool ZDZIALYDZIAL(const Value& field);
bool ZKRSTGRUPA(const Value& field);
bool ZKRST1GRUPA(const Value& field);
bool ZOSOBYNREWID(const Value& field);
bool ZTDOKTYPDOK(const Value& field, const std::string& klass = {});

// The next person number: the last one in number order + 1, 1 after 999999, right-aligned in 6.
std::string GENNREW();
// The lookup of a posting-operation symbol: the algorithms' list, when the posting subsystem is there.
void posting_symbol_lookup(const Value& field);

// The quick-add dialogs: true when a record was added; the values given back by reference.
bool ADDNEWK(int kind, std::string& code, std::string& name);
bool ADDNEWO(std::string& nrewid, std::string& name);
bool ADDNEWD(std::string& text, const std::string& klass);
bool ADDNEWG(std::string& group, std::string& name);
// kind 0 department, 1 fund, 2 person, 3 document type, 4 group: adds the code typed into the field (as its
// name, or as the new code for a type or group) and writes the new code into the field.
bool ADDFROMGET(int kind, const Value& field, const std::string& typed, const std::string& klass = {});

void register_code_lookup_functions();

}  // namespace vk::assets
