// Restoring: an archive chosen on a drive, the set and the groups to restore from it chosen, and each group
// restored whole or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_sets/archive_dialogs.h"
#include "data_sets/internal/archive_parts.h"
#include "platform/dbf/dbf.h"
#include "platform/os/file_handles.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/archive.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace fs = std::filesystem;

namespace vk::data_sets {

using text::fitted;

using tables::ArchiveControl;
namespace cat = tables::cat;

namespace {

// Stamps the file with the archived date and time as both its access and modification time. An
// empty date leaves the file with the time its writes gave it.
void set_file_mtime(int fd, Date date, const std::string& time) {
    if (date.empty()) return;
    std::tm tm{};
    const auto ymd = date.ymd();
    tm.tm_year = ymd.year - 1900;
    tm.tm_mon = ymd.month - 1;
    tm.tm_mday = ymd.day;
    int h = 0, m = 0, s = 0;
    // sscanf stops at the first field it cannot read, so "14:05" gives 14, 5 and 0 seconds, and an
    // empty time gives midnight.
    std::sscanf(time.c_str(), "%d:%d:%d", &h, &m, &s);
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // A value of -1 lets mktime decide on daylight saving itself, so the stamp is read as local
    // wall-clock time.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    // Index 0 is the access time and index 1 the modification time. Both get the same second with
    // zero nanoseconds.
    const timespec times[2] = {{t, 0}, {t, 0}};
    ::futimens(fd, times);
}

// Two directories name one place of the host.
bool same_place(const std::string& a, const std::string& b) {
    // Resolves a directory to its host path. weakly_canonical resolves the part that exists and
    // keeps the rest as written. Trailing slashes are cut, except for a lone "/", so "x/" and "x"
    // compare equal. Any filesystem error gives no place.
    const auto place = [](const std::string& dir) -> std::optional<std::string> {
        std::error_code ec;
        std::string p = fs::weakly_canonical(os::to_host(dir), ec).string();
        if (ec) return std::nullopt;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    };
    const auto pa = place(a);
    // When a cannot be resolved the result is false, even if b also fails. A resolved a never
    // equals an empty optional, so a failing b also gives false.
    return pa && pa == place(b);
}

}  // namespace

// ---- restore

bool RESTGETDIR(ArchiveControl& c, Value& catalogue, bool check_module) {
    // Repeats until the user picks a readable catalogue he may restore, or cancels. Every error
    // message returns to the drive choice, unless only one archive drive exists and the error is
    // about the drive.
    for (;;) {
        if (!GETDRIVE(c.drive, "Odtwarzanie zbioru archiwum.")) return false;
        // With a single archive drive there is no other drive to try, so drive and listing errors
        // end the call instead of looping.
        const bool only = archive_drives(true).size() == 1;
        if (!drive_ready(c.drive)) {
            ask("Napęd: " + std::string(1, c.drive) + ": nie jest gotowy!");
            if (only) return false;
            continue;
        }
        int e = 0;
        // Part 0 of an archive is a file with the .000 extension in the drive's root. Each one
        // found is an archive that can be offered.
        const std::vector<Listed> found = list_files(std::string(1, c.drive) + ":\\", "*.000", &e);
        if (found.empty()) {
            ask("Brak katalogu(ów) archiwum na napędzie: " + std::string(1, c.drive) + ":");
            if (only) return false;
            continue;
        }
        std::vector<std::string> items;
        for (const Listed& l : found)
            items.push_back(fitted(l.name.substr(0, l.name.rfind('.')), 9) + text::dtoc(l.date));
        const int chosen = choose("Wybierz zbiór archiwum do odtwarzania:", items, 1, "__RESFILE");
        if (chosen < 1) return false;
        // The chosen name without extension becomes the archive name that every part is addressed
        // by.
        const std::string name = found[chosen - 1].name.substr(0, found[chosen - 1].name.rfind('.'));
        screen::koment("Odczytywanie katalogu archiwum, proszę czekać...");
        Value read;
        // A positive code is an error that err() can describe. A negative code is a failure
        // without a code. Both send the user back to choose again.
        const int code = tables::read_catalogue(tables::archive_part_name(c.drive, name, 0), read);
        if (code > 0) {
            ask("Błąd odczytu katalogu archiwum!;" + err(code));
            continue;
        }
        if (code < 0) {
            ask("Błąd odczytu katalogu archiwum!");
            continue;
        }
        // A catalogue with no module number reads as module 0. With check_module false, the module
        // is not compared at all.
        const int module = static_cast<int>(read.at(cat::kModule).num_or(0));
        if (check_module && module != startup::USER_SYSTEM()) {
            ask("Brak praw do odtwarzania!.;Archiwum może zostać odtworzone przez moduł: " + module_name(module) +
                ";lub moduł administracyjny.");
            continue;
        }
        // Catalogue and control change only on success. Part and position are reset so reading
        // starts at the beginning of part 0.
        catalogue = read;
        c.name = name;
        c.part = 0;
        c.position = 0;
        return true;
    }
}

namespace {

// One data set stored in the archive, within its branch. For each class type it holds the number
// of the group archived for it.
struct ArchivedSet {
    std::string branch_name;
    double branch = 0;
    std::string set_name;
    double set = 0;
    std::vector<std::pair<std::string, double>> classes;  // type, group
};

// The tree holds 1-based branches as {name, number, sets}, each set as {name, number, classes},
// and each class as {type, group}. A missing text or number reads as empty or 0.
std::vector<ArchivedSet> archived_sets(const Value& catalogue) {
    std::vector<ArchivedSet> out;
    const Value& tree = catalogue.at(cat::kTree);
    for (size_t b = 1; b <= tree.size(); ++b) {
        const Value& branch = tree.at(b);
        const Value& sets = branch.at(3);
        for (size_t s = 1; s <= sets.size(); ++s) {
            ArchivedSet a{branch.at(1).text_or(), branch.at(2).num_or(0), sets.at(s).at(1).text_or(),
                          sets.at(s).at(2).num_or(0), {}};
            const Value& classes = sets.at(s).at(3);
            for (size_t k = 1; k <= classes.size(); ++k)
                a.classes.push_back({classes.at(k).at(1).text_or(), classes.at(k).at(2).num_or(0)});
            out.push_back(std::move(a));
        }
    }
    return out;
}

// Returns the first class of the type, or null. The pointer points into s.classes, so it is valid
// only while s lives unchanged.
const std::pair<std::string, double>* archived_class(const ArchivedSet& s, const std::string& type) {
    for (const auto& c : s.classes)
        if (c.first == type) return &c;
    return nullptr;
}

// True for an empty list of restorable types.
bool holds_all(const ArchivedSet& s, const std::vector<std::string>& restorable) {
    return std::all_of(restorable.begin(), restorable.end(),
                       [&](const std::string& t) { return archived_class(s, t) != nullptr; });
}

// Marks the files of the archived group of a class for restoring into the current set's directory of that
// class; names that may not be restored there, and files not archived, are listed as missing.
bool mark_group(const Value& catalogue, const std::string& type, double group_number,
                std::vector<std::string>& missing) {
    // Looks up the class's file record and the current set's directory for the type. found_dir
    // tells whether such a directory exists.
    const auto record = tables::KORASETFILES(type);
    bool found_dir = false;
    const std::string dir = tables::SETDRVRPATH(type, &found_dir);
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& group = group_at(catalogue, g);
        // Only the first group matching both type and number is marked, and the call then returns
        // true. False means the archive has no such group.
        if (group.at(cat::kGType).text_or() != type || group.at(cat::kGNumber).num_or(-1) != group_number) continue;
        const Value& files = group.at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f) {
            const Value& file = files.at(f);
            const std::string name = file.at(cat::kFName).text_or();
            // A file of mode 2 is optional.
            const bool optional = file.at(cat::kFMode).num_or(1) == 2;
            const Value& status = file.at(cat::kFStatus);
            // A file counts as archived when its status is 0, or when its status is nonzero but
            // some bytes of it were archived. The second case is a damaged but partly archived
            // file.
            const bool archived = status.is_number() && (status.num() == 0 || file.at(cat::kFArchived).num_or(0) > 0);
            // The file cannot be marked when there is no directory or record, when the class has
            // no file of that name, or when the file was not archived.
            if (!found_dir || !record || !tables::class_file_name(*record, name) || !archived) {
                // A required file is always listed as missing. An optional one is listed only when
                // its name alone is at fault. An optional file that was not archived, or has no
                // directory, is passed over silently.
                if (!optional || (found_dir && record && archived)) missing.push_back(dir_of(group) + name);
                continue;
            }
            // Only the "Tak" answer restores a damaged file. Any other answer records the refusal
            // with error 5.
            if (status.num() != 0 &&
                ask("Nie zaleca się odtwarzania uszkodzonego zbioru:;" + dir + name + ";Odtworzyć uszkodzony zbiór?",
                    {"Nie", "Tak"}) != 2) {
                set_restore(file, 0, 5, Left::RefusedDamaged);  // its group stays as it was
                continue;
            }
            set_restore(file, 0, 0);
        }
        // The group's directory is rewritten to the current set's directory for the class, so the
        // restore writes there and not where the files were archived. Without a directory it keeps
        // the archived one.
        if (found_dir) group.at(cat::kGDir) = Value(dir);
        return true;
    }
    return false;
}

}  // namespace

