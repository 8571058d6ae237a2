// The machine's printers and print jobs. Printers are the CUPS destinations, and the default is CUPS's; a job
// goes to its queue as one document, raw bytes or a PDF.
//
// When the environment variable VEKST_PRINT_SPOOL names a directory, that directory stands in for the print
// system (no CUPS needed): each folder in it is a printer, the folder holding a file named "DEFAULT" is the
// default, and each job becomes one file in its printer's folder ("job-000001.prn" for raw bytes, ".pdf" for
// a PDF), written whole when the job ends. A folder holding a file named "STOPPED" is a stopped queue (its
// jobs wait, written as usual), one holding "REJECTING" refuses jobs.
//
// The print system's names are UTF-8; the program's names are CP852: printer names and job titles cross here,
// converted both ways.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vk::os {

// The names of the printers, in the print system's order; empty when there is none (or no print system).
std::vector<std::string> printer_names();
// The default printer's name; empty when there is none.
std::string default_printer();
// The queue's default resolution in dots per inch, 0 when it does not say.
int printer_resolution(std::string_view name);
// Whether the print system answers (the spool directory exists, or the CUPS scheduler takes a connection).
bool print_system_running();
// What a queue does with a job now: prints it, keeps it waiting (stopped), or refuses it.
enum class QueueState { Unknown, Ready, Stopped, Rejecting };
QueueState queue_state(std::string_view name);

// One print job on a printer: "LPT1" or an empty name is the default printer. Bytes are sent as they are
// written; the job is complete once finish() succeeds, and a job dropped unfinished is cancelled.
class PrintJob {
  public:
    enum class Format { Raw, Pdf };
    virtual ~PrintJob() = default;
    virtual bool write(std::string_view bytes) = 0;
    virtual bool finish() = 0;
    // The printer's name (CP852).
    virtual const std::string& printer() const = 0;
};

// Starts a job; nullptr (and error set) when the printer does not exist or the print system refuses.
std::unique_ptr<PrintJob> start_print_job(std::string_view printer, std::string_view title, PrintJob::Format format,
                                          std::string* error = nullptr);

}  // namespace vk::os
