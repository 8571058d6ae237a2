// Printer configuration: each user's list of printer records (the parameter PRINTERS), the current record and
// printer name, the dot-matrix drivers of "PRINTERS.CFG", the choice of a printer, the printer object of a job
// and the printer bound to one report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"
#include "printing/control_codes.h"

namespace vk::printing {

// The record's slots (1-based) that the code uses by name.
inline constexpr int kPrnTarget = 1, kPrnDriver = 2, kPrnLines = 3, kPrnWidth = 4, kPrnEject = 6, kPrnIdent = 11,
                     kPrnDefault = 12, kPrnFont = 13, kPrnCharSet = 14, kPrnSize = 15, kPrnCpi = 16,
                     kPrnPaper = 18, kPrnLandscape = 19, kPrnQuality = 20, kPrnFormFont = 21, kPrnKind = 22,
                     kPrnMarginLeft = 23, kPrnRecordSlots = 29;
inline constexpr int kKindWindows = 0, kKindRaw = 1, kKindPdf = 2;
inline constexpr char kVirtualPrinter[] = "Drukarka wirtualna";
inline constexpr char kPdfEmulator[] = "Emulator drukarki PDF";

// A record of default values, and a record padded with the defaults of its missing slots (nothing for a value
// that is no array).
Value default_printer_record();
std::optional<Value> padded_record(const Value& record);

// Loading and the current record.
void PRNGETCONFIG();
Value PRNCONFGET(int slot, const std::optional<Value>& value = std::nullopt);
Value PRNCONFSG(const Value& record);
// Makes the record current under the name (its identifier when none is given).
void set_current_printer(const Value& record, const std::optional<std::string>& name = std::nullopt);
std::string GETDEFPRINTERNAME();
double GETLENPAGEINCH();
const Value& printer_list();
void set_printer_list(const Value& list);
bool PRNSSAVECONFIG();
int PRNSGETDEFAULT();
void WINPRNSCHECKDEF();
int WINPRNSREAD();
std::optional<Value> WINPRNINITCONFIG(std::string name);
void PRNSSYNCHR();

// Installed printers: the system's, then the PDF emulator and the configured emulators.
const std::vector<std::string>& installed_printers();
int ISPRNDEVICE(std::string name);

// Choosing.
int PRNSCHOICE();
int PRNSLIST(bool mark_default = false, bool edit_params = false, bool offer_clear = false);
int WINCHOICEPRNPROPERTY();
int PRNSSETDEFAULT(int n);
bool PRNSSETPRN(const Value& index_or_name);
int WINPRNSSCAN(std::string name);
bool WINCHKPRINTER(std::string name);
// A graphic printer object can be opened for the name and lists its fonts.
bool WINCHKOPRN(std::string name);

// Dot-matrix drivers: loads the driver into the active code table; false after the message when it cannot.
bool PRNGETDOTDRIVER(std::string name);
// The driver file parsed (lines without comments, fields trimmed); nothing when it cannot be read.
std::optional<std::vector<std::vector<std::string>>> read_driver_file();
// A code field in token notation as bytes ("27 E" gives ESC E).
std::string driver_code_bytes(const std::string& field);

// A job for a document: a printer that writes a file (PDF, the virtual printer) proposes the document's name for
// it.
bool WININITPRN(const std::string& document = {});
bool FRMWININITPRN(const std::string& document = {});
void WINENDPRN();
// The current object's document (false when there is no object).
bool STARTPRINTDOC(std::string name);
bool ENDPRINTDOC();
// One-document mode, for a current graphic printer only: successive jobs become pages of one document; turning it
// off ends that document. Returns the old mode.
bool SETONEDOCUMENT(bool on);
bool one_document_mode();
// The current graphic printer's font and document settings kept, and put back; false without such a printer
// (or, for the restore, without kept settings).
bool SYSTEMPRNSTORE();
bool SYSTEMPRNRESTORE();

// The printer bound to a report.
bool WINPRNGETFROMRAP(std::string key);
bool WINPRNSETTORAP(std::string key);
bool WRITEPRNTORAP(std::string key, const Value& record);
bool READPRNTORAP(std::string key, Value& record);
bool CLEARPRNTORAP(std::string key);

// Helpers.
double HBINT(double x);
bool CHECKNAME(std::string a, std::string b);
bool ISVIRTUAL(std::string name);
bool ISPRNPDF(std::string name);
std::string ISPRNINWIN(std::string name);
// A graphic printer's margin of mm millimetres as a device position (right and bottom from the page's left and
// top edge); the object given, else the current one; 0 without a graphic printer.
int RECALCLEFTMARGIN(const Value& object, double mm);
int RECALCRIGHTMARGIN(const Value& object, double mm);
int RECALCTOPMARGIN(const Value& object, double mm);
int RECALCBOTTOMMARGIN(const Value& object, double mm);
// The characters per inch of a graphic printer's font; 0 for any other object.
int RECALCWIDTH(const Value& object);
// A graphic printer switched to half the point size and twice the pitch (superscript also half a line higher),
// or back to the current record's font, size and pitch; false for any other object.
bool WINSUPERSCRIPT(const Value& object, bool on);
bool WINSUBSCRIPT(const Value& object, bool on);

// What the reports and the print-file pages ask of the configuration around a job: a printer chosen, the job's
// printer object prepared and ended, the default printer made current again, the printer bound to a report.
class PrinterJobs {
  public:
    virtual ~PrinterJobs() = default;
    virtual int choose() { return PRNSCHOICE(); }
    virtual bool start(const std::string& document) { return WININITPRN(document); }
    virtual void end() { WINENDPRN(); }
    virtual int take_default() { return PRNSGETDEFAULT(); }
    virtual bool take_bound(const std::string& key) { return WINPRNGETFROMRAP(key); }
};
// The configuration's own jobs unless others are set (null: its own again).
void set_printer_jobs(PrinterJobs* jobs);
PrinterJobs& printer_jobs();

// Back to the start state (tests).
void reset_printer_config();

void register_printer_config_functions();

}  // namespace vk::printing
