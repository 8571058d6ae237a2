// Archiving: the groups of the current set chosen, the parameters of each part asked, the files checked and
// written part by part, and the catalogue written last.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data_sets/archive_dialogs.h"
#include "data_sets/internal/archive_parts.h"
#include "platform/dbf/dbf.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "startup/users.h"
#include "tables/archive.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"

namespace fs = std::filesystem;

namespace vk::data_sets {

using text::fitted;

using tables::ArchiveControl;
namespace cat = tables::cat;

namespace {

// Leading text of the message shown when a block's part or the last part fails to close. ARCHIVE
// puts the drive letter between this and kCriticalEnd, so the message names the disk concerned.
constexpr const char* kCritical =
    "ARCHIWACJA PRZERWANA!;;Wystąpił krytyczny błąd zapisu archiwum!;;Dyskietka: ";
constexpr const char* kCriticalEnd =
    ": mogła zostać uszkodzona;i powinna zostać sprawdzona za pomocą CHKDSK;przed ponownym użyciem!";

// ---- catalogue questions

bool has_status_number(const Value& catalogue) {
    // Groups and their files are indexed from 1. This returns true at the first file whose status
    // is any number, not only the pending -1, so a catalogue with only non-numeric statuses counts
    // as having nothing to archive.
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& files = group_at(catalogue, g).at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f)
            if (files.at(f).at(cat::kFStatus).is_number()) return true;
    }
    return false;
}

// A file is still to be archived only while its status is the number -1. Once a pass settles it,
// it holds 0 for written, an error code, 2 for a skipped missing file, or an empty value for a
// dropped optional file, and later passes pass over it.
bool to_archive(const Value& file) { return file.at(cat::kFStatus).num_or(0) == -1 && file.at(cat::kFStatus).is_number(); }

// Settles every pending file of a group that cannot be reached. Mode defaults to 1, so only
// entries with mode 2 count as optional. Those get an empty status and are silently dropped; all
// others keep the error code so that failed() can report them.
void skip_group_files(const Value& group, int code) {
    const Value& files = group.at(cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (!to_archive(file)) continue;
        file.at(cat::kFStatus) = file.at(cat::kFMode).num_or(1) == 2 ? Value() : Value(code);
    }
}

// A file entry copied for a further match of a wildcard name.
Value copy_entry(const Value& file) { return file.deep_copy(); }

}  // namespace

// ---- archive

bool ARCHMODULE(Value& catalogue, const std::vector<std::string>& types_given) {
    // The types come from the caller, or else from the user's systems, or else from every class of
    // the current set. Each later step narrows this list.
    const tables::SetDescriptor& set = tables::current_set();
    std::vector<std::string> types = types_given;
    if (types.empty()) types = tables::KORASETSYSTEMS(startup::USER_SYSTEM());
    if (types.empty())
        for (const auto& [type, entry] : set.classes) types.push_back(type);

    // Carries a copy of the class entry and the class record, so the catalogue built below does
    // not depend on later lookups.
    struct Candidate {
        std::string type;
        tables::ClassEntry entry;
        tables::DataClassRecord record;
    };
    std::vector<Candidate> candidates;
    // A type is kept only if it is a class of the set, has a record, and has at least one file
    // with a nonzero archive flag. Any other type is dropped without a message.
    for (const std::string& type : types) {
        const auto it = set.classes.find(type);
        const auto record = tables::KORASETFILES(type);
        if (it == set.classes.end() || !record) continue;
        if (std::none_of(record->files.begin(), record->files.end(),
                         [](const tables::DataClassFile& f) { return f.archive != 0; }))
            continue;
        candidates.push_back({type, it->second, *record});
    }

    // The answer is 0 when the question is cancelled, 1 for the whole set and 2 for chosen groups.
    // Cancelling leaves the catalogue untouched and returns false.
    const int how = ask("Archiwacja zestawu danych: " + set.branch_name + ", " + set.set_name,
                        {"Całość", "Wybrane grupy danych"}, "__ARCMCHGR");
    if (how == 0) return false;
    std::vector<const Candidate*> chosen;
    if (how == 2) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const Candidate& c : candidates)
            rows.push_back({fitted(c.record.description, 20) + " " + c.entry.group_name, c.type});
        // Rows pair a visible label (description fitted to 20 columns plus group name) with the
        // type as key. An empty optional means the choice was cancelled.
        const auto keys = choose_many("Wybierz grupy danych do archiwowania", rows, "__ARCMCHGR");
        if (!keys) return false;
        // Pointers into candidates stay valid because the vector is not changed after this point.
        for (const Candidate& c : candidates)
            if (std::find(keys->begin(), keys->end(), c.type) != keys->end()) chosen.push_back(&c);
    } else {
        for (const Candidate& c : candidates) chosen.push_back(&c);
    }

    // The catalogue is rebuilt from scratch. The branch and set go first, and then for each chosen
    // group its group, class and files, in the order of the candidates.
    catalogue = tables::ARCCREATE();
    tables::ARCADD_GROUP(catalogue, set.branch_name, set.branch);
    tables::ARCADD_SET(catalogue, set.branch, set.set_name, set.set);
    Progress progress;
    double done = 0;
    for (const Candidate* c : chosen) {
        // done++ passes the count before this group, so the bar shows 0 of N while the first group
        // is being added.
        progress.show("Tworzenie definicji archiwum.", c->record.description, static_cast<double>(chosen.size()),
                      done++);
        tables::ARCADDGROUP(catalogue, c->entry.group_name, c->entry.directory, c->entry.group, c->type);
        tables::ARCADD_CLASS(catalogue, set.set, c->type, c->entry.group);
        for (const tables::DataClassFile& f : c->record.files) tables::ARCADDXFILE(catalogue, f);
    }
    return true;
}

