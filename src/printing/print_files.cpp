/*
 * Lists, views, deletes and prints report files, and sends text to the current printer object.
 * PRNVIEWPRN lists the files that match a mask through print_files and passes the chosen one to
 * the viewer, to removal or to print_pages. print_pages, PRNPAGESP and PRNPAGESP1 read a file line
 * by line with LineSource and send the pages in range through page_loop to FILEDEVOUT, which
 * splits text at CR LF and FF CR into marked pieces for WINDEVOUT. The printer object is the local
 * printer if there is one, else the configured one, and printing needs a printer job started by
 * PRNPAGESP or STARTWINPRN and ended after EndDoc. OPENPRNFILE and WRITETO open and write the
 * configured output file, asking again when that fails.
 */
#include "printing/print_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/os/printers.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/file_dialogs.h"
#include "printing/device_output.h"
#include "printing/internal/esc_key.h"
#include "printing/line_report.h"
#include "printing/printer_config.h"
#include "printing/text_viewer.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::printing {
namespace fs = std::filesystem;

// Consumes the key only when it is Esc; any other waiting key stays in the buffer for the next
// reader.
bool esc_waiting() {
    if (!term::key_waiting() || term::peek_key() != term::key::Esc) return false;
    term::next_event(0);
    return true;
}

namespace {

// Pads on the right and never cuts, so a 14-character name stays 14 characters and pushes the
// later columns of FILELINE along.
std::string pad(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Whole units, rounded down and right-aligned in six characters: 2,500,000 bytes gives "   2MB",
// 1500 gives "   1kB" and 500 gives " 500B ". The space after B lines bytes up with the two-letter
// units.
std::string size_text(uintmax_t size) {
    std::string s;
    if (size >= 1048576) s = std::to_string(size / 1048576) + "MB";
    else if (size >= 1024) s = std::to_string(size / 1024) + "kB";
    else s = std::to_string(size) + "B ";
    return s.size() >= 6 ? s : std::string(6 - s.size(), ' ') + s;
}

// Reads lines ending in CR LF from a descriptor, in blocks.
class LineSource {
  public:
    // The descriptor is borrowed and is never closed here.
    explicit LineSource(int fd) : fd_(fd) {}
    // False at the end of the file (or on a read error, error() then set).
    bool next(std::string& line) {
        for (;;) {
            // The search starts at at_, the first unreturned byte. A CR at the end of one block
            // still meets its LF at the start of the next, because unreturned bytes stay in data_.
            const size_t end = data_.find("\r\n", at_);
            if (end != std::string::npos) {
                line = data_.substr(at_, end - at_);
                at_ = end + 2;
                return true;
            }
            // At end of input, a tail without CR LF is still returned as a last line. A bare LF
            // never ends a line, so an LF-only file comes back as one line.
            if (eof_) {
                if (at_ >= data_.size()) return false;
                line = data_.substr(at_);
                at_ = data_.size();
                return true;
            }
            // Returned bytes are dropped before each read, so data_ holds only the unfinished line
            // and does not grow with the file.
            data_.erase(0, at_);
            at_ = 0;
            char block[8192];
            const ssize_t n = ::read(fd_, block, sizeof block);
            // An interrupted read is retried. Any other error ends input like end of file, so
            // buffered lines are still returned before next gives false.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = os::dos_error(errno);
            if (n <= 0) eof_ = true;
            else data_.append(block, static_cast<size_t>(n));
        }
    }
    int error() const { return error_; }

  private:
    int fd_;
    std::string data_;
    // Offset in data_ of the first byte not yet returned.
    size_t at_ = 0;
    bool eof_ = false;
    int error_ = 0;
};

// The local printer takes precedence over the configured one. The result may be empty, and every
// caller here checks it before use.
PrinterRef object() {
    if (PrinterRef p = local_printer()) return p;
    return config_printer();
}

}  // namespace

// One list row: the name padded to 12, the size in six characters, then the date and time of the
// last change.
std::string FILELINE(const PrintFile& file) {
    return pad(file.name, 12) + " " + size_text(file.size) + " " + text::dtoc(file.date) + " " + file.time;
}

std::vector<PrintFile> print_files(const std::string& mask) {
    std::vector<PrintFile> out;
    const size_t cut = mask.find_last_of('\\');
    const std::string dir = cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(os::to_host(dir.empty() ? "." : dir), ec)) {
        struct stat st {};
        // lstat does not follow links, so symbolic links and anything that is not a regular file
        // are left out.
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        PrintFile f;
        // The pattern is matched against the program form of the name, and the list is sorted by
        // that form. host keeps the real path used later for viewing, deleting and printing.
        f.name = os::program_name(e.path().filename().string());
        if (!text::wildcard_match(pattern, f.name)) continue;
        f.host = e.path();
        f.size = static_cast<uintmax_t>(st.st_size);
        std::tm tm{};
        localtime_r(&st.st_mtime, &tm);
        f.date = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        f.time = time;
        out.push_back(std::move(f));
    }
    std::sort(out.begin(), out.end(), [](const PrintFile& a, const PrintFile& b) { return a.name < b.name; });
    return out;
}

