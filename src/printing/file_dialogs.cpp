#include "printing/file_dialogs.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/file_handles.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/pdf_writer.h"
#include "printing/printer_config.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/file_fields.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/helpers.h"
#include "startup/starter.h"

namespace vk::printing {

namespace fs = std::filesystem;

namespace {

// Puts the working directory back when the dialog ends.
class KeepDir {
  public:
    // Records the directory as drive letter, colon and path; whatever directory the dialog leaves
    // current, the destructor changes back to this one.
    KeepDir() : dir_(std::string(1, os::current_drive()) + ":" + os::current_dir()) {}
    ~KeepDir() { os::change_dir(dir_); }
    // Not copyable, so the recorded directory is put back once, by its single owner.
    KeepDir(const KeepDir&) = delete;
    KeepDir& operator=(const KeepDir&) = delete;

  private:
    std::string dir_;
};

// The pattern of the chosen filter ({description, pattern, ...}, index from 1); "" for none.
std::string filter_pattern(const Value& filters, const Value& index) {
    if (!filters.is_array()) return {};
    // The index is at least 1 and defaults to 1, and pattern n sits at element 2n: with
    // {"Tekst","*.txt","Wszystkie","*.*"} and index 2, element 4 gives "*.*"; an index past the
    // list gives "".
    const size_t n = static_cast<size_t>(std::max(1.0, index.num_or(1)));
    return 2 * n <= filters.size() ? trimmed(filters.at(2 * n)) : std::string();
}

bool has_folder(const std::string& name) {
    // A name holding a backslash, slash or colon already names its folder, so in_folder leaves it
    // as it is.
    return name.find_first_of("\\/:") != std::string::npos;
}

std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty() || has_folder(name)) return name;
    // "C:\OUT" and "a.csv" give "C:\OUT\a.csv"; "C:\OUT\" gets no second separator.
    return folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + name;
}

int flags_of(const Value& flags, int fallback) {
    // Flags that are not a number, such as an omitted argument, give the fallback.
    return flags.is_number() ? static_cast<int>(flags.num()) : fallback;
}

}  // namespace

std::optional<std::string> save_file_dialog(const std::string& title, const std::string& default_name,
                                            const std::string& extension, bool ask_overwrite) {
    // Shared so that the form's get field edits this value in place; the loop reads the typed name
    // back from it after the form.
    auto name = std::make_shared<Value>(default_name);
    for (;;) {
        std::string shown = name->text_or();
        // Padded to at least 60 characters so the field, which shows 40 and scrolls, leaves room
        // for a longer name; the blanks are trimmed off below.
        shown.resize(std::max<size_t>(shown.size(), 60), ' ');
        *name = Value(shown);
        Value fields = Value::make_array();
        fields.push(startup::alert_get(name, {.row = 0, .col = 0, .picture = "@S40", .prompt = "Plik: "}));
        // Anything but confirming the form (result 1) cancels, as does a blank name.
        if (startup::alert_form(title, fields) != 1) return std::nullopt;
        std::string file(text::alltrim(name->text_or()));
        if (file.empty()) return std::nullopt;
        // The extension is added only when the name has none: "raport" becomes "raport.csv", but
        // "raport.txt" stays.
        if (!extension.empty() && os::to_host(file).extension().empty()) file += "." + extension;
        // A refused name is shown again in the form for correcting instead of ending the dialog.
        if (const std::string refusal = output_refusal(file); !refusal.empty()) {
            startup::alert(refusal);
            *name = Value(file);
            continue;
        }
        std::error_code ec;
        // An error while testing existence counts as no file, so no question is asked; any answer
        // but "Tak" returns to the form with the name.
        if (ask_overwrite && fs::exists(os::to_host(file), ec) &&
            startup::alert("Plik " + screen::kept_semicolons(file) + " już istnieje.;Czy zastąpić go?",
                           {"Tak", "Nie"}) != 1) {
            *name = Value(file);
            continue;
        }
        return file;
    }
}

