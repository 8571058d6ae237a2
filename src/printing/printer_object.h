// The device interface of the print pipeline: the printer object every report writes to, the export writer that
// takes rows of cells instead of text, and which of them is current. Printer classes and export writers plug in
// here; the routing of device output (device_output.h) calls them.
#pragma once

#include <memory>
#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// One print job's printer. Writing operations return false when the printer did not take the output.
class PrinterObject : public Object {
  public:
    std::string class_name() const override { return "PRINTEROBJECT"; }

    virtual bool Create() { return true; }
    virtual bool Destroy() { return true; }
    virtual bool StartDoc(const std::string& name) = 0;
    virtual bool EndDoc() = 0;
    virtual bool NewPage() = 0;
    virtual bool NewLine() = 0;
    virtual bool TextOut(const std::string& text) = 0;
    // A font change: an empty name, a size or pitch of 0, a character set of -1 leave that part as it is.
    virtual void SetFont(const std::string& name, double size, double pitch, int char_set = -1) {
        (void)name, (void)size, (void)pitch, (void)char_set;
    }
    virtual void Bold(int weight) { (void)weight; }
    virtual bool DblWidth(bool on) { return (void)on, false; }
    virtual void UnderLine(bool on) { (void)on; }
    virtual void Italic(bool on) { (void)on; }
    virtual bool SuperScript(bool on) { return (void)on, false; }
    virtual bool SubScript(bool on) { return (void)on, false; }
    // Moves the print position (a raw printer writes new lines and blanks to get there).
    virtual bool SetPrc(int row, int col) = 0;
    virtual void WSetPrc(int row, int col) { SetPrc(row, col); }
    virtual int PRow() const = 0;
    virtual int PCol() const = 0;
    virtual int MaxRow() const = 0;
    virtual int MaxCol() const = 0;
    // The character set the text is converted for (255 CP852, 2 HTML, 256 Mazovia, 257 overstrike, else
    // Windows-1250); a set of -1 only reads it.
    virtual int CharSet(int set = -1) = 0;
    // The code that makes a line of n characters fit the page width ("" when it fits as it is).
    virtual std::string CharPrnWidth(int n) = 0;
    virtual bool IsStd() const { return false; }
    // The PDF writer answers true; only it takes the font size and colour codes.
    virtual bool IsPdf() const { return false; }
    virtual void SetPrintQuality(int dpi) { (void)dpi; }
    virtual void SetColorFill(double red, double green, double blue) { (void)red, (void)green, (void)blue; }
    // Registers a picture to be drawn on every page of the document (the first of a form's pictures with
    // `first`); printers that draw no pictures ignore it.
    virtual void SetImage(const std::string& file, double col, double row, double width, double height, bool first) {
        (void)file, (void)col, (void)row, (void)width, (void)height, (void)first;
    }
    // A picture in a box of character cells from (col, row), 1-based, width by height cells.
    virtual void DrawImage(const std::string& file, double col, double row, double width, double height) {
        (void)file, (void)col, (void)row, (void)width, (void)height;
    }
};
using PrinterRef = std::shared_ptr<PrinterObject>;

// The printer object of a value (nullptr for anything else), and the value of one.
PrinterRef printer_of(const Value& value);
Value printer_value(const PrinterRef& printer);

// The routing's current object (SETLOCALPRINTER/GETLOCALPRINTER) and the configuration's (SETOBJPRINTER/
// GETDEFPRINTER). Both setters return the previous one.
PrinterRef local_printer();
PrinterRef set_local_printer(PrinterRef printer);
PrinterRef config_printer();
PrinterRef set_config_printer(PrinterRef printer);

// An export in progress: rows of cells (CSV, XML spreadsheet or a spreadsheet program) in place of text.
class ExportWriter {
  public:
    enum class Kind { Csv, Xml, Spreadsheet };
    virtual ~ExportWriter() = default;
    virtual Kind kind() const = 0;
    // True while the writer writes its own line through the device output (it then counts as inactive).
    virtual bool writing_own_line() const { return false; }
    // Takes a row of cells (an array of texts or values), or one value.
    virtual void add(const Value& cells) = 0;
    // The report's title (CP852), for writers whose file names one.
    virtual void title(const std::string& text) { (void)text; }
};
using ExportRef = std::shared_ptr<ExportWriter>;

ExportRef export_writer();
ExportRef set_export_writer(ExportRef writer);

// ISEXCEL: a writer is current; ISCSV: it is a CSV writer; ISPRNEXCEL: an export takes the device output now
// (device "PRINTER" with a spreadsheet program, or an XML or CSV writer not writing its own line).
bool ISEXCEL();
bool ISCSV();
bool ISPRNEXCEL();
void EXCELDEVOUT(const Value& cells);

}  // namespace vk::printing