// The list is rebuilt on every round, so a deleted file disappears from it. chosen keeps the last
// pick, cut to the list's length, as the preselected row. Cancelling or a pick outside the list
// returns; after any action the list is shown again.
void PRNVIEWPRN(const std::string& mask) {
    int chosen = 1;
    for (;;) {
        const std::vector<PrintFile> files = print_files(mask);
        if (files.empty()) {
            startup::alert("Brak zbiorów: " + screen::kept_semicolons(mask));
            return;
        }
        Value lines = Value::make_array();
        for (const PrintFile& f : files) lines.push(Value(FILELINE(f)));
        chosen = std::min(chosen, static_cast<int>(files.size()));
        const int pick = int_of(call_by_name("MYALERT", Value("Wybierz zbiór:"), lines, Value(), Value(), Value(chosen)));
        if (pick < 1 || pick > static_cast<int>(files.size())) return;
        chosen = pick;
        const PrintFile& f = files[static_cast<size_t>(pick - 1)];
        const int action = startup::alert("Wybrany zbiór: " + screen::kept_semicolons(f.name) +
                                              ";rozmiar: " + std::to_string(f.size) +
                                              ";data: " + text::dtoc(f.date) + " " + f.time,
                                          {"Przeglądaj", "Usuń", "Drukuj strony", "Przerwij"});
        switch (action) {
            case 1: view_file(f.host, f.name); break;
            case 2: {
                // Exactly the chosen directory entry goes, never another name that matches it without case.
                std::error_code ec;
                if (!fs::remove(f.host, ec) || ec)
                    startup::alert("Nieudane usunięcie zbioru: " + screen::kept_semicolons(f.name) + ";" +
                                   startup::ERRDOSDESC(ec ? os::dos_error(ec.value()) : 2));
                break;
            }
            case 3: print_pages(f.host, f.name, false); break;
            default: break;
        }
    }
}

void PrintViewers::view(const std::string& name) { VIEWFILE(name); }

void PrintViewers::manage(const std::string& mask) { PRNVIEWPRN(mask); }

namespace {
PrintViewers* installed_viewers = nullptr;
}  // namespace

// A null pointer makes print_viewers go back to its own default instance, which forwards to
// VIEWFILE and PRNVIEWPRN.
void set_print_viewers(PrintViewers* viewers) { installed_viewers = viewers; }

PrintViewers& print_viewers() {
    static PrintViewers own;
    return installed_viewers ? *installed_viewers : own;
}

void PRNPAGES(const std::string& file, bool no_ask) { print_pages(os::to_host(file), file, no_ask); }

// NIEDRUKKOM and LW are declared private in the frame opened here, and LW gets the cursor row
// after printing. The form's fields are bound to the shared from and to values, which are read
// after the form closes. Without asking, pages 1 to 9999 are printed. After a successful open,
// every path sets the screen device and closes the file.
void print_pages(const fs::path& host, const std::string& name, bool no_ask) {
    Variables::Frame frame;
    vars().declare_private("NIEDRUKKOM", Value(true));
    vars().declare_private("LW", Value(0));
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        startup::alert(no_access_text(name, os::dos_error(errno)));
        return;
    }
    auto from = std::make_shared<Value>(1);
    auto to = std::make_shared<Value>(9999);
    bool go = true;
    if (!no_ask) {
        Value fields = Value::make_array();
        fields.push(startup::alert_get(from, {.row = 0, .col = 0, .picture = "9999", .prompt = "od strony "}));
        fields.push(startup::alert_get(to, {.row = 1, .col = 0, .picture = "9999", .prompt = "do strony "}));
        go = startup::alert_form("Wydruk stron zbioru: " + screen::kept_semicolons(name), fields) == 1;
    }
    // POCZDR is reached only when no form was shown or the form returned its first button.
    if (go && POCZDR()) {
        PRNPAGESP(fd, int_of(*from, 1), int_of(*to, 9999), name);
        vars().set("LW", Value(term::cursor_row()));
        KONDR(true);
    }
    term::set_device(term::Device::Screen);
    ::close(fd);
}