std::string proposed_file_name(const std::string& report_name) {
    // Control characters and characters a Windows name cannot hold, plus ';', become '-': " Zest.
    // 3/24 " becomes "Zest. 3-24", and "Raport..." loses its dots to "Raport".
    std::string name(text::alltrim(report_name));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < ' ' ||
            std::string_view("\\/:*?\"<>|;").find(c) != std::string_view::npos)
            c = '-';
    // Windows drops trailing dots and blanks of a file name.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // A name left empty falls back to the program's prefix followed by "_raport".
    return name.empty() ? startup::GCFGNS() + "_raport" : name;
}

std::string name_refusal(const std::string& file) {
    // Slashes, backslashes and ':' are allowed here because they separate the path.
    constexpr std::string_view forbidden = ";*?\"<>|";
    if (file.find_first_of(forbidden) == std::string::npos) return {};
    return "Nazwa zbioru " + screen::kept_semicolons(file) + " zawiera niedozwolony znak;" +
           "Nazwa zbioru nie może zawierać znaków " + screen::kept_semicolons("; * ? \" < > |") +
           ", których nie przyjmuje folder udostępniony z Windows";
}

std::string no_access_text(const std::string& file, int dos_code) {
    return "Brak dostępu do zbioru: " + screen::kept_semicolons(file) + ";" + startup::ERRDOSDESC(dos_code);
}

// 0 when the file can be written: an existing file is checked for write access, a new one is
// probed by creating it; any other value is an error code that no_access_text describes.
int writable_code(const std::string& file) {
    const fs::path host = os::to_host(file);
    std::error_code ec;
    return fs::exists(host, ec) ? os::check_writable(host) : os::probe_create(file);
}

