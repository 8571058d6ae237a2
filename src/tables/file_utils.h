// Small file services: the binary file object of the spoolers and writers, the delimited text-file reader,
// file-name checks and repairs, file-handle and creation tests, empty values, and the voivodeships.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::tables {

// A file by operating-system handle, with the outcome of its last operation kept in its slots.
class BinaryFile : public Object {
  public:
    std::string class_name() const override { return "BINARYFILE"; }

    std::string FILENAME;
    int HANDLE = -1;
    int ERROR = 0;
    int64_t POSITION = 0;
    int64_t COUNT = 0;
    std::string BUFFER;

    // Each works only on a closed object (false when open) and leaves the file position at 0.
    bool CREATE(std::string_view name, int attribute = 0);
    bool OPEN(std::string_view name, int mode = 0);
    // Opens an existing file for writing at its end, or creates a missing one.
    bool APPEND(std::string_view name);
    bool CLOSE();
    bool SEEK(int64_t offset, int origin = 0);
    // True when exactly n bytes were read.
    bool READ(int64_t n);
    bool WRITE(std::string_view bytes);
    // Closes when open; true when FILENAME does not exist afterwards.
    bool ERASE();

    // The slot of this name (case-insensitive), none for an unknown one; set_slot false for an unknown one.
    Value slot(std::string_view name) const;
    bool set_slot(std::string_view name, const Value& value);

  private:
    bool reset_after(std::string_view name);
};

// A line of a text file: the fields of a data line with its running number, or the whole text of a comment
// line (";" first) with number 0. The callback returns true to stop reading.
using TextLineAction = std::function<bool(const Value& line, int number)>;
// False when the file cannot be opened (reported when report is set). Lines end at CR LF or a lone LF.
bool READTEXTFILE(std::string_view file, const TextLineAction& each, bool report = false,
                  std::string_view delimiter = ",");

// The name with ".ext" appended when its last four characters after the last backslash hold no point;
// blanks at its end stay at the end.
std::string EXTENSION(std::string_view name, std::string_view extension = "DBF");
bool IS_FILE(std::string_view name, std::string_view extension = "DBF");
// Every character a file name may not hold replaced by the first character of replacement.
std::string CHKGENFNAME(const Value& name, const Value& replacement = {});
bool CAN_CREATE(std::string_view name, bool report = false);
bool CAN_OPEN(const Value& n);
int FILES();
Value PUSTE(const Value& value);

// A file name typed into a field, checked: 0 valid, 1 empty and not allowed, 2 holding "*" or "?", 3 cannot
// be created, 4 missing. Mode 0 only checks the text; 1 tests that a missing file can be created, 2 requires
// it to exist, 3 creates a missing one and keeps it. name gets the default extension when the text is sound.
int check_file_name(std::string& name, std::string_view extension, bool allow_empty, int mode);

// The sixteen voivodeships: names padded to 20 characters, and their one-letter codes in the same order.
const std::vector<std::string>& GETWOJ();
const std::vector<std::string>& GETWOJR();
// A code gives the name, a name (padded to 20) its code; "" when not found.
std::string JAKIEWOJ(std::string_view x);

void register_file_utility_functions();

}  // namespace vk::tables