// Picks the archived set to restore, then the classes, and marks their files through mark_group.
// True means marking is done; the files are restored later by RESTORE.
bool RESTMODULE(const Value& catalogue, const std::vector<std::string>& types_given) {
    const tables::SetDescriptor& set = tables::current_set();
    const std::string head = "Archiwum: " + catalogue.at(cat::kDescription).text_or() + " (" +
                             text::dtoc(catalogue.at(cat::kDate).date_or()) + ");;";
    std::vector<std::string> types = types_given;
    // With no types given, the classes of the user's own system are used.
    if (types.empty()) types = tables::KORASETSYSTEMS(startup::USER_SYSTEM());
    std::vector<std::string> restorable;
    for (const std::string& t : types) {
        // A class the current set has no group of is never archived from it.
        const auto r = tables::KORASETFILES(t);
        // A class is restorable only when it has a file record, the current set has a directory
        // class for it, and at least one of its files has archive mode 1.
        if (r && tables::SETDRVRCLASS(t) && std::any_of(r->files.begin(), r->files.end(), [](const tables::DataClassFile& f) {
                return f.archive == 1;
            }))
            restorable.push_back(t);
    }
    const std::optional<tables::UserSets> allowed = tables::current_user_sets();
    if (!allowed) {
        ask("Brak dostępu do zbioru użytkowników.");
        return false;
    }
    // Only the archived sets of branches and sets the user may work in: another's data never comes into his
    // set.
    const std::vector<ArchivedSet> archived = archived_sets(catalogue);
    std::vector<ArchivedSet> sets;
    std::copy_if(archived.begin(), archived.end(), std::back_inserter(sets), [&](const ArchivedSet& s) {
        return allowed->allows_branch(s.branch) && allowed->allows_set(s.set);
    });
    // If the archive has sets but none is allowed, the call refuses. An archive with no sets at
    // all goes on to the "nothing to restore" message below.
    if (sets.empty() && !archived.empty()) {
        ask(head + "Nie jesteś uprawniony do żadnego;zestawu danych z tego archiwum!");
        return false;
    }
    const ArchivedSet* chosen = nullptr;
    // First offered is the current set itself, but only when it holds every restorable class.
    // Answer 1 takes it, answer 2 goes on to other offers, and any other answer quits. Only the
    // first match is offered.
    for (const ArchivedSet& s : sets)
        if (s.branch == set.branch && s.set == set.set && holds_all(s, restorable)) {
            const int a = ask(head + "Odtworzyć bieżący zestaw danych?", {"Tak", "Nie", "Przerwij"});
            if (a == 1) chosen = &s;
            if (a != 1 && a != 2) return false;
            break;
        }
    if (!chosen)
        for (const ArchivedSet& s : sets)
            if (s.branch != set.branch && s.set_name == set.set_name) {
                const int a = ask(head + "Odtworzyć zestaw danych: " + s.set_name + ";z oddziału: " + s.branch_name +
                                      ", do bieżącego oddziału: " + set.branch_name + " ?",
                                  {"Tak", "Nie", "Przerwij"});
                if (a == 1) chosen = &s;
                if (a != 1 && a != 2) return false;
                break;
            }
    if (!chosen) {
        if (sets.empty()) {
            ask(head + "Nie ma nic do odtwarzania!");
            return false;
        }
        std::vector<std::string> items;
        for (const ArchivedSet& s : sets) items.push_back(s.branch_name + " " + s.set_name);
        const int n = choose(head + "Wybierz zestaw danych;do odtwarzania:", items, 1, "__RESMCHGR");
        if (n < 1) return false;
        // The pointer stays valid because sets is not changed after this point.
        chosen = &sets[n - 1];
    }

    std::vector<std::string> marked_types;
    bool pick = true;
    // When the chosen set holds every restorable class, the user may take it whole. marked_types
    // then gets every class the set archived, including classes that are not restorable.
    if (holds_all(*chosen, restorable)) {
        const int a = ask(head + "Czy chcesz odtwarzać tylko niektóre grupy danych?", {"Nie", "Tak", "Przerwij"});
        if (a != 1 && a != 2) return false;
        pick = a == 2;
        if (!pick)
            for (const auto& c : chosen->classes) marked_types.push_back(c.first);
    }
    // One row per restorable class: the class description padded to 22 characters, then the name
    // of the last matching group in the catalogue. A class the chosen set did not archive gets an
    // empty key.
    if (pick) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const std::string& t : restorable) {
            const auto* c = archived_class(*chosen, t);
            std::string group_name;
            for (size_t g = 1; c && g <= group_count(catalogue); ++g)
                if (group_at(catalogue, g).at(cat::kGType).text_or() == t &&
                    group_at(catalogue, g).at(cat::kGNumber).num_or(-1) == c->second)
                    group_name = group_at(catalogue, g).at(cat::kGName).text_or();
            rows.push_back({fitted(class_description(t), 22) + group_name, c ? t : std::string()});
        }
        // Returns the keys of the rows picked, or nothing when the dialog is cancelled.
        const auto keys = choose_many(head + "Wybierz grupy danych do odtwarzania", rows, "__RESMCHGR");
        if (!keys) return false;
        marked_types = *keys;
    }
    std::vector<std::string> missing;
    // The return value of mark_group is not looked at. A class without a matching group simply
    // marks nothing.
    for (const std::string& t : marked_types)
        if (const auto* c = archived_class(*chosen, t)) mark_group(catalogue, t, c->second, missing);
    // "Pokaż braki" shows the list and asks again. "Odtwarzaj" goes on without the missing files.
    // Any other answer abandons the restore.
    while (!missing.empty()) {
        const int a = ask(head + "Archiwum niepełne!;;Do odtwarzania wybrano zbiory;które nie zostały zaarchiwowane!",
                          {"Pokaż braki", "Odtwarzaj", "Przerwij"});
        if (a == 2) break;
        if (a != 1) return false;
        std::string list = "Zbiory nie zaarchiwowane:";
        for (const std::string& m : missing) list += ";" + m;
        ask(list);
    }
    return true;
}

