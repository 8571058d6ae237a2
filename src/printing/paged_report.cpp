#include "printing/paged_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/internal/esc_key.h"
#include "printing/line_report.h"
#include "printing/print_target.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::printing {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPrinting = "Trwa wydruk - klawisz Esc przerywa drukowanie";
constexpr int kBlock = 2048;

int width_of(const Value& line) { return line.is_text() ? printed_width(line.text()) : 0; }

std::string fit(const std::string& text, int width, bool right) {
    const size_t w = static_cast<size_t>(std::max(width, 0));
    if (text.size() >= w) return right ? text.substr(text.size() - w) : text.substr(0, w);
    return right ? std::string(w - text.size(), ' ') + text : text + std::string(w - text.size(), ' ');
}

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

PagedReport::PagedReport(Value callback, bool summing) : callback_(std::move(callback)), summing_(summing) {}

Value PagedReport::self() { return Value(ObjectRef(shared_from_this())); }

// ---- Lines, headers and footers ----

PagedReport& PagedReport::ADDLINE(const Value& line) {
    if (summing_) {
        definitions_.push_back(line);
    } else {
        pending_.push_back(line);
    }
    return *this;
}

PagedReport& PagedReport::RHEADER(const Value& text, int n) {
    if (!summing_ && ISEXCEL()) return *this;
    rheader_[static_cast<size_t>(n >= 1 && n <= 3 ? n - 1 : 0)] = text;
    return *this;
}

PagedReport& PagedReport::ADDPHEADER(const Value& line) {
    if (summing_ || !ISEXCEL()) pheaders_.push_back(line);
    return *this;
}

PagedReport& PagedReport::ADDPFOOTER(const Value& line) {
    pfooters_.push_back(line);
    return *this;
}

PagedReport& PagedReport::ADDRFOOTER(const Value& line) {
    rfooters_.push_back(line);
    return *this;
}

PagedReport& PagedReport::CLRPHEADER() {
    pheaders_.clear();
    return *this;
}

PagedReport& PagedReport::CLRPFOOTER() {
    pfooters_.clear();
    return *this;
}

PagedReport& PagedReport::CLRLINE() {
    if (summing_) {
        definitions_.clear();
    } else {
        pending_.clear();
    }
    return *this;
}

PagedReport& PagedReport::PAGEBEFORE() {
    break_before_ = true;
    return *this;
}

PagedReport& PagedReport::PAGEAFTER() {
    break_after_ = true;
    return *this;
}

PagedReport& PagedReport::STAYON() {
    stay_on_ = true;
    return *this;
}

PagedReport& PagedReport::RESERVE(int n) {
    if (n >= 0 && n < PGLENGTH) reserve_ = n;
    return *this;
}

PagedReport& PagedReport::ADDDIVIDER(int position) {
    if (position > 0 && (DIVIDER.empty() || position > DIVIDER.back())) DIVIDER.push_back(position);
    return *this;
}

PagedReport& PagedReport::CLRDIVIDER() {
    DIVIDER.clear();
    return *this;
}

// ---- Page arithmetic ----

int PagedReport::title_lines() const {
    if (ISHEAD <= 0) return 0;
    // The title block is counted wherever it is printed (every page with ISHEAD above 1), so no line of the
    // page buffer is cut away under it.
    const bool block = ISHEAD > 1 || (summing_ ? ISFIRSTPAGE : PAGE == 1);
    return 2 + (block ? 4 : 0);
}

int PagedReport::closing_lines() const {
    if (ISHEAD <= 0) return 0;
    return (summing_ ? LASTPAGE : BEFORELPAGE) ? 2 : 0;
}

int PagedReport::PAGELEFT() const {
    return PGLENGTH - title_lines() - static_cast<int>(pheaders_.size()) - static_cast<int>(buffer_.size()) -
           static_cast<int>(footer_copy_.size()) - closing_lines() -
           (LASTPAGE ? static_cast<int>(rfooters_.size()) : 0) - reserve_ - sum_line_count();
}

// ---- The summing variant's definitions ----

