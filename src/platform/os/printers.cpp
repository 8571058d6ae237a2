/*
 * Answers the printer questions and starts print jobs either through CUPS or, when
 * VEKST_PRINT_SPOOL is set, through a directory of printer folders; each public function calls
 * spool_dir() first and takes one branch. Printer lookup goes through printer_name_of, which turns
 * a program name into the system's UTF-8 name. start_print_job returns either a SpoolJob, which
 * writes a hidden part file and links it to a numbered job file on finish(), or a CupsJob, which
 * streams one document into a CUPS job created beforehand. Names cross between UTF-8 and CP852
 * only through program_text and system_text.
 */
#include "platform/os/printers.h"
#include "platform/os/paths.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/text/cp852.h"

namespace vk::os {

namespace fs = std::filesystem;

namespace {

// The spool directory standing in for the print system; empty when CUPS is used.
fs::path spool_dir() {
    // The variable is read on every call, so setting or clearing it switches between spool and
    // CUPS without a restart; an empty value counts as unset.
    const char* dir = std::getenv("VEKST_PRINT_SPOOL");
    return dir && *dir ? fs::path(dir) : fs::path();
}

bool same_name(std::string_view a, std::string_view b) {
    return text::upper(a) == text::upper(b);
}

// The print system's names (UTF-8) as the program's (CP852), and back.
std::string program_text(std::string_view system) {
    return text::utf8_to_cp852(system);
}
std::string system_text(std::string_view program) {
    return text::cp852_to_utf8(program);
}

// The printers as the print system names them (UTF-8).
std::vector<std::string> spool_printers(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // Given an error code, the loop yields nothing when the directory cannot be read; only folders
    // count as printers, and loose files at the top are skipped.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory(ec)) names.push_back(entry.path().filename().string());
    // Sorting fixes the order independently of directory listing order, so when several folders
    // hold DEFAULT, system_default takes the first name alphabetically.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> system_printers() {
    const fs::path spool = spool_dir();
    if (!spool.empty()) return spool_printers(spool);
    cups_dest_t* dests = nullptr;
    // Destinations with an instance name are skipped, so each queue is listed once; a count of
    // zero or less leaves the list empty.
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance) names.emplace_back(dests[i].name);
    cupsFreeDests(count, dests);
    return names;
}

std::string system_default() {
    const fs::path spool = spool_dir();
    if (!spool.empty()) {
        std::error_code ec;
        for (const std::string& name : spool_printers(spool))
            if (fs::exists(spool / name / "DEFAULT", ec)) return name;
        return {};
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    // The loop stops at the first destination marked default.
    for (int i = 0; i < count && name.empty(); ++i)
        if (dests[i].is_default) name = dests[i].name;
    cupsFreeDests(count, dests);
    return name;
}

// The print system's name of the printer a job names (CP852): the default for "LPT1" or no name, else the
// named one when it exists; empty when there is none.
std::string printer_name_of(std::string_view name) {
    // Example: " lpt1 " trims to "lpt1", equals "LPT1" without regard to case, and resolves to the
    // default printer. Other names are matched after converting each system name to CP852, and the
    // system's own spelling is returned for use with CUPS or as the folder name.
    const std::string trimmed(text::alltrim(name));
    if (trimmed.empty() || same_name(trimmed, "LPT1")) return system_default();
    for (const std::string& known : system_printers())
        if (same_name(program_text(known), trimmed)) return known;
    return {};
}

// A job of the spool directory: written into a hidden part file, renamed to the next free job name when done.
class SpoolJob : public PrintJob {
  public:
    // The folder name is kept in CP852 for printer().
    SpoolJob(fs::path folder, std::string printer, Format format)
        : folder_(std::move(folder)), printer_(program_text(printer)), format_(format) {}
    // A job dropped before finish() has its part file removed; after finish() fd_ is -1 and
    // nothing is done here.
    ~SpoolJob() override {
        if (fd_ >= 0) {
            ::close(fd_);
            std::error_code ec;
            fs::remove(part_, ec);
        }
    }
    // Part names carry the process id and a counter, and O_EXCL makes creation fail on an existing
    // file; EEXIST moves on to the next counter (up to 1000), while any other error returns at
    // once with errno left as open() set it for the caller's message.
    bool open() {
        for (int n = 0; n < 1000 && fd_ < 0; ++n) {
            part_ = folder_ / (".part-" + std::to_string(::getpid()) + "-" + std::to_string(n));
            fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) return false;
        }
        return fd_ >= 0;
    }
    // write() may take fewer bytes than asked, so the loop continues from where it stopped; EINTR
    // retries, and a zero or negative count fails. With fd_ at -1 (finished or never opened) the
    // result is false.
    bool write(std::string_view bytes) override {
        while (fd_ >= 0 && !bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return fd_ >= 0;
    }
    bool finish() override {
        if (fd_ < 0) return false;
        // The data is flushed to disk before the job gets its visible name. fd_ becomes -1 before
        // any return, so the destructor never closes the descriptor a second time.
        const bool synced = ::fsync(fd_) == 0;
        ::close(fd_);
        fd_ = -1;
        if (!synced) return false;
        const char* ext = format_ == Format::Pdf ? "pdf" : "prn";
        // The next free number; link() fails when another station took it first.
        for (int n = 1; n < 1000000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "job-%06d.%s", n, ext);
            if (::link(part_.c_str(), (folder_ / name).c_str()) == 0) {
                ::unlink(part_.c_str());
                return true;
            }
            if (errno != EEXIST) break;
        }
        ::unlink(part_.c_str());
        return false;
    }
    const std::string& printer() const override { return printer_; }

  private:
    fs::path folder_, part_;
    std::string printer_;
    Format format_;
    int fd_ = -1;
};

// A CUPS job known by its id: start() opens its single document, write() streams into it, and
// finish() closes it. Until finish() runs, the destructor cancels the job, so a job dropped after
// a failed start or write leaves nothing queued.
class CupsJob : public PrintJob {
  public:
    CupsJob(std::string queue, int id) : queue_(std::move(queue)), printer_(program_text(queue_)), id_(id) {}
    ~CupsJob() override {
        if (!done_) cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), id_, 0);
    }
    // The title in UTF-8.
    bool start(const std::string& title, Format format) {
        // Raw bytes go as CUPS_FORMAT_RAW, which the queue passes to the printer unfiltered; the
        // final argument 1 marks this as the job's last document.
        const char* type = format == Format::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
        return cupsStartDocument(CUPS_HTTP_DEFAULT, queue_.c_str(), id_, title.c_str(), type, 1) ==
               HTTP_STATUS_CONTINUE;
    }
    bool write(std::string_view bytes) override {
        return !done_ && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
    }
    bool finish() override {
        // done_ is set before the call, so even a failed finish() no longer lets the destructor
        // cancel the job.
        if (done_) return false;
        done_ = true;
        return cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.c_str()) == IPP_STATUS_OK;
    }
    const std::string& printer() const override { return printer_; }

  private:
    std::string queue_;    // the print system's name
    std::string printer_;  // the program's
    int id_;
    bool done_ = false;
};

}  // namespace

