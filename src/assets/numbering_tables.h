// Inventory and document numbers on the tables: proposals read from the cards and documents, the checks that
// a number is free, and the post-steps that normalise a typed number in its form field.
#pragma once

#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::assets {

// The next inventory number (11 characters), read from KST; its order and record are put back.
std::string NOWYNRINW(std::string_view typed = {});
// Whether a number may be used for a new card; otherwise the reason is shown and false returned.
bool NOWYN(std::string_view nrinw);
// The next document number of a type (10 characters), read from the current area (DOKRUCH).
std::string NOWYNRDOK(std::string_view typdok);
// Whether the number in the form field is used by no other document of the type (current area, DOKRUCH).
bool KONTRDNRDOK(const Value& field, std::string_view typdok, bool is_new);
// Checks made again while the table's append lock is held, just before a new card or document is stored: a
// number another station has stored meanwhile gives way to the next free one. The message telling the user the
// number given is returned (empty when the number stays), to be shown once the locks are given up. The
// document's check reads the current area (DOKRUCH) and passes over its record `self`.
std::string keep_inventory_number_free(std::string& nrinw);
std::string keep_document_number_free(std::string& nrdok, std::string_view typdok, uint32_t self);
// A typed inventory number aligned as the module's parameter says (right or left in its 11 places).
std::string aligned_nrinw(std::string_view typed);
// Post-steps of the number fields: the typed number aligned in place; always true.
bool PADLNRINW(const Value& field);
bool PADLNRDOK(const Value& field);

void register_numbering_tables();

}  // namespace vk::assets
