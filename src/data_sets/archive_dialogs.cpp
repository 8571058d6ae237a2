/*
 * Helpers and menu entries for archiving and restoring the data groups of the current set, working
 * on catalogue values indexed from 1 with the cat constants. Files of a directory become Listed
 * entries through stat, and the drive lists keep A, B, the current drive and the mapped drives.
 * Each file's restore state is kept in kFRestore as the array {bytes, error} with an optional
 * third reason, which set_restore writes and left_why reads back. MODULEARCHIVE runs ARCHMODULE,
 * an optional confirm block, then ARCHIVE. MODULERESTORE runs RESTGETDIR, RESTMODULE, the confirm
 * block, then RESTORE, and always ends with ERASECHECKED.
 */
#include "data_sets/archive_dialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "data_sets/internal/archive_parts.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "screen/selection.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/helpers.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace fs = std::filesystem;

namespace vk::data_sets {

using tables::ArchiveControl;
namespace cat = tables::cat;

namespace {

// The name is always set; size, date and time stay at their defaults when stat fails. tm_year
// counts from 1900 and tm_mon from 0, so both are shifted, and the time comes out as "HH:MM:SS",
// e.g. "14:05:09", 8 characters plus the terminator in the 16-byte buffer.
Listed listed(const fs::path& host) {
    Listed l;
    l.name = os::program_name(host.filename().string());
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0) {
        l.size = static_cast<double>(st.st_size);
        std::tm tm{};
        const time_t t = st.st_mtime;
        localtime_r(&t, &tm);
        l.date = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        l.time = buf;
    }
    return l;
}

// Letters come out in alphabetical order, each at most once: with current drive C and mapped
// drives "DF" the list is A, B, C, D, F.
std::vector<char> drive_letters() {
    std::vector<char> letters;
    const std::string mapped = os::mapped_drives();
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c == 'A' || c == 'B' || c == os::current_drive() || mapped.find(c) != std::string::npos)
            letters.push_back(c);
    return letters;
}

}  // namespace

std::string err(int code) { return startup::ERRDOSDESC(code); }

