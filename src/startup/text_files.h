// Delimited text files (bank statements and the like): lines read from numbered file handles, split into trimmed
// fields at a separator, written back joined; a cleaning pass that drops empty fields and a statement's header.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

using Fields = std::vector<std::string>;

struct LineRead {
    std::optional<std::string> line;  // none at the end of the file, on an error, or at an end-of-file character
    int error = 0;                    // DOS error of the read
};
// Reads up to max + 1 bytes and returns the text before the first end-of-line sequence (the whole read when
// there is none, less a closing character 26); the file position is left just after that sequence.
LineRead BFREADLINE(int handle, size_t max = 1024, std::string_view eol = "\r\n");
// BFREADLINE as called by name, (handle, @line, max, , eol): the line goes into the second slot, the DOS error is
// the result.
Value read_line_by_name(Args args);

// The line split at the separator into trimmed fields.
Fields split_fields(std::string_view line, std::string_view separator);

// Calls each(fields, line number, cargo) for every line of the file that is not a comment, while it returns
// true; lines are trimmed first. False when the file cannot be opened.
using LineAction = std::function<bool(const Fields& fields, int line_number, Value& cargo)>;
bool BREADTEXTFILE(std::string_view file, const LineAction& each, std::string_view separator = ",",
                   std::string_view eol = "\r\n", Value* cargo = nullptr, std::string_view comment = ";");
// One line as fields (none at the end of the file); returns the DOS error of the read.
int AREADTEXTFILE(int handle, std::optional<Fields>& fields, std::string_view separator = ",",
                  std::string_view eol = "\r\n");
// Writes the fields joined by the separator, then the end of line; no fields write nothing.
int AWRITETEXTFILE(int handle, const Fields& fields, std::string_view separator = ",", std::string_view eol = "\r\n");

// The fields that are not empty once their double quotes are removed.
Fields DELEMPTY(const Fields& fields);
// A cleaned copy of the file beside it (its name with ".sto"): empty fields removed and a bank statement's
// header skipped. Returns the copy's name, "" on failure (after telling the user why).
std::string F2FNOTEMPTY(std::string_view file, std::string_view separator = ",");
// The Polish letters of Windows-1250 turned into the program's code page, NUL characters removed.
std::string CLEARTOASC(std::string_view text);

// Enters these functions for by-name calls.
void register_text_files();

}  // namespace vk::startup