namespace {

// Tables this program holds open in a directory: closed for the swap and opened again after it.
struct HeldTable {
    // Work area of the table, so it is reopened in the same area.
    int area;
    std::string alias;
    // Whether the table was open exclusively, so it is reopened in the same mode.
    bool exclusive;
};

// Scans work areas 1 to kMaxAreas-1. An area in use whose first table file lies in dir, after
// canonical resolution of both paths, is recorded and closed.
std::vector<HeldTable> close_tables_in(const fs::path& dir) {
    std::vector<HeldTable> held;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    for (int area = 1; area < dbf::kMaxAreas; ++area) {
        if (!dbf::used(area)) continue;
        const auto files = dbf::table_files(area);
        if (files.empty() || fs::weakly_canonical(fs::path(files[0]).parent_path(), ec) != canonical) continue;
        // AreaScope makes the area current, so the argument-less exclusive() reads this area's
        // mode.
        dbf::AreaScope in(area);
        held.push_back({area, dbf::alias(area), dbf::exclusive()});
        dbf::close(area);
    }
    return held;
}

// Reopens each recorded table that KORAFILE still knows: exclusive tables with "XP", shared ones
// with "HP". The selected area is saved and selected again afterwards.
void reopen(const std::vector<HeldTable>& held) {
    if (held.empty()) return;
    // ERASECHECKED runs before any table is reopened.
    tables::ERASECHECKED();
    const int current = dbf::select();
    for (const HeldTable& t : held)
        if (tables::KORAFILE(t.area)) tables::KORAOPEN(t.area, t.alias, t.exclusive ? "XP" : "HP");
    dbf::select(current);
}

// Finishes or undoes a restore broken off in the group's directory (held locked) and tells the user.
void finish_broken_restore(const Value& group) {
    // A swap list file in the directory is the mark of a restore broken off there. Only then are
    // the directory's tables closed so finish_group_swap can act, and they are reopened
    // afterwards.
    const fs::path host = os::to_host(dir_of(group));
    std::error_code ec;
    if (!fs::exists(host / tables::kSwapList, ec)) return;
    const std::vector<HeldTable> held = close_tables_in(host);
    const tables::SwapRecovery what = tables::finish_group_swap(host);
    reopen(held);
    // The user is told only when something was finished or undone.
    if (what != tables::SwapRecovery::None)
        ask(tables::swap_recovery_text(what, group.at(cat::kGName).text_or(), dir_of(group)));
}

// A unit stopped part way in the group's directory is played back first. A marked file that one still names
// (its records held by another station, a write failing), or null: the group must then stay as it is, or the
// playback would later write the unit's records over the restored ones.
const Value* named_by_pending_unit(const Value& group) {
    // Pending units are played back first. Only then is each marked file checked for a unit that
    // still names it.
    tables::recover_and_report(os::to_host(dir_of(group)));
    const Value& files = group.at(cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (marked(file) &&
            tables::pending_unit_names(os::to_host(dir_of(group) + file.at(cat::kFName).text_or())))
            return &file;
    }
    return nullptr;
}

// State shared by every group of one restore run. total is the archived bytes planned, done is the
// bytes written so far. interrupted is copied to the control at the end. id is handed to each
// READFROM call.
struct RestoreRun {
    RestoreRun(ArchiveControl& control, uint32_t archive_id) : c(control), id(archive_id) {}
    ArchiveControl& c;
    uint32_t id;
    double total = 0, done = 0;
    bool interrupted = false;
    Progress progress;
};

// The handler keeps run by reference, so it must not outlive the RestoreRun it was made for.
tables::ReadTroubleHandler trouble_handler(RestoreRun& run) {
    return [&run](ArchiveControl& c, tables::ReadTrouble what, int code) {
        const std::string drive(1, c.drive);
        switch (what) {
            case tables::ReadTrouble::WrongArchive:
                ask("Katalog archiwum niezgodny z zbiorem archiwum!;Prawdopodobne użycie złej dyskietki (z innej "
                    "archiwacji).");
                // A wrong archive shows its own message, then the same prompt to insert the right
                // disk.
                [[fallthrough]];
            case tables::ReadTrouble::PartMissing: {
                if (what == tables::ReadTrouble::PartMissing) {
                    const std::string file = tables::ARCHIVENAME(c.drive, c);
                    // The message depends on the drive state. Codes 2 and 3 mean the part file is
                    // not on the disk; any other code is shown as an access error.
                    if (!drive_ready(c.drive))
                        ask("Napęd: " + drive + ": nie jest gotowy.");
                    else if (code == 2 || code == 3)
                        ask("UWAGA - brak zbioru zbiór: " + file + " w napędzie: " + drive +
                            ";;Wybrałeś zły napęd lub użyłeś innej dyskietki");
                    else
                        ask("Błąd dostępu do zbioru archiwum!;" + err(code));
                }
                // "Odtwarzaj" retries. "Zmień napęd" asks for a drive, then retries. Otherwise the
                // user confirms stopping: any answer but "Nie" aborts the run, and "Nie" shows the
                // prompt again.
                for (;;) {
                    const int a = ask("ODTWARZANIE faza " + std::to_string(c.part) + ";;Dyskietka: " +
                                          std::to_string(c.part) + " z napędu: " + std::string(1, c.drive) + ":",
                                      {"Odtwarzaj", "Zmień napęd", "Przerwij"});
                    if (a == 1) return tables::TroubleAnswer::Retry;
                    if (a == 2) {
                        GETDRIVE(c.drive, "Odtwarzanie zbioru archiwum.");
                        return tables::TroubleAnswer::Retry;
                    }
                    if (ask("ODTWARZANIE NIE JEST ZAKOŃCZONE!;;Przerwać odtwarzanie?", {"Tak", "Nie"}) != 2) {
                        run.interrupted = true;
                        return tables::TroubleAnswer::Abort;
                    }
                }
            }
            // Seek and read errors offer retry, skipping the file (which fails its group), or
            // abort.
            case tables::ReadTrouble::SeekError:
            case tables::ReadTrouble::ReadError: {
                const std::string text = what == tables::ReadTrouble::SeekError ? "Błąd pozycjonowania archiwum:"
                                                                                : "Błąd odczytu archiwum:";
                const Choice ch = retry_skip_abort(text + err(code));
                if (ch == Choice::Retry) return tables::TroubleAnswer::Retry;
                if (ch == Choice::Skip) return tables::TroubleAnswer::SkipFile;
                run.interrupted = true;
                return tables::TroubleAnswer::Abort;
            }
        }
        // Reached only for a kind not handled above, which is treated as abort.
        return tables::TroubleAnswer::Abort;
    };
}

// The group is not restored: every marked file without a cause of its own gets the group's, with the error
// (by default the one the cause has).
void leave_group(RestoreRun& run, const Value& group, Left why, int error = 0) {
    // Directory problems default to error 3, every other cause to 5. Files that already carry
    // their own cause keep it. Any group left this way makes the run partial.
    if (error == 0) error = why == Left::Directory ? 3 : 5;
    const Value& files = group.at(cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (marked(file) && left_why(file) == Left::No) set_restore(file, 0, error, why);
    }
    run.interrupted = true;
}

// Staged; or the group is not restored (the file's restore state says why); or the run stops.
enum class FileOutcome { Staged, GroupFailed, Stopped };

// Reads one file's blocks into a staged file of the group. A file that is not staged whole leaves the whole
// group as it was: its other files must keep matching it.
FileOutcome restore_file(RestoreRun& run, tables::GroupSwap& swap, const Value& group, const Value& file,
                         const tables::DataClassRecord& record) {
    const std::string name = file.at(cat::kFName).text_or();
    const std::string path = dir_of(group) + name;
    const std::string group_name = group.at(cat::kGName).text_or();
    int fd = -1;
    for (;;) {
        int e = 0;
        // Opens a staged temporary file for the name and returns its descriptor. A negative result
        // fills e.
        fd = swap.stage(name, tables::restored_indexes(record, name), &e);
        if (fd >= 0) break;
        // "Powtórz" tries again. "Pomiń zbiór" fails the group with the creation error.
        // "Przerwij", or any other answer, stops the run.
        const int a = ask("Błąd tworzenia zbioru tymczasowego!;" + err(e), {"Przerwij", "Powtórz", "Pomiń zbiór"});
        if (a == 2) continue;
        if (a == 3) {
            set_restore(file, 0, e, Left::Failed);
            return FileOutcome::GroupFailed;
        }
        run.interrupted = true;
        return FileOutcome::Stopped;
    }
    ArchiveControl& c = run.c;
    const int part = static_cast<int>(file.at(cat::kFPart).num_or(1));
    // The file lies in another part, so the open part is closed and the next read opens the right
    // one.
    if (c.part != part) tables::close_part(c);
    c.part = part;
    c.position = static_cast<int64_t>(file.at(cat::kFOffset).num_or(0));
    const long blocks = static_cast<long>(file.at(cat::kFBlocks).num_or(0));
    double restored = 0;
    int error = 0;
    const auto handler = trouble_handler(run);
    // Reads exactly the archived block count. Each chunk is appended to the staged file.
    for (long b = 0; b < blocks; ++b) {
        std::string chunk;
        const tables::ReadResult r = tables::READFROM(chunk, c, run.id, handler);
        // An abort records nothing for the file. The caller marks the whole group as stopped.
        if (r.kind == tables::ReadResult::Aborted) {
            ::close(fd);
            return FileOutcome::Stopped;
        }
        // A skipped file keeps the byte count written so far with the read error code.
        if (r.kind == tables::ReadResult::Skipped) {
            ::close(fd);
            set_restore(file, restored, r.code, Left::Failed);
            return FileOutcome::GroupFailed;
        }
        if (r.kind == tables::ReadResult::BadChecksum) {
            ask("Błąd sumy kontrolnej!;Pozycja: " + std::to_string(c.position) + ", dysk: " + std::to_string(c.part));
            ::close(fd);
            // A checksum failure is recorded as error 23 with the bytes written so far.
            set_restore(file, restored, 23, Left::Failed);
            return FileOutcome::GroupFailed;
        }
        for (;;) {
            // io_fault can inject an error before the write is tried. A short write with errno 0
            // is counted as ENOSPC.
            int werr = os::io_fault(os::IoStep::FileWrite);
            if (werr == 0 && ::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                werr = errno ? errno : ENOSPC;
            if (werr == 0) break;
            error = os::dos_error(werr);
            if (ask("Błąd zapisu zbioru: " + path + ";z grupy: " + group_name + ";" + err(error),
                    {"Powtórz", "Przerwij"}) == 1) {
                ::lseek(fd, static_cast<off_t>(restored), SEEK_SET);
                continue;
            }
            ::close(fd);
            set_restore(file, restored, error, Left::Failed);
            return FileOutcome::GroupFailed;
        }
        restored += static_cast<double>(chunk.size());
        run.done += static_cast<double>(chunk.size());
        run.progress.show("Odtwarzanie zbioru archiwum: " + c.name + ", faza: " + std::to_string(c.part),
                          "Odtwarzanie  zbioru: " + path, run.total, run.done);
    }
    // The data is synced before the time stamp and the swap, so a staged file never reaches the
    // swap half written. A sync failure fails the group.
    const int sync = os::io_fault(os::IoStep::FileSync);
    if (sync != 0 || ::fsync(fd) != 0) {
        ::close(fd);
        set_restore(file, restored, os::dos_error(sync ? sync : errno), Left::Failed);
        return FileOutcome::GroupFailed;
    }
    // The time is set after the last write, because writing would change it again.
    set_file_mtime(fd, file.at(cat::kFDate).date_or(), file.at(cat::kFTime).text_or());
    ::close(fd);
    const double size = file.at(cat::kFSize).num_or(0);
    // Fewer bytes than the original size, as with a file archived only in part, must be accepted
    // by the user. Any answer but "Tak" keeps the old file and fails the group.
    if (restored < size &&
        ask("UWAGA!;Zbiór: " + path + ";z grupy: " + group_name + ";nie został odtworzony w całości.;Odtworzyć część (" +
                whole(restored) + "B z " + whole(size) + "B) zbioru ?",
            {"Tak", "Nie"}) != 1) {
        set_restore(file, 0, 5, Left::RefusedPart);  // the old file stays
        return FileOutcome::GroupFailed;
    }
    set_restore(file, restored, 0);
    return FileOutcome::Staged;
}

// Restores a group whole or not at all: false when the run was stopped.
bool restore_group(RestoreRun& run, const Value& group) {
    // A class without a file record restores nothing and does not stop the run.
    const auto record = tables::KORASETFILES(group.at(cat::kGType).text_or());
    if (!record) return true;
    const Value& files = group.at(cat::kGFiles);
    const fs::path host = os::to_host(dir_of(group));
    // All files of the group are staged through one swap, so they replace the old files together
    // or not at all.
    tables::GroupSwap swap(host);
    // Nothing of the group is replaced: the swap list rolls back what was staged.
    const auto fail_group = [&](Left why, int error = 0) { leave_group(run, group, why, error); };
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (!marked(file)) continue;
        // Files are staged in catalogue order. The first failure ends the group, and the files
        // after it are not read.
        switch (restore_file(run, swap, group, file, *record)) {
            case FileOutcome::Staged:
                break;
            case FileOutcome::GroupFailed:
                fail_group(Left::WithGroup);
                return true;
            case FileOutcome::Stopped:
                fail_group(Left::Stopped);
                return false;
        }
    }
    // Nothing staged means nothing to replace.
    if (swap.staged() == 0) return true;
    for (;;) {
        // The directory's tables are closed for the swap and reopened whatever its result. On
        // failure, refused names the table that could not be replaced.
        const std::vector<HeldTable> held = close_tables_in(host);
        std::string refused;
        const int e = swap.swap(&refused);
        reopen(held);
        if (e == 0) return true;
        // The table in use is named; none of the group's files is replaced, so skipping skips the whole
        // group.
        const std::string group_name = group.at(cat::kGName).text_or();
        const Choice ch =
            retry_skip_abort(refused.empty() ? "Brak dostępu do zbioru: " + group_name + "!;" + err(e)
                                             : "Brak dostępu do zbioru: " + dir_of(group) + refused +
                                                   ";z grupy: " + group_name + ";" + err(e),
                             "Pomiń grupę");
        // Retry repeats the whole close, swap and reopen. Skip or abort leaves the group with the
        // swap error, but only abort returns false and ends the run.
        if (ch == Choice::Retry) continue;
        fail_group(Left::SwapFailed, e);
        return ch != Choice::Abort;
    }
}

}  // namespace