// Returns the number of the button chosen; an empty help gives a plain alert, any other goes to
// startup::ask with that help topic.
int ask(const std::string& text, const std::vector<std::string>& buttons, const std::string& help) {
    return help.empty() ? screen::alert(text, buttons) : startup::ask(text, buttons, help);
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
std::string whole(double n) { return std::to_string(static_cast<long long>(std::llround(n))); }

std::string module_name(int module) { return startup::SYSNAME(module); }

// MYALERT gets the text, the items as an array, two empty arguments, the starting item and the
// help (empty when none); the result is the 1-based item chosen, or 0 when it is not a number.
int choose(const std::string& text, const std::vector<std::string>& items, int start,
           const std::string& help) {
    Value list = Value::make_array();
    for (const std::string& i : items) list.push(Value(i));
    std::vector<Value> args{Value(text), list, Value(), Value(), Value(start), help.empty() ? Value() : Value(help)};
    return static_cast<int>(screen::MYALERT(Args(args)).num_or(0));
}

std::optional<std::vector<std::string>> choose_many(const std::string& text,
                                                    const std::vector<std::pair<std::string, std::string>>& rows,
                                                    const std::string& help) {
    // Each row goes to the dialog as the two-element array {label, key}.
    Value list = Value::make_array();
    // The selection text has room for every key: the dialog refuses a mark that would not fit.
    size_t room = 0;
    for (const auto& [label, key] : rows) {
        list.push(Value::make_array({Value(label), Value(key)}));
        room += key.size() + 1;
    }
    std::vector<Value> args{Value(text), list, Value(), Value(), Value(std::string(room, ' ')), Value(help)};
    // Row 0 means the dialog was left without a choice; the marks are then read back from the
    // fifth argument after the call.
    const int row = static_cast<int>(screen::MYALERT(Args(args)).num_or(0));
    if (row == 0) return std::nullopt;
    const std::string selection = args[4].text_or();
    std::vector<std::string> keys;
    for (const auto& [label, key] : rows)
        if (!key.empty() && screen::is_selected(selection, key)) keys.push_back(key);
    // With nothing marked, the key of the row the dialog ended on is taken, when it is in range
    // and not empty; rows with empty keys are never returned, so the result may still be an empty
    // list.
    if (keys.empty() && row >= 1 && row <= static_cast<int>(rows.size()) && !rows[row - 1].second.empty())
        keys.push_back(rows[row - 1].second);
    return keys;
}

// g counts from 1, as every at() index in these files does.
Value& group_at(const Value& catalogue, size_t g) { return catalogue.at(cat::kGroups).at(g); }

size_t group_count(const Value& catalogue) { return catalogue.at(cat::kGroups).size(); }

// Adds the trailing backslash only where one is missing: "C:\DANE" becomes "C:\DANE\"; an empty
// directory stays empty.
std::string dir_of(const Value& group) {
    std::string d = group.at(cat::kGDir).text_or();
    if (!d.empty() && d.back() != '\\') d += '\\';
    return d;
}

// Falls back on the type itself when the file class has no entry.
std::string class_description(const std::string& type) {
    const auto r = tables::KORASETFILES(type);
    return r ? r->description : type;
}

// error must point somewhere: it receives the DOS error when the directory cannot be opened (the
// list is then empty) and 0 otherwise.
std::vector<Listed> list_files(const std::string& directory, const std::string& name, int* error) {
    std::vector<Listed> out;
    std::error_code ec;
    const fs::path dir = os::to_host(directory);
    fs::directory_iterator it(dir, ec);
    if (ec) {
        *error = os::dos_error(ec.value());
        return out;
    }
    *error = 0;
    for (const auto& e : it) {
        std::error_code ec2;
        // Entries whose type cannot be read count as non-regular and are skipped.
        if (!e.is_regular_file(ec2)) continue;
        const std::string program = os::program_name(e.path().filename().string());
        if (text::wildcard_match(name, program)) out.push_back(listed(e.path()));
    }
    // Sorted by name so the listing does not depend on the directory's own order.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return out;
}

bool drive_ready(char letter) {
    if (letter > 'B') return startup::ISREADABLE(std::string(1, letter) + ":");
    // A diskette letter is ready only where DRIVES.INI gives it a directory that is there.
    std::error_code ec;
    return os::mapped_drives().find(letter) != std::string::npos && fs::is_directory(os::drive_dir(letter), ec);
}

// Example: wanted A is not ready but C is, so C is offered; when no letter is ready, the wanted
// one is returned anyway.
char offered_drive(char wanted) {
    if (drive_ready(wanted)) return wanted;
    for (char c : drive_letters())
        if (drive_ready(c)) return c;
    return wanted;
}

// A status that is not a number means the file was not archived, which does not count as a
// failure.
bool failed(const Value& file) {
    const Value& s = file.at(cat::kFStatus);
    return s.is_number() && s.num() != 0 && s.num() != -1;
}

bool marked(const Value& file) { return file.at(cat::kFRestore).is_array(); }

// The reason is stored only when it is not Left::No, so an untouched file keeps a two-element
// state.
void set_restore(const Value& file, double bytes, int error, Left why) {
    Value state = Value::make_array({Value(bytes), Value(error)});
    if (why != Left::No) state.push(Value(static_cast<double>(why)));
    file.at(cat::kFRestore) = state;
}

Left left_why(const Value& file) {
    const Value& state = file.at(cat::kFRestore);
    if (!state.is_array()) return Left::No;
    // A stored reason from 1 to Left::Pending wins; anything else falls back on the error code in
    // the second element.
    const int why = state.size() >= 3 ? static_cast<int>(state.at(3).num_or(0)) : 0;
    if (why > 0 && why <= static_cast<int>(Left::Pending)) return static_cast<Left>(why);
    // Example: the state {1024, 5} gives WithGroup, {1024, 0} gives No, and any code not listed
    // gives Failed.
    switch (state.size() >= 2 ? static_cast<int>(state.at(2).num_or(0)) : 0) {
        case 0:
            return Left::No;
        case 3:
            return Left::Directory;
        case 5:
            return Left::WithGroup;
        default:
            return Left::Failed;
    }
}

// Unmarked files read as Left::No, so only files chosen for restore can make a group left out.
bool group_left(const Value& group) {
    const Value& files = group.at(cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f)
        if (left_why(files.at(f)) != Left::No) return true;
    return false;
}

// Button 1 retries, 2 skips under the caller's label, and any other answer, closing the window
// included, aborts.
Choice retry_skip_abort(const std::string& text, const char* skip) {
    switch (ask(text, {"Powtórz", skip, "Przerwij"})) {
        case 1:
            return Choice::Retry;
        case 2:
            return Choice::Skip;
        default:
            return Choice::Abort;
    }
}

// Ready drives show the last component of their directory as a label; drives that are not ready
// are listed only for A and B, so every entry starts with its letter.
std::vector<std::string> archive_drives(bool blank_after) {
    std::vector<std::string> out;
    for (char c : drive_letters()) {
        const std::string head = std::string(1, c) + ":" + (blank_after ? " " : "");
        if (drive_ready(c)) {
            const std::string label = os::program_name(os::drive_dir(c).filename().string());
            out.push_back(label.empty() ? head : head + "[" + label + "]");
        } else if (c <= 'B') {
            out.push_back(head + "Nie gotowy!");
        }
    }
    return out;
}

bool GETDRIVE(char& drive, const std::string& caption) {
    const std::vector<std::string> drives = archive_drives(true);
    if (drives.empty()) {
        ask("Brak dostępnych napędów do wyboru!");
        return false;
    }
    // A single drive is taken without asking.
    if (drives.size() == 1) {
        drive = drives[0][0];
        return true;
    }
    int start = 1;
    const char preset = offered_drive(drive);
    // The offered drive's row is preselected; when no row has that letter, the first is.
    for (size_t i = 0; i < drives.size(); ++i)
        if (drives[i][0] == preset) start = static_cast<int>(i) + 1;
    const int chosen =
        choose((caption.empty() ? std::string() : caption + ";;") + "Wybierz napęd:", drives, start, "__ARCDRIVE");
    // A cancelled choice leaves drive as it was.
    if (chosen < 1) return false;
    drive = drives[chosen - 1][0];
    return true;
}

std::string default_archive_name(const tables::SetDescriptor& set) {
    // Example: branch 3, set 12 gives "O3Z12"; branch 1234, set 567 gives the 9-character
    // "O1234Z567", so "Z567" is used.
    const std::string both = "O" + whole(set.branch) + "Z" + whole(set.set);
    // A set's number is unique in the installation: alone, it still tells every branch's set apart.
    return both.size() <= 8 ? both : "Z" + whole(set.set);
}

// ---- the menu's entries

bool MODULEARCHIVE(const std::vector<std::string>& types, const std::string& name, const std::string& description,
                   const std::string& drive, Value* catalogue_out, ArchiveControl* control_out, const Value& confirm) {
    // Writing an archive may replace one on the drive.
    if (!startup::may_use_function(startup::kWritingLevel)) return false;
    const std::string module = module_name(startup::USER_SYSTEM());
    // Missing name, description and drive get defaults: the set's archive name, a text naming the
    // user's module, and drive A.
    const std::string n = name.empty() ? default_archive_name(tables::current_set()) : name;
    const std::string d = description.empty() ? "Archiwacja danych modułu " + module : description;
    ArchiveControl control = tables::ARCCONTROL(n, d, drive.empty() ? "A" : drive);
    Value catalogue;
    bool ok = ARCHMODULE(catalogue, types);
    // A confirm block, when given, is called with the built catalogue; an empty result stops
    // before anything is written.
    if (ok && confirm.is_block()) ok = !screen::call_block(confirm, {catalogue}).empty();
    if (ok) ok = ARCHIVE(catalogue, control);
    // The catalogue and control are handed back even after a failed step, so the caller can see
    // how far it got.
    if (catalogue_out) *catalogue_out = catalogue;
    if (control_out) *control_out = control;
    return ok;
}

bool MODULERESTORE(const std::vector<std::string>& types, Value* catalogue_out, ArchiveControl* control_out,
                   const Value& confirm) {
    // Restoring replaces the whole of a set's data, every user's work since the archive with it, and cannot
    // be taken back: the administrator, or a user with the module's highest rights.
    if (!startup::may_use_function(0, "Odtwarzanie zastępuje wszystkie dane zestawu danymi z archiwum."))
        return false;
    ArchiveControl control;
    Value catalogue;
    // RESTORE is reached only when the archive was found and the groups were chosen, and the
    // confirm block, if any, agreed.
    bool ok = RESTGETDIR(control, catalogue, true) && RESTMODULE(catalogue, types);
    if (ok && confirm.is_block()) ok = !screen::call_block(confirm, {catalogue}).empty();
    if (ok) ok = RESTORE(control, catalogue);
    // Runs whatever the outcome, also when the archive was never opened.
    tables::ERASECHECKED();
    if (catalogue_out) *catalogue_out = catalogue;
    if (control_out) *control_out = control;
    return ok;
}

// The registered calls ignore their arguments and run with every default, returning the result as
// a logical value.
void register_archive_functions() {
    registry().add("MODULEARCHIVE", [](Args) { return Value(MODULEARCHIVE()); });
    registry().add("MODULERESTORE", [](Args) { return Value(MODULERESTORE()); });
}

}  // namespace vk::data_sets