// Returns true only with c.handle set to a freshly created part file. It returns false when the
// dialog is cancelled: with no_ask it returns at once, otherwise it does so only after the user
// confirms the interruption, which sets c.interrupted.
bool CFILE(ArchiveControl& c, const std::string& caption, double /*size*/, bool no_ask, bool no_dialog) {
    // The increment sets dialog to true, so only the first pass can skip the dialog (no_dialog).
    // Every retry after an error or a refusal shows it again.
    for (bool dialog = !no_dialog;; dialog = true) {
        if (dialog) {
            std::vector<screen::DialogForm::Choice> drives;
            // Each choice stores only the first letter of the drive string as its value.
            for (const std::string& d : archive_drives(false)) drives.push_back({d, Value(std::string(1, d[0]))});
            auto name = screen::held_value(Value(fitted(c.name, 8)));
            auto description = screen::held_value(Value(fitted(c.description, 100)));
            auto drive = screen::held_value(Value(std::string(1, offered_drive(c.drive))));
            auto method = screen::held_value(Value(c.method));
            screen::DialogForm form;
            // Name, description and compression are asked only for the first part (part 0 or 1).
            // Later parts ask for the drive alone, so all parts share one name.
            const bool first = c.part <= 1;
            if (first) {
                form.entry(0, 0, "Nazwa zbioru   ", name, "@! NNNNNNNN", "__ARCFNAME");
                form.entry(1, 0, "Opis archiwum  ", description, "@S30", "__ARCFDESC");
            }
            form.drop(first ? 2 : 0, 0, "Napęd docelowy ", drive, drives, "__ARCDRIVE");
            if (first)
                form.drop(3, 0, "Kompresja      ", method, {{"Brak", Value(0)}, {"Szybka", Value(2)}}, "__ARCPACKI");
            form.buttons(first ? 5 : 2, 4, 16);
            if (!form.run(caption + ";;Podaj parametry archiwacji")) {
                if (no_ask) return false;
                // Answer 2 (the second button) ends the archiving. Any other answer, including
                // cancelling this question, goes back to the dialog.
                if (ask(caption + ";;ARCHIWACJA NIE JEST ZAKOŃCZONA!;Przerwanie w tym momencie spowoduje;"
                                  "konieczność ponownej archiwacji.;;Przerwać archiwowanie?",
                        {"Nie", "Tak"}) == 2) {
                    c.interrupted = true;
                    return false;
                }
                continue;
            }
            const std::string n(text::alltrim(name->text_or()));
            // An empty name reopens the dialog, and nothing in c changes.
            if (n.empty()) continue;
            if (first) {
                c.name = n.substr(0, 8);
                c.description = std::string(text::rtrim(description->text_or()));
                c.method = static_cast<int>(method->num_or(0));
            }
            // When nothing is chosen the drive falls back to A. An empty text leaves c.drive as it
            // was.
            const std::string d = drive->text_or("A");
            if (!d.empty()) c.drive = d[0];
        }
        // A drive the list marks as not ready is not written to (an unmapped letter would be the root).
        if (!drive_ready(c.drive)) {
            ask(caption + ";;Napęd: " + std::string(1, c.drive) + ": nie jest gotowy!");
            continue;
        }
        // The file name is built from the drive and c, so it follows c.part. write_catalogue_part
        // sets the part to 0 to address the catalogue.
        const std::string file = tables::ARCHIVENAME(c.drive, c);
        std::error_code ec;
        // Overwriting is confirmed once per control. After the first "Tak", later parts with the
        // same name on any drive replace existing files without asking.
        if (fs::exists(os::to_host(file), ec) && !c.overwrite_confirmed) {
            if (ask(caption + ";;UWAGA - archiwum w zbiorze: " + std::string(1, c.drive) + ":" + c.name +
                        " już istnieje!;Zawartość istniejącego archiwum zostanie ZNISZCZONA!",
                    {"Tak", "Nie"}) != 1)
                continue;
            c.overwrite_confirmed = true;
        }
        // An existing file is erased before it is created. An erase error is reported, and the
        // loop returns to the dialog.
        if (fs::exists(os::to_host(file), ec)) {
            if (const int e = dbf::erase_file(file)) {
                ask(caption + ";;Błąd kasowania zbioru " + file + ".;" + err(e) + ";");
                continue;
            }
        }
        const int h = os::file_create(file);
        if (h < 0) {
            ask(caption + ";;Błąd tworzenia zbioru archiwum!;" + err(os::file_error()) + ";");
            continue;
        }
        c.handle = h;
        return true;
    }
}