namespace {

// How the page loop treats the lines: the width code from the first non-blank line (else written up front by the
// caller), a code page to convert each line from, and whether empty lines are printed.
struct PageLoop {
    int from = 1, to = 9999;
    bool width_from_first_line = true;
    std::string code_page = {};
    bool keep_empty = true;
};

// An empty name leaves the line unchanged, MAZOVIA in any letter case uses the Mazovia table, and
// every other name is treated as Windows-1250.
std::string converted(const std::string& line, const std::string& code_page) {
    if (code_page.empty()) return line;
    if (text::upper(code_page) == "MAZOVIA") return text::from_cp852(line, text::CodePage::Mazovia);
    return text::to_cp852(line, text::CodePage::Windows1250);
}

// Reads the lines of an open file and prints the pages within the range (the device set to the printer); the
// status line tells which page is printed or passed over; Esc stops.
void page_loop(int fd, const PageLoop& loop) {
    // The previous device is restored at the end, also after Esc.
    const term::Device device = term::set_device(term::Device::Printer);
    LineSource source(fd);
    std::string line;
    int page = 1;
    // With the width taken from the file, blank lines before the first non-blank one are written
    // before any width code. That line's length picks the code: a 132-character line calls
    // PRNWIDTH(132) after the position is reset to row 1, column 0.
    bool started = !loop.width_from_first_line;
    while (source.next(line)) {
        if (esc_waiting()) break;
        // Conversion comes first, so the blank test and the width both use the converted line.
        line = converted(line, loop.code_page);
        if (!started && !text::alltrim(line).empty()) {
            started = true;
            WINSETPRC(1, 0);
            const std::string code = PRNWIDTH(static_cast<int>(line.size()));
            if (!code.empty()) FILEDEVOUT(code);
        }
        size_t at = 0;
        for (;;) {
            // A line may hold several FF CR breaks. "abc<FF CR>def" prints abc on page n and def
            // on page n+1, and "<FF CR>xyz" prints nothing before the break and xyz on the next
            // page.
            const size_t sep = line.find("\f\r", at);
            // The last part of a line is printed even when empty if keep_empty is set; an empty
            // part before a break never is.
            const std::string part = line.substr(at, sep == std::string::npos ? std::string::npos : sep - at);
            // A page break at the start of a line ends the page before it, not a line of its own.
            if ((sep == std::string::npos && (loop.keep_empty || !part.empty())) || !part.empty()) {
                const bool in_range = page >= loop.from && page <= loop.to;
                // The status line goes to the screen device, and the printer device is put back
                // before the part is sent.
                const term::Device shown = term::set_device(term::Device::Screen);
                screen::koment(std::string(in_range ? "Drukowana" : "Przeglądana") + " strona: " +
                               std::to_string(page) + ", Esc-przerwanie");
                term::set_device(shown);
                // Pages outside the range are still counted and shown but not written. The whole
                // file is read even after the last page in range.
                if (in_range) FILEDEVOUT(part + "\r\n");
            }
            if (sep == std::string::npos) break;
            ++page;
            at = sep + 2;
        }
    }
    term::set_device(device);
    // A read error ends the loop like end of file and is reported only after the device is
    // restored.
    if (source.error() != 0) startup::alert("Błąd odczytu: " + startup::ERRDOSDESC(source.error()));
}

}  // namespace

// Opens and ends its own printer job. The first non-blank line picks the width, lines are printed
// unconverted and empty lines are kept. Returns true once the job has started, also when Esc
// stopped the pages.
bool PRNPAGESP(int fd, int from, int to, const std::string& document) {
    if (!printer_jobs().start({})) {
        startup::alert("Błąd podczas przygotowania drukarki do wydruku.");
        return false;
    }
    const PrinterRef printer = object();
    if (printer) printer->StartDoc(document.empty() ? "Plik wydrukowy" : document);
    page_loop(fd, {.from = from, .to = to});
    if (printer) printer->EndDoc();
    printer_jobs().end();
    return true;
}

// Starts no printer job itself. The width code is written before any line: with keep_empty the
// widest line of the whole file sets it, otherwise the widest line up to the first non-blank one.
// An empty or unreadable file gives -1, so PRNWIDTH gets 0. When both bounds are empty every page
// prints, and an empty to alone means no upper limit.
void PRNPAGESP1(int fd, const Value& from, const Value& to, const std::string& code_page, bool keep_empty) {
    const int widest = SZERWIER(fd, !keep_empty);
    const term::Device device = term::set_device(term::Device::Printer);
    WINSETPRC(1, 0);
    const std::string code = PRNWIDTH(std::max(widest, 0));
    if (!code.empty()) FILEDEVOUT(code);
    const bool all = from.empty() && to.empty();
    page_loop(fd, {.from = all ? 1 : int_of(from, 1),
                   .to = all || to.empty() ? std::numeric_limits<int>::max() : int_of(to),
                   .width_from_first_line = false,
                   .code_page = code_page,
                   .keep_empty = keep_empty});
    term::set_device(device);
}

