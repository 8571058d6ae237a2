// The console library of the shell (window size and title, full screen, opening a file) acting on the terminal,
// and the small helpers of the same library: inverse text, the choice hint, month names, the USB print file, the
// diagnostic file and a run of an outside program that answers in a file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/os/desktop.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/helpers.h"
#include "startup/internal/shell_parts.h"
#include "startup/shell.h"

namespace vk::startup {

namespace {

bool& library_loaded() {
    static bool loaded = false;
    return loaded;
}

// ShellExecute's way: above 32 done, 2 the file is not there.
constexpr int kExecDone = 33, kExecNotFound = 2;

// A missing path answers 2. A regular file with the owner-execute bit runs as a program with CP852
// arguments converted to UTF-8. Anything else is opened as a document, and a start that fails also
// answers 2.
int shell_exec(const std::string& file, const std::string& parameters) {
    const std::filesystem::path host = os::to_host(file);
    std::error_code ec;
    if (!std::filesystem::exists(host, ec)) return kExecNotFound;
    const auto perms = std::filesystem::status(host, ec).permissions();
    const bool program = std::filesystem::is_regular_file(host, ec) &&
                         (perms & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
    std::vector<std::string> args;
    for (const std::string& a : split_command(parameters)) args.push_back(text::cp852_to_utf8(a));
    const bool ok = program ? os::start_program(host.string(), args) : os::open_file(host.string());
    return ok ? kExecDone : kExecNotFound;
}

}  // namespace

bool LOADDLLUTILS() {
    library_loaded() = true;
    return true;
}

void FREEDLLUTILS() {
    library_loaded() = false;
}

// Calls a function of the console library by name; NIL when the library is not loaded.
Value SECDLLCALL(Args args) {
    if (!library_loaded()) {
        alert("Biblioteka dynamiczna ConsoleUtils.dll nie jest załadowana.");
        return Value();
    }
    // The function name is trimmed and compared in upper case. An unknown name answers 0.
    const std::string name = text::upper(trimmed(arg(args, 0)));
    if (name == "SETCONSOLEWINSIZE") return Value(1);  // the terminal's size is the user's: accepted
    if (name == "SETCONSOLEWINTITTLE") {
        term::set_title(arg(args, 1).text_or());
        return Value(1);
    }
    if (name == "SETCONSOLEFULLSCREEN") return Value(1);
    // Argument 1 (the operation) is not used; the file is argument 2 and the parameters argument
    // 3.
    if (name == "SHELLEXEC") return Value(shell_exec(trimmed(arg(args, 2)), arg(args, 3).text_or()));
    return Value(0);
}

namespace {

Value library_call(std::vector<Value> args) {
    return SECDLLCALL(args);
}

}  // namespace

// True when the library answered non-zero. It answers NIL when the library is not loaded.
bool SETCONSSIZE(int cols, int rows) {
    return library_call({Value("SetConsoleWinSize"), Value(cols), Value(rows)}).num_or(0) != 0;
}

bool SETCONSTITTLE(const std::string& title) {
    return library_call({Value("SetConsoleWinTittle"), Value(title)}).num_or(0) != 0;
}

bool SETCONSFULLSCREEN(bool on) {
    return library_call({Value("SetConsoleFullScreen"), Value(on)}).num_or(0) != 0;
}

int SHELLEXEC(const std::string& operation, const std::string& file, const std::string& parameters) {
    return int_of(library_call({Value("ShellExec"), Value(operation), Value(file), Value(parameters)}));
}

void SETCONSATTR() {
    // Backslashes become '_' to form the key name. A program with its own CONSOLE key keeps the
    // user's settings.
    std::string program = os::program_name(os::executable_path(os::own_pid()));
    for (char& c : program)
        if (c == '\\') c = '_';
    if (os::reg::key_exists(os::reg::Hive::CurrentUser, "CONSOLE\\" + program)) return;
    SETCONSSIZE(80, 25);
    SETCONSFULLSCREEN(false);
}

void INVER(int row, int col, const std::string& text) {
    Value* colour = vars().find("C_I");
    // set_color returns the previous colour, which is put back after writing. A missing or
    // non-text C_I uses "N/W".
    const std::string previous = term::set_color(colour && colour->is_text() ? colour->text() : "N/W");
    term::write_at(row, col, text);
    term::set_color(previous);
}

void KOMWYB() {
    call_if_registered("CMT", "Wybierz funkcję przy pomocy pierwszego znaku lub strzałek i klawisza Enter");
}

std::string MIESIAC(const Value& n) {
    static const char* kMonths[] = {"STYCZEŃ", "LUTY",     "MARZEC",   "KWIECIEŃ", "MAJ",      "CZERWIEC",
                                    "LIPIEC",  "SIERPIEŃ", "WRZESIEŃ", "PAŹDZIERNIK", "LISTOPAD", "GRUDZIEŃ"};
    // Text goes through val. Any value from 1 up to but not including 13 is truncated, so 2.5
    // gives LUTY; anything else gives an empty string.
    const double month = n.is_text() ? text::val(n.text()) : n.num_or(0);
    if (!(month >= 1 && month < 13)) return "";
    return kMonths[static_cast<int>(month) - 1];
}

// Moves a filled "usb.prn" to the first free "usb\NNNusb.prn".
bool DOUSB() {
    const std::filesystem::path file = os::to_host("usb.prn");
    std::error_code ec;
    // A missing or empty file moves nothing.
    if (!std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) == 0) return false;
    std::filesystem::create_directories(os::to_host("usb"), ec);
    for (int n = 1; n <= 999; ++n) {
        // Spaces in the three-wide number become zeros, so 7 gives "007" and the target
        // "usb\007usb.prn".
        const std::string number = text::str(n, 3, 0);
        std::string serial = number;
        for (char& c : serial)
            if (c == ' ') c = '0';
        const std::filesystem::path target = os::to_host("usb\\" + serial + "usb.prn");
        if (std::filesystem::exists(target, ec)) continue;
        std::filesystem::rename(file, target, ec);
        // The first free number is used, and the result is whether the rename succeeded.
        return !ec;
    }
    // When all 999 names are taken, nothing is moved.
    return false;
}

bool FGDZIE(const Value& name) {
    // A non-text or empty name writes "Gdzie.TXT".
    const std::string file = name.is_text() && !name.text().empty() ? name.text() : std::string("Gdzie.TXT");
    std::string out = "Module: " + GCFGNS() + " " + GCFGNSS() + " " + GCFGNSSS() + " " + GCFGNSSSS() + "\r\n";
    out += "cursorPos: " + std::to_string(term::cursor_row()) + " " + std::to_string(term::cursor_col()) + "\r\n";
    for (int r = 0; r < 2; ++r) {
        std::string row;
        // Each character code of the first two screen rows is written as one byte.
        for (int c = 0; c < term::kCols; ++c) row += static_cast<char>(term::cell_at(r, c).ch);
        out += row + "\r\n";
    }
    out += work_areas_block();
    // Lines end in CRLF. The result is true only when replace_file returns 0.
    return os::replace_file(file, out) == 0;
}

// Runs an outside program with its arguments (never through a shell) and answers the first 50 characters of the
// file named by the arguments, which the program writes.
std::string F_ZEWN(const std::string& program, const std::string& args) {
    // The diagnostic file is written before the program runs.
    FGDZIE(Value("zewn.txt"));
    std::vector<std::string> words = {program};
    for (const std::string& a : split_command(args)) words.push_back(a);
    run_foreground(words, "", "", false, nullptr);
    // Only a plain name in the current directory is read back.
    const std::string name(text::alltrim(args));
    // The arguments themselves name the result file. They must be non-empty, contain no space and
    // come back unchanged from CHKGENFNAME; otherwise the answer is empty.
    if (name.empty() || call_if_registered("CHKGENFNAME", Value(name)).text_or() != name ||
        name.find(' ') != std::string::npos)
        return "";
    // A name without a dot gets ".txt", so "wynik" reads "wynik.txt".
    const std::string result_file = name.find('.') == std::string::npos ? name + ".txt" : name;
    std::string content;
    if (os::read_file(result_file, content) != 0) return "";
    // The first 50 characters are cut before trimming. A file that cannot be read gives an empty
    // answer.
    return std::string(text::alltrim(content.substr(0, 50)));
}

void reset_console() {
    // Marks the library as unloaded, the same as FREEDLLUTILS.
    library_loaded() = false;
}

void register_console_functions() {
    register_function("LOADDLLUTILS", &LOADDLLUTILS);
    register_function("FREEDLLUTILS", &FREEDLLUTILS);
    registry().add("SECDLLCALL", [](Args args) { return SECDLLCALL(args); });
    register_function("SETCONSSIZE", &SETCONSSIZE);
    register_function("SETCONSTITTLE", &SETCONSTITTLE);
    register_function("SETCONSFULLSCREEN", &SETCONSFULLSCREEN);
    register_function("SHELLEXEC", &SHELLEXEC);
    register_function("SETCONSATTR", &SETCONSATTR);
    register_function("INVER", &INVER);
    register_function("KOMWYB", &KOMWYB);
    register_function("MIESIAC", &MIESIAC);
    register_function("DOUSB", &DOUSB);
    register_function("FGDZIE", &FGDZIE);
    register_function("F_ZEWN", &F_ZEWN);
}

}  // namespace vk::startup
