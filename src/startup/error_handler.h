// The run-time error handler: what a failed operation yields (division by zero, a table held by another
// workstation, a failed append lock, a printer that is not ready) and, for every other error, the logged fatal
// end with the error log record, the error box and the report; protected evaluation and the error texts.
#pragma once

#include <string>
#include <vector>

#include "platform/calls/error.h"
#include "platform/value/value.h"

namespace vk::startup {

// The error object as by-name code sees it.
class ErrorObject : public Object {
  public:
    explicit ErrorObject(ErrorInfo info) : info(std::move(info)) {}
    std::string class_name() const override { return "ERROR"; }
    ErrorInfo info;
};
Value error_value(const ErrorInfo& info);
// The error an error value carries; nullptr for anything else.
const ErrorInfo* error_of(const Value& value);

// The Polish text of an operating-system error code ("" for 0).
std::string ERRDOSDESC(int code);
// "Błąd BASE/1234" and the like.
std::string ERRTYPE(const ErrorInfo& e);
// Description, file name and operation.
std::string ERRDESC(const ErrorInfo& e);
// ";" + the text of the osCode + " (DOS n)".
std::string ERRDOS(const ErrorInfo& e);

// Evaluates a block with arguments; errors abandon the evaluation. On success `result` takes the block's value
// and NIL is returned; on failure `result` becomes NIL and the error object is returned.
Value ERREXECUTE(Value& result, const Value& block, std::vector<Value> args = {});
// A block compiled from "{|params| expr }" at the trust of texts from users and shared files; NIL when the text
// is empty, does not compile or is no block (`error` takes the error object then).
Value S2B(const Value& expr, const Value& params, Value& error);

// What the program state looked like when the error arrived: kept for the report.
struct ErrorScene {
    int last_key = 0;
    int cursor_row = -1;
    int cursor_col = -1;
    std::vector<std::string> screen;  // 25 rows of CP852 bytes
    struct Frame {
        std::string name;
        uint32_t line = 0;
    };
    std::vector<Frame> stack;  // innermost first
};
ErrorScene capture_scene();

// The nine blocks of the error report, lines ending with CR LF. Texts among the arguments appear as their type
// and length only, and registry values that may hold a password or mail data are left out.
std::string error_report(const ErrorInfo& e, const ErrorScene& scene);

// The block of the open work areas, as the report lists them (lines ending with CR LF).
std::string work_areas_block();

// The registry block: each key's path and its values as name=value; values named DATA, values whose names speak
// of a password, and every value under a key MAIL are listed by name only.
struct RegistryKey {
    std::string path;
    std::vector<std::pair<std::string, Value>> values;
};
std::vector<std::string> registry_lines(const std::vector<RegistryKey>& keys);
// The keys under "HKCU\Software\ZIVIZED\" and below, as the registry store holds them.
std::vector<RegistryKey> registry_keys();

// Appends the error-log record (table 13): false when the table cannot be opened or written.
bool ERRORTODBF(const ErrorInfo& e, const ErrorScene& scene);
// Appends the report and a form feed to "ERRORS.TXT" in the current directory.
bool ERRORTOFILE(const ErrorInfo& e, const ErrorScene& scene);

// After a printer error: asks for a file name (the name proposed by propose_printer_redirection, else "NUL")
// and, unless Esc was pressed, sends the printer output of the run there; false on Esc.
bool PRNREDIRECT();
// The name the next PRNREDIRECT proposes: the printout's own, so that Enter keeps the report.
void propose_printer_redirection(std::string name);
// The file the printer output goes to since PRNREDIRECT ("" while it goes to the printer).
std::string printer_redirection();
// The same, taken: the printing layer acts on it once, and the next printer error asks anew.
std::string take_printer_redirection();

// The handler: the answer for an expected condition; any other error is logged and shown, and the program
// ends with exit status 1 (ProgramExit).
ErrorAnswer DEFERROR(ErrorInfo& e);

void register_error_functions();

}  // namespace vk::startup