std::vector<std::string> PagedReport::evaluate(const Value& definition, std::vector<double>* sums) const {
    if (!definition.is_array()) return {definition.text_or()};
    const Value cells = definition.size() > 0 ? definition.at(1) : Value();
    const Value widths = definition.size() > 1 ? definition.at(2) : Value();
    if (!cells.is_array()) return {cells.text_or()};
    auto me = std::const_pointer_cast<PagedReport>(shared_from_this());
    const Value object(ObjectRef(std::move(me)));
    auto resolve = [&](const Value& v) {
        if (!v.is_block()) return v;
        std::vector<Value> args{object};
        return v.block()->call(Args(args));
    };
    const std::string sep = FILLCHAR ? "|" : " ";
    std::string line = FILLCHAR ? "|" : "";
    for (size_t i = 1; i <= cells.size(); ++i) {
        const Value& cell = cells.at(i);
        Value value;
        if (cell.is_array()) {
            value = resolve(cell.size() > 0 ? cell.at(1) : Value());
            const Value picture = resolve(cell.size() > 1 ? cell.at(2) : Value());
            const int slot = cell.size() > 2 ? static_cast<int>(cell.at(3).num_or(0)) : 0;
            if (sums && slot > 0 && value.is_number()) {
                if (sums->size() < static_cast<size_t>(slot)) sums->resize(static_cast<size_t>(slot), 0.0);
                (*sums)[static_cast<size_t>(slot - 1)] += value.num();
            }
            if (picture.is_text()) value = Value(text::transform(value, picture.text()));
        } else {
            value = resolve(cell);
        }
        const double w = widths.is_array() && i <= widths.size() ? widths.at(i).num_or(0) : 0;
        line += fit(value.is_text() ? value.text() : "*", static_cast<int>(std::fabs(w)), w < 0);
        if (i < cells.size() || FILLCHAR) line += sep;
    }
    return {line};
}

std::vector<Value> PagedReport::evaluate_all(const std::vector<Value>& definitions) const {
    std::vector<Value> out;
    for (const Value& d : definitions)
        for (std::string& line : evaluate(d, nullptr)) out.emplace_back(std::move(line));
    return out;
}

namespace {

// The summed columns of a definition: slot and sum picture by column, slot 0 for the others.
struct SumColumn {
    int width = 0;
    int slot = 0;
    std::string picture;
};

std::vector<SumColumn> sum_columns(const Value& definition) {
    std::vector<SumColumn> out;
    if (!definition.is_array() || definition.size() < 2 || !definition.at(1).is_array()) return out;
    const Value& cells = definition.at(1);
    const Value& widths = definition.at(2);
    bool any = false;
    for (size_t i = 1; i <= cells.size(); ++i) {
        SumColumn c;
        c.width = static_cast<int>(std::fabs(widths.is_array() && i <= widths.size() ? widths.at(i).num_or(0) : 0));
        const Value& cell = cells.at(i);
        if (cell.is_array() && cell.size() > 2 && cell.at(3).num_or(0) > 0) {
            c.slot = static_cast<int>(cell.at(3).num());
            c.picture = cell.size() > 3 ? cell.at(4).text_or() : "";
            any = true;
        }
        out.push_back(c);
    }
    if (!any) out.clear();
    return out;
}

}  // namespace

int PagedReport::sum_line_count() const {
    if (!summing_ || !ISPAGESUM) return 0;
    int n = 0;
    for (const Value& d : definitions_)
        if (!sum_columns(d).empty()) n += 3;
    return n > 0 && FILLCHAR ? n + 2 : n;
}