namespace {
// Lists and checks the files still to archive; false when the user stopped.
bool prepare_files(const Value& catalogue, Locks& locks, double& total) {
    // Every group with at least one pending file is locked, and its files are listed, checked and
    // sized. Only a group that has pending files has its size and date reset.
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& group = group_at(catalogue, g);
        Value& files = group.at(cat::kGFiles);
        bool any = false;
        for (size_t f = 1; f <= files.size(); ++f) any = any || to_archive(files.at(f));
        if (!any) continue;
        group.at(cat::kGSize) = Value(0);
        group.at(cat::kGDate) = Value(Date());
        const std::string dir = dir_of(group);
        bool skipped = false;
        // A nonzero lock result is an error code. Retry loops, Skip settles the group's pending
        // files with that code, and Abort stops the whole preparation.
        while (const int e = locks.lock(dir)) {
            const Choice c = retry_skip_abort("Brak dostępu do zbiorów grupy: " + group.at(cat::kGName).text_or() +
                                                  ";w katalogu: " + dir + ";" + err(e),
                                              "Pomiń grupę");
            if (c == Choice::Abort) return false;
            if (c == Choice::Skip) {
                skip_group_files(group, e);
                skipped = true;
                break;
            }
        }
        if (skipped) continue;
        for (size_t f = 1; f <= files.size(); ++f) {
            const Value file = files.at(f);
            if (!to_archive(file)) continue;
            const bool optional = file.at(cat::kFMode).num_or(1) == 2;
            const std::string name = file.at(cat::kFName).text_or();
            const std::string path = dir + name;
            std::vector<Listed> found;
            // A listing error can be retried. Skip stores the error as the file's status, which
            // makes the next to_archive check skip the file.
            for (;;) {
                int e = 0;
                found = list_files(dir, name, &e);
                if (e == 0) break;
                const Choice c = retry_skip_abort("Błąd odczytu parametrów zbioru: " + path + ";" + err(e));
                if (c == Choice::Abort) return false;
                if (c == Choice::Skip) {
                    file.at(cat::kFStatus) = Value(e);
                    break;
                }
            }
            if (!to_archive(file)) continue;
            // When nothing matches, an optional file is dropped. For a required file, "Pomiń
            // zbiór" sets status 2 and the other answer aborts.
            if (found.empty()) {
                if (optional) {
                    file.at(cat::kFStatus) = Value();
                } else if (ask("Brak zbioru: " + path + ";Zbiór nie zostanie zaarchiwowany!",
                               {"Pomiń zbiór", "Przerwij"}) == 1) {
                    file.at(cat::kFStatus) = Value(2);
                } else {
                    return false;
                }
                continue;
            }
            // Further matches of a name with wildcards follow as entries of their own.
            for (size_t m = found.size(); m-- > 1;) {
                Value extra = copy_entry(file);
                extra.at(cat::kFName) = Value(found[m].name);
                files.array()->insert(files.array()->begin() + static_cast<long>(f), extra);
            }
            file.at(cat::kFName) = Value(found[0].name);
            // Size, date and time are set for the original entry and each inserted copy, taken
            // from the match at the same offset.
            for (size_t m = 0; m < found.size(); ++m) {
                const Value& entry = files.at(f + m);
                entry.at(cat::kFSize) = Value(found[m].size);
                entry.at(cat::kFDate) = Value(found[m].date);
                entry.at(cat::kFTime) = Value(found[m].time);
            }
        }
        // Each file must open; the sizes are added up.
        for (size_t f = 1; f <= files.size(); ++f) {
            const Value file = files.at(f);
            if (!to_archive(file)) continue;
            const std::string path = dir + file.at(cat::kFName).text_or();
            // Files that cannot be opened: an optional file is dropped at once without a question,
            // and a required file gets retry, skip or abort.
            for (;;) {
                const int h = os::file_open(path, os::kOpenRead);
                if (h >= 0) {
                    os::file_close(h);
                    break;
                }
                const int e = os::file_error();
                if (file.at(cat::kFMode).num_or(1) == 2) {
                    file.at(cat::kFStatus) = Value();
                    break;
                }
                const Choice c = retry_skip_abort("Brak dostępu do zbioru: " + path + ";" + err(e));
                if (c == Choice::Abort) return false;
                if (c == Choice::Skip) {
                    file.at(cat::kFStatus) = Value(e);
                    break;
                }
            }
            if (!to_archive(file)) continue;
            const double size = file.at(cat::kFSize).num_or(0);
            // Only files that are still pending after the open check add to the group size and the
            // total. The total drives the progress of write_files.
            group.at(cat::kGSize) = Value(group.at(cat::kGSize).num_or(0) + size);
            total += size;
            const Date d = file.at(cat::kFDate).date_or();
            // The group date ends up as the latest file date. An empty group date, set at the
            // start of the group, is always replaced.
            if (group.at(cat::kGDate).date_or().empty() || group.at(cat::kGDate).date_or() < d)
                group.at(cat::kGDate) = Value(d);
        }
    }
    return true;
}