bool RESTORE(ArchiveControl& c, const Value& catalogue) {
    bool any = false;
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& files = group_at(catalogue, g).at(cat::kGFiles);
        // Nothing is locked or read unless at least one file of some group is marked.
        for (size_t f = 1; f <= files.size(); ++f) any = any || marked(files.at(f));
    }
    if (!any) {
        ask("Brak zbiorów do odtwarzania!");
        return false;
    }
    // The run lives on the heap so that it, and its progress window, can be ended before the
    // closing dialog. The id comes from the catalogue, 0 when missing.
    auto run_owner = std::make_unique<RestoreRun>(c, static_cast<uint32_t>(catalogue.at(cat::kId).num_or(0)));
    RestoreRun& run = *run_owner;
    // Directory locks taken below are held through the restore until the release after it.
    Locks locks;
    // A group with a file left out stays whole as it was: its other files must keep matching that one.
    std::vector<bool> skipped(group_count(catalogue) + 1, false);
    const auto skip_group = [&](size_t g, Left why) {
        leave_group(run, group_at(catalogue, g), why);
        skipped[g] = true;
    };
    bool stop = false;
    // The group being prepared when the user stops is left as stopped. Groups after it get a cause
    // after the restore loop.
    const auto stop_at = [&](size_t g) {
        skip_group(g, Left::Stopped);
        stop = true;
    };
    // A preparation pass over every group before any is restored: directory, lock, broken
    // restores, pending units, and access to each file.
    for (size_t g = 1; g <= group_count(catalogue) && !stop; ++g) {
        const Value& group = group_at(catalogue, g);
        const Value& files = group.at(cat::kGFiles);
        bool has = false, declined = false;
        for (size_t f = 1; f <= files.size(); ++f) {
            has = has || marked(files.at(f));
            // A marked file whose restore state already holds a nonzero error leaves its whole
            // group as it was. Such a state is set, for example, by a damaged file refused while
            // marking.
            declined = declined || (marked(files.at(f)) && files.at(f).at(cat::kFRestore).at(2).num_or(0) != 0);
        }
        if (!has) continue;
        if (declined) {
            skip_group(g, Left::WithGroup);
            continue;
        }
        // The directory, made when missing, must take new files.
        while (!stop && !skipped[g]) {
            const std::string dir = dir_of(group);
            if (!startup::PATHEXIST(dir)) startup::PATHPREPARE(dir);
            if (startup::PATHEXIST(dir) && startup::PATHACCESIBLE(dir)) break;
            const int a = ask("Brak dostępu do katalogu: " + dir, {"Zmień katalog", "Pomiń grupę", "Przerwij"});
            if (a == 1) {
                // The field holds the directory padded to 60 characters and is edited with the
                // picture "@!S40".
                auto held = screen::held_value(Value(fitted(dir, 60)));
                screen::DialogForm form;
                form.entry(0, 0, "Katalog: ", held, "@!S40", "__RESGPATH");
                form.buttons(2, 4, 16);
                const std::string typed(
                    form.run("Podaj katalog dla grupy: " + group.at(cat::kGName).text_or())
                        ? text::alltrim(held->text_or())
                        : "");
                // The set reads the group only from its own directory: files put anywhere else would not be
                // its data, and would replace another's (the installation's own tables).
                if (!typed.empty() && !same_place(typed, dir))
                    ask("Katalog: " + typed + " nie jest katalogiem danych zestawu.;Grupa: " +
                        group.at(cat::kGName).text_or() + " może być odtworzona tylko do katalogu: " + dir);
            } else if (a == 2) {
                // The typed directory is only compared and never used. dir_of(group) is unchanged,
                // so after "Zmień katalog" the loop tries the same directory again.
                skip_group(g, Left::Directory);
            } else {
                stop_at(g);
            }
        }
        while (!stop && !skipped[g]) {
            // A nonzero result is the lock error. Retry repeats the lock; skip leaves the group as
            // held; abort stops.
            const int e = locks.lock(dir_of(group));
            if (e == 0) break;
            const Choice ch =
                retry_skip_abort("Brak dostępu do grupy: " + group.at(cat::kGName).text_or() + ";" + err(e), "Pomiń grupę");
            if (ch == Choice::Abort) stop_at(g);
            if (ch == Choice::Skip) skip_group(g, Left::Held);
        }
        if (stop || skipped[g]) continue;
        // A restore broken off in the directory is finished or undone first: its list would stop this one.
        finish_broken_restore(group);
        // A marked file still named by a pending unit is recorded as pending with error 5, and its
        // group is left whole.
        if (const Value* named = named_by_pending_unit(group)) {
            ask("Grupa: " + group.at(cat::kGName).text_or() + " nie zostanie odtworzona.;Zbiór: " +
                dir_of(group) + named->at(cat::kFName).text_or() + ";" + tables::pending_unit_reason());
            set_restore(*named, 0, 5, Left::Pending);
            skip_group(g, Left::WithGroup);
            continue;
        }
        double bytes = 0;
        for (size_t f = 1; f <= files.size() && !stop && !skipped[g]; ++f) {
            const Value& file = files.at(f);
            if (!marked(file)) continue;
            const std::string path = dir_of(group) + file.at(cat::kFName).text_or();
            // A file that failed during archiving is restored only on "Tak". Otherwise it is
            // recorded as refused and its group is skipped.
            if (failed(file) &&
                ask("UWAGA!;W czasie archiwowania zbioru: " + path + ";wystąpił błąd: " +
                        err(static_cast<int>(file.at(cat::kFStatus).num())) + ";Zaarchiwowane zostało: " +
                        whole(file.at(cat::kFArchived).num_or(0)) + "B z " + whole(file.at(cat::kFSize).num_or(0)) +
                        "B;Odtworzyć?",
                    {"Tak", "Nie"}) != 1) {
                set_restore(file, 0, 5, Left::RefusedDamaged);
                skip_group(g, Left::WithGroup);
                break;
            }
            // An existing target must open for reading and writing. An absent one is fine, because
            // the restore creates it.
            for (;;) {
                std::error_code ec;
                if (!fs::exists(os::to_host(path), ec)) break;
                const int h = os::file_open(path, os::kOpenReadWrite);
                if (h >= 0) {
                    os::file_close(h);
                    break;
                }
                const int e = os::file_error();
                const Choice ch = retry_skip_abort("Brak dostępu do zbioru: " + path + ";Błąd: " + err(e));
                if (ch == Choice::Retry) continue;
                if (ch == Choice::Skip) {
                    // Skipping records the file's open error and leaves its whole group.
                    set_restore(file, 0, e, Left::Inaccessible);
                    skip_group(g, Left::WithGroup);
                }
                if (ch == Choice::Abort) stop_at(g);
                break;
            }
            // The archived byte count is what will be read, so it is added to the progress total.
            bytes += file.at(cat::kFArchived).num_or(0);
        }
        // A group skipped during preparation adds nothing to the total.
        if (!skipped[g]) run.total += bytes;
    }
    // The restore pass. When restore_group returns false, the loop's increment still runs, so next
    // ends one past the stopped group. For example, a stop in group 3 of 5 gives next = 4. If the
    // stop came during preparation, next stays 1.
    size_t next = 1;  // the first group not restored yet
    for (; next <= group_count(catalogue) && !stop; ++next)
        if (!skipped[next] && !restore_group(run, group_at(catalogue, next))) stop = true;
    // A stop leaves every group after it, and those prepared before it, as they were.
    if (stop)
        for (size_t g = next; g <= group_count(catalogue); ++g) leave_group(run, group_at(catalogue, g), Left::NotReached);
    // The last archive part read is closed and the directory locks are released before the result
    // is shown.
    tables::close_part(c);
    locks.release();
    c.interrupted = run.interrupted;
    std::vector<std::string> left;
    // Every group that was not restored is named in the result.
    for (size_t g = 1; g <= group_count(catalogue); ++g)
        if (group_left(group_at(catalogue, g))) left.push_back(group_at(catalogue, g).at(cat::kGName).text_or());
    std::string text = "Odtwarzanie poprawne!";
    if (c.interrupted) {
        text = "Odtwarzanie wykonane częściowo!;";
        if (left.size() == 1) {
            text += ";Grupa danych: " + left[0] + " nie została odtworzona,;jej zbiory pozostały bez zmian.";
        } else if (!left.empty()) {
            text += ";Grupy danych nie zostały odtworzone,;ich zbiory pozostały bez zmian:";
            for (const std::string& name : left) text += ";" + name;
            text += ";";
        }
        text += ";Wydrukuj raport!";
    }
    // Ends the run and its progress window before the result dialog.
    run_owner.reset();  // the progress window goes
    while (ask(text, {"Raport", "Koniec"}) == 1) RESTREPORT(catalogue, c);
    return !c.interrupted;
}

}  // namespace vk::data_sets