std::vector<Value> PagedReport::sum_lines() const {
    std::vector<Value> out;
    if (!summing_ || !ISPAGESUM) return out;
    const std::string sep = FILLCHAR ? "|" : " ";
    auto sum_at = [](const std::vector<double>& v, int slot) {
        return static_cast<size_t>(slot) <= v.size() ? v[static_cast<size_t>(slot - 1)] : 0.0;
    };
    int width = 0;
    for (const Value& d : definitions_) {
        const std::vector<SumColumn> columns = sum_columns(d);
        if (columns.empty()) continue;
        for (int kind = 0; kind < 3; ++kind) {
            std::string line = FILLCHAR ? "|" : "";
            int run = -1;  // width of the merged text cell being built, -1: none
            bool labelled = false;
            auto close_run = [&] {
                if (run < 0) return;
                const std::string label = labelled ? "" : TEXTSUM[static_cast<size_t>(kind)];
                labelled = true;
                line += fit(label, run, false) + sep;
                run = -1;
            };
            for (const SumColumn& c : columns) {
                if (c.slot == 0) {
                    run = run < 0 ? c.width : run + 1 + c.width;
                    continue;
                }
                close_run();
                const double page = sum_at(page_sums_, c.slot), in = sum_at(carried_, c.slot);
                const double value = kind == 0 ? page : kind == 1 ? in : in + page;
                const std::string shown = c.picture.empty() ? text::transform(Value(value), "")
                                                            : text::transform(Value(value), c.picture);
                line += fit(shown, c.width, true) + sep;
            }
            close_run();
            if (!FILLCHAR && !line.empty()) line.pop_back();
            width = std::max(width, static_cast<int>(line.size()));
            out.emplace_back(line);
        }
    }
    if (FILLCHAR && !out.empty()) {
        const std::string rule = "|" + std::string(static_cast<size_t>(std::max(width - 2, 0)), '-') + "|";
        out.insert(out.begin(), Value(rule));
        out.emplace_back(rule);
    }
    return out;
}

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

namespace {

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

}  // namespace

void PagedReport::finish_file_job() {
    const std::shared_ptr<FileJob> job = std::move(job_);
    if (!job) return;
    const std::string name = os::from_host(job->target);
    if (job->lost) {
        startup::alert("Wydruk nie został zapisany do zbioru " + name + ";" + startup::ERRDOSDESC(job->error) +
                       ";Zbiór pozostał bez zmian");
        return;  // the copy goes with the job
    }
    std::error_code ec;
    fs::rename(job->temp, job->target, ec);
    if (ec) {
        startup::alert("Wydruk nie został zapisany do zbioru " + name + ";" +
                       startup::ERRDOSDESC(os::dos_error(ec.value())) + ";Zbiór pozostał bez zmian");
        return;
    }
    job->temp.clear();
}

// ---- Running ----

void PagedReport::status(const std::string& text) const { screen::koment(text); }

bool PagedReport::goes_on() {
    if (FILE && FILE->HANDLE >= 0 && FILE->ERROR != 0) CONTINUE = false;
    if (CONTINUE && esc_waiting() &&
        startup::alert(NAME + ". Wciśnięto klawisz ESC.;Przerwać wydruk ?", {"Nie", "Tak"}) == 2)
        CONTINUE = false;
    return CONTINUE;
}

