// The pages of a paged report: laid out with their title block, headers, sums and footers, split into parts when
// wider than the paper, and written to the printer object or to the print file, whole or not at all.
#include "printing/paged_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "printing/column_report.h"
#include "printing/control_codes.h"
#include "printing/file_dialogs.h"
#include "printing/device_output.h"
#include "printing/internal/paged_report_output.h"
#include "printing/line_report.h"
#include "printing/print_target.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::printing {
namespace fs = std::filesystem;

namespace {

constexpr int kBlock = 2048;

int width_of(const Value& line) { return line.is_text() ? printed_width(line.text()) : 0; }

bool is_plain_nonempty_name(const std::string& name) {
    return !name.empty() && name.find_first_of(":\\/") == std::string::npos;
}

// Writes all bytes to a descriptor; false on a failed write.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

// ---- The print file as one job ----

// A report into a print file is written into a copy beside it ("<name>.~<pid>", locked while written), which
// takes the file's name once the report is written whole. A report cut short by a write error leaves the file
// as it was: the copy goes.
struct PagedReport::FileJob {
    fs::path target, temp;
    int lock = -1;
    int error = 0;      // the DOS error of the write given up
    bool lost = false;  // a write was given up
    ~FileJob() {
        if (lock >= 0) ::close(lock);
        std::error_code ec;
        if (!temp.empty()) fs::remove(temp, ec);
    }
};

// The copy the report writes into, and its DOS name; nullptr when the file may not be written (as opening it
// for appending would fail).
std::shared_ptr<PagedReport::FileJob> begin_file_job(const std::string& target, std::string& temp_name) {
    auto job = std::make_shared<PagedReport::FileJob>();
    job->target = os::to_host(target);
    std::error_code ec;
    const bool exists = fs::exists(job->target, ec);
    if (exists && os::check_writable(job->target) != 0) return nullptr;
    os::remove_unfinished_copies(job->target);
    job->temp = job->target.string() + ".~" + std::to_string(::getpid());
    fs::remove(job->temp, ec);
    if (exists) {
        fs::copy_file(job->target, job->temp, ec);
        if (ec) {
            job->temp.clear();
            return nullptr;
        }
    } else {
        const int fd = ::open(job->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            job->temp.clear();
            return nullptr;
        }
        ::close(fd);
    }
    job->lock = ::open(job->temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (job->lock >= 0) ::flock(job->lock, LOCK_EX | LOCK_NB);
    temp_name = os::from_host(job->temp);
    return job;
}

void PagedReport::finish_file_job() {
    const std::shared_ptr<FileJob> job = std::move(job_);
    if (!job) return;
    const std::string name = os::from_host(job->target);
    if (job->lost) {
        startup::alert("Wydruk nie został zapisany do zbioru " + screen::kept_semicolons(name) + ";" +
                       startup::ERRDOSDESC(job->error) + ";Zbiór pozostał bez zmian");
        return;  // the copy goes with the job
    }
    std::error_code ec;
    fs::rename(job->temp, job->target, ec);
    if (ec) {
        startup::alert("Wydruk nie został zapisany do zbioru " + screen::kept_semicolons(name) + ";" +
                       startup::ERRDOSDESC(os::dos_error(ec.value())) + ";Zbiór pozostał bez zmian");
        return;
    }
    job->temp.clear();
}

// ---- Pages ----

std::string PagedReport::rule(int width) const {
    std::string line(static_cast<size_t>(std::max(width, 0)), '-');
    for (int position : splits_) {
        const std::string page = std::to_string(PAGE);
        const std::string marker = "<" + page + "><" + page + ">";
        const int start = position - 1 - static_cast<int>(marker.size()) / 2;
        for (size_t i = 0; i < marker.size(); ++i) {
            const int at = start + static_cast<int>(i);
            if (at >= 0 && at < width) line[static_cast<size_t>(at)] = marker[i];
        }
    }
    return line;
}

std::vector<Value> PagedReport::title_block() const {
    std::vector<Value> out;
    if (ISHEAD <= 0) return out;
    out.emplace_back(dated_heading(PGWIDTH, PAGE));
    out.emplace_back(rule(PGWIDTH));
    if (title_lines() == 6) {
        for (int i = 0; i < 3; ++i) {
            const Value& h = rheader_[static_cast<size_t>(i)];
            const std::string title = summing_ && h.is_array() ? evaluate(h, nullptr).front() : h.text_or();
            out.emplace_back(boxed_title(title, company_line(i + 1), PGWIDTH));
        }
        out.emplace_back(std::string(static_cast<size_t>(std::max(PGWIDTH, 0)), '-'));
    }
    return out;
}

void PagedReport::emit_full_pages() {
    // A block longer than a page goes over as many full pages as it needs; the rest stays in the buffer.
    const bool last = LASTPAGE;
    LASTPAGE = false;
    std::vector<Value> rest = std::move(buffer_);
    buffer_.clear();
    while (CONTINUE && static_cast<int>(rest.size()) > PAGELEFT()) {
        const long room = std::max(PAGELEFT(), 1);
        std::vector<Value> piece(std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.begin() + room));
        rest.erase(rest.begin(), rest.begin() + room);
        emit_one(std::move(piece));
    }
    LASTPAGE = last;
    buffer_ = std::move(rest);
}

void PagedReport::emit_page() {
    if (DIVIDEBLOCK) {
        emit_full_pages();
        // The last page's footers may leave less room than a page in the middle.
        if (CONTINUE && PAGELEFT() < 0) {
            const bool last = LASTPAGE;
            LASTPAGE = false;
            std::vector<Value> rest = std::move(buffer_);
            buffer_.clear();
            emit_one(std::move(rest));
            LASTPAGE = last;
        }
        if (!CONTINUE) return;
    }
    std::vector<Value> lines = std::move(buffer_);
    buffer_.clear();
    emit_one(std::move(lines));
}

bool PagedReport::decide_split() {
    split_decided_ = true;
    splits_.clear();
    if (to_export_ || PGWIDTH <= PGWIDMAX || PGWIDMAX <= 0) return true;
    if (DIVIDER.empty()) {
        if (startup::alert("Długość linii wydruku jest większa od szerokości papieru!;Podzielić wydruk?",
                           {"Tak", "Nie"}) != 1)
            return true;
        for (int p = 1 + PGWIDMAX; p <= PGWIDTH; p += PGWIDMAX) splits_.push_back(p);
    } else {
        // Each part as long as possible within the widest line: a preset position starts a new part when the
        // next one would make the part too long.
        std::vector<int> candidates = DIVIDER;
        candidates.push_back(std::max(PGWIDTH + 1, DIVIDER.back() + 1));
        int start = 1, previous = 0;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const int p = candidates[i];
            if (p - start > PGWIDMAX) {
                if (previous > start) {
                    splits_.push_back(previous);
                    start = previous;
                    --i;
                    continue;
                }
                if (i + 1 < candidates.size()) {
                    splits_.push_back(p);
                    start = p;
                }
            }
            previous = p;
        }
        std::erase_if(splits_, [&](int p) { return p > PGWIDTH; });
    }
    const fs::path& dir = private_temp_dir();
    long seconds = std::lround(os::local_time().seconds);
    for (size_t n = 0; n < splits_.size(); ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03zu", (n + 1) % 1000);
        PartFile part;
        for (int tries = 0; tries < 100 && part.fd < 0 && !dir.empty(); ++tries) {
            part.host = (dir / ("$" + std::to_string(seconds) + suffix)).string();
            part.fd = ::open(part.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (part.fd < 0 && errno == EEXIST && n == 0) ++seconds;
            else if (part.fd < 0) break;
        }
        if (part.fd < 0) {
            close_parts(true);
            CONTINUE = false;
            return false;
        }
        parts_.push_back(part);
    }
    return true;
}

void PagedReport::emit_one(std::vector<Value> lines) {
    if (!paper_ && startup::alert(NAME + "Proszę założyć papier na drukarkę.", {"Kontynuacja", "Przerwanie"}) != 1) {
        CONTINUE = false;
        return;
    }
    const std::vector<Value> headers = summing_ ? evaluate_all(pheaders_) : pheaders_;
    std::vector<Value> footers = footer_copy_;
    if (!split_decided_) {
        for (const std::vector<Value>* group : {&headers, const_cast<const std::vector<Value>*>(&lines),
                                                const_cast<const std::vector<Value>*>(&footers)})
            for (const Value& line : *group) PGWIDTH = std::max(PGWIDTH, width_of(line));
        const term::Device device = term::set_device(term::Device::Printer);
        prefix_ = to_export_ ? std::string() : PRNWIDTH(PGWIDTH);
        term::set_device(device);
        if (!decide_split()) return;
    }
    std::vector<Value> page = title_block();
    page.insert(page.end(), headers.begin(), headers.end());
    page.insert(page.end(), lines.begin(), lines.end());
    const std::vector<Value> sums = sum_lines();
    if (LASTPAGE && ISHEAD > 0) {
        footers.emplace_back("");
        std::string closing = "KONIEC WYDRUKU, DATA " + report_date();
        if (!summing_) closing += " GODZ:" + report_time() + "  WYKONAŁ: " + report_user();
        footers.emplace_back(closing);
    }
    const std::vector<Value>& closing_footers = LASTPAGE ? (summing_ ? evaluate_all(rfooters_) : rfooters_) : lines;
    const size_t rfooter_count = LASTPAGE ? closing_footers.size() : 0;
    const int body = PGLENGTH - static_cast<int>(footers.size() + sums.size() + rfooter_count);
    page.resize(static_cast<size_t>(std::max(body, 0)), Value(""));
    if (LASTPAGE) page.insert(page.end(), closing_footers.begin(), closing_footers.end());
    page.insert(page.end(), sums.begin(), sums.end());
    page.insert(page.end(), footers.begin(), footers.end());

    const term::Device device = term::set_device(term::Device::Printer);
    if (to_export_ && ISPRNEXCEL()) {
        // Rows of cells as they are; the report's own lines of text, its closing lines and sums too, as rows
        // of their fields (the title, the page headings and the blank filling of the page are no data).
        auto put = [](const std::vector<Value>& rows, bool texts) {
            for (const Value& line : rows) {
                if (line.is_array())
                    EXCELDEVOUT(line);
                else if (texts && line.is_text() && !text::alltrim(line.text()).empty())
                    EXCELDEVOUT(text_row(line.text()));
            }
        };
        put(headers, false);
        put(lines, true);
        if (LASTPAGE) put(closing_footers, true);
        put(sums, true);
        put(footers, false);
    } else {
        // The page image of each part: the main part (up to the first split) and one per split position.
        const size_t part_count = parts_.size() + 1;
        for (size_t part = 0; part < part_count && CONTINUE; ++part) {
            const size_t from = part == 0 ? 0 : static_cast<size_t>(splits_[part - 1] - 1);
            const size_t to = part < splits_.size() ? static_cast<size_t>(splits_[part] - 1) : std::string::npos;
            std::string image = first_emitted_ ? new_page_ : std::string();
            image += prefix_;
            for (const Value& line : page) {
                if (line.is_text()) image += printed_columns(line.text(), from, to);
                image += new_line_;
            }
            if (part > 0) {
                if (!write_all(parts_[part - 1].fd, image)) {
                    close_parts(true);
                    CONTINUE = false;
                }
            } else if (to_object_) {
                WINDEVOUT(Value(image));
            } else {
                write_out(image);
            }
        }
    }
    term::set_device(device);
    first_emitted_ = true;
    ISFIRSTPAGE = false;
    ++PAGE;
    LINE = 1;
    if (carried_.size() < page_sums_.size()) carried_.resize(page_sums_.size(), 0.0);
    for (size_t i = 0; i < page_sums_.size(); ++i) carried_[i] += page_sums_[i];
    std::fill(page_sums_.begin(), page_sums_.end(), 0.0);
}

void PagedReport::write_out(const std::string& bytes) {
    if (!FILE || FILE->HANDLE < 0) return;
    std::string rest = bytes;
    for (;;) {
        if (FILE->WRITE(rest)) return;
        const size_t written = static_cast<size_t>(std::max<int64_t>(FILE->COUNT, 0));
        std::string file;
        const int error = FILE->ERROR;
        if (!ask_printer_error(file)) {
            if (job_) {
                job_->lost = true;
                job_->error = error;
            }
            CONTINUE = false;
            return;
        }
        if (file.empty()) {
            rest.erase(0, std::min(written, rest.size()));
            FILE->ERROR = 0;
            continue;
        }
        // "Do zbioru": the print file stays as it was before the report; the named one gets this page again whole
        // and the rest of the report.
        FILE->CLOSE();
        job_.reset();
        auto next = std::make_shared<tables::BinaryFile>();
        if (!is_plain_nonempty_name(file) || !next->APPEND(file)) {
            startup::alert(no_access_text(file, next->ERROR ? next->ERROR : 5));
            CONTINUE = false;
            return;
        }
        FILE = next;
        rest = bytes;
    }
}

void PagedReport::close_parts(bool remove) {
    for (PartFile& part : parts_) {
        if (part.fd >= 0) ::close(part.fd);
        part.fd = -1;
        if (remove && !part.host.empty()) {
            std::error_code ec;
            fs::remove(part.host, ec);
        }
    }
    if (remove) parts_.clear();
}

void PagedReport::output_parts() {
    std::vector<int> fds;
    for (const PartFile& part : parts_) {
        const int fd = ::open(part.host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fds.push_back(fd);
    }
    if (fds.size() == parts_.size()) {
        const term::Device device = term::set_device(term::Device::Printer);
        int block = 0;
        for (int fd : fds) {
            std::string carry = new_page_;
            char data[kBlock];
            for (;;) {
                const ssize_t n = ::read(fd, data, sizeof data);
                if (n <= 0) break;
                status("Trwa wydruk - przetwarzanie zbiorów roboczych. (" + std::to_string(++block) + ")");
                std::string chunk = carry + std::string(data, static_cast<size_t>(n));
                carry.clear();
                if (to_object_) {
                    // A code cut by the block's end waits for the next block.
                    const size_t code = chunk.rfind("~~");
                    if (code != std::string::npos && chunk.size() - code < 8) {
                        carry = chunk.substr(code);
                        chunk.erase(code);
                    }
                    WINDEVOUT(Value(chunk));
                } else {
                    write_out(chunk);
                }
            }
            if (!carry.empty()) {
                if (to_object_) WINDEVOUT(Value(carry));
                else write_out(carry);
            }
        }
        term::set_device(device);
    }
    for (int fd : fds) ::close(fd);
}

}  // namespace vk::printing
