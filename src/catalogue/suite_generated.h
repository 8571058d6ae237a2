// The suite modules' tables written as data (tools/suite_tables): a descriptor from its generated row, with
// the parts computed at each call (file names from variables, the tax book's account FOR, the document-kind
// FORs of the payments' documents, the product symbol's width).
#pragma once

#include <optional>
#include <string>

#include "tables/descriptor.h"

namespace vk::catalogue {

// The descriptor of table n when the data gives it to that function; none otherwise.
std::optional<tables::TableDescriptor> generated_table(std::string_view function, int n);

// Field-list builders of the invoice and contract modules (POLAFA, POLAFP, POLAWEW, POLAWEWP, POLAOS, POLAZAL,
// POLAZALIFA, POLAUM, POLAUMS, POLAUP, POLAUPS, POLAUMN): each appends the run of fields the tables built with
// it share. False, nothing appended, for an unknown builder.
bool append_field_run(std::string_view builder, tables::TableDescriptor& d);
// The builders by name: each takes a descriptor array and gives it back with its run appended.
void register_field_list_builders();

// The FOR condition of the tax book's "KPRROCZ3.NTX" from MEMCHNGBK, MEMCHNGKBR, MEMMC and MEMMM.
std::string tax_book_accounts_for();

// A file name from a variable holding a bare file-name stem ("FILE" when it holds anything else) and an
// extension.
std::string file_from_variable(const std::string& variable, const std::string& extension);

}  // namespace vk::catalogue