PagedReport& PagedReport::PROLOGUE() {
    COUNT = RECCOUNT = 0;
    LASTPAGE = BEFORELPAGE = false;
    LINE = 1;
    if (!summing_ || PAGE < 1) PAGE = 1;
    stay_on_ = break_before_ = break_after_ = false;
    reserve_ = 0;
    CONTINUE = true;
    ISFIRSTPAGE = true;
    close_parts(true);
    splits_.clear();
    split_decided_ = first_emitted_ = false;
    pending_.clear();
    buffer_.clear();
    footer_copy_.clear();
    page_sums_.clear();
    carried_.clear();
    item_sums_.clear();

    PRNOBJECT = config_printer();
    const int length = static_cast<int>(config_slot(3).num_or(0));
    PGLENGTH = length > 0 ? length : 66;
    eject_ = config_slot(6).logical_or(false);
    paper_ = config_slot(5).logical_or(true);
    new_page_ = PRNPARGET(kCodeNewPage);
    new_line_ = PRNPARGET(kCodeNewLine);
    PGWIDMAX = PRNWIDMAX();
    PGWIDTH = 0;
    to_object_ = config_slot(17).logical_or(false) && PRNOBJECT != nullptr;
    to_export_ = !summing_ && ISEXCEL();

    // The print file in force is closed for the run (its name kept) and opened again at the end. A run into a
    // printer object leaves the stream alone: it may be the one the object itself writes into.
    stream_was_open_ = !to_object_ && term::print_is_open();
    stream_path_ = stream_was_open_ ? term::print_path().string() : std::string();
    term::set_device(term::Device::Screen);
    const ExportRef writer = export_writer();
    const bool file_export = !summing_ && writer && writer->kind() != ExportWriter::Kind::Spreadsheet;
    if (!file_export && !to_object_) stream_close();

    FILE = std::make_shared<tables::BinaryFile>();
    if (!to_object_ && !to_export_) {
        // A print file gets the plain-file codes whatever table is active.
        if (new_line_.rfind("~~", 0) == 0) new_line_ = file_code_table().codes[kCodeNewLine - 1];
        if (new_page_.rfind("~~", 0) == 0) new_page_ = file_code_table().codes[kCodeNewPage - 1];
        std::string target;
        if (stream_was_open_) {
            target = os::from_host(stream_path_);
        } else {
            target = std::string(text::alltrim(config_slot(1).text_or()));
            const size_t cut = target.find_last_of("\\/");
            const size_t start = cut == std::string::npos ? 0 : cut + 1;
            target = target.substr(0, start) + tables::CHKGENFNAME(Value(target.substr(start)));
        }
        std::string copy;
        if (!target.empty()) job_ = begin_file_job(target, copy);
        if (!job_ || !FILE->APPEND(copy)) {
            job_.reset();
            CONTINUE = false;
            return *this;
        }
    }
    status(kPrinting);
    if (to_object_) {
        set_local_ = local_printer() == nullptr;
        if (set_local_) saved_local_ = set_local_printer(PRNOBJECT);
        PRNOBJECT->StartDoc(NAME);
        PRNOBJECT->SetPrc(1, 0);
    }
    return *this;
}

void PagedReport::call_back(const Value& item) {
    const Value object = self();
    if (callback_.is_block()) {
        std::vector<Value> args{object, item};
        callback_.block()->call(Args(args));
    } else if (callback_.is_text() && !callback_.text().empty()) {
        call_by_name(callback_.text(), object, item);
    } else if (!item.is_nil()) {
        ADDLINE(Value("Linia " + std::to_string(COUNT)));
    }
    if (summing_ && !item.is_nil()) {
        item_sums_.clear();
        for (const Value& d : definitions_)
            for (std::string& line : evaluate(d, &item_sums_)) pending_.emplace_back(std::move(line));
    }
}

PagedReport& PagedReport::COLLECT(const Value& item) {
    footer_copy_ = summing_ ? evaluate_all(pfooters_) : pfooters_;
    if (!LASTPAGE) call_back(item);
    if (CONTINUE && DIVIDEBLOCK && PAGELEFT() < 0) emit_full_pages();
    if (CONTINUE && (break_before_ || LASTPAGE || PAGELEFT() < static_cast<int>(pending_.size()))) {
        // A break after the item stands: it ends the page the item's lines go on.
        break_before_ = false;
        if (!buffer_.empty() || LASTPAGE) emit_page();
    }
    if (CONTINUE) {
        for (Value& line : pending_) buffer_.push_back(std::move(line));
        LINE += static_cast<int>(pending_.size());
        if (page_sums_.size() < item_sums_.size()) page_sums_.resize(item_sums_.size(), 0.0);
        for (size_t i = 0; i < item_sums_.size(); ++i) page_sums_[i] += item_sums_[i];
    }
    pending_.clear();
    item_sums_.clear();
    if (break_after_ && CONTINUE) {
        break_after_ = break_before_ = false;
        footer_copy_ = summing_ ? evaluate_all(pfooters_) : pfooters_;
        emit_page();
    }
    return *this;
}

