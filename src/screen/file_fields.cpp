// File-name fields and choosers: the validators of a file name typed into the active form field, the
// directory-walking file chooser and the voivodeship pick list.
#include "screen/file_fields.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "tables/file_utils.h"

namespace fs = std::filesystem;

namespace vk::screen {
namespace {

// The directory of the last file chosen.
std::string& last_directory() {
    static std::string dir;
    return dir;
}

bool is_directory(std::string_view path) {
    std::error_code ec;
    return fs::is_directory(os::to_host(path), ec);
}

// The text the active field holds now, and writing a corrected one back to it and its variable.
std::string field_text(const GetRef& g) {
    const Value v = g->has_focus ? g->unformatted() : g->var_get();
    return v.text_or();
}

void put_field_text(const GetRef& g, const std::string& text) {
    g->var_put(Value(text));
    if (g->has_focus) g->reset();
    g->display();
}

int check_active(const Value& extension, const Value& allow_empty, const Value& mode, std::string& name) {
    const GetRef g = GETACTIVE();
    if (!g) return 0;
    const std::string before = field_text(g);
    name = before;
    const int result = tables::check_file_name(name, extension.text_or(), allow_empty.logical_or(false),
                                               static_cast<int>(mode.num_or(0)));
    if (name != before) put_field_text(g, name);
    return result;
}

// A directory's subdirectories and the files matching the mask, sorted together; "." never, ".." not at a
// drive root.
std::vector<std::string> list_directory(const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    const bool root = dir.size() < 2 || (dir.size() <= 3 && dir[1] == ':');
    if (!root) names.emplace_back("..");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(os::to_host(dir), ec)) {
        const std::string name = os::program_name(entry.path().filename().string());
        std::error_code ec2;
        if (entry.is_directory(ec2)) {
            names.push_back(name);
        } else if (mask.empty() || text::wildcard_match(text::upper(mask), text::upper(name))) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool VALIDFILE(const Value& extension, const Value& allow_empty, const Value& mode) {
    std::string name;
    const int result = check_active(extension, allow_empty, mode, name);
    const std::string trimmed(text::alltrim(name));
    switch (result) {
        case 0:
            if (trimmed.empty()) koment("");
            return true;
        case 1:
            alert("Nazwa zbioru nie może być pusta");
            break;
        case 2:
            alert("Nazwa zbioru nie może zawierać znaków \"*\" i \"?\" !!!");
            break;
        case 3:
            alert("Utworzenie zbioru " + trimmed + " nie jest możliwe!!!");
            break;
        default:
            alert("Brak zbioru " + trimmed);
            break;
    }
    return false;
}

int NEWVALIDFILE(const Value& extension, const Value& allow_empty, const Value& mode) {
    std::string name;
    return check_active(extension, allow_empty, mode, name);
}

namespace {

// Whether the text is an absolute host path ("/home/...") of an existing directory.
bool host_directory(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && folder.front() == '/' && fs::is_directory(fs::path(os::host_name(folder)), ec);
}

}  // namespace

std::optional<std::string> chooser_folder(std::string_view typed) {
    const std::string folder(text::alltrim(typed));
    std::string program =
        folder.empty() ? std::string(1, os::current_drive()) + ":" + os::current_dir() : folder;
    std::replace(program.begin(), program.end(), '/', '\\');
    std::error_code ec;
    if (fs::is_directory(os::to_host(program), ec)) {
        // An absolute path stays as given; a relative one is made absolute, so that ".." leads up from it.
        const bool absolute = program.front() == '\\' || (program.size() >= 2 && program[1] == ':');
        return absolute ? program : os::from_host(os::to_host(program));
    }
    // A host path is usable where a drive of the program reaches it.
    if (host_directory(folder)) {
        std::string reached = os::from_host(fs::path(os::host_name(folder)));
        if (reached.size() >= 2 && reached[1] == ':') return reached;
    }
    return std::nullopt;
}

std::string SZPERACZ(const Value& mask_arg, const Value& directory, const Value& from_last) {
    const std::string mask = mask_arg.is_text() ? mask_arg.text() : "";
    std::string typed;
    if (from_last.logical_or(false) && !last_directory().empty()) {
        typed = last_directory();
    } else if (directory.is_text()) {
        typed = directory.text();
    }
    const std::optional<std::string> start = chooser_folder(typed);
    if (!start) {
        const std::string shown(text::alltrim(typed));
        if (host_directory(shown))
            alert("Folder " + shown +
                  " leży poza dyskami programu;(katalog --root i dyski z pliku DRIVES.INI).");
        else
            alert("Folder " + shown + " nie istnieje.");
        return "";
    }
    std::string dir = *start;
    if (dir.back() != '\\') dir += '\\';
    // Every way out is a pick or Esc: a folder is entered, ".." goes up (never above the drive's root).
    for (;;) {
        const std::vector<std::string> names = list_directory(dir, mask);
        if (names.empty()) return "";
        // The list is as wide as its title, so that the directory is read whole (its end when the screen is too
        // narrow for it).
        std::string title = "Katalog : " + dir;
        constexpr size_t kWidest = term::kCols - 6;  // a title stands in the frame with a blank either side
        if (title.size() > kWidest) title = "Katalog : ..." + dir.substr(dir.size() - (kWidest - 13));
        std::vector<std::string> items = names;
        if (items.front().size() < title.size() + 2) items.front().resize(title.size() + 2, ' ');
        const int at = pick_list(3, 20, items, 1, title);
        if (at == 0) return "";
        const std::string& chosen = names[static_cast<size_t>(at) - 1];
        if (chosen == "..") {
            const size_t cut = dir.size() > 3 ? dir.rfind('\\', dir.size() - 2) : std::string::npos;
            if (cut != std::string::npos) dir.resize(cut + 1);
        } else if (is_directory(dir + chosen)) {
            dir += chosen + "\\";
        } else {
            last_directory() = dir;
            return dir + chosen;
        }
    }
}

int PODAJWOJEW(const Value& field) {
    const GetRef g = get_of(field) ? get_of(field) : GETACTIVE();
    const auto& names = tables::GETWOJ();
    int current = 1;
    if (g) {
        const std::string now = field_text(g);
        for (size_t i = 0; i < names.size(); ++i)
            if (text::rtrim(names[i]) == text::rtrim(now)) current = static_cast<int>(i) + 1;
    }
    const int at = pick_list(4, 28, names, current, "Podpowiedź dla pola Województwo:");
    if (at > 0 && g) put_field_text(g, names[static_cast<size_t>(at) - 1]);
    return at;
}

void register_file_field_functions() {
    register_function("VALIDFILE", &VALIDFILE);
    register_function("NEWVALIDFILE", &NEWVALIDFILE);
    register_function("SZPERACZ", &SZPERACZ);
    register_function("PODAJWOJEW", &PODAJWOJEW);
}

}  // namespace vk::screen
