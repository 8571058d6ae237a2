/*
 * Decides where printer output goes and checks the names of print files. USTAW_SETPRN is the entry
 * point: an empty target drops output, a printer target switches to the printer, and any other
 * target becomes an upper-case print file that is checked, settled with the user if it already
 * exists and then opened as the print stream. Each switch records the target in slot 1 of the
 * printer record. Switches run under guarded, so an error raised during one gives a message and
 * false. PRNSETOUTFILE asks for a file name, with VALIDDEVICE as the field's check, and then
 * switches through USTAW_SETPRN.
 */
#include "printing/print_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/file_dialogs.h"
#include "printing/print_files.h"
#include "printing/printer_config.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::printing {
namespace fs = std::filesystem;

namespace {

// A name with no drive colon and no slash of either kind, so it lies in the current directory.
bool is_plain_name(const std::string& name) { return name.find_first_of(":\\/") == std::string::npos; }

// True for LPT1, for the PDF emulator name (both without regard to case) or for any name
// WINPRNSSCAN finds among the configured records; through CHECKNAME a target "LASER.PRN" also
// matches a record "LASER".
bool is_printer_target(const std::string& target) {
    const std::string t = text::upper(text::alltrim(target));
    if (t == "LPT1" || t == text::upper("Emulator drukarki PDF")) return true;
    return WINPRNSSCAN(std::string(text::alltrim(target))) > 0;
}

// Opens the file and closes it at once, only to learn whether it can be opened with the flags: 0
// when it can, else the DOS-style code os::dos_error gives for errno.
int open_error(const fs::path& host, int flags) {
    const int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return os::dos_error(errno);
    ::close(fd);
    return 0;
}

// Callers use it only on a file that exists, since without O_CREAT a missing file fails as well;
// read-write access is what appending needs, and the message is given here.
bool appendable(const std::string& name, const fs::path& host) {
    if (open_error(host, O_RDWR) == 0) return true;
    startup::alert("Brak praw dostępu do " + screen::kept_semicolons(name));
    return false;
}

// The checks of a print file before output goes there; false (after the message) when it cannot be used.
bool file_usable(const std::string& name, const fs::path& host, bool keep_file) {
    // A file that does not exist needs no check; an error while testing also counts as absent.
    std::error_code ec;
    if (!fs::exists(host, ec)) return true;
    // With keep_file the file is appended to without asking; otherwise the user decides, with
    // appending offered.
    return keep_file ? appendable(name, host) : settle_existing_file(name, host, true);
}

bool switch_to_file(const std::string& name, const fs::path& host, bool keep_file) {
    if (!file_usable(name, host, keep_file)) return false;
    // What the old target still holds is written before the switch.
    stream_flush();
    if (term::print_open(host, true) != 0) {
        startup::alert("Brak praw dostępu do " + screen::kept_semicolons(name));
        return false;
    }
    // The printer side switches to file output and slot 1 takes the name only after the stream has
    // opened, so a failed open leaves both as they were.
    WINCHNG2FILE();
    set_config_slot(1, Value(name));
    return true;
}

// Example: "raport" becomes "RAPORT.prn", while "raport.txt" becomes "RAPORT.TXT", because a name
// with any dot keeps its extension.
std::string print_file_name(const std::string& target) {
    std::string name = text::upper(target);
    if (name.find('.') == std::string::npos) name += ".prn";
    return name;
}

// Runs fn under run_protected: an error raised inside gives the general message and false,
// otherwise fn's own result is returned.
bool guarded(const std::function<bool()>& fn) {
    bool result = false;
    ErrorInfo failure;
    if (!run_protected([&] { result = fn(); }, &failure)) {
        startup::alert("Wystąpił błąd podczas próby ustawienia zbioru wydrukowego.");
        return false;
    }
    return result;
}

}  // namespace

bool settle_existing_file(const std::string& name, const fs::path& host, bool can_append) {
    std::error_code ec;
    if (!fs::exists(host, ec)) return true;
    const std::string question = "Zbiór wydruków " + screen::kept_semicolons(name) + " istnieje";
    const int answer = can_append ? startup::alert(question, {"Kasowanie", "Dopisywanie", "Rezygnacja"})
                                  : startup::alert(question, {"Kasowanie", "Rezygnacja"});
    // Answer 1 is "Kasowanie" in both button sets; a delete that fails or reports an error gives
    // up with a message.
    if (answer == 1) {
        if (!fs::remove(host, ec) || ec) {
            startup::alert("Nie udało się skasować zbioru " + screen::kept_semicolons(name));
            return false;
        }
        return true;
    }
    // Esc keeps the file as "Dopisywanie" does; output that cannot be appended gives up then.
    if (!can_append || answer == 3) return false;
    return appendable(name, host);
}

bool USTAW_SETPRN(const std::string& target, const Value& keep_file) {
    const std::string trimmed(text::alltrim(target));
    if (trimmed.empty()) {
        // No target: output is dropped, and no file is made.
        stream_close();
        set_config_slot(1, Value(""));
        return true;
    }
    // A printer target sends output back to the printer and closes the print stream; slot 1 gets
    // the target trimmed but not upper-cased.
    if (is_printer_target(trimmed)) {
        return guarded([&] {
            WINCHNG2PRN();
            stream_close();
            set_config_slot(1, Value(trimmed));
            return true;
        });
    }
    // Example: " raport " is trimmed and becomes "RAPORT.prn"; output_refusal can reject it before
    // any file is touched.
    const std::string name = print_file_name(trimmed);
    if (const std::string refusal = output_refusal(name); !refusal.empty()) {
        startup::alert(refusal);
        return false;
    }
    // Any non-empty keep_file means that an existing file is appended to without asking.
    return guarded([&] { return switch_to_file(name, os::to_host(name), !keep_file.empty()); });
}