PagedReport& PagedReport::DBEXECUTE(const Value& key, const Value& condition) {
    const bool open = dbf::used();
    const uint32_t record = open ? dbf::recno() : 0;
    PROLOGUE();
    int collected = 0;
    if (open) {
        const bool keyed = key.is_text() && dbf::order() > 0;
        const std::string prefix = key.text_or();
        if (keyed) {
            dbf::seek(key, true);
        } else {
            dbf::go_top();
        }
        while (!dbf::eof() && goes_on()) {
            if (keyed && dbf::key_value().compare(0, prefix.size(), prefix) != 0) break;
            status(std::string(kPrinting) + ",  strona: " + std::to_string(PAGE) + " (" + std::to_string(COUNT) + ")");
            bool holds = true;
            if (condition.is_block()) holds = condition.block()->call({}).logical_or(false);
            if (holds) {
                ++COUNT;
                ++collected;
                COLLECT(Value(static_cast<double>(dbf::recno())));
                if (stay_on_) {
                    stay_on_ = false;
                    --COUNT;
                    continue;
                }
            }
            dbf::skip(1);
        }
        dbf::go_to(record);
    }
    if (collected > 0 || ISEMPTY != 0) {
        EPILOGUE();
        if (collected == 0 && ISEMPTY > 127) startup::alert("Brak danych do wydruku.");
    } else {
        end_run();
    }
    return *this;
}

PagedReport& PagedReport::AREXECUTE(const Value& array, int first, int count) {
    PROLOGUE();
    const int size = array.is_array() ? static_cast<int>(array.size()) : 0;
    first = std::max(first, 1);
    const int available = std::max(size - first + 1, 0);
    const int n = count < 0 ? available : std::min(count, available);
    for (int i = first; i < first + n && goes_on(); ++i) {
        status(std::string(kPrinting) + ",  strona: " + std::to_string(PAGE) + " (" + std::to_string(COUNT) + ")");
        ++COUNT;
        COLLECT(array.at(static_cast<size_t>(i)));
        if (stay_on_) {
            stay_on_ = false;
            --COUNT;
            --i;
        }
    }
    EPILOGUE();
    return *this;
}

PagedReport& PagedReport::EPILOGUE() {
    if (CONTINUE) {
        RECCOUNT = COUNT;
        COUNT = 0;
        BEFORELPAGE = true;
        COLLECT(Value());
    }
    if (CONTINUE) {
        LASTPAGE = true;
        COLLECT(Value());
    }
    close_parts(false);
    if (CONTINUE) output_parts();
    close_parts(true);
    end_run();
    return *this;
}