namespace {

// The depth a path's components reach from `depth`: -1 once a ".." climbs above the root.
int walk_depth(std::string_view path, int depth) {
    // Runs to start == size so a trailing separator yields one empty part, which is skipped. Each
    // part is right-trimmed, so ".. " counts as "..". Example: "a\..\..\b" from 0 goes 1, 0, then
    // -1 and returns -1.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = text::rtrim(path.substr(start, end - start));
        if (part == "..") {
            if (--depth < 0) return -1;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return depth;
}

// A typed path split into its drive letter (the current one when it names none) and the rest.
std::pair<char, std::string_view> drive_and_rest(const std::string& file) {
    // "d:\x" gives {'D', "\x"}; the letter is upper-cased so it matches the current drive whatever
    // its case.
    std::string_view rest = text::ltrim(file);
    if (rest.size() >= 2 && rest[1] == ':')
        return {static_cast<char>(text::upper(static_cast<uint8_t>(rest[0]))), rest.substr(2)};
    return {os::current_drive(), rest};
}

bool from_drive_root(std::string_view rest) {
    return !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
}

// Whether a path's ".." climbs above its drive's root.
bool climbs_above_root(const std::string& file) {
    const auto [letter, rest] = drive_and_rest(file);
    // A path from the drive's root starts at depth 0, a relative one at the depth of that drive's
    // current directory: "..\.." with current "\A" goes from 1 to 0 to -1 and climbs above.
    const int base = from_drive_root(rest) ? 0 : std::max(0, walk_depth(os::current_dir(letter), 0));
    return walk_depth(rest, base) < 0;
}

// Extensions of the files the program keeps its data and its work in: tables, indexes, memos, memory-variable
// files, write journals, a restore's list, directory locks and staged files.
constexpr std::string_view kDataExtensions[] = {".DBF", ".NTX", ".DBT", ".FPT", ".CDX", ".MEM",
                                                ".VKJ", ".VKT", ".VKS", ".$$$"};

// An archive's part: three digits after the dot.
bool archive_part(std::string_view extension) {
    // The extension includes its dot: ".001" is a part, ".01" and ".A01" are not.
    return extension.size() == 4 && std::all_of(extension.begin() + 1, extension.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a path the system resolved lies in a directory (resolved here) or below it. Names are compared as the
// program compares them, without regard to case.
bool lies_in(const fs::path& file, const fs::path& dir) {
    std::error_code ec;
    // Only dir is resolved here; callers pass file already resolved. A dir that cannot be resolved
    // holds nothing.
    fs::path d = fs::weakly_canonical(dir, ec);
    if (ec) return false;
    // A dir given with a trailing separator ends in an empty component, which would never match a
    // part of file.
    if (d.filename().empty()) d = d.parent_path();
    auto same = [](const fs::path& a, const fs::path& b) {
        return text::upper(os::program_name(a.string())) == text::upper(os::program_name(b.string()));
    };
    // file lies in dir when its leading components match every component of dir in turn,
    // upper-cased.
    auto at = file.begin();
    for (const fs::path& part : d) {
        if (at == file.end() || !same(*at, part)) return false;
        ++at;
    }
    return true;
}

// What the program's own file of this name is; "" for none.
std::string own_file_kind(const fs::path& host) {
    // Name and extension are upper-cased, so ".dbf" or "drives.ini" match as well.
    const std::string name = text::upper(os::program_name(host.filename().string()));
    const std::string ext = text::upper(os::program_name(host.extension().string()));
    if (std::find(std::begin(kDataExtensions), std::end(kDataExtensions), ext) != std::end(kDataExtensions))
        return "Rozszerzenie " + ext + " mają tabele, indeksy, notatki i inne zbiory danych programu";
    if (archive_part(ext)) return "Rozszerzenie " + ext + " mają części archiwów danych";
    if (name == "DRIVES.INI") return "To mapa dysków programu";
    if (name == "HKLM.REG") return "To rejestr ustawień programu";
    return {};
}

// The installation's folder: the one holding the installation directory ("\\TQ\\" of "\\TQ\\INSTAL\\"), with the
// programs, fonts, data and settings below it; the installation directory itself when it lies in a drive's root.
std::string installation_folder() {
    // "C:\TQ\INSTAL\" loses its separator, and its parent "C:\TQ\" has depth 1, so "C:\TQ\" is
    // returned; for "C:\INSTAL\" the parent "C:\" has depth 0, so "C:\INSTAL\" is returned.
    std::string dir = startup::install_dir();
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    const size_t cut = dir.find_last_of("\\/");
    const std::string parent = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
    if (parent.empty() || walk_depth(drive_and_rest(parent).second, 0) < 1) return dir + "\\";
    return parent;
}

// The folders the program itself offers for output: the current directory (print files), the export settings'
// folder of workbooks, the PDF printer's folder of files, and the one the caller offers.
std::vector<std::string> output_places(const std::string& offered) {
    // Empty entries (an unset variable or setting) stay in the list; in_output_place skips them.
    std::vector<std::string> places{std::string(1, os::current_drive()) + ":" + os::current_dir(),
                                    std::string(text::alltrim(vars().get("DODEXCDIR").text_or()))};
    // The PDF printer's folder (setting 29) is offered only while the printer kind is PDF.
    if (static_cast<int>(config_slot(kPrnKind).num_or(-1)) == kKindPdf)
        places.push_back(std::string(text::alltrim(config_slot(29).text_or())));
    places.push_back(std::string(text::alltrim(offered)));
    return places;
}

// Whether a resolved file of the installation's folder lies in a place offered for output. Such a place is a
// folder of its own below the installation's folder: not that folder itself, nor the installation directory,
// nor the folder of the programs and fonts.
bool in_output_place(const fs::path& real, const std::string& offered) {
    const fs::path installation = os::to_host(installation_folder());
    std::error_code ec;
    // Without a resolved installation folder no place is accepted, and the file is refused.
    const fs::path top = fs::weakly_canonical(installation, ec);
    if (ec) return false;
    const fs::path own[] = {os::to_host(startup::install_dir()), os::to_host(kBoxFontFile).parent_path()};
    for (const std::string& place : output_places(offered)) {
        if (place.empty()) continue;
        const fs::path folder = os::to_host(place);
        fs::path resolved = fs::weakly_canonical(folder, ec);
        if (ec) continue;
        // A place is skipped when it is the installation folder or lies above it, when it lies
        // outside it, or when it lies in the installation directory or the fonts' folder: with
        // DODEXCDIR "C:\TQ\EXCEL", "C:\TQ\EXCEL\a.xlsx" is allowed, but with current directory
        // "C:\TQ\", "C:\TQ\a.txt" is not.
        if (lies_in(top, folder) || !lies_in(resolved, installation)) continue;
        if (std::any_of(std::begin(own), std::end(own), [&](const fs::path& d) { return lies_in(resolved, d); }))
            continue;
        if (lies_in(real, folder)) return true;
    }
    return false;
}

}  // namespace

std::string output_refusal(const std::string& file, const std::string& offered) {
    const fs::path host = os::to_host(file);
    std::error_code ec;
    // Resolving follows links, so the checks see the file really written; a name that cannot be
    // resolved is checked as given.
    fs::path real = fs::weakly_canonical(host, ec);
    if (ec) real = host;
    const std::string head = "Wydruk nie może trafić do zbioru " + screen::kept_semicolons(file) + ";";
    // The name given and, for a link, the file it leads to.
    std::string kind = own_file_kind(host);
    if (kind.empty()) kind = own_file_kind(real);
    if (!kind.empty()) return head + kind;
    const std::string installation = installation_folder();
    if (lies_in(real, os::to_host(installation)) && !in_output_place(real, offered))
        return head + "Zbiór leży w katalogu instalacji " + screen::kept_semicolons(installation);
    if (lies_in(real, os::user_config_dir())) return head + "Zbiór leży w katalogu ustawień użytkownika";
    // On error hard_link_count reports a huge count, hence the error test; more than one name
    // means writing would change the file under its other name too.
    if (fs::is_regular_file(real, ec) && fs::hard_link_count(real, ec) > 1 && !ec)
        return head + "Zbiór ma jeszcze inną nazwę (dowiązanie twarde)";
    // Only an existing file can be open as a table elsewhere.
    if (fs::is_regular_file(host, ec) && dbf::held_open(file))
        return head + "Zbiór jest otwarty w programie na tym lub innym stanowisku";
    return {};
}

// Like output_refusal, and also refuses a file that cannot be written or created, naming the
// error.
std::string output_write_refusal(const std::string& file) {
    if (std::string refusal = output_refusal(file); !refusal.empty()) return refusal;
    const int code = writable_code(file);
    return code == 0 ? std::string() : no_access_text(file, code);
}

std::string file_refusal(const std::string& file) {
    if (std::string refusal = name_refusal(file); !refusal.empty()) return refusal;
    // Checked before the folder test, since a path above the root would resolve to some other
    // folder.
    if (climbs_above_root(file))
        return "Zbiór " + screen::kept_semicolons(file) +
               " leży ponad katalogiem głównym dysku;Podaj ścieżkę, która nie wychodzi poza dysk";
    const fs::path host = os::to_host(file);
    std::error_code ec;
    if (!fs::is_directory(host.parent_path(), ec))
        return "Zbiór " + screen::kept_semicolons(file) + ": brak katalogu " +
               os::from_host(host.parent_path()) +
               (from_drive_root(drive_and_rest(file).second)
                    ? ";Ścieżka od \\ lub / prowadzi od katalogu głównego dysku programu"
                    : "");
    if (const int code = writable_code(file); code != 0)
        return no_access_text(file, code);
    return {};
}

std::string WIN_GETSAVEFILENAME(Value& name, const Value& title, const Value& filters, const Value& flags,
                                const Value& folder, const Value& def_ext, const Value& filter_index) {
    (void)filter_index;
    const KeepDir keep;
    const std::string caption = title.is_text() ? title.text() : "Wybierz docelowy katalog i nazwę pliku";
    (void)filters;  // the text-mode dialog takes any name; the default extension completes it
    // Flags that are not a number stand for kSaveFlags; the overwrite question is asked only when
    // kOverwritePromptFlag is among them.
    const bool ask = (flags_of(flags, kSaveFlags) & kOverwritePromptFlag) != 0;
    // A folder argument is put before a bare name only; a name with its own folder is proposed
    // unchanged.
    std::string proposed = in_folder(trimmed(folder), trimmed(name));
    for (;;) {
        const auto file = save_file_dialog(caption, proposed, trimmed(def_ext), ask);
        if (!file) return {};
        // file_refusal adds what save_file_dialog has not checked; a refused name is proposed
        // again.
        if (const std::string refusal = file_refusal(*file); !refusal.empty()) {
            startup::alert(refusal);
            proposed = *file;
            continue;
        }
        // The caller's name argument also receives the chosen file.
        name = Value(*file);
        return *file;
    }
}

std::string WIN_GETOPENFILENAME(Value& buffer, const Value& title, const Value& filters, const Value& flags,
                                const Value& folder, const Value& def_ext, const Value& filter_index) {
    (void)title, (void)def_ext;
    const KeepDir keep;
    const std::string pattern = filter_pattern(filters, filter_index);
    // No mask is passed for no filter or for "*.*".
    const std::string mask = pattern.empty() || pattern == "*.*" ? std::string() : pattern;
    const bool several = (flags_of(flags, kExplorerFlag) & kMultiSelectFlag) != 0;
    std::string start = trimmed(folder);
    // Without a folder argument, the browser starts in the folder part of the name already in the
    // buffer.
    if (start.empty()) {
        const std::string given = trimmed(buffer);
        const size_t cut = given.find_last_of("\\/");
        if (cut != std::string::npos) start = given.substr(0, cut + 1);
    }
    const Value dir = start.empty() ? Value() : Value(start);
    std::vector<std::string> chosen;
    for (;;) {
        const std::string file =
            screen::SZPERACZ(Value(mask), chosen.empty() ? dir : Value(), Value(!chosen.empty()));
        if (file.empty()) break;
        // Picking goes on while several files are allowed and until an empty pick; a file picked
        // twice is kept once, and only the first pick starts in dir.
        if (std::find(chosen.begin(), chosen.end(), file) == chosen.end()) chosen.push_back(file);
        if (!several) break;
    }
    std::string result;
    // One file comes back as its full path. Several come as the folder of the first pick, a NUL,
    // then each name with a NUL after it: "C:\A\x.txt" and "C:\A\y.txt" give "C:\A", NUL, "x.txt",
    // NUL, "y.txt", NUL.
    if (chosen.size() == 1) {
        result = chosen.front();
    } else if (chosen.size() > 1) {
        const size_t cut = chosen.front().find_last_of('\\');
        result = chosen.front().substr(0, cut) + '\0';
        for (const std::string& f : chosen) result += f.substr(f.find_last_of('\\') + 1) + '\0';
    }
    // The buffer keeps its text when nothing was picked.
    if (!result.empty()) buffer = Value(result);
    return result;
}

bool WIN_OPENSAVEFILE(Value& handle, Value& name, const Value& title, const Value& filters,
                      const Value& flags, const Value& folder, const Value& def_ext,
                      const Value& filter_index, const Value& auto_name) {
    // The proposed name is the month as a letter (64 + month: January 'A', December 'L'), the day
    // in two digits, hours, minutes and the tens of the seconds: 31 May at 14:05:37 gives
    // "E3114053".
    if (auto_name.logical_or(false)) {
        const os::LocalTime now = os::local_time();
        const std::string time = now.time_text();  // "hh:mm:ss"
        auto two = [](int n) {
            return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
        };
        name = Value(std::string(1, static_cast<char>(64 + now.date.month())) + two(now.date.day()) +
                     time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 1));
    }
    const std::string file = WIN_GETSAVEFILENAME(name, title, filters, flags, folder, def_ext, filter_index);
    if (file.empty()) return false;
    // A negative handle means the file could not be made; the message names the file error.
    const int h = os::file_create(file);
    if (h < 0) {
        startup::alert(no_access_text(file, os::file_error()));
        return false;
    }
    handle = Value(h);
    name = Value(file);
    return true;
}

std::string C_BROWSEFORFOLDER(const Value& window, const Value& title, const Value& flags, const Value& root,
                              const Value& initial) {
    (void)window, (void)flags, (void)root;
    // Window, flags and root are taken but not used.
    const std::string caption = title.is_text() ? title.text() : "Wybierz folder";
    // The drives: the current one, and every letter DRIVES.INI maps elsewhere.
    std::vector<std::string> drives;
    // Offered are the current drive and every letter whose directory differs from the root.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (letter == os::current_drive() || os::drive_dir(letter) != os::root())
            drives.push_back(std::string(1, letter) + ":\\");
    std::string dir = trimmed(initial);
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    std::error_code ec;
    // A start folder that does not exist starts the browser at the list of drives.
    if (!dir.empty() && !fs::is_directory(os::to_host(dir), ec)) dir.clear();
    for (;;) {
        std::vector<std::string> items;
        if (dir.empty()) {
            items = drives;
        } else {
            items.push_back(".");
            items.push_back("..");
            std::vector<std::string> subdirs;
            // A folder that cannot be read lists only "." and ".."; subfolders are sorted by
            // text::compare.
            for (const auto& entry : fs::directory_iterator(os::to_host(dir), ec)) {
                std::error_code ec2;
                if (entry.is_directory(ec2))
                    subdirs.push_back(os::program_name(entry.path().filename().string()));
            }
            std::sort(subdirs.begin(), subdirs.end(),
                      [](const std::string& a, const std::string& b) { return text::compare(a, b) < 0; });
            items.insert(items.end(), subdirs.begin(), subdirs.end());
        }
        const int at = screen::pick_list(3, 20, items, 1, caption + (dir.empty() ? "" : " : " + dir));
        // Choice 0 cancels and returns "".
        if (at == 0) return {};
        const std::string& pick = items[static_cast<size_t>(at) - 1];
        if (dir.empty()) {
            dir = pick;
        } else if (pick == ".") {
            // "." returns the folder without its trailing backslash, except a drive's root, which
            // keeps it ("C:\").
            return dir.size() > 3 ? dir.substr(0, dir.size() - 1) : dir;
        } else if (pick == "..") {
            // ".." from "C:\A\B\" searches back from the character before the last and gives
            // "C:\A\"; from a root such as "C:\" it goes back to the list of drives.
            const size_t cut = dir.rfind('\\', dir.size() - 2);
            dir = dir.size() <= 3 || cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
        } else {
            dir += pick + "\\";
        }
    }
}

std::string WIN_BROWSEFORFOLDER(const Value& title, const Value& flags, const Value& root,
                                const Value& initial) {
    // The directory changed while browsing is put back when the result returns; non-numeric flags
    // are passed on as 80.
    const KeepDir keep;
    return C_BROWSEFORFOLDER(Value(), title, flags.is_number() ? flags : Value(80), root, initial);
}

std::string ALIASES() {
    std::string out;
    // Every one of the 255 work areas adds its alias and a ';', even an empty one, so field n of
    // the text belongs to area n.
    for (int area = 1; area <= 255; ++area) out += dbf::alias(area) + ";";
    return out;
}

void register_file_dialog_functions() {
    // These names make the functions callable from reports and scripts by name.
    register_function("WIN_GETSAVEFILENAME", &WIN_GETSAVEFILENAME);
    register_function("WIN_GETOPENFILENAME", &WIN_GETOPENFILENAME);
    register_function("WIN_OPENSAVEFILE", &WIN_OPENSAVEFILE);
    register_function("WIN_BROWSEFORFOLDER", &WIN_BROWSEFORFOLDER);
    register_function("C_BROWSEFORFOLDER", &C_BROWSEFORFOLDER);
    register_function("ALIASES", &ALIASES);
}

}  // namespace vk::printing
