// Where printer output goes: a printer or a print file (USTAW_SETPRN), the file the user names for a report
// (PRNSETOUTFILE, VALIDDEVICE), the program's private directory for temporary print files, and the small
// wrappers of the printer configuration.
#pragma once

#include <filesystem>
#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// Switches output to a printer or a print file; true when output now goes there. A file name without a dot
// gets ".prn"; an existing file is deleted or appended to as the user says (appended without asking when
// keep_file is given and not empty). Nothing changes when a check fails.
bool USTAW_SETPRN(const std::string& target, const Value& keep_file = {});
// What becomes of an existing file that output is about to go into: "Zbiór wydruków <name> istnieje" asks
// "Kasowanie" (the file deleted), "Dopisywanie" (kept for the output to be appended; so does Esc) or
// "Rezygnacja". Output that cannot be appended to a file (a drawn document, written whole) is offered
// "Kasowanie" and "Rezygnacja" only, Esc giving up. True when the output may go there; false when given up or
// the file can be neither deleted nor written (said). Nothing is asked for a file that does not exist.
bool settle_existing_file(const std::string& name, const std::filesystem::path& host, bool can_append);
// The file a print-file target names (upper case, ".prn" without an extension), on the host.
std::filesystem::path print_file_path(const std::string& target);
// The same for a print file the program names by its host path (temporary files); `name` is shown in messages
// and becomes the printer record's target.
bool set_print_file(const std::string& name, const std::filesystem::path& host, bool keep_file);
// Opens the print stream into a plain name in the current directory (appended); false with the error text
// when the name holds a drive or path or the file cannot be opened.
bool open_plain_file(const std::string& name, std::string& error);

// Asks the print file's name and switches output to it; true when output now goes to the file.
bool PRNSETOUTFILE();
// Checks the name of a print file in the field (".PRN" appended when it has no extension of up to three
// characters); on failure a message and the name as typed.
bool VALIDDEVICE(Value& name);

// The program's private directory for temporary files (os::private_temp_dir).
const std::filesystem::path& private_temp_dir();

void CZYT_PAR_DRUK();
void SETUP();
void SETUPD();
void FPRNVIEWPRN();

void register_print_target_functions();

}  // namespace vk::printing
