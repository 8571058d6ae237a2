// Helpers for the program's Windows paths ("F:\TQ\DANE\", drive letters compared in upper case), file names,
// small file operations, the module's memory-file names and a few small values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

// Paths.
std::string PATHSLASH(std::string_view path);     // trimmed, with a trailing "\" unless empty or ending in "\" or ":"
std::string PATHNOTSLASH(std::string_view path);  // trimmed, without one trailing "\"
bool PATHEXIST(std::string_view path);            // the directory exists ("C:\" tests drive C's current directory)
bool PATHPREPARE(std::string_view path);          // creates every missing level from the root down
bool PATHACCESIBLE(std::string_view path);        // a file can be created in the directory and erased again
bool ISREADABLE(std::string_view path);           // the drive (above B) and its current directory are there
// The path's components from the last to the first: C:\A\B.TXT gives B.TXT, A, C:; \A\B gives B, \A.
std::vector<std::string> PATHTODIR(std::string_view path);

// File names.
std::string EXTRACTPATH(std::string_view file, bool slash = false);  // before the last "\"
std::string EXTRACTFILE(std::string_view file);                      // after the last "\"
std::string EXTRACTNAME(std::string_view file);  // the file name before its last "."; "" when it has none
std::string EXTRACTEXT(std::string_view file);   // the file name after its first "."

// The module's memory-file names, from the short module name.
std::string PATHDEF();            // key macros: short name + "DEF" in 8 places + ".MEM"
std::string PATHDIR(int n = 0);   // short name + "DIR" in 8 places + ".MEM", or + "." + n in three digits
std::string PATHPASW();           // DIRSYS + short name + "PASW" in 8 places + ".MEM"
std::string PATHMEM(std::string_view data_class);  // the data class's directory + short name + "MEM" + ".MEM"

// Files and directories.
bool DIREXIST(std::string_view dir);
bool DIREMPTY(std::string_view dir);  // at most the directory's own entries: also true when it is not there
// Erasing and renaming refuse a file that any work area or program holds open.
bool KILLFILE(std::string_view file);  // true when the file is not there afterwards
bool VEKFRENAME(std::string_view from, std::string_view to);
// Erases the files of the directory one by one, stopping at the first that cannot be erased.
bool CLEARDIR(std::string_view dir);
// Copies when the source exists and the target does not; message receives why not (or the copy failure).
bool FCOPY(std::string_view from, std::string_view to, std::string* message = nullptr);
// Free bytes of the drive a path names ("F:..."), or of the current drive; 0 when it cannot be told.
double DISKFREE(std::string_view path);
// Total size in bytes of the files matching a mask ("\DANE\ST\*.DBF"; "*" and "?" in the name only).
double FILESIZE(std::string_view mask);

// Small values.
std::string USERTOCHAR();  // the current user's number in 2 places, right-aligned
Value MSCARRAY();          // {"styczeń", "01"} ... {"grudzień", "12"}
bool EVEN(double n);
// Up to 10 callers from the given level outwards, each separator + name in 12 places + "(line)" in 6.
std::string CALLSTACK(std::string_view separator = ";", size_t from_level = 0);
size_t ECTRACTPATH(std::string_view text);  // 1-based position of the last blank-separated word, 0 when none
void PALTD(std::string_view id);

// Enters these functions for by-name calls.
void register_path_helpers();

}  // namespace vk::startup
