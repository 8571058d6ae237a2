// The export of transfers to the suite's form generator: a .DTA file in INI form, one section per transfer
// form, with the print format of the forms chosen once for the run.
#pragma once

#include <string>
#include <string_view>

#include "bank/transfer_row.h"
#include "platform/value/value.h"

namespace vk::bank {

// The print formats: "BPW_1", "BPW2_1", "BPW4_1" (the default). SETFPRZ4 sets one of them and gives the
// format before; READFORMPRZ asks for it (false on Esc).
std::string SETFPRZ4(std::string_view symbol);
bool READFORMPRZ();
// The export file's name asked in the dialog "Plik eksportu"; true when accepted.
bool READFILENAME(std::string& name, std::string_view bank);
// The name checked for writing a new file of the extension (an existing one erased on "Kasowanie").
bool CHECKFILE(std::string& name, bool required = true, std::string_view extension = "DTA");
// The form generator's directory of the current data set from its "VKPARAM.INI" ("" when not set).
std::string GETDTAPATH();
// The default .DTA name in the directory: "BP" + day, minutes, seconds + ".DTA", padded to 64.
std::string default_dta_name(std::string_view directory);
// Writes the rows' forms (mode 1: the serial order's summary form alone, then its attachment printed); the
// number of forms.
int VEKWRITETO(const TransferRows& rows, const std::string& file, int mode, const Value& serial);
// The standard's writer: the file name asked, then the file written; count receives the forms written.
bool VEKEKSPORT(const TransferRows& rows, int& count, int mode, const Value& serial);

// Back to no print format chosen (a new run).
void reset_form_export();

void register_form_export_functions();

}  // namespace vk::bank
