// The text-mode file and folder dialogs: a file name to save to (checked for writing), files to open, a
// folder among the program's drives.
#pragma once

#include <optional>
#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// Flags of the file dialogs: explorer style, a question before an existing file is replaced, several files.
inline constexpr int kExplorerFlag = 524288, kOverwritePromptFlag = 2, kMultiSelectFlag = 512;
inline constexpr int kSaveFlags = kExplorerFlag | kOverwritePromptFlag;

// The save dialog: the name typed (the default extension added when it has none), with the question before an
// existing file is replaced when asked; nothing when cancelled. A file output may not go into is refused with the
// reason, and the dialog comes again.
std::optional<std::string> save_file_dialog(const std::string& title, const std::string& default_name,
                                            const std::string& extension, bool ask_overwrite = true);
// The name a save dialog proposes for a report: the report's name with the characters a file name cannot hold
// (a folder separator, a drive colon, wildcards, quotes, semicolons, pipes, controls) turned into "-", or the
// module's short name + "_raport" when it has none.
std::string proposed_file_name(const std::string& report_name);
// Why a file's name cannot be taken for the characters it holds (";", "*", "?", the double quote, "<", ">" and
// "|", which a folder shared from Windows cannot keep), in the user's words; "" when it can.
std::string name_refusal(const std::string& file);
// "Brak dostępu do zbioru: <file>" with the reason a DOS error code gives, for a message box.
std::string no_access_text(const std::string& file, int dos_code);
// 0 when the file can be written: an existing one tested, a missing one created and removed again.
int writable_code(const std::string& file);
// Why a file typed into a dialog cannot be written under the name shown, in the user's words; "" when it can.
// A path that climbs above its drive's root is refused (the root would be taken in its place), as is one
// whose folder does not exist (a path from "\" or "/" starts at the drive's root, not at the machine's).
std::string file_refusal(const std::string& file);

// Why output (a print file, an export, a printout written into a file) may not go into a file, in the user's
// words; "" when it may. It never goes over a file of the installation: a table, index or memo file, a
// memory-variable file, a write journal or a lock of any directory, the drive map, the machine's registry or an
// archive's part; nor into the installation's folder (the one holding the installation directory, "\\TQ\\") or
// below it, save a folder below it that the program offers for output (the current directory, the export
// settings' folder of workbooks, the PDF printer's folder, the folder the caller offers) that is neither the
// installation directory nor the programs' folder; nor into the user's configuration directory; nor over a file
// with another name (a hard link), nor into a file the program holds open here or on another station. Every
// road that writes output into a file asks it before anything is written.
std::string output_refusal(const std::string& file, const std::string& offered = {});
// The same, then why the file cannot be written (no_access_text); "" when it can take the output.
std::string output_write_refusal(const std::string& file);

// The chosen file ("" when cancelled), also left in name; a file that cannot be written is reported and the
// dialog shown again. Filters are {description, pattern, ...}; a folder goes before a name without one.
std::string WIN_GETSAVEFILENAME(Value& name, const Value& title = {}, const Value& filters = {},
                                const Value& flags = {}, const Value& folder = {}, const Value& def_ext = {},
                                const Value& filter_index = {});
// A file to open, walked to from the folder and matched by the chosen filter. With the multi-select flag the
// user picks files one after another (Esc ends): several come back as the folder and the names, each ended by
// NUL, the way the system's dialog returns them.
std::string WIN_GETOPENFILENAME(Value& buffer, const Value& title = {}, const Value& filters = {},
                                const Value& flags = {}, const Value& folder = {}, const Value& def_ext = {},
                                const Value& filter_index = {});
// A file chosen and created: its name in name, its handle in handle; with auto_name the name proposed is made
// of the date and time.
bool WIN_OPENSAVEFILE(Value& handle, Value& name, const Value& title, const Value& filters,
                      const Value& flags, const Value& folder, const Value& def_ext,
                      const Value& filter_index, const Value& auto_name = {});
// A folder chosen among the drives (the current one and those DRIVES.INI maps); "" when cancelled.
std::string WIN_BROWSEFORFOLDER(const Value& title = {}, const Value& flags = {}, const Value& root = {},
                                const Value& initial = {});
std::string C_BROWSEFORFOLDER(const Value& window = {}, const Value& title = {}, const Value& flags = {},
                              const Value& root = {}, const Value& initial = {});
// The aliases of the work areas 1-255, each followed by ";".
std::string ALIASES();

void register_file_dialog_functions();

}  // namespace vk::printing
