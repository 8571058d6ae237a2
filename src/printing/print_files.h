// Print files: the manager that lists, shows, deletes and prints ranges of pages of the print files in a
// directory, the page loop that sends a print file to the printer object, and the protected writes of a file
// opened on the printer record's target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::printing {

// One print file of the manager: its name as the program shows it and the exact directory entry.
struct PrintFile {
    std::string name;
    std::filesystem::path host;
    uintmax_t size = 0;
    Date date;
    std::string time;
};

// The name padded to 12, the size in whole units right-aligned in 6 ("MB", "kB", "B "), the date and time.
std::string FILELINE(const PrintFile& file);
// The regular files whose names match the mask (without regard to case) in the mask's directory, by name.
std::vector<PrintFile> print_files(const std::string& mask);

// The manager (mask "*.prn" by default).
void PRNVIEWPRN(const std::string& mask = "*.prn");

// The viewers a report opens: a print file (or preview) in the full-screen viewer, the print-file manager.
class PrintViewers {
  public:
    virtual ~PrintViewers() = default;
    virtual void view(const std::string& name);
    virtual void manage(const std::string& mask);
};
// The program's own viewers unless others are set (null: its own again).
void set_print_viewers(PrintViewers* viewers);
PrintViewers& print_viewers();

// Prints a range of pages of a print file (asked, or all with no_ask).
void PRNPAGES(const std::string& file, bool no_ask = false);
void print_pages(const std::filesystem::path& host, const std::string& name, bool no_ask);
// The page loop over an open file: pages from..to through the printer object; false when nothing was printed.
bool PRNPAGESP(int fd, int from, int to, const std::string& document);
// The pages from..to of an open file on the printer already prepared, without starting a document: the width
// code of the longest line first; each line converted from the code page when one is given ("MAZOVIA": to
// Mazovia, any other: from Windows-1250); empty lines only with keep_empty; both limits empty print every page.
void PRNPAGESP1(int fd, const Value& from, const Value& to, const std::string& code_page, bool keep_empty);
// Lets the user choose one of the machine's printers, makes it current with a default record and prepares it;
// false (after the message) when there is none, the user gave up or it cannot be prepared.
bool STARTWINPRN();
// Prints a whole text file on a printer chosen on the spot; false when nothing was printed.
bool PRINTFILE(const std::string& file);
// Text to the printer object, cut at CR LF and FF CR into lines and pages.
void FILEDEVOUT(const std::string& text);
// The longest line of an open file (-1 for an empty one or a handle not open), up to the first non-blank line with
// first_only; the file is rewound.
int SZERWIER(int fd, bool first_only);
// Opens the printer record's target for appending: a handle, or -1 when the user gave up.
int OPENPRNFILE(const std::string& prefix = {});
// Writes all of the text, asking again while part of it remains unwritten; true when everything was written.
bool WRITETO(int handle, const std::string& text, const std::string& prefix = {});

void register_print_file_functions();

}  // namespace vk::printing
