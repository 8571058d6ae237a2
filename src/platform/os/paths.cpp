/*
 * Maps DOS-style program paths, with drive letters, backslashes and CP852 names, to host paths and
 * back. A process-wide state holds the root directory, the drive letters mapped by DRIVES.INI in
 * the root, the current drive, and a current directory per drive; set_root reloads the map and
 * forgets the current directories. resolve turns a program path into a letter and an absolute list
 * of components, to_host finds each component on disk regardless of case, and from_host picks the
 * drive whose directory holds a host path most closely. dos_error and error_text translate errno
 * values for the program's messages.
 */
#include "platform/os/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "platform/text/cp852.h"

namespace fs = std::filesystem;

namespace vk::os {
namespace {

struct DriveState {
    // Until set_root is called, the root is the working directory at the state's first use.
    fs::path root = fs::current_path();
    std::map<char, fs::path> mapped;
    std::map<char, std::string> current;  // current directory per drive, program form without the letter
    // The current drive starts as C.
    char drive = 'C';
};

DriveState& state() {
    static DriveState s;
    return s;
}

// ASCII only; CP852 letters above 127 pass unchanged.
char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void load_drive_map() {
    auto& s = state();
    s.mapped.clear();
    // A missing file leaves no drives mapped, and only lines of the form X=dir count, with the
    // letter in either case. Example: "d=data" maps D to <root>/data, while an absolute directory
    // is kept as given.
    std::ifstream in(s.root / "DRIVES.INI");
    std::string line;
    while (std::getline(in, line)) {
        // Lines ending in CR LF lose the CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 3 || !is_letter(line[0]) || line[1] != '=') continue;
        fs::path dir = line.substr(2);
        if (dir.is_relative()) dir = s.root / dir;
        s.mapped[upper_letter(line[0])] = dir;
    }
}

// Both kinds of slash separate components, and the empty components left by doubled or trailing
// separators are dropped.
std::vector<std::string> split_components(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Joins components onto a stack, resolving "." and ".." (never above the drive's root).
void push_components(std::vector<std::string>& stack, const std::vector<std::string>& parts) {
    for (const auto& p : parts) {
        // Trailing spaces are trimmed, so "A.DBF  " names A.DBF, and a component made only of
        // spaces is skipped.
        const std::string_view t = text::rtrim(p);
        if (t == "." || t.empty()) continue;
        if (t == "..") {
            // ".." at the root is ignored: "\..\A" resolves to A.
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.emplace_back(t);
    }
}

}  // namespace

void set_root(const fs::path& root) {
    auto& s = state();
    std::error_code ec;
    s.root = fs::absolute(root, ec);
    s.current.clear();
    load_drive_map();
}

const fs::path& root() { return state().root; }

fs::path drive_dir(char letter) {
    auto& s = state();
    letter = upper_letter(letter);
    // The current drive always means the root, even when DRIVES.INI maps its letter; unmapped
    // letters also fall back to the root.
    if (letter == s.drive) return s.root;
    auto it = s.mapped.find(letter);
    return it == s.mapped.end() ? s.root : it->second;
}

std::string mapped_drives() {
    std::string letters;
    for (const auto& [letter, dir] : state().mapped) letters += letter;
    return letters;
}

char current_drive() { return state().drive; }

void set_current_drive(char letter) {
    if (is_letter(letter)) state().drive = upper_letter(letter);
}

std::string current_dir(char letter) {
    auto& s = state();
    letter = letter ? upper_letter(letter) : s.drive;
    auto it = s.current.find(letter);
    // A drive with no recorded directory is at its root.
    return it == s.current.end() ? "\\" : it->second;
}

std::string host_name(std::string_view cp852_name) { return text::cp852_to_utf8(cp852_name); }

std::string program_name(std::string_view host) { return text::utf8_to_cp852(host); }

namespace {
// The drive letter and the absolute component list of a program path.
std::pair<char, std::vector<std::string>> resolve(std::string_view program_path) {
    char letter = current_drive();
    std::string_view rest = program_path;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // Example: " d:rep" loses the space and switches to D, and the relative rest is joined to D's
    // current directory.
    if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
        letter = upper_letter(rest[0]);
        rest.remove_prefix(2);
    }
    std::vector<std::string> stack;
    // Only a path starting with a separator ignores the current directory; an empty rest resolves
    // to the current directory itself.
    if (rest.empty() || (rest.front() != '\\' && rest.front() != '/'))
        push_components(stack, split_components(current_dir(letter)));
    push_components(stack, split_components(rest));
    return {letter, stack};
}
}  // namespace

bool change_dir(std::string_view program_path) {
    auto [letter, parts] = resolve(program_path);
    std::string joined = program_path.empty() ? current_dir(letter) : "";
    for (const auto& p : parts) joined += "\\" + p;
    // No components means the drive's root.
    if (joined.empty()) joined = "\\";
    std::error_code ec;
    std::string probe(1, letter);
    probe += ":" + joined;
    if (!fs::is_directory(to_host(probe), ec)) return false;
    // The directory is stored only after the host check succeeds, in program form with a leading
    // backslash.
    state().current[letter] = joined;
    return true;
}

fs::path to_host(std::string_view program_path) {
    auto [letter, parts] = resolve(program_path);
    fs::path host = drive_dir(letter);
    bool exists = true;
    for (const auto& part : parts) {
        const std::string wanted = host_name(part);
        fs::path next = host / wanted;
        std::error_code ec;
        // Once a component is missing, the later ones are not searched for and are appended as
        // converted.
        if (exists && !fs::exists(next, ec)) {
            // Look for the same name in another case among the entries that exist.
            bool found = false;
            for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // Names are compared in program form and upper-cased, so a host name that differs
                // only in case is taken as it is spelled on disk.
                if (text::upper(program_name(name)) == text::upper(part)) {
                    next = it->path();
                    found = true;
                    break;
                }
            }
            if (!found) exists = false;
        }
        host = next;
    }
    return host;
}

std::string from_host(const fs::path& host) {
    std::error_code ec;
    const fs::path abs = fs::absolute(host, ec).lexically_normal();
    auto& s = state();
    // The drive whose directory holds the file most closely: the current drive's root, or a mapped drive.
    char letter = 0;
    fs::path rel;
    size_t depth = 0;
    auto consider = [&](char l, const fs::path& dir) {
        const fs::path d = dir.lexically_normal();
        const fs::path r = abs.lexically_relative(d);
        const size_t n = d.string().size();
        // Skips directories that cannot be related to the path or do not contain it; a later
        // candidate replaces the chosen one only with a strictly longer directory string, so the
        // current drive wins ties.
        if (r.empty() || *r.begin() == ".." || (letter && n <= depth)) return;
        letter = l;
        rel = r;
        depth = n;
    };
    consider(s.drive, s.root);
    for (const auto& [l, dir] : s.mapped)
        if (l != s.drive) consider(l, dir);
    if (letter) {
        std::string out = std::string(1, letter) + ":";
        for (const auto& part : rel) {
            if (part == ".") continue;
            out += "\\" + program_name(part.string());
        }
        // A path equal to the drive's directory gives "X:\".
        return out.size() == 2 ? out + "\\" : out;
    }
    // A path outside every drive stays a host path, converted to CP852.
    return program_name(abs.string());
}

fs::path user_config_dir() {
    fs::path config;
    // XDG_CONFIG_HOME counts only when it is absolute; otherwise HOME/.config is used, and the
    // temporary directory when neither is set.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) config = fs::path(home) / ".config";
    else config = fs::temp_directory_path();
    return config / "vekst";
}

// Unlisted errno values give 31; 0 stays 0.
int dos_error(int e) {
    switch (e) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EINVAL: return 87;
        case EXDEV: return 17;
        case ENOSPC:
        case EDQUOT:
            return 39;
        case EFBIG: return 223;  // a file over the size the system allows: no full disk
        case EEXIST: return 80;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN: return 32;
        case ENAMETOOLONG: return 206;
        case EIO: return 29;
        default: return 31;  // general failure
    }
}

// Polish messages for the user; unlisted errno values show their number.
std::string error_text(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT: return "Brak miejsca na dysku";
        case EFBIG: return "Przekroczony dopuszczalny rozmiar pliku";
        case EACCES:
        case EPERM: return "Brak uprawnień";
        case EROFS: return "Dysk tylko do odczytu";
        case ENOENT: return "Nie znaleziono pliku";
        case ENOTDIR: return "Nie znaleziono katalogu";
        case EISDIR: return "Wskazano katalog zamiast pliku";
        case EEXIST: return "Plik już istnieje";
        case EMFILE:
        case ENFILE: return "Zbyt wiele otwartych plików";
        case ENOMEM: return "Brak pamięci";
        case EBUSY:
        case ETXTBSY:
        case EAGAIN: return "Plik w użyciu";
        case ENAMETOOLONG: return "Zbyt długa nazwa pliku";
        case EIO: return "Błąd wejścia/wyjścia dysku";
        default: return "Błąd systemu (" + std::to_string(e) + ")";
    }
}

}  // namespace vk::os
