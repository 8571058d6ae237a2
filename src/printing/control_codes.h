// Printer control codes: the active code table ("~~" names for printer objects, CR LF and FF CR for print files,
// or a dot-matrix driver's bytes), the codes as report text asks for them, and the width codes that make a line
// of n characters fit the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::printing {

inline constexpr int kCodeSlots = 30;
// Slots of the code table that reports use by number.
inline constexpr int kCodeInit = 3, kCodeReset = 4, kCodeNewLine = 5, kCodeNewPage = 6, kCode10Cpi = 7,
                     kCode12Cpi = 8, kCode17Cpi = 9, kCode20Cpi = 10;

// One code table: the texts by slot (1-based in the program, codes[0] is slot 1), with the labels the code
// chooser shows and the slot number of each label.
struct ControlCodeTable {
    std::vector<std::string> codes;
    std::vector<std::string> labels;
    std::vector<int> slots;
};
// The table of printer objects ("~~NL    " ...) with its 26 labels for slots 5-30, and that of print files.
const ControlCodeTable& object_code_table();
const ControlCodeTable& file_code_table();
const ControlCodeTable& active_code_table();
// Makes a dot-matrix driver's table active.
void install_code_table(ControlCodeTable table);
void WINCHNG2PRN();
void WINCHNG2FILE();

// The current printer record's slot n ("" beyond it), and a change of it (the old value returned).
Value config_slot(int slot);
Value set_config_slot(int slot, const Value& value);

// The active table's text of a slot; slots other than 1, 5 and 6 only while the printer record has codes on.
// With a new value the slot is replaced under the same rule and the old text returned.
std::string PRNPARGET(int slot, const std::optional<std::string>& new_value = std::nullopt);
// A copy of the active table (1), its labels (2) or slot numbers (3); NIL for another n.
Value PRNPARINTER(int n);
// The code chooser "Wybierz kod sterujący": the chosen slot, 0 on Esc.
int PRNGETCODE(int default_slot);
// Sends the code of a slot to the printer.
void PRNOUTCODE(int slot);
void NORMAL();
void ELITE();
void KONDENS();

// The characters a line of report text prints: its length without the printer objects' eight-character "~~"
// codes, the active driver's codes (those that begin with a control character) and other control characters.
int printed_width(std::string_view line);
// The part of a line that prints in the columns from..to-1 (0-based; npos: to the end), with the codes among them
// and those just before them.
std::string printed_columns(std::string_view line, size_t from, size_t to = std::string_view::npos);

// The width code for a line of n characters on the current printer, and the widest line it takes.
std::string PRNWIDTH(int n);
int PRNWIDMAX();
int PRNLENGTHPRN();
int PRNWIDTHPRN();
// A Windows printer object's width code: "" when n fits the width; else "~~W" and the pitch that makes n
// (capped at three widths) fit the line length in inches, padded to eight.
std::string std_width_code(int n, int width, double line_inches);
// The four-step choice on a driver's 10, 12, 17 and 20 CPI codes (empty ones are never chosen).
std::string driver_width_code(int n, int width, const std::string& cpi10, const std::string& cpi12,
                              const std::string& cpi17, const std::string& cpi20);

}  // namespace vk::printing
