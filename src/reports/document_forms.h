// Asset documents printed on the user-defined forms of their type, from the document register's print key.
#pragma once

#include <cstdint>
#include <string>

namespace vk::reports {

// Prints the current document on its form, offering the full document, its data or the empty form until the
// user gives up.
void DRUK_DOK();
// Prints the form for the document at the record, into a preview when asked; CALLPRINT's result.
double FORMDOK(const std::string& form, uint32_t record, bool preview);
// The form's path without its first "{".
std::string NAZWADOK(const std::string& path);

void register_document_form_functions();

}  // namespace vk::reports