// Done means every pending file was passed. Stopped means the user aborted or a new part was
// refused. Failed means a block could not be written. Critical means a part could not be closed.
enum class Written { Done, Stopped, Failed, Critical };

// The caption of the parameters dialog of a part: from the second on, why it is asked for (the part before
// is full).
std::string part_caption(const ArchiveControl& c) {
    // For example, part 3 gives "faza 3", and the text names part 2 with archive_part_name. The
    // full_error text is added only when it is nonzero.
    std::string caption = "ARCHIWACJA - faza " + std::to_string(c.part);
    if (c.part > 1)
        caption += ";;Część " + std::to_string(c.part - 1) + " archiwum (" +
                   tables::archive_part_name(c.drive, c.name, c.part - 1) + ") jest pełna" +
                   (c.full_error ? ":;" + err(c.full_error) : ".") +
                   ";Następna część wymaga miejsca: włóż inny dysk lub wybierz inny napęd.";
    return caption;
}

// Writes the blocks of every file still to archive; `made` gets the name of each part created.
Written write_files(const Value& catalogue, ArchiveControl& c, double total, std::vector<std::string>& made) {
    // The catalogue's id, or 0 when it has none, is handed to every write_block call.
    const uint32_t id = static_cast<uint32_t>(catalogue.at(cat::kId).num_or(0));
    // write_block calls this when it needs a new part. It runs the full dialog for that part and
    // records the created name, so `made` lists exactly the parts that were opened this way.
    const tables::PartCreator create = [&made](ArchiveControl& control) {
        if (!CFILE(control, part_caption(control), 0, false, false)) return false;
        made.push_back(tables::ARCHIVENAME(control.drive, control));
        return true;
    };
    Progress progress;
    double done = 0;
    // One buffer of kArchiveChunk bytes is reused for every read.
    std::string chunk(tables::kArchiveChunk, '\0');
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& group = group_at(catalogue, g);
        const Value& files = group.at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f) {
            const Value& file = files.at(f);
            if (!to_archive(file)) continue;
            const std::string path = dir_of(group) + file.at(cat::kFName).text_or();
            int h = -1;
            for (;;) {
                h = os::file_open(path, os::kOpenRead);
                if (h >= 0) break;
                const Choice ch = retry_skip_abort("Brak dostępu do zbioru: " + path + ";" + err(os::file_error()));
                if (ch == Choice::Abort) return Written::Stopped;
                if (ch == Choice::Skip) {
                    // A Skip stores the current file error, or 5 when that reads as zero, so the
                    // file never stays pending.
                    file.at(cat::kFStatus) = Value(os::file_error() ? os::file_error() : 5);
                    break;
                }
            }
            if (h < 0) continue;
            // A file's part is at least 1. Its offset is the position in that part before its
            // first block is written.
            file.at(cat::kFPart) = Value(std::max(1, c.part));
            file.at(cat::kFOffset) = Value(static_cast<double>(c.position));
            double archived = 0, blocks = 0;
            int64_t at = 0;
            for (;;) {
                // The seek goes to `at` on every pass, so a Retry after a read error reads the
                // same block again.
                os::file_seek(h, at, 0);
                const size_t n = os::file_read(h, chunk.data(), chunk.size());
                // The error is checked before the byte count. Skip leaves the file with the counts
                // of the blocks already written and stores the error as its status.
                if (const int e = os::file_error()) {
                    const Choice ch = retry_skip_abort("Błąd odczytu zbioru: " + path + ";" + err(e));
                    if (ch == Choice::Retry) continue;
                    os::file_close(h);
                    if (ch == Choice::Abort) return Written::Stopped;
                    file.at(cat::kFStatus) = Value(e);
                    break;
                }
                // A zero-byte read ends the file and sets status 0 (written). An empty file
                // therefore gets 0 blocks and 0 archived.
                if (n == 0) {
                    os::file_close(h);
                    file.at(cat::kFStatus) = Value(0);
                    break;
                }
                at += static_cast<int64_t>(n);
                archived += static_cast<double>(n);
                ++blocks;
                // The counts are updated before write_block, so after a stop they include the
                // block being written.
                file.at(cat::kFArchived) = Value(archived);
                file.at(cat::kFBlocks) = Value(blocks);
                switch (tables::write_block(std::string_view(chunk.data(), n), c, id, create)) {
                    case tables::WriteOutcome::Written:
                        break;
                    case tables::WriteOutcome::Stopped:
                        os::file_close(h);
                        return Written::Stopped;
                    case tables::WriteOutcome::Failed:
                        os::file_close(h);
                        return Written::Failed;
                    case tables::WriteOutcome::CloseFailed:
                        os::file_close(h);
                        return Written::Critical;
                }
                // Progress counts bytes against the total from prepare_files, across all parts.
                done += static_cast<double>(n);
                progress.show("Tworzenie zbioru archiwum: " + c.name + ", faza: " + std::to_string(c.part),
                              "Archiwacja zbioru: " + path, total, done);
            }
        }
    }
    return Written::Done;
}