void PagedReport::end_run() {
    close_parts(true);
    if (FILE) FILE->CLOSE();
    finish_file_job();
    screen::koment("");
    if (to_object_ && PRNOBJECT) {
        PRNOBJECT->EndDoc();
        if (set_local_) set_local_printer(saved_local_);
        set_local_ = false;
        saved_local_ = nullptr;
    }
    term::set_device(term::Device::Screen);
    if (stream_was_open_ && !term::print_is_open()) term::print_open(stream_path_, true);
    stream_was_open_ = false;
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
        for (const Value& line : page)
            if (line.is_array()) EXCELDEVOUT(line);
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
            startup::alert("Brak dostępu do zbioru: " + file + ";" + startup::ERRDOSDESC(next->ERROR ? next->ERROR : 5));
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

// ---- Properties and methods by name ----

Value PagedReport::slot(std::string_view name) const {
    const std::string n = text::upper(name);
    auto texts = [](const std::vector<std::string>& v) {
        Value out = Value::make_array();
        for (const std::string& s : v) out.push(Value(s));
        return out;
    };
    if (n == "COUNT") return Value(COUNT);
    if (n == "RECCOUNT") return Value(RECCOUNT);
    if (n == "FILE") return FILE ? Value(ObjectRef(FILE)) : Value();
    if (n == "LASTPAGE") return Value(LASTPAGE);
    if (n == "BEFORELPAGE") return Value(BEFORELPAGE);
    if (n == "LINE") return Value(LINE);
    if (n == "PAGE") return Value(PAGE);
    if (n == "PGLENGTH") return Value(PGLENGTH);
    if (n == "PGWIDTH") return Value(PGWIDTH);
    if (n == "PGWIDMAX") return Value(PGWIDMAX);
    if (n == "PRNOBJECT") return printer_value(PRNOBJECT);
    if (n == "CARGO") return CARGO;
    if (n == "CONTINUE") return Value(CONTINUE);
    if (n == "ISHEAD") return Value(ISHEAD);
    if (n == "ISEMPTY") return Value(ISEMPTY);
    if (n == "NAME") return Value(NAME);
    if (n == "DIVIDER") {
        Value out = Value::make_array();
        for (int p : DIVIDER) out.push(Value(p));
        return out;
    }
    if (n == "DIVIDEBLOCK") return Value(DIVIDEBLOCK);
    if (summing_) {
        if (n == "ISPAGESUM") return Value(ISPAGESUM);
        if (n == "TEXTSUM") return texts(TEXTSUM);
        if (n == "FILLCHAR") return Value(FILLCHAR);
        if (n == "ISFIRSTPAGE") return Value(ISFIRSTPAGE);
    }
    return Value();
}

bool PagedReport::set_slot(std::string_view name, const Value& value) {
    const std::string n = text::upper(name);
    if (n == "CARGO") {
        CARGO = value;
    } else if (n == "CONTINUE") {
        CONTINUE = value.logical_or(CONTINUE);
    } else if (n == "ISHEAD") {
        ISHEAD = int_of(value, ISHEAD);
    } else if (n == "ISEMPTY") {
        ISEMPTY = int_of(value, ISEMPTY);
    } else if (n == "NAME") {
        NAME = value.text_or();
    } else if (n == "DIVIDEBLOCK") {
        DIVIDEBLOCK = value.logical_or(DIVIDEBLOCK);
    } else if (summing_ && n == "PAGE") {
        PAGE = std::max(int_of(value, 1), 1);
    } else if (summing_ && n == "ISPAGESUM") {
        ISPAGESUM = value.logical_or(ISPAGESUM);
    } else if (summing_ && n == "FILLCHAR") {
        FILLCHAR = value.logical_or(FILLCHAR);
    } else if (summing_ && n == "TEXTSUM" && value.is_array()) {
        for (size_t i = 1; i <= value.size() && i <= TEXTSUM.size(); ++i)
            if (value.at(i).is_text()) TEXTSUM[i - 1] = value.at(i).text();
    } else {
        return false;
    }
    return true;
}

Value PagedReport::send(std::string_view method, Args a) {
    const std::string m = text::upper(method);
    auto n = [&](size_t i, int fallback) { return int_of(arg(a, i), fallback); };
    if (m == "PAGELEFT") return Value(PAGELEFT());
    if (m == "ADDLINE") ADDLINE(arg(a, 0));
    else if (m == "RHEADER") RHEADER(arg(a, 0), n(1, 1));
    else if (m == "ADDPHEADER") ADDPHEADER(arg(a, 0));
    else if (m == "ADDPFOOTER") ADDPFOOTER(arg(a, 0));
    else if (m == "ADDRFOOTER") ADDRFOOTER(arg(a, 0));
    else if (m == "CLRPHEADER") CLRPHEADER();
    else if (m == "CLRPFOOTER") CLRPFOOTER();
    else if (m == "CLRLINE") CLRLINE();
    else if (m == "PROLOGUE") PROLOGUE();
    else if (m == "DBEXECUTE") DBEXECUTE(arg(a, 0), arg(a, 1));
    else if (m == "AREXECUTE") AREXECUTE(arg(a, 0), n(1, 1), n(2, -1));
    else if (m == "EPILOGUE") EPILOGUE();
    else if (m == "COLLECT") COLLECT(arg(a, 0));
    else if (m == "PAGEBEFORE") PAGEBEFORE();
    else if (m == "PAGEAFTER") PAGEAFTER();
    else if (m == "STAYON") STAYON();
    else if (m == "RESERVE") RESERVE(n(0, -1));
    else if (m == "ADDDIVIDER") ADDDIVIDER(n(0, 0));
    else if (m == "CLRDIVIDER") CLRDIVIDER();
    else return Value();
    return self();
}

PagedReportRef NPRINTNEW(const Value& callback) { return std::make_shared<PagedReport>(callback, false); }
PagedReportRef SPRINTSUM(const Value& callback) { return std::make_shared<PagedReport>(callback, true); }

PagedReportRef paged_report_of(const Value& value) {
    if (!value.is_object()) return nullptr;
    return std::dynamic_pointer_cast<PagedReport>(value.object());
}

// ---- Chunked arrays ----

size_t FINDFIRSTINDEX(const Value& chunks) {
    if (!chunks.is_array()) return 0;
    if (chunks.size() == 0 || !chunks.at(chunks.size()).is_array() || chunks.at(chunks.size()).size() >= kChunk)
        chunks.push(Value::make_array());
    return chunks.size();
}

void AADD2ARRAY(const Value& chunks, const Value& item) {
    const size_t chunk = FINDFIRSTINDEX(chunks);
    if (chunk > 0) chunks.at(chunk).push(item);
}

Value GET2ARRAY(const Value& chunks, size_t n) {
    if (!chunks.is_array() || n == 0) return Value();
    const size_t chunk = (n - 1) / kChunk + 1, position = (n - 1) % kChunk + 1;
    if (chunk > chunks.size() || !chunks.at(chunk).is_array() || position > chunks.at(chunk).size()) return Value();
    return chunks.at(chunk).at(position);
}

size_t LEN2ARRAY(const Value& chunks) {
    if (!chunks.is_array() || chunks.size() == 0) return 0;
    const Value& last = chunks.at(chunks.size());
    return (chunks.size() - 1) * kChunk + (last.is_array() ? last.size() : 0);
}

void AEVAL2ARRAY(const Value& chunks, const Value& block) {
    if (!block.is_block()) return;
    const size_t length = LEN2ARRAY(chunks);
    for (size_t i = 1; i <= length; ++i) {
        std::vector<Value> args{GET2ARRAY(chunks, i), Value(static_cast<double>(i))};
        block.block()->call(Args(args));
    }
}

Value ACOPY2ARRAY(const Value& chunks, size_t n, size_t m) {
    Value out = Value::make_array();
    const size_t length = LEN2ARRAY(chunks);
    for (size_t i = std::max<size_t>(n, 1); i < n + m && i <= length; ++i) out.push(GET2ARRAY(chunks, i));
    return out;
}

bool ISLPT(const std::string& name) { return text::upper(text::alltrim(name)) == "LPT1"; }

void register_paged_report_functions() {
    Registry& r = registry();
    register_function("NPRINTNEW", &NPRINTNEW);
    register_function("SPRINTSUM", &SPRINTSUM);
    // Methods and properties by name: NPRINT:<method>(object, arguments ...), NPRINT:GET and NPRINT:SET
    // (object, property[, value]).
    for (const char* method : {"ADDLINE", "RHEADER", "ADDPHEADER", "ADDPFOOTER", "ADDRFOOTER", "CLRPHEADER",
                               "CLRPFOOTER", "CLRLINE", "PAGELEFT", "PROLOGUE", "DBEXECUTE", "AREXECUTE", "EPILOGUE",
                               "COLLECT", "PAGEBEFORE", "PAGEAFTER", "STAYON", "RESERVE", "ADDDIVIDER",
                               "CLRDIVIDER"}) {
        const std::string name = method;
        r.add("NPRINT:" + name, [name](Args a) {
            const PagedReportRef report = paged_report_of(arg(a, 0));
            return report && !a.empty() ? report->send(name, a.subspan(1)) : Value();
        });
    }
    r.add("NPRINT:GET", [](Args a) {
        const PagedReportRef report = paged_report_of(arg(a, 0));
        return report ? report->slot(arg(a, 1).text_or()) : Value();
    });
    r.add("NPRINT:SET", [](Args a) {
        const PagedReportRef report = paged_report_of(arg(a, 0));
        return Value(report && report->set_slot(arg(a, 1).text_or(), arg(a, 2)));
    });
    register_function("FINDFIRSTINDEX", &FINDFIRSTINDEX);
    register_function("AADD2ARRAY", &AADD2ARRAY);
    register_function("GET2ARRAY", &GET2ARRAY);
    register_function("LEN2ARRAY", &LEN2ARRAY);
    register_function("AEVAL2ARRAY", &AEVAL2ARRAY);
    register_function("ACOPY2ARRAY", &ACOPY2ARRAY);
    register_function("ISLPT", &ISLPT);
}

}  // namespace vk::printing
