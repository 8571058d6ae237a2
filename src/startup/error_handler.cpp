/*
 * Builds the default error handler of the runtime and the texts it relies on. DEFERROR first
 * snapshots the screen, cursor, last key and call stack, then settles the error kinds it
 * recognises: zero division, an open failing with OS code 32, append locks, damaged indexes and
 * memos, and print failures. Every other error goes to fatal. fatal writes a long report,
 * assembled by error_report from the error, the snapshot, the work areas, the working users, the
 * environment and the application's registry keys, into the error-log table, and on request
 * appends it to ERRORS.TXT before ending the program. Printer redirection keeps a proposed name
 * and a chosen target in function-local statics. register_error_functions exposes all of this to
 * scripts by name.
 */
#include "startup/error_handler.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/os/desktop.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/starter.h"
#include "startup/users.h"

namespace vk::startup {

namespace {

// Catalogue number of the error-log table, passed both to open_catalogue_table and to KORACLOSE so
// the same table is opened and closed.
constexpr int kErrorLogTable = 13;
const std::string kStars(70, '*');
const std::string kEol = "\r\n";

// Pads on the right to at least width and never truncates, e.g. ("ab", 5) gives "ab   " while a
// 7-character text comes back unchanged.
std::string widened(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}
// Left-padding counterpart used to right-align numbers, e.g. ("7", 3) gives "  7".
std::string widened_left(std::string s, size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}
// Formats with zero decimals and trims the padding format_fixed leaves, so a user level comes out
// as a bare integer.
std::string num(double n) {
    return std::string(text::alltrim(text::format_fixed(n, 0)));
}

// localtime_r fills a caller-owned tm, so a report written while other code uses localtime does
// not share its static buffer. The result is HH:MM:SS.
std::string time_text() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Lets the report call optional script functions: when the function is not registered the line is
// empty instead of raising a new error inside the handler.
std::string text_by_name(std::string_view function, Value arg = {}) {
    if (!registry().exists(function)) return {};
    return call_by_name(function, std::move(arg)).text_or();
}

std::string severity_name(int severity) {
    switch (severity) {
        case 1:
            return "Warning";
        case 2:
            return "Error";
        case 3:
            return "Catastrophic Error";
        default:
            return "Condition";
    }
}

// Major and minor version of the running kernel, with the names the report gives known Windows versions.
void system_block(std::string& out) {
    // Both stay 0 when uname fails or the release does not start with two dot-separated numbers,
    // and the sysname printed below is then the zeroed buffer, i.e. empty.
    int major = 0, minor = 0;
    utsname u{};
    if (uname(&u) == 0) std::sscanf(u.release, "%d.%d", &major, &minor);
    out += kStars + kEol;
    out += "Major: " + widened_left(std::to_string(major), 2) +
           " Minor: " + widened_left(std::to_string(minor), 2) + kEol;
    out += std::string(u.sysname) + kEol;
    // Only a GETARCHOS result of 2 selects the 64-bit label; any other value prints the 32-bit
    // one.
    const bool x64 = GETARCHOS() == 2;
    out += std::string(x64 ? "64-bity" : "32-bity") + kEol;
    out += kStars + kEol;
}

// Right-aligns the 1-based argument number in 10 columns and pads each type label to the same
// width so values line up, e.g. argument 2 holding 3.50 with two decimals gives "         2
// Numeric: 3.50".
std::string argument_line(size_t n, const Value& v) {
    std::string line = widened_left(std::to_string(n), 10);
    switch (v.type()) {
        case Type::Nil:
            return line + "       NIL";
        case Type::Array:
            return line + "     Array  (" + std::to_string(v.size()) + ")";
        case Type::Block:
            return line + "     Block";
        case Type::Text:
            // A text may be a password or a mail address: only its length is reported.
            return line + " Character: (" + std::to_string(v.text().size()) + ")";
        case Type::Date:
            return line + "      Date: " + v.date().dtos();
        case Type::Logical:
            return line + (v.logical() ? "   Logical  (.T.)" : "   Logical  (.F.)");
        case Type::Number:
            // Uses the number's own decimal count so the value appears as the program held it.
            return line + "   Numeric: " + text::format_fixed(v.num(), v.number_info().decimals);
        case Type::Object:
            // A null object reference still reports its type, just with an empty class name.
            return line + "    Object: " + (v.object() ? v.object()->class_name() : std::string());
    }
    // Reached only for a type outside the cases above.
    return line + "   Unknown";
}

// Inserts a comma before every digit whose distance from the end is a multiple of three: 1234567
// has 7 digits, so commas go before indexes 1 and 4, giving "1,234,567".
std::string group_thousands(unsigned long long n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Soft descriptor limit minus the entries listed in /proc/self/fd. It gives 0 when the limit
// cannot be read, and counts only what was listed before any iteration error.
int files_still_open_able() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
    std::error_code ec;
    int used = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++used;
    return static_cast<int>(lim.rlim_cur) - used;
}

// Reports the state outside the program; the scene must come from capture_scene taken before any
// alert redrew the screen or moved the cursor.
void environment_block(std::string& out, const ErrorScene& scene) {
    out += kStars + kEol;
    out += "curDir:      " + os::current_dir() + kEol;
    std::error_code ec;
    const auto space = std::filesystem::space(os::to_host(os::current_dir()), ec);
    // A failing space query prints 0 rather than aborting the report.
    out += "diskSpace:   " + group_thousands(ec ? 0 : space.available) + kEol;
    struct sysinfo si{};
    sysinfo(&si);
    // sysinfo counts memory in mem_unit bytes; a zero unit is treated as 1 so the figures below,
    // all in KiB, are never multiplied by zero.
    const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
    // Order of the five figures: total, free, shared, buffer, free swap.
    out += "Memory:      " + std::to_string(si.totalram * unit / 1024) + "/" +
           std::to_string(si.freeram * unit / 1024) + "/" + std::to_string(si.sharedram * unit / 1024) + "/" +
           std::to_string(si.bufferram * unit / 1024) + "/" + std::to_string(si.freeswap * unit / 1024) + kEol;
    const char* term_name = std::getenv("TERM");
    out += "TERM:        " + std::string(term_name ? term_name : "") + kEol;
    out += "canOpen:     " + std::to_string(files_still_open_able()) + kEol;
    out += "lastKey:     " + std::to_string(scene.last_key) + kEol;
    // capture_scene leaves a negative row when the terminal cannot report the cursor, hence
    // "Unknown".
    out += "cursorPos:   " +
           (scene.cursor_row < 0 ? std::string("Unknown")
                                 : std::to_string(scene.cursor_row) + "," + std::to_string(scene.cursor_col)) +
           kEol;
}

// Lists every work area 1..255 that ERRRETFILE names. Without that function only the header with
// the current area is written.
void tables_block(std::string& out) {
    out += kStars + kEol;
    const int current = dbf::select();
    out += "Databases:    (current: " + std::to_string(current) + ")" + kEol;
    if (!registry().exists("ERRRETFILE")) return;
    for (int area = 1; area <= 255; ++area) {
        const std::string file = call_by_name("ERRRETFILE", area).text_or();
        // Areas with no file name are skipped, so the list shows only areas the program has
        // registered.
        if (file.empty()) continue;
        std::string state;
        if (dbf::used(area)) {
            // AreaScope switches to the area only while alias, record position, record count and
            // order are read, so the caller's selected area is left as it was.
            dbf::AreaScope scope(area);
            state = dbf::alias() + " " + std::to_string(dbf::recno()) + "/" + std::to_string(dbf::lastrec()) +
                    "[" + std::to_string(dbf::order()) + "]";
        }
        // The current area is marked with "-->" and the other lines get three spaces so the area
        // numbers stay aligned.
        out += std::string(area == current ? "-->" : "   ") + widened_left(std::to_string(area), 3) + ". " +
               widened(state, 25) + file + kEol;
    }
}

void users_block(std::string& out) {
    out += kStars + kEol;
    out += "Pracujący użytkownicy:" + kEol;
    // Writes the first three fields of each entry AKTUZ(true) returns, separated by '*'.
    for (const auto& u : AKTUZ(true)) out += u[0] + "*" + u[1] + "*" + u[2] + kEol;
    out += kStars + kEol;
}

ErrorAnswer fatal(ErrorInfo& e, const ErrorScene& scene);

}  // namespace

// Exposes the work-area section alone, in the same layout the full report uses.
std::string work_areas_block() {
    std::string out;
    tables_block(out);
    return out;
}

// Flattens keys to one line per key path followed by one "name=value" line per value, blanking any
// value that may be secret.
std::vector<std::string> registry_lines(const std::vector<RegistryKey>& keys) {
    std::vector<std::string> out;
    for (const RegistryKey& key : keys) {
        out.push_back(key.path);
        std::string upper_path = text::upper(key.path);
        // Any key named MAIL on the way holds mail settings (server password included).
        const bool mail = (upper_path + "\\").find("\\MAIL\\") != std::string::npos;
        for (const auto& [name, value] : key.values) {
            const std::string upper_name = text::upper(name);
            // A value named DATA, or whose name contains PASS or HASLO in any case, is treated
            // like mail settings.
            const bool secret = mail || upper_name == "DATA" || upper_name.find("PASS") != std::string::npos ||
                                upper_name.find("HASLO") != std::string::npos;
            if (secret) {
                // The name is kept so the report still shows the value exists.
                out.push_back(name + "=");
            } else {
                // Non-text values print as "?" because only text is written verbatim.
                out.push_back(name + "=" + (value.is_text() ? value.text() : std::string("?")));
            }
        }
    }
    return out;
}

// Wraps the error in an ErrorObject so script code can hold it as an ordinary value; error_of
// reverses this.
Value error_value(const ErrorInfo& info) {
    return Value(ObjectRef(std::make_shared<ErrorObject>(info)));
}

// The returned pointer lives inside the value's object, so it is valid only while that value keeps
// the object alive.
const ErrorInfo* error_of(const Value& value) {
    if (!value.is_object() || !value.object()) return nullptr;
    auto* object = dynamic_cast<ErrorObject*>(value.object().get());
    return object ? &object->info : nullptr;
}

// Maps an operating-system error code to a Polish description by indexing the table with the code.
std::string ERRDOSDESC(int code) {
    static const std::array<const char*, 89> texts = {
        "",
        "Niepoprawny numer funkcji.",
        "Nie znaleziono zbioru.",
        "Błędna ścieżka dostępu.",
        "Zbyt dużo otwartych zbiorów.",
        "Zabroniony dostęp (np. atrybut read-only).",
        "Nieprawidłowa procedura obsługi.",
        "Zniszczony Memory Control Block.",
        "Zbyt mało pamięci.",
        "Nieprawidłowy Memory Block Adress.",
        "Wadliwe środowisko.",
        "Wadliwy format.",
        "Niewłaściwy kod dostępu.",
        "Niepoprawne dane.",
        nullptr,
        "Błednie wskazano napęd.",
        "Próba usunięcia bieżącego katalogu.",
        "Urządzenie nieidentyczne.",
        "Nie ma więcej zbiorów.",
        "Próba zapisu na dyskietce zabezpieczonej.",
        "Nieznany moduł.",
        "Napęd nie jest gotowy.",
        "Nierozpoznana komenda.",
        "Błąd sumy kontrolnej danych - (CRC).",
        "Niepoprawna długość wymaganej struktury.",
        "Błąd wyszukania na dysku - (seek).",
        "Nieznany typ nośnika.",
        "Nie znaleziono sektora.",
        "Brak papieru w drukarce.",
        "Błąd zapisu.",
        "Błąd odczytu.",
        "Ogólne błędy systemu.",
        "Zbiór w użyciu z innego stanowiska (sharing).",
        "Dane w użyciu z innego stanowiska (lock).",
        "Nieprawidłowości zmiany dysku.",
        "Niedostępne FCB.",
        "Przepełnienie bufora podziału zbiorów - (sharing).",
        nullptr, nullptr, "Brak miejsca na dysku.", nullptr, nullptr, nullptr, nullptr,  // 37-43
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,           // 44-49
        "Nieobsłużone żądanie sieciowe.",
        "Brak kontaktu ze zdalnym komputerem.",
        "Powtórzony identyfikator sieciowy.",
        "Nieznaleziony identyfikator sieciowy.",
        "Sieć zajęta.",
        "Urządzenie sieciowe nie istnieje.",
        "Przekroczone ograniczenie rozkazu Net BIOS.",
        "Błąd sprzętowy adaptera sieci.",
        "Niepoprawna odpowiedź sieci.",
        "Nierozpoznany błąd sieci.",
        "Niezgodny zdalny adapter.",
        "Przepełnienie kolejki wydruków.",
        "Brak miejsca na zbiór wydruku.",
        "Zbiór wydruku został skasowany.",
        "Identyfikator sieciowy został usunięty.",
        "Brak dostępu.",
        "Niepoprawny typ urządzenia sieciowego.",
        "Nieznaleziony identyfikator sieciowy.",
        "Przekroczone ograniczenie identyfikatora sieciowego.",
        "Przekroczone ograniczenie sesji Net BIOS.",
        "Chwilowo wstrzymane.",
        "Nieakceptowane żądanie sieciowe.",
        "Skierowanie drukarki lub dysku wstrzymane.",
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 73-79
        "Zbiór istnieje.",
        nullptr,
        "Błąd dostępu do katalogu.",
        "Błąd przerwania 24.",
        "Zbyt dużo skierowań.",
        "Powtórzone skierowanie.",
        "Błędne hasło.",
        "Błędny parametr.",
        "Błędne dane sieci.",
    };
    // Code 0 means no OS error, so the description is empty.
    if (code == 0) return {};
    // 223 lies outside the table, so it gets its own text.
    if (code == 223) return "Przekroczony dopuszczalny rozmiar pliku.";
    // Negative codes and codes of 89 and above get the generic "unrecognised" text.
    if (code < 0 || code >= static_cast<int>(texts.size())) return "Nierozpoznany błąd.";
    // A null entry is a code without a description; its text begins with ';', the separator the
    // other texts here use between parts.
    return texts[code] ? texts[code] : "; Zarezerwowane.";
}

// Severity word, subsystem and sub-code, e.g. severity 2, subsystem "DBFNTX", sub-code 1001 gives
// "Błąd DBFNTX/1001"; unknown severities use the neutral word.
std::string ERRTYPE(const ErrorInfo& e) {
    std::string word;
    switch (e.severity) {
        case 1:
            word = "Ostrzeżenie";
            break;
        case 2:
            word = "Błąd";
            break;
        case 3:
            word = "Błąd krytyczny";
            break;
        default:
            word = "Sytuacja";
    }
    return word + " " + e.subsystem + "/" + std::to_string(e.sub_code);
}

// Description followed by file name and operation, each added with a leading space only when not
// empty.
std::string ERRDESC(const ErrorInfo& e) {
    std::string out = e.description;
    if (!e.filename.empty()) out += " " + e.filename;
    if (!e.operation.empty()) out += " " + e.operation;
    return out;
}

// Always produces a text, even for code 0, e.g. os_code 2 gives ";Nie znaleziono zbioru. (DOS 2)".
std::string ERRDOS(const ErrorInfo& e) {
    return ";" + ERRDOSDESC(e.os_code) + " (DOS " + std::to_string(e.os_code) + ")";
}

// Evaluates a block with the given arguments inside run_protected, so a failure is returned as a
// value instead of reaching DEFERROR.
Value ERREXECUTE(Value& result, const Value& block, std::vector<Value> args) {
    ErrorInfo failure;
    Value value;
    const bool ok = run_protected([&] { value = expr::eval_block(block, Args(args)); }, &failure);
    // On failure the caller's result is reset to NIL, so no value from an earlier run remains.
    result = ok ? value : Value();
    // NIL signals success; otherwise the captured error is returned as an error object.
    return ok ? Value() : error_value(failure);
}

// Compiles an expression text into a code block, e.g. text "a+1" with params "a" is evaluated as
// "{|a| a+1 }".
Value S2B(const Value& expr_text, const Value& params, Value& error) {
    // Cleared first so a stale error from an earlier call is never left behind.
    error = Value();
    // Blank or non-text input yields NIL with no error.
    if (!expr_text.is_text() || text::alltrim(expr_text.text()).empty()) return Value();
    const std::string names = params.is_text() ? params.text() : std::string();
    const std::string source = "{|" + names + "| " + expr_text.text() + " }";
    // Evaluated with user trust and under protection, so a syntax error becomes an error object
    // instead of reaching the handler.
    expr::Outcome outcome = expr::eval_protected(source, Trust::User);
    if (!outcome) {
        error = error_value(outcome.error);
        return Value();
    }
    // A source that evaluates to something other than a block also yields NIL, with no error set.
    return outcome.value.is_block() ? outcome.value : Value();
}

// Must run before anything draws on screen, so the report shows what the user saw when the error
// struck.
ErrorScene capture_scene() {
    ErrorScene scene;
    scene.last_key = term::last_key();
    scene.cursor_row = term::cursor_row();
    scene.cursor_col = term::cursor_col();
    for (int r = 0; r < term::kRows; ++r) {
        std::string row(term::kCols, ' ');
        // Only the character of each cell is kept, narrowed to char; colours are dropped.
        for (int c = 0; c < term::kCols; ++c) row[c] = static_cast<char>(term::cell_at(r, c).ch);
        scene.screen.push_back(std::move(row));
    }
    // Stack level 0 is stored first; ERRORTODBF takes the front entry as the error's location.
    for (size_t level = 0; level < call_depth(); ++level)
        scene.stack.push_back({std::string(proc_name(level)), proc_line(level)});
    return scene;
}

// Assembles the complete report in nine sections, separated by star lines, with CR LF line ends
// throughout.
std::string error_report(const ErrorInfo& e, const ErrorScene& scene) {
    std::string out;
    // 1. Information.
    out += kStars + kEol;
    // Item 7 is always written, even blank; items 8 and 9 appear only when they hold text.
    for (int item = 7; item <= 9; ++item) {
        const std::string line = text_by_name("SETDRVRPAR", item);
        if (item == 7 || !text::alltrim(line).empty()) out += line + kEol;
    }
    out += "Uprawnienia:" + num(USER_LEVEL()) + kEol;
    // 2. The error.
    out += kStars + kEol;
    // __VERSION__ is the compiler's own version string, fixed when this file is built.
    out += std::string("Compiler:    g++ ") + __VERSION__ + kEol;
    out += "Date:        " + text::dtoc(Date::today()) + " " + time_text() + kEol;
    out += "Module:      " + GCFGNS() + "/" + GCFGNSS() + "/" + GCFGNSSS() + kEol;
    out += "Mod.version: " + GCFGINTERNAL() + " " + GCFGDATETIME() + kEol;
    out += "Lib.version: " + GCFGLIBINTERNAL() + " " + GCFGLIBDATETIME() + kEol;
    out += "Severity:    " + severity_name(e.severity) + kEol;
    out += "Subsystem:   " + e.subsystem + kEol;
    out += "subCode:     " + std::to_string(e.sub_code) + kEol;
    out += "genCode:     " + std::to_string(e.gen_code) + kEol;
    out += "fileName:    " + (e.filename.empty() ? std::string() : " " + e.filename) + kEol;
    out += "osCode:      " + std::to_string(e.os_code) + " " + ERRDOSDESC(e.os_code) + kEol;
    system_block(out);
    out += "Desctiption: " + e.description + kEol;
    out += "Operation:   " + e.operation + kEol;
    // 3. Arguments.
    if (!e.args.empty()) {
        out += "Arguments:" + kEol;
        for (size_t i = 0; i < e.args.size(); ++i) out += argument_line(i + 1, e.args[i]) + kEol;
    } else {
        out += kStars + kEol;
    }
    // 4. Users working now.
    users_block(out);
    // 5. Call stack.
    out += "CallStack:" + kEol;
    // Each stack line has the depth right-aligned in 3 columns, the name padded to 12 and the line
    // number in parentheses padded to 6.
    for (size_t i = 0; i < scene.stack.size(); ++i)
        out += widened_left(std::to_string(i), 3) + ". " + widened(scene.stack[i].name, 12) +
               widened("(" + std::to_string(scene.stack[i].line) + ")", 6) + kEol;
    // 6. Tables.
    tables_block(out);
    // 7. Environment.
    environment_block(out, scene);
    // 8. Screen.
    out += kStars + kEol;
    for (const std::string& row : scene.screen) out += row + kEol;
    // 9. Registry.
    out += kStars + kEol;
    out += "Rjestr" + kEol;
    // The registry is read again for each report, so it shows the settings at the moment of the
    // error.
    for (const std::string& line : registry_lines(registry_keys())) out += line + kEol;
    return out;
}

namespace {

// Walks a key depth-first, adding the key before its sub-keys; the depth test stops after 16
// levels below the starting key.
void collect_keys(const std::string& key, std::vector<RegistryKey>& out, int depth) {
    using namespace os::reg;
    // Paths carry the hive prefix and a trailing backslash; registry_lines relies on that
    // backslash when it looks for a MAIL key.
    RegistryKey entry{"HKCU\\" + key + "\\", {}};
    std::vector<std::string> names;
    if (value_names(Hive::CurrentUser, key, names) == Status::Ok) {
        for (const std::string& name : names) {
            Value v;
            // A value that cannot be read is still listed, with the default Value, which
            // registry_lines prints as "?".
            read_value(Hive::CurrentUser, key, name, v);
            entry.values.push_back({name, v});
        }
    }
    // Keys without values or with unreadable names are still listed, so the report shows the whole
    // tree.
    out.push_back(std::move(entry));
    std::vector<std::string> subs;
    if (depth < 16 && sub_keys(Hive::CurrentUser, key, subs) == Status::Ok)
        for (const std::string& sub : subs) collect_keys(key + "\\" + sub, out, depth + 1);
}

}  // namespace

// Empty when the application's key is absent, which leaves the report's registry section with only
// its heading.
std::vector<RegistryKey> registry_keys() {
    std::vector<RegistryKey> keys;
    if (os::reg::key_exists(os::reg::Hive::CurrentUser, "Software\\ZIVIZED"))
        collect_keys("Software\\ZIVIZED", keys, 0);
    return keys;
}

// Adds one record to the error-log table and returns true only after that record has been
// committed.
bool ERRORTODBF(const ErrorInfo& e, const ErrorScene& scene) {
    const int previous = dbf::select();
    // The report is built before the log table is opened, so its work-area section shows the
    // program's areas and not the log table.
    const std::string report = error_report(e, scene);
    bool written = false;
    ErrorInfo failure;
    // Protected so that a failure while logging cannot re-enter the handler and loop.
    run_protected(
        [&] {
            if (!open_catalogue_table(kErrorLogTable, "AHPL")) return;
            const int area = dbf::area_of("ERR");
            // Area 0 means no area with alias ERR is open, so nothing is written.
            if (area == 0) return;
            dbf::AreaScope scope(area);
            if (dbf::append()) {
                // Example: subsystem "DBFNTX", sub-code 1003, general code 21 gives "DBFNTX/1003
                // (21)", already within the 20 characters kept below.
                std::string error = e.subsystem + "/" + std::to_string(e.sub_code) + " (" +
                                    std::to_string(e.gen_code) + ")";
                if (e.os_code != 0)
                    error += std::to_string(e.os_code) + " DOS(" + ERRDOSDESC(e.os_code) + ")";
                const std::string where = scene.stack.empty() ? std::string() : scene.stack.front().name;
                const uint32_t line = scene.stack.empty() ? 0 : scene.stack.front().line;
                std::string operation = e.operation.empty() ? e.description : e.operation + " " + e.description;
                // Each text is cut to a fixed width before it is stored: 3, 20, 20 and 40
                // characters, while the full report goes to MEMO.
                dbf::put("NS", Value(GCFGNS().substr(0, 3)));
                dbf::put("DATE", Value(Date::today()));
                dbf::put("TIME", Value(time_text()));
                dbf::put("ERROR", Value(error.substr(0, 20)));
                dbf::put("LOCATION",
                         Value((widened(where, 11) + "(" + std::to_string(line) + ")").substr(0, 20)));
                dbf::put("OPERATION", Value(operation.substr(0, 40)));
                dbf::put("MEMO", Value(report));
                dbf::commit();
                dbf::unlock();
                written = true;
            }
            // Reached whenever the table was opened and the area found, even if append failed, so
            // the log table is not left open.
            call_by_name("KORACLOSE", kErrorLogTable);
        },
        &failure);
    // Restored after run_protected, so the caller's area returns even when logging failed part
    // way.
    dbf::select(previous);
    return written;
}

// Appends the report to ERRORS.TXT, creating the file if it cannot be opened.
bool ERRORTOFILE(const ErrorInfo& e, const ErrorScene& scene) {
    int handle = os::file_open("ERRORS.TXT", 1);
    if (handle < 0) handle = os::file_create("ERRORS.TXT");
    if (handle < 0) {
        alert("Błąd zapisu.");
        return false;
    }
    // Moves to the end so earlier reports stay; each report ends with a form feed, so a printed
    // file starts every report on a new page.
    os::file_seek(handle, 0, 2);
    os::file_write(handle, error_report(e, scene) + "\f");
    os::file_close(handle);
    alert("Opis błędu wysłany do: ERRORS.TXT");
    return true;
}

namespace {

// Records a fatal error, shows it and ends the program; it never returns normally.
ErrorAnswer fatal(ErrorInfo& e, const ErrorScene& scene) {
    leave_cleanup();
    // The log is written before the box is shown, so the record exists even if the user closes the
    // program from the box.
    if (ERRORTODBF(e, scene)) alert("Opis błędu zapisany w ERRORLOG");
    std::string box = "Te informacje oraz wydruk wraz z opisem wykonywanej operacji;przekaż do firmy KoraPlus "
                      "sp. z o.o.:;" +
                      GCFGNS() + " wersja: " + GCFGINTERNAL() + ";" + ERRDESC(e) + " (" + ERRTYPE(e) + ")" +
                      ERRDOS(e) + ";";
    // At most ten stack entries fit in the box; each name is padded to 22 columns and the line
    // number to 6.
    for (size_t i = 0; i < scene.stack.size() && i < 10; ++i)
        box += ";" + widened(scene.stack[i].name, 22) +
               widened("(" + std::to_string(scene.stack[i].line) + ")", 6);
    // The second button, Wydruk, also writes the report to ERRORS.TXT; either choice then ends the
    // program.
    if (alert(box, {"Koniec", "Wydruk"}) == 2) ERRORTOFILE(e, scene);
    // A fatal error is a failure: the program ends with a non-zero status.
    throw ProgramExit{1};
}

// Function-local static holding the target chosen in PRNREDIRECT until printer_redirection reads
// it or take_printer_redirection clears it.
std::string& redirected_printer() {
    static std::string file;
    return file;
}

// Function-local static holding a name to offer in the next PRNREDIRECT question; that question
// consumes it.
std::string& proposed_redirection() {
    static std::string file;
    return file;
}

}  // namespace

// The name is used by only the next PRNREDIRECT call.
void propose_printer_redirection(std::string name) {
    proposed_redirection() = std::move(name);
}

bool PRNREDIRECT() {
    // Wide enough for a printout's own name, which the question proposes.
    const term::Region under = term::save_region(5, 8, 7, 71);
    const Value* c_r1 = vars().find("C_R1");
    term::box(5, 8, 7, 71, term::kDoubleFrame,
              term::attr_of(c_r1 && c_r1->is_text() ? c_r1->text() : "W+/N"));
    // exchange empties the proposal, so a later question without a new proposal falls back to
    // "NUL".
    std::string proposed = std::exchange(proposed_redirection(), std::string());
    if (proposed.empty()) proposed = "NUL";
    // Padded to 64 characters to give an edit buffer longer than the usual name; a longer proposal
    // is kept whole.
    proposed.resize(std::max<size_t>(proposed.size(), 64), ' ');
    auto name = std::make_shared<Value>(proposed);
    // The block shares the edited value through the pointer, so it checks what the user typed and
    // refuses to leave the field while it is blank.
    const Value not_empty = block_of([name](Args) { return Value(!text::alltrim(name->text_or()).empty()); });
    Value fields = Value::make_array();
    fields.push(alert_get(name, {.row = 6,
                                 .col = 10,
                                 .picture = "@KS40",
                                 .prompt = "Podaj nazwę zbioru: ",
                                 .help = "_ERRPRFILE",
                                 .post_block = not_empty}));
    // Cleared before reading so the Esc test below sees only a key pressed in this form.
    term::set_last_key(0);
    read_form(fields);
    const bool esc = term::last_key() == term::key::Esc;
    term::restore_region(under);
    if (esc) return false;
    // Stored trimmed, so the padding used for editing does not reach the file name.
    redirected_printer() = std::string(text::alltrim(name->text_or()));
    return true;
}

std::string printer_redirection() {
    return redirected_printer();
}

// Returns the target and leaves it empty, so each redirection is used once.
std::string take_printer_redirection() {
    std::string file;
    file.swap(redirected_printer());
    return file;
}

// Returns how the failed operation should go on; the cases are tested in order and the first match
// decides.
ErrorAnswer DEFERROR(ErrorInfo& e) {
    // Captured before any alert below can change the screen or cursor.
    ErrorScene scene = capture_scene();
    // Errors during start-up may come before the colour variables exist.
    Variables::Frame frame;
    // Only missing names are declared, so colours the program has already set keep their values.
    for (auto [name, colour] : {std::pair{"C_K", "W/N"}, {"C_I", "W/N"}, {"C_S", "N/W"}})
        if (!vars().exists(name)) vars().declare_private(name, Value(colour));

    // A zero division quietly yields 0 in place of the result.
    if (e.gen_code == gen::kZeroDiv) return {ErrorAnswer::Substitute, Value(0)};
    // Only an open failing with OS code 32, whose table text describes a file in use from another
    // station, and which allows a default, is settled here.
    if (e.gen_code == gen::kOpen && e.os_code == 32 && e.can_default) {
        // Sets the network-error flag and answers false, so the caller sees the failure instead of
        // a message box.
        dbf::set_neterr(true);
        return {ErrorAnswer::Default, Value(false)};
    }
    if (e.gen_code == gen::kAppendLock && e.can_default) {
        dbf::set_neterr(true);
        return {ErrorAnswer::Default, Value(false)};
    }
    if (e.gen_code == gen::kCorruption && e.subsystem == "DBFNTX" && e.can_default &&
        (e.sub_code == dbf::kBrokenIndex || e.sub_code == dbf::kIndexRebuilt)) {
        // An index found broken while working: the operation gives its neutral result, and the engine rebuilds
        // the index before the area's next positioning and says so. One it cannot rebuild comes back as an error
        // that cannot be passed over.
        if (e.sub_code == dbf::kIndexRebuilt) alert(e.description);
        return {ErrorAnswer::Default, Value()};
    }
    if (e.gen_code == gen::kCorruption && e.severity == 1 && e.can_default) {
        // Damage met while reading (a memo whose pointer is garbled): what it held reads as empty, the file is
        // named once a run, and work goes on until the table is reorganised.
        static std::set<std::string> reported;
        // The set is static, so each file name triggers the alert at most once per run; insert's
        // second member is true only on first sight.
        if (reported.insert(e.filename).second)
            alert("Uszkodzony zbiór " + e.filename + ";" + e.description +
                  (e.operation.empty() ? "" : " (pole " + e.operation + ")") + ";Zalecana reorganizacja zbioru");
        return {ErrorAnswer::Default, Value()};
    }
    if (e.gen_code == gen::kPrint) {
        // The tone calls the user's attention to the printer before the question appears.
        os::tone(300, 3);
        const int answer = alert("BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)",
                                 {"Powtórzyć", "Do zbioru", "Wyjście z modułu"});
        if (answer == 3) {
            // Pending changes are committed and every table closed before the program exits on the
            // third choice.
            dbf::commit_all();
            dbf::close_all();
            throw ProgramExit{1};
        }
        // A retry follows in every case other than the third choice, including when the user
        // leaves the redirection question with Esc.
        if (answer == 2) PRNREDIRECT();
        return {ErrorAnswer::Retry, Value(true)};
    }
    // Every error not settled above is treated as fatal.
    return fatal(e, scene);
}

void register_error_functions() {
    // A non-error argument returns NIL without handling anything. DEFERROR may modify the error it
    // is given, so it receives a copy, and only the answer's value reaches the script.
    registry().add("DEFERROR", [](Args args) -> Value {
        const ErrorInfo* e = error_of(arg(args, 0));
        if (!e) return Value();
        ErrorInfo copy = *e;
        return DEFERROR(copy).value;
    });
    registry().add("ERREXECUTE", [](Args args) -> Value {
        Value ignored;
        // The first argument is written back as the block's result; with no arguments the result
        // goes to a local that is discarded.
        Value& result = args.size() > 0 ? args[0] : ignored;
        std::vector<Value> rest;
        // Arguments from the third onward are passed to the block, at most ten of them; the rest
        // are dropped.
        for (size_t i = 2; i < args.size() && i < 12; ++i) rest.push_back(args[i]);
        return ERREXECUTE(result, arg(args, 1), std::move(rest));
    });
    registry().add("S2B", [](Args args) -> Value {
        Value ignored;
        // The third argument, when given, receives the compile error or NIL.
        Value& error = args.size() > 2 ? args[2] : ignored;
        return S2B(arg(args, 0), arg(args, 1), error);
    });
    // Adapts a text function of an ErrorInfo so a non-error argument gives an empty string instead
    // of failing.
    auto with_error = [](std::string (*fn)(const ErrorInfo&)) {
        return [fn](Args args) -> Value {
            const ErrorInfo* e = error_of(arg(args, 0));
            return e ? Value(fn(*e)) : Value("");
        };
    };
    registry().add("ERRTYPE", with_error(&ERRTYPE));
    registry().add("ERRDESC", with_error(&ERRDESC));
    registry().add("ERRDOS", with_error(&ERRDOS));
    register_function("ERRDOSDESC", &ERRDOSDESC);
    // Registered so scripts that call it keep working; it always returns NIL.
    registry().add("ERRSYSLINK", [](Args) { return Value(); });
    register_function("PRNREDIRECT", &PRNREDIRECT);
}

}  // namespace vk::startup
