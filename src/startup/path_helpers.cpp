/*
 * Gives the program's backslash paths ("F:\TQ\DANE\") and file names their operations, mapping
 * each to a host path through os::to_host only at the moment the file system is touched, and
 * enters them for by-name calls. Paths are trimmed first and the drive letter is compared in upper
 * case. Without an "X:" prefix a path belongs to the current drive. The module's memory-file names
 * are built from the short name GCFGNS returns. register_path_helpers must run before any of these
 * names is called by name.
 */
#include "startup/path_helpers.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/vars/variables.h"
#include "startup/helpers.h"
#include "startup/starter.h"
#include "startup/users.h"

namespace fs = std::filesystem;

namespace vk::startup {

using text::fitted;
namespace {

// Keeps at most n leading characters and pads on the left: padl("7", 2) gives " 7", padl("123", 2)
// gives "12".
std::string padl(std::string_view s, size_t n) {
    const std::string_view cut = s.substr(0, std::min(s.size(), n));
    return std::string(n - cut.size(), ' ') + std::string(cut);
}

bool ends_with_slash(std::string_view s) { return !s.empty() && s.back() == '\\'; }

bool is_directory(std::string_view program_path) {
    std::error_code ec;
    return fs::is_directory(os::to_host(program_path), ec);
}

// The drive letter of a path ("X:" at its front, else the current drive) and the rest after it.
std::pair<char, std::string_view> split_drive(std::string_view path) {
    // "c:\TQ" gives {'C', "\TQ"}; "\TQ" gives the current drive and the whole path.
    if (path.size() >= 2 && path[1] == ':') return {static_cast<char>(text::upper(static_cast<uint8_t>(path[0]))), path.substr(2)};
    return {os::current_drive(), path};
}

}  // namespace

// ---- paths ----

std::string PATHSLASH(std::string_view path) {
    std::string p(text::alltrim(path));
    // A path ending in ":" keeps no slash, so "C:" stays the drive's current directory rather than
    // becoming its root.
    if (!p.empty() && p.back() != '\\' && p.back() != ':') p += '\\';
    return p;
}

std::string PATHNOTSLASH(std::string_view path) {
    std::string p(text::alltrim(path));
    if (ends_with_slash(p)) p.pop_back();
    return p;
}

bool PATHEXIST(std::string_view path) {
    const std::string p = text::upper(text::alltrim(path));
    if (p.empty()) return false;
    auto [drive, rest] = split_drive(p);
    std::string dir(rest);
    // One trailing slash is dropped: "F:\TQ\DANE\" tests "F:\TQ\DANE", while "C:\" leaves an empty
    // rest, which becomes ".".
    if (p.size() > 1 && ends_with_slash(dir)) dir.pop_back();
    if (dir.empty()) dir = ".";
    return is_directory(std::string(1, drive) + ":" + dir);
}

bool PATHPREPARE(std::string_view path) {
    const std::string p = PATHSLASH(path);
    auto [drive, rest] = split_drive(p);
    const std::string prefix = std::string(1, drive) + ":";
    // PATHSLASH gave a trailing slash, so the last level is found too, and searching from 1 skips
    // a leading root slash. "C:\TQ\DANE" gives rest "\TQ\DANE\" and checks "C:\TQ" (slash at 3),
    // then "C:\TQ\DANE" (slash at 8). Levels already made stay when a later one fails.
    for (size_t at = rest.find('\\', 1); at != std::string_view::npos; at = rest.find('\\', at + 1)) {
        const std::string level = prefix + std::string(rest.substr(0, at));
        if (PATHEXIST(level)) continue;
        std::error_code ec;
        if (!fs::create_directory(os::to_host(level), ec) || ec) return false;
    }
    return true;
}

bool PATHACCESIBLE(std::string_view path) {
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The name carries seconds since midnight: at 10:05:07 the test file is "$36307.TMP".
    const std::string file = PATHSLASH(path) + "$" + std::to_string(seconds) + ".TMP";
    const int handle = os::file_create(file);
    if (handle < 0) return false;
    os::file_close(handle);
    std::error_code ec;
    // True only when both the create and the erase succeed.
    return fs::remove(os::to_host(file), ec) && !ec;
}

bool ISREADABLE(std::string_view path) {
    char drive = os::current_drive();
    if (!path.empty()) {
        // The first character, when it is a letter, is taken as the drive whether or not a colon
        // follows it.
        const char c = static_cast<char>(text::upper(static_cast<uint8_t>(path[0])));
        if (c >= 'A' && c <= 'Z') drive = c;
    }
    // Drives A and B always answer false.
    return drive > 'B' && is_directory(std::string(1, drive) + ":" + os::current_dir(drive));
}

std::vector<std::string> PATHTODIR(std::string_view path) {
    std::vector<std::string> parts;
    std::string_view p = path;
    // One trailing slash is dropped so that the last component is not empty.
    if (ends_with_slash(p)) p.remove_suffix(1);
    // Stopping at a slash in position 0 keeps a leading root slash with the first component
    // ("\A").
    for (size_t at = p.rfind('\\'); at != std::string_view::npos && at != 0; at = p.rfind('\\')) {
        parts.emplace_back(p.substr(at + 1));
        p = p.substr(0, at);
    }
    if (!p.empty()) parts.emplace_back(p);
    return parts;
}

// ---- file names ----

std::string EXTRACTPATH(std::string_view file, bool slash) {
    // A name ending in a slash is taken as a whole directory and returned unchanged; a name
    // without a slash has no directory and gives "".
    if (ends_with_slash(file)) return std::string(file);
    const size_t at = file.rfind('\\');
    std::string dir = at == std::string_view::npos ? std::string() : std::string(file.substr(0, at));
    if (slash && !dir.empty() && !ends_with_slash(dir)) dir += '\\';
    return dir;
}

std::string EXTRACTFILE(std::string_view file) {
    if (ends_with_slash(file)) return {};
    const size_t at = file.rfind('\\');
    return std::string(at == std::string_view::npos ? file : file.substr(at + 1));
}

std::string EXTRACTNAME(std::string_view file) {
    const std::string name = EXTRACTFILE(file);
    const size_t dot = name.rfind('.');
    // The last dot splits the name and EXTRACTEXT the first: "A.TAR.GZ" gives name "A.TAR" and
    // extension "TAR.GZ".
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string EXTRACTEXT(std::string_view file) {
    const std::string name = EXTRACTFILE(file);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// ---- module memory files ----

std::string PATHDEF() { return fitted(GCFGNS() + "DEF", 8) + ".MEM"; }

std::string PATHDIR(int n) {
    char ext[16];
    std::snprintf(ext, sizeof ext, "%03d", n);
    // PATHDIR(0) ends in ".MEM", PATHDIR(5) in ".005".
    return fitted(GCFGNS() + "DIR", 8) + "." + (n == 0 ? std::string("MEM") : std::string(ext));
}

std::string PATHPASW() {
    const Value dirsys = vars().get("DIRSYS");
    return dirsys.text_or() + fitted(GCFGNS() + "PASW", 8) + ".MEM";
}

std::string PATHMEM(std::string_view data_class) {
    // The directory comes from SETDRVRPATH when that function is registered. Its trailing blanks
    // are cut, and the name is cut to 8 characters without padding.
    const Value dir = call_if_registered("SETDRVRPATH", std::string(data_class));
    const std::string name = GCFGNS() + "MEM";
    return std::string(text::rtrim(dir.text_or())) + name.substr(0, std::min<size_t>(name.size(), 8)) + ".MEM";
}

// ---- files and directories ----

bool DIREXIST(std::string_view dir) { return !text::alltrim(dir).empty() && is_directory(PATHSLASH(dir)); }

bool DIREMPTY(std::string_view dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::directory_iterator it(os::to_host(PATHSLASH(dir)), ec);
    // A directory that cannot be opened also counts as empty; the iterator never yields "." or
    // "..".
    return ec || it == fs::directory_iterator();
}

bool KILLFILE(std::string_view file) {
    dbf::erase_file(file);
    std::error_code ec;
    // The result comes from whether the file exists afterwards, not from erase_file, so a file
    // that was never there gives true.
    return !fs::exists(os::to_host(file), ec);
}

bool VEKFRENAME(std::string_view from, std::string_view to) { return dbf::rename_file(from, to) == 0; }

bool CLEARDIR(std::string_view dir) {
    std::error_code ec;
    // Only regular files are erased: subdirectories and their contents stay. A failing directory
    // listing gives false.
    for (fs::directory_iterator it(os::to_host(dir), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string file = PATHSLASH(dir) + os::program_name(it->path().filename().string());
        if (dbf::erase_file(file) != 0) return false;
    }
    return !ec;
}

bool FCOPY(std::string_view from, std::string_view to, std::string* message) {
    std::string text;
    std::error_code ec;
    const fs::path source = os::to_host(from), target = os::to_host(to);
    bool ok = false;
    if (!fs::exists(source, ec)) {
        text = "Plik " + std::string(from) + " nie istnieje.";
    } else if (fs::exists(target, ec)) {
        text = "Plik " + std::string(to) + " istnieje.";
    } else if (!fs::copy_file(source, target, ec) || ec) {
        text = "Nie udało się skopiować pliku.";
    } else {
        ok = true;
    }
    // On success the message is set to empty text.
    if (message) *message = text;
    return ok;
}

double DISKFREE(std::string_view path) {
    const std::string_view p = text::ltrim(path);
    char letter = os::current_drive();
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])))
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    struct statvfs st {};
    if (::statvfs(os::drive_dir(letter).c_str(), &st) != 0) return 0;
    // Counts the blocks available to unprivileged users: 1000 free blocks of 4096 bytes give
    // 4096000.
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

double FILESIZE(std::string_view mask) {
    const std::string m(text::alltrim(mask));
    std::string dir = EXTRACTPATH(m, true);
    std::string name = EXTRACTFILE(m);
    // With no backslash, a drive prefix sits in the name and is split off: "F:*.DBF" lists "F:"
    // for "*.DBF".
    if (dir.empty() && name.size() >= 2 && name[1] == ':') {  // "F:*.DBF": the drive's current directory
        dir = name.substr(0, 2);
        name = name.substr(2);
    }
    if (name.empty()) return 0;
    // As on DOS, "NAME.*" also matches a name without an extension.
    auto matches = [&name](const std::string& file) {
        if (text::wildcard_match(name, file)) return true;
        // "REP.*" matches "REP" by testing "REP" against extension-less names.
        return name.size() >= 2 && name.ends_with(".*") && file.find('.') == std::string::npos &&
               text::wildcard_match(std::string_view(name).substr(0, name.size() - 2), file);
    };
    double total = 0;
    std::error_code ec;
    // Only this directory is read, not its subdirectories; a file whose type or size cannot be
    // read is skipped.
    for (fs::directory_iterator it(os::to_host(dir.empty() ? "." : dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code file_ec;
        if (!it->is_regular_file(file_ec)) continue;
        if (!matches(os::program_name(it->path().filename().string()))) continue;
        const auto size = it->file_size(file_ec);
        if (!file_ec) total += static_cast<double>(size);
    }
    return total;
}

// ---- small values ----

std::string USERTOCHAR() {
    // USER_STR is trimmed first, so " 7 " gives " 7".
    return padl(text::alltrim(USER_STR()), 2);
}

Value MSCARRAY() {
    static const char* const names[] = {"styczeń", "luty",     "marzec",   "kwiecień", "maj",      "czerwiec",
                                        "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};
    Value months = Value::make_array();
    for (int m = 0; m < 12; ++m) {
        char number[4];
        std::snprintf(number, sizeof number, "%02d", m + 1);
        // Each element is {month name, two-digit number}, for example {"marzec", "03"}.
        months.push(Value::make_array({Value(names[m]), Value(number)}));
    }
    return months;
}

// fmod keeps fractions, so 2.5 is not even, while -4 is.
bool EVEN(double n) { return std::fmod(n, 2.0) == 0; }

std::string CALLSTACK(std::string_view separator, size_t from_level) {
    std::string out;
    // Stops at the first level without a name, or after ten levels.
    for (size_t level = from_level; level < from_level + 10; ++level) {
        const std::string_view name = proc_name(level);
        if (name.empty()) break;
        out += std::string(separator) + fitted(name, 12) + fitted("(" + std::to_string(proc_line(level)) + ")", 6);
    }
    return out;
}

size_t ECTRACTPATH(std::string_view text) {
    const std::string_view t = text::rtrim(text);
    if (t.empty()) return 0;
    const size_t blank = t.find_last_of(' ');
    // "AB CD" has its last blank at 2 and gives 4, the position of "C"; text without a blank gives
    // 1, and trailing blanks are cut first.
    return blank == std::string_view::npos ? 1 : blank + 2;
}

void PALTD(std::string_view id) {
    static std::string remembered;
    // The id is kept in a static on every call, matching or not.
    remembered = std::string(id);
    const char* user = std::getenv("USER_ID");
    if (!user || remembered != user) return;
    // Stop only under a debugger; a normal run goes on.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // The number after the 10 characters of "TracerPid:" is the tracing process; 0 means
            // nobody traces this one.
            if (std::atoi(line.c_str() + 10) != 0) std::raise(SIGTRAP);
            break;
        }
    }
}

// ---- by name ----

namespace {

// Entries made here without a trust level get Trust::Program.
void add_helper(std::string_view name, NativeFunction fn, Trust trust = Trust::Program) {
    registry().add(name, std::move(fn), trust);
}

std::string text_arg(Args a, size_t i) { return arg(a, i).text_or(); }

}  // namespace

void register_path_helpers() {
    // Progress box of the archive: like INFO, without saving the screen, lines centred.
    add_helper("ARCPROGRES", [](Args a) {
        std::vector<std::string> lines;
        if (arg(a, 0).is_array())
            for (const Value& l : *arg(a, 0).array()) lines.push_back(l.text_or());
        // The next three arguments go to the box as whole numbers, defaulting to 0, 0 and 40.
        draw_info_box(lines, static_cast<int>(arg(a, 1).num_or(0)), static_cast<int>(arg(a, 2).num_or(0)),
                      static_cast<int>(arg(a, 3).num_or(40)), 0);
        return Value();
    });
    register_function("PATHSLASH", &PATHSLASH, Trust::User);
    register_function("SPRSCIEZKA", &PATHSLASH, Trust::User);
    register_function("PATHNOTSLASH", &PATHNOTSLASH, Trust::User);
    register_function("PATHEXIST", &PATHEXIST);
    register_function("PATHPREPARE", &PATHPREPARE);
    register_function("PATHACCESIBLE", &PATHACCESIBLE);
    register_function("PATH_EXIST", &PATHACCESIBLE);
    add_helper("ISWRITEABLE", [](Args) { return Value(true); });
    register_function("ISREADABLE", &ISREADABLE);
    register_function("PATHTODIR", &PATHTODIR, Trust::User);
    add_helper("PATHFILE", [](Args a) {
        // Answers NIL unless the directory and the file name are both text. A true third argument
        // adds a missing slash between them; otherwise the two are joined as given.
        if (!arg(a, 0).is_text() || !arg(a, 1).is_text()) return Value();
        const std::string dir = arg(a, 2).logical_or(false) ? PATHSLASH(arg(a, 0).text()) : arg(a, 0).text();
        return Value(dir + arg(a, 1).text());
    }, Trust::User);

    register_function("EXTRACTPATH", &EXTRACTPATH, Trust::User);
    register_function("EXTRACTFILE", &EXTRACTFILE, Trust::User);
    register_function("EXTRACTNAME", &EXTRACTNAME, Trust::User);
    register_function("EXTRACTEXT", &EXTRACTEXT, Trust::User);

    register_function("PATHDEF", &PATHDEF);
    register_function("PATHDIR", &PATHDIR);
    register_function("PATHPASW", &PATHPASW);
    register_function("PATHMEM", &PATHMEM);

    // An empty argument answers false before any path is built.
    add_helper("DIREXIST", [](Args a) { return Value(!arg(a, 0).empty() && DIREXIST(text_arg(a, 0))); });
    add_helper("DIREMPTY", [](Args a) { return Value(!arg(a, 0).empty() && DIREMPTY(text_arg(a, 0))); });
    add_helper("FCOPY", [](Args a) {
        std::string message;
        const bool ok = FCOPY(text_arg(a, 0), text_arg(a, 1), &message);
        // The message goes back through the third argument only when a caller passes one.
        if (a.size() > 2) a[2] = Value(message);
        return Value(ok);
    });
    register_function("KILLFILE", &KILLFILE);
    register_function("DISKFREE", &DISKFREE);
    register_function("FILESIZE", &FILESIZE);
    register_function("VEKFRENAME", &VEKFRENAME);
    register_function("CLEARDIR", &CLEARDIR);
    // Answers what ALWORKINIT answers when that is registered.
    add_helper("VEKINIT", [](Args) { return call_if_registered("ALWORKINIT"); });

    register_function("USERTOCHAR", &USERTOCHAR, Trust::User);
    register_function("MSCARRAY", &MSCARRAY, Trust::User);
    register_function("EVEN", &EVEN, Trust::User);
    // Level 0 is the by-name entry itself: its callers start at level 1.
    add_helper("CALLSTACK", [](Args) { return Value(CALLSTACK(";", 1)); });
    // Same trace as CALLSTACK, one caller per line.
    add_helper("FRMCALLSTACK", [](Args) { return Value(CALLSTACK("\r\n", 1)); });
    register_function("ECTRACTPATH", &ECTRACTPATH, Trust::User);
    register_function("PALTD", &PALTD);
}

}  // namespace vk::startup