// The order is the print system's: CUPS's list, or sorted folder names for the spool.
std::vector<std::string> printer_names() {
    std::vector<std::string> names = system_printers();
    for (std::string& name : names) name = program_text(name);
    return names;
}

std::string default_printer() {
    return program_text(system_default());
}

int printer_resolution(std::string_view name) {
    // The spool has no resolution to report. In CUPS, printer-resolution-default is tried first,
    // then Resolution; atoi reads the leading number, so "600dpi" gives 600 and an unparsable
    // value gives 0.
    if (!spool_dir().empty()) return 0;
    const std::string printer = printer_name_of(name);
    if (printer.empty()) return 0;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest) return 0;
    int dpi = 0;
    const char* value = cupsGetOption("printer-resolution-default", dest->num_options, dest->options);
    if (!value) value = cupsGetOption("Resolution", dest->num_options, dest->options);
    if (value) dpi = std::atoi(value);
    cupsFreeDests(1, dest);
    return dpi;
}

bool print_system_running() {
    const fs::path spool = spool_dir();
    std::error_code ec;
    if (!spool.empty()) return fs::is_directory(spool, ec);
    // A connection to the configured scheduler is opened, with a 5000 ms timeout, only to learn
    // whether it answers, and closed at once.
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) return false;
    httpClose(http);
    return true;
}

QueueState queue_state(std::string_view name) {
    const std::string printer = printer_name_of(name);
    if (printer.empty()) return QueueState::Unknown;
    const fs::path spool = spool_dir();
    if (!spool.empty()) {
        std::error_code ec;
        // REJECTING is checked before STOPPED, so a folder holding both reads as Rejecting; in the
        // CUPS branch, not accepting jobs likewise outranks a stopped state.
        if (fs::exists(spool / printer / "REJECTING", ec)) return QueueState::Rejecting;
        if (fs::exists(spool / printer / "STOPPED", ec)) return QueueState::Stopped;
        return QueueState::Ready;
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest) return QueueState::Unknown;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    QueueState result = QueueState::Ready;
    if (accepting && std::strcmp(accepting, "false") == 0)
        result = QueueState::Rejecting;
    else if (state && std::atoi(state) == IPP_PSTATE_STOPPED)
        result = QueueState::Stopped;
    cupsFreeDests(1, dest);
    return result;
}

std::unique_ptr<PrintJob> start_print_job(std::string_view printer, std::string_view title, PrintJob::Format format,
                                          std::string* error) {
    // Sets *error only when the caller passed a pointer; always yields nullptr.
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    const std::string name = printer_name_of(printer);
    if (name.empty()) return fail("Brak drukarki " + std::string(printer));
    const fs::path spool = spool_dir();
    if (!spool.empty()) {
        std::error_code ec;
        // Only REJECTING refuses a job here; a STOPPED folder still receives the job file.
        if (fs::exists(spool / name / "REJECTING", ec))
            return fail("Drukarka " + std::string(printer) + " nie przyjmuje zadań");
        auto job = std::make_unique<SpoolJob>(spool / name, name, format);
        // error_text reads the errno left by the failed part-file creation.
        if (!job->open()) return fail(error_text(errno));
        return job;
    }
    const std::string utf8_title = system_text(title);
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), utf8_title.c_str(), 0, nullptr);
    // A job id of zero or less means CUPS refused to create the job; its last error text is
    // converted to CP852 for the message.
    if (id <= 0) return fail(program_text(cupsLastErrorString()));
    auto job = std::make_unique<CupsJob>(name, id);
    // On failure the job object is destroyed on return, and its destructor cancels the job id just
    // created.
    if (!job->start(utf8_title, format)) return fail(program_text(cupsLastErrorString()));
    return job;
}

}  // namespace vk::os
