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
    const char* dir = std::getenv("VEKST_PRINT_SPOOL");
    return dir && *dir ? fs::path(dir) : fs::path();
}

bool same_name(std::string_view a, std::string_view b) {
    return text::upper(a) == text::upper(b);
}

std::vector<std::string> spool_printers(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory(ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string spool_default(const fs::path& dir) {
    std::error_code ec;
    for (const std::string& name : spool_printers(dir))
        if (fs::exists(dir / name / "DEFAULT", ec)) return name;
    return {};
}

// The printer a job names: the default for "LPT1" or no name, else the named one when it exists.
std::string printer_name_of(std::string_view name) {
    const std::string trimmed(text::alltrim(name));
    if (trimmed.empty() || same_name(trimmed, "LPT1")) return default_printer();
    for (const std::string& known : printer_names())
        if (same_name(known, trimmed)) return known;
    return {};
}

// A job of the spool directory: written into a hidden part file, renamed to the next free job name when done.
class SpoolJob : public PrintJob {
  public:
    SpoolJob(fs::path folder, std::string printer, Format format)
        : folder_(std::move(folder)), printer_(std::move(printer)), format_(format) {}
    ~SpoolJob() override {
        if (fd_ >= 0) {
            ::close(fd_);
            std::error_code ec;
            fs::remove(part_, ec);
        }
    }
    bool open() {
        for (int n = 0; n < 1000 && fd_ < 0; ++n) {
            part_ = folder_ / (".part-" + std::to_string(::getpid()) + "-" + std::to_string(n));
            fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) return false;
        }
        return fd_ >= 0;
    }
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

class CupsJob : public PrintJob {
  public:
    CupsJob(std::string printer, int id) : printer_(std::move(printer)), id_(id) {}
    ~CupsJob() override {
        if (!done_) cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), id_, 0);
    }
    bool start(std::string_view title, Format format) {
        const char* type = format == Format::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
        return cupsStartDocument(CUPS_HTTP_DEFAULT, printer_.c_str(), id_, std::string(title).c_str(), type, 1) ==
               HTTP_STATUS_CONTINUE;
    }
    bool write(std::string_view bytes) override {
        return !done_ && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
    }
    bool finish() override {
        if (done_) return false;
        done_ = true;
        return cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_.c_str()) == IPP_STATUS_OK;
    }
    const std::string& printer() const override { return printer_; }

  private:
    std::string printer_;
    int id_;
    bool done_ = false;
};

}  // namespace

std::vector<std::string> printer_names() {
    const fs::path spool = spool_dir();
    if (!spool.empty()) return spool_printers(spool);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance) names.emplace_back(dests[i].name);
    cupsFreeDests(count, dests);
    return names;
}

std::string default_printer() {
    const fs::path spool = spool_dir();
    if (!spool.empty()) return spool_default(spool);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    for (int i = 0; i < count && name.empty(); ++i)
        if (dests[i].is_default) name = dests[i].name;
    cupsFreeDests(count, dests);
    return name;
}

int printer_resolution(std::string_view name) {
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

std::unique_ptr<PrintJob> start_print_job(std::string_view printer, std::string_view title, PrintJob::Format format,
                                          std::string* error) {
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    const std::string name = printer_name_of(printer);
    if (name.empty()) return fail("Brak drukarki " + std::string(printer));
    const fs::path spool = spool_dir();
    if (!spool.empty()) {
        auto job = std::make_unique<SpoolJob>(spool / name, name, format);
        if (!job->open()) return fail(error_text(errno));
        return job;
    }
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), std::string(title).c_str(), 0, nullptr);
    if (id <= 0) return fail(cupsLastErrorString());
    auto job = std::make_unique<CupsJob>(name, id);
    if (!job->start(title, format)) return fail(cupsLastErrorString());
    return job;
}

}  // namespace vk::os
