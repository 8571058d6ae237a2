// The routing of device output: every positioned write of a screen, register or report goes to the current
// printer object, an export writer, or the terminal (the screen, or the print stream into a print file). Report
// text carries "~~" control codes that are split off and turned into printer-object calls. A printer that does
// not take the output raises the printer error; its "Do zbioru" answer sends the run into a file: what a raw
// printer's refused job had taken, then the rest.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"
#include "printing/printer_object.h"

namespace vk::printing {

// The PDF writer when it is the current object (routing's or configuration's); nullptr otherwise.
PrinterRef pdf_writer();

// Routing (the colour is a colour pair for the screen; empty: the window's standard colour).
void WINDEVOUT(const Value& text, const std::string& colour = {});
void WINDEVOUTPICT(const Value& value, const std::string& picture, const std::string& colour = {});
void WINDEVPOS(int row, int col);
void WINSETPRC(int row, int col);
Value WINPROW();
Value WINPCOL();
void WINEJECT();
void FORMDEVOUT(const std::string& text, const std::string& colour = {});

// Printer-object output.
PrinterRef SETLOCALPRINTER(PrinterRef printer);
PrinterRef GETLOCALPRINTER();
void PRNDEVOUT(const std::string& text);
void FRMPRNDEVOUT(const std::string& text);
void PRNDEVOUTPICT(const Value& value, const std::string& picture);
void PRNDRAWBMP(const std::string& file, double col, double row, double width, double height);

// Text split at its codes: each piece's text and the codes that follow it.
struct CodePiece {
    std::string text;
    std::vector<std::string> codes;
    // {text, {codes}}.
    Value to_value() const;
};
std::vector<CodePiece> WINCONVERT(const std::string& text);
Value PLCONVERT(const std::string& text, Value& n);
// Turns one code into a call on the configuration's current object (nothing for an unknown code).
void KS2METHOD(const std::string& code);
// Text converted for a character set: for PRNDEVOUT, or (picture) for PRNDEVOUTPICT.
std::string convert_for_charset(const std::string& text, int char_set, bool picture);

// Writes bytes to the print stream, or closes it, through the printer error: a failed write asks "Powtórzyć",
// "Do zbioru" or "Wyjście z modułu"; false only when the error was not resolved.
bool stream_write(const std::string& bytes);
bool stream_flush();
bool stream_close();
// The printer error for a write the caller makes itself: true to write again, with `file` set when the user
// named a file for the rest ("Do zbioru", which proposes the printout's name with the extension); false when
// the error was given up.
bool ask_printer_error(std::string& file, const std::string& extension = "prn");
// The name of the printout being printed (what "Do zbioru" proposes after a printer error).
void set_printed_document(std::string name);
// True once a printer error sent the output into a file; cleared by taking it.
bool take_redirected();

// The status line of a printout in progress on the bottom row, shown on the terminal as it moves on (a replay
// records the screen each time).
void print_status(const std::string& text);
// A report engine notes that the user stopped its printout (Esc, or paper refused); an export takes the note to
// leave no file of a stopped report.
void note_printout_stopped();
bool take_printout_stopped();

void register_device_output_functions();

}  // namespace vk::printing