// The parts of an archive that was not made are erased, and so is a catalogue of an earlier archive of the
// name on their drives (its parts are overwritten): nothing is left that looks like an archive. The names of
// those that could not be erased.
std::vector<std::string> drop_parts(const std::vector<std::string>& made, const ArchiveControl& c) {
    // The first character of a part's name is taken as its drive. One catalogue name (part 0) is
    // added per drive, without duplicates. For example, parts on A: and B: add the catalogues A
    // and B, and those are erased as well.
    std::vector<std::string> names = made;
    for (const std::string& part : made) {
        const std::string catalogue = tables::archive_part_name(part[0], c.name, 0);
        if (std::find(names.begin(), names.end(), catalogue) == names.end()) names.push_back(catalogue);
    }
    std::vector<std::string> left;
    for (const std::string& name : names) {
        std::error_code ec;
        // Names that do not exist are passed over. Only those whose erase fails are returned.
        if (fs::exists(os::to_host(name), ec) && dbf::erase_file(name) != 0) left.push_back(name);
    }
    return left;
}

// What stopped an archive, with the word that it was not made.
std::string stopped(const std::string& why) {
    // The separator is added only when a reason is given. An empty reason gives the heading
    // followed by the closing sentence.
    return "ARCHIWACJA PRZERWANA!;;" + why + (why.empty() ? "" : ";;") + "Archiwum nie zostało wykonane.";
}