fs::path print_file_path(const std::string& target) {
    return os::to_host(print_file_name(std::string(text::alltrim(target))));
}

bool set_print_file(const std::string& name, const fs::path& host, bool keep_file) {
    return guarded([&] { return switch_to_file(name, host, keep_file); });
}

// Error 5 is reported for an empty name or one with a drive or folder; otherwise the code
// print_open returns is used, 0 meaning the stream is open.
bool open_plain_file(const std::string& name, std::string& error) {
    if (name.empty() || !is_plain_name(name)) {
        error = startup::ERRDOSDESC(5);
        return false;
    }
    const int code = term::print_open(os::to_host(name), true);
    if (code != 0) error = startup::ERRDOSDESC(code);
    return code == 0;
}

bool VALIDDEVICE(Value& field) {
    const std::string typed = field.text_or();
    std::string name(text::alltrim(typed));
    // An empty field is refused without putting the typed text back, unlike the later checks.
    if (name.empty()) {
        startup::alert("Zbiór wyjściowy musi zostać podany !");
        return false;
    }
    if (const std::string refusal = name_refusal(name); !refusal.empty()) {
        startup::alert(refusal);
        field = Value(typed);
        return false;
    }
    // Example: "WYDRUK" becomes "WYDRUK.PRN" and "A.TXT" stays as it is, but "A.TEXTS" becomes
    // "A.TEXTS.PRN", since its extension is longer than three characters.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot - 1 > 3) name += ".PRN";
    // A print file never goes under a printer's name: output addressed to it would go to the printer.
    if (is_printer_target(name)) {
        startup::alert("Nazwa " + std::string(text::alltrim(typed)) + " oznacza drukarkę;Proszę podać inną nazwę zbioru");
        field = Value(typed);
        return false;
    }
    // A print file lies in the current directory: a name with a drive or folder is refused, not cut down.
    if (!is_plain_name(name)) {
        startup::alert("Zbiór wydruku " + screen::kept_semicolons(name) +
                       " nie może mieć dysku ani katalogu;" +
                       "Zbiór wydruku powstaje w katalogu bieżącym: podaj samą nazwę");
        field = Value(typed);
        return false;
    }
    if (const std::string refusal = output_write_refusal(name); !refusal.empty()) {
        startup::alert(refusal);
        field = Value(typed);
        return false;
    }
    // Only on success does the field get the completed, trimmed name.
    field = Value(name);
    return true;
}

bool PRNSETOUTFILE() {
    // Padded to 64 characters so that the field offers that much room to type in.
    std::string proposed = "WYDRUK";
    proposed.resize(64, ' ');
    // Shared with the check block, which reads and rewrites the same value that the field edits.
    auto name = std::make_shared<Value>(proposed);
    const Value check = block_of([name](Args) { return Value(VALIDDEVICE(*name)); });
    Value fields = Value::make_array();
    // "K": the proposed name goes as soon as a character is typed over it. Every character is taken, so that
    // a name that cannot be used is refused with a word rather than changed.
    fields.push(startup::alert_get(
        name, {.row = 0, .col = 0, .picture = "@!KS20", .help = "_PRNFILE", .post_block = check}));
    // Any result other than 1 (the form accepted) leaves output as it was.
    if (startup::alert_form("Podaj nazwę zbioru do którego;chcesz skierować wydruk:", fields) != 1) return false;
    const std::string chosen(text::alltrim(name->text_or()));
    // The name typed is a file's, even when it would read as a printer's.
    if (chosen.empty() || is_printer_target(chosen)) return false;
    if (!USTAW_SETPRN(chosen)) return false;
    // Slot 1 then holds the name as chosen, rather than the upper-case form that USTAW_SETPRN
    // stored.
    set_config_slot(1, Value(chosen));
    return true;
}

// Each call reassigns the static from os::private_temp_dir; the returned reference stays valid
// after the call.
const fs::path& private_temp_dir() {
    static fs::path dir;
    dir = os::private_temp_dir();
    return dir;
}

void CZYT_PAR_DRUK() { PRNGETCONFIG(); }
void SETUP() { call_by_name("PRNSETCONFIG"); }
void SETUPD() { call_by_name("PRNSETCONFIG"); }

// Each key code from -50 to 430 that has a binding is saved and unbound while the manager runs, so
// no bound key acts inside it, and all are restored afterwards.
void FPRNVIEWPRN() {
    std::vector<int> codes;
    for (int code = -50; code <= 430; ++code)
        if (!term::key_binding(code).is_nil()) codes.push_back(code);
    const std::vector<term::Binding> saved = term::save_bindings(codes);
    for (int code : codes) term::bind_key(code, Value());
    print_viewers().manage("*.prn");
    term::restore_bindings(saved);
}

void register_print_target_functions() {
    register_function("USTAW_SETPRN", &USTAW_SETPRN);
    register_function("PRNSETOUTFILE", &PRNSETOUTFILE);
    register_function("VALIDDEVICE", &VALIDDEVICE);
    register_function("CZYT_PAR_DRUK", &CZYT_PAR_DRUK);
    register_function("SETUP", &SETUP);
    register_function("SETUPD", &SETUPD);
    register_function("FPRNVIEWPRN", &FPRNVIEWPRN);
    register_function("WINCHNG2PRN", &WINCHNG2PRN);
    register_function("WINCHNG2FILE", &WINCHNG2FILE);
}

}  // namespace vk::printing