// The system default printer is preselected, else the first one. A failed WINPRNINITCONFIG returns
// false with no message here. If the job cannot start, the chosen printer stays current, and
// PRINTFILE undoes that.
bool STARTWINPRN() {
    const std::vector<std::string> names = os::printer_names();
    if (names.empty()) {
        startup::alert("Brak możliwości wykonania wydruku - brak zainstalowanych drukarek.");
        return false;
    }
    const std::string preferred = os::default_printer();
    Value captions = Value::make_array();
    int preselect = 1;
    for (size_t i = 0; i < names.size(); ++i) {
        captions.push(Value(names[i]));
        if (names[i] == preferred) preselect = static_cast<int>(i + 1);
    }
    const int pick =
        int_of(call_by_name("MYALERT", Value("Wybór drukarki;Drukarka: "), captions, Value(), Value(), Value(preselect)));
    if (pick < 1 || pick > static_cast<int>(names.size())) {
        startup::alert("Rezygnacja z wydruku.");
        return false;
    }
    const std::optional<Value> record = WINPRNINITCONFIG(names[static_cast<size_t>(pick - 1)]);
    if (!record) return false;
    set_current_printer(*record);
    if (!printer_jobs().start({})) {
        startup::alert("Błąd podczas przygotowania drukarki do wydruku.");
        return false;
    }
    return true;
}

// The whole file is read into memory before any printer is chosen, so a missing or unreadable file
// leaves the configuration unchanged.
bool PRINTFILE(const std::string& file) {
    const fs::path host = os::to_host(file);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(host, ec)) {
        startup::alert("Brak zbioru: " + screen::kept_semicolons(file));
        return false;
    }
    std::string content;
    {
        const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            startup::alert(no_access_text(file, os::dos_error(errno)));
            return false;
        }
        char block[8192];
        ssize_t n;
        // Interrupted reads are retried. The loop stops at end of file or at any other error, and
        // n still shows which one after the loop.
        while ((n = ::read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) content.append(block, static_cast<size_t>(n));
        const int error = n < 0 ? os::dos_error(errno) : 0;
        ::close(fd);
        if (error != 0) {
            startup::alert("Błąd odczytu: " + startup::ERRDOSDESC(error));
            return false;
        }
    }
    // A printer chosen on the spot: the configuration is put back when it cannot be used.
    const Value kept_record = PRNCONFSG(Value());
    const std::string kept_name = GETDEFPRINTERNAME();
    if (!STARTWINPRN()) {
        set_current_printer(kept_record, kept_name);
        return false;
    }
    const PrinterRef printer = object();
    if (!printer || !printer->StartDoc(file)) {
        startup::alert("Błąd podczas przygotowania wydruku pliku: " + screen::kept_semicolons(file));
        printer_jobs().end();
        set_current_printer(kept_record, kept_name);
        return false;
    }
    // The device is switched only after StartDoc succeeds, so the failure paths never touch it. On
    // success the newly chosen printer stays current.
    const term::Device device = term::set_device(term::Device::Printer);
    FILEDEVOUT(content);
    printer->EndDoc();
    printer_jobs().end();
    term::set_device(device);
    return true;
}

// Splits at whichever of CR LF or FF CR comes first and puts an eight-character marker in its
// place: "a<CR LF>b" becomes the pieces "a~~NL    " and "b", and a tail without a terminator goes
// out bare. Empty text writes nothing.
void FILEDEVOUT(const std::string& text) {
    const PrinterRef printer = object();
    size_t at = 0;
    while (at < text.size()) {
        const size_t crlf = text.find("\r\n", at), ffcr = text.find("\f\r", at);
        const size_t end = std::min(crlf, ffcr);
        std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end != std::string::npos) piece += end == crlf ? "~~NL    " : "~~NP    ";
        // Past the last row, a new page and line are started before the piece, unless the piece
        // begins with the page marker, that is, a page break with no text before it.
        if (printer && printer->PRow() > printer->MaxRow() && piece.rfind("~~NP", 0) != 0) {
            printer->NewPage();
            printer->NewLine();
        }
        WINDEVOUT(Value(piece));
        if (end == std::string::npos) break;
        at = end + 2;
    }
}