// The message of an archive that was not made; its parts dropped first, any that stay named.
void not_made(std::string text, const std::vector<std::string>& made, const ArchiveControl& c) {
    // The parts are dropped before the message is shown, so the message can list the names that
    // are still left.
    const std::vector<std::string> left = drop_parts(made, c);
    if (!left.empty()) {
        text += ";Nie do odtworzenia, do usunięcia:";
        for (const std::string& name : left) text += ";" + name;
    }
    ask(text);
}

bool write_catalogue_part(const Value& catalogue, ArchiveControl& c, size_t files) {
    // The part count and the trimmed description (at most 100 characters) go into the catalogue
    // before it is written.
    catalogue.at(cat::kParts) = Value(c.part);
    catalogue.at(cat::kDescription) = Value(std::string(text::alltrim(c.description)).substr(0, 100));
    const int parts = c.part;
    for (bool dialog = false;; dialog = true) {
        // Part 0 addresses the catalogue file in CFILE and ARCHIVENAME. The real part count is
        // restored on every way out.
        c.part = 0;
        // The first pass creates the catalogue without a dialog. Later passes show the dialog with
        // no_ask, so cancelling returns false without asking again. The size hint is 512 per file
        // entry plus 1024; for example, 10 entries give 6144.
        if (!CFILE(c, "ARCHIWACJA - katalog", 512.0 * static_cast<double>(files) + 1024, dialog, !dialog)) {
            c.part = parts;
            return false;
        }
        screen::koment("Zapisywanie katalogu archiwum, proszę czekać...");
        int e = tables::write_catalogue_to(c.handle, catalogue);
        // A close failure counts only when the write itself succeeded. It uses the file error, or
        // 29 when that is zero.
        if (!tables::close_part(c) && e == 0) e = os::file_error() ? os::file_error() : 29;
        c.part = parts;
        if (e == 0) return true;
        // A failed catalogue is erased before the message, and the loop asks again with the
        // dialog.
        dbf::erase_file(tables::archive_part_name(c.drive, c.name, 0));
        ask("Błąd zapisu katalogu archiwum!;" + err(e));
    }
}

bool any_error(const Value& catalogue) {
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& files = group_at(catalogue, g).at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f)
            if (failed(files.at(f))) return true;
    }
    return false;
}

}  // namespace

// The order matters: a check that there is something to archive, then prepare (the locks are held
// from here), writing, closing the last part, the catalogue, releasing the locks, and the report.
bool ARCHIVE(const Value& catalogue, ArchiveControl& c) {
    if (!has_status_number(catalogue)) {
        ask("Brak zbiorów do archiwowania!");
        return false;
    }
    Locks locks;
    double total = 0;
    if (!prepare_files(catalogue, locks, total)) {
        ask(stopped(""));
        return false;
    }
    std::vector<std::string> made;
    const Written w = write_files(catalogue, c, total, made);
    // The part name is taken before close_part, while c still describes the part that was being
    // written.
    if (w == Written::Stopped || w == Written::Failed) {
        const std::string part = tables::ARCHIVENAME(c.drive, c);
        tables::close_part(c);
        not_made(stopped(w == Written::Failed ? "Błąd zapisu archiwum: " + part + ";" + err(c.full_error) : ""), made,
                 c);
        return false;
    }
    // close_part is reached only when writing ended as Done. A failure there is treated like a
    // Critical outcome.
    if (w == Written::Critical || !tables::close_part(c)) {
        not_made(kCritical + std::string(1, c.drive) + kCriticalEnd + ";;Archiwum nie zostało wykonane.", made, c);
        return false;
    }
    size_t files = 0;
    // The size hint counts every entry of every group, whether it was archived or not.
    for (size_t g = 1; g <= group_count(catalogue); ++g) files += group_at(catalogue, g).at(cat::kGFiles).size();
    const bool written = write_catalogue_part(catalogue, c, files);
    locks.release();
    if (!written) {
        not_made("Katalog archiwum nie został zapisany!;;Archiwację należy powtórzyć!", made, c);
        return false;
    }
    // The report can be shown again and again. The loop ends on "Koniec" (2) or when the question
    // is cancelled (0).
    const std::string text = any_error(catalogue) ? "Archiwum wykonane!;W czasie archiwowania wystąpiły błędy (patrz "
                                                    "raport);Zaleca się powtórzenie archiwacji!"
                                                  : "Archiwacja zakończona poprawnie!";
    while (ask(text, {"Raport", "Koniec"}) == 1) ARCREPORT(catalogue, c);
    return true;
}

}  // namespace vk::data_sets