// Lengths are in bytes without the CR LF. The handle is rewound before and after, so the caller's
// position is lost. An empty file gives -1. With first_only, reading stops at the first non-blank
// line and the result is the widest line up to it.
int SZERWIER(int fd, bool first_only) {
    if (os::file_seek(fd, 0) < 0) return -1;  // no open file handle
    LineSource source(fd);
    std::string line;
    int widest = -1;
    while (source.next(line)) {
        widest = std::max(widest, static_cast<int>(line.size()));
        if (first_only && !text::alltrim(line).empty()) break;
    }
    os::file_seek(fd, 0);
    return widest;
}

// Loops until a handle opens or the user gives up, and reads the name from configuration slot 1
// again after each PRNSETCONFIG. Names that WINPRNSSCAN finds are printers, so they skip the
// refusal check and the existing-file question.
int OPENPRNFILE(const std::string& prefix) {
    for (;;) {
        const std::string name(text::alltrim(config_slot(1).text_or()));
        const bool printer = WINPRNSSCAN(name) > 0;
        if (const std::string refusal = printer ? std::string() : output_refusal(name); !refusal.empty()) {
            startup::alert(prefix + refusal);
            return -1;
        }
        std::error_code ec;
        if (!printer && !name.empty() && fs::exists(os::to_host(name), ec)) {
            const int answer =
                startup::alert(prefix + "Zbiór " + screen::kept_semicolons(name) + " istnieje.",
                               {"Skasować", "Dopisać", "Inny", "Zaniechać"});
            if (answer == 3) {
                call_if_registered("PRNSETCONFIG");
                continue;
            }
            if (answer != 1 && answer != 2) return -1;
            // Only Delete removes the file here; Append leaves it in place to be opened below.
            if (answer == 1) fs::remove(os::to_host(name), ec);
        }
        // An existing name is opened read-write, and a missing one is created.
        int handle = os::file_open(name, os::kOpenReadWrite);
        if (handle < 0) handle = os::file_create(name);
        if (handle >= 0) {
            os::file_seek(handle, 0, 2);
            return handle;
        }
        const int answer = startup::alert(prefix + "Brak dostępu do: " + screen::kept_semicolons(name) +
                                              startup::ERRDOSDESC(os::file_error()),
                                          {"Powtórzyć", "Inny", "Zaniechać"});
        // Other runs the configuration and retries with whatever name it leaves, Repeat retries
        // the same name, and any other answer returns -1.
        if (answer == 2) call_if_registered("PRNSETCONFIG");
        else if (answer != 1) return -1;
    }
}

// A partial write continues from the unwritten rest, and Repeat retries only that rest. After
// Abandon the handle stays open; after Other it is closed and must not be used again.
bool WRITETO(int handle, const std::string& text, const std::string& prefix) {
    std::string_view rest = text;
    for (;;) {
        const size_t written = os::file_write(handle, rest);
        // min keeps remove_prefix within range even if file_write reports more than it was given.
        rest.remove_prefix(std::min(written, rest.size()));
        if (rest.empty()) return true;
        const int answer = startup::alert(prefix + "Błąd zapisu do: ", {"Powtórzyć", "Inny", "Zaniechać"});
        if (answer == 1) continue;
        if (answer == 2) {
            // The rest cannot go to the closed file: the write ends as failed after the configuration.
            os::file_close(handle);
            call_if_registered("PRNSETCONFIG");
        }
        return false;
    }
}

// Script-visible names. PRNVIEWPRN without a text mask lists *.prn, PRNPAGESP1 and WRITETO take -1
// as the handle when none is passed, and PRNPAGESP1's keep_empty defaults to false.
void register_print_file_functions() {
    Registry& r = registry();
    r.add("PRNVIEWPRN", [](Args a) {
        PRNVIEWPRN(arg(a, 0).is_text() ? arg(a, 0).text() : std::string("*.prn"));
        return Value();
    });
    register_function("PRNPAGES", &PRNPAGES);
    register_function("FILEDEVOUT", &FILEDEVOUT);
    r.add("PRNPAGESP1", [](Args a) {
        PRNPAGESP1(int_of(arg(a, 0), -1), arg(a, 1), arg(a, 2), arg(a, 3).text_or(), arg(a, 4).logical_or(false));
        return Value();
    });
    register_function("SZERWIER", &SZERWIER);
    register_function("PRINTFILE", &PRINTFILE);
    register_function("STARTWINPRN", &STARTWINPRN);
    register_function("OPENPRNFILE", &OPENPRNFILE);
    r.add("WRITETO", [](Args a) { return Value(WRITETO(int_of(arg(a, 0), -1), arg(a, 1).text_or(), arg(a, 2).text_or())); });
}

}  // namespace vk::printing
