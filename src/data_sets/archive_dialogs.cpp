#include "data_sets/archive_dialogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "data_sets/internal/columns.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/file_handles.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/temp_report.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "screen/frames.h"
#include "screen/selection.h"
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

constexpr const char* kCritical =
    "ARCHIWACJA PRZERWANA!;;Wystąpił krytyczny błąd zapisu archiwum!;;Dyskietka: ";
constexpr const char* kCriticalEnd =
    ": mogła zostać uszkodzona;i powinna zostać sprawdzona za pomocą CHKDSK;przed ponownym użyciem!";

std::string err(int code) { return startup::ERRDOSDESC(code); }

int ask(const std::string& text, const std::vector<std::string>& buttons = {}) {
    return screen::alert(text, buttons);
}

std::string lpad(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string whole(double n) { return std::to_string(static_cast<long long>(std::llround(n))); }

std::string module_name(int module) { return startup::SYSNAME(module); }

// A choice list through the universal dialog: the position chosen (1-based), 0 on Esc.
int choose(const std::string& text, const std::vector<std::string>& items, int start = 1,
           const std::string& help = {}) {
    Value list = Value::make_array();
    for (const std::string& i : items) list.push(Value(i));
    std::vector<Value> args{Value(text), list, Value(), Value(), Value(start), help.empty() ? Value() : Value(help)};
    return static_cast<int>(screen::MYALERT(Args(args)).num_or(0));
}

// A multi-selection through the universal dialog: the keys marked (the highlighted one when none is); nullopt
// on Esc.
std::optional<std::vector<std::string>> choose_many(const std::string& text,
                                                    const std::vector<std::pair<std::string, std::string>>& rows,
                                                    const std::string& help) {
    Value list = Value::make_array();
    // The selection text has room for every key: the dialog refuses a mark that would not fit.
    size_t room = 0;
    for (const auto& [label, key] : rows) {
        list.push(Value::make_array({Value(label), Value(key)}));
        room += key.size() + 1;
    }
    std::vector<Value> args{Value(text), list, Value(), Value(), Value(std::string(room, ' ')), Value(help)};
    const int row = static_cast<int>(screen::MYALERT(Args(args)).num_or(0));
    if (row == 0) return std::nullopt;
    const std::string selection = args[4].text_or();
    std::vector<std::string> keys;
    for (const auto& [label, key] : rows)
        if (!key.empty() && screen::is_selected(selection, key)) keys.push_back(key);
    if (keys.empty() && row >= 1 && row <= static_cast<int>(rows.size()) && !rows[row - 1].second.empty())
        keys.push_back(rows[row - 1].second);
    return keys;
}

// The progress window drawn over the screen, which comes back when it goes.
class Progress {
  public:
    Progress() : saved_(term::save_region(0, 0, term::kRows - 1, term::kCols - 1)) {}
    ~Progress() { term::restore_region(saved_); }
    // Drawn again only when a text or the bar's length changes.
    void show(const std::string& title, const std::string& text, double total, double done) {
        const int step = total > 0 ? static_cast<int>(done / total * 200) : 0;
        if (step == step_ && title == title_ && text == text_) return;
        step_ = step;
        title_ = title;
        text_ = text;
        screen::ODOMETER1(title, text, total, done);
    }

  private:
    term::Region saved_;
    int step_ = -1;
    std::string title_, text_;
};

// Directories held with the lock file, each once.
class Locks {
  public:
    ~Locks() { release(); }
    // 0, or the DOS error why the directory could not be held.
    int lock(const std::string& directory) {
        const std::string key = text::upper_trimmed(directory);
        if (held_.count(key)) return 0;
        if (!startup::PATHEXIST(directory)) return 3;
        tables::PathLock l;
        if (!tables::LOCKPATH(directory, &l)) return 32;
        held_.emplace(key, l);
        return 0;
    }
    void release() {
        for (const auto& [dir, l] : held_) tables::release_path_lock(l);
        held_.clear();
    }

  private:
    std::map<std::string, tables::PathLock> held_;
};

Value& group_at(const Value& catalogue, size_t g) { return catalogue.at(cat::kGroups).at(g); }

size_t group_count(const Value& catalogue) { return catalogue.at(cat::kGroups).size(); }

std::string dir_of(const Value& group) {
    std::string d = group.at(cat::kGDir).text_or();
    if (!d.empty() && d.back() != '\\') d += '\\';
    return d;
}

std::string class_description(const std::string& type) {
    const auto r = tables::KORASETFILES(type);
    return r ? r->description : type;
}

// ---- files as the directory lists them

struct Listed {
    std::string name;  // program form
    double size = 0;
    Date date;
    std::string time;  // hh:mm:ss
};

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

// The regular files of a directory matching a name (wildcards allowed), in name order; errno-style DOS error
// in *error when the directory cannot be listed.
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
        if (!e.is_regular_file(ec2)) continue;
        const std::string program = os::program_name(e.path().filename().string());
        if (text::wildcard_match(name, program)) out.push_back(listed(e.path()));
    }
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return out;
}

void set_file_mtime(int fd, Date date, const std::string& time) {
    if (date.empty()) return;
    std::tm tm{};
    const auto ymd = date.ymd();
    tm.tm_year = ymd.year - 1900;
    tm.tm_mon = ymd.month - 1;
    tm.tm_mday = ymd.day;
    int h = 0, m = 0, s = 0;
    std::sscanf(time.c_str(), "%d:%d:%d", &h, &m, &s);
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    const timespec times[2] = {{t, 0}, {t, 0}};
    ::futimens(fd, times);
}

// ---- drives

bool drive_ready(char letter) {
    if (letter > 'B') return startup::ISREADABLE(std::string(1, letter) + ":");
    // A diskette letter is ready only where DRIVES.INI gives it a directory that is there.
    std::error_code ec;
    return os::mapped_drives().find(letter) != std::string::npos && fs::is_directory(os::drive_dir(letter), ec);
}

std::vector<char> drive_letters() {
    std::vector<char> letters;
    const std::string mapped = os::mapped_drives();
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c == 'A' || c == 'B' || c == os::current_drive() || mapped.find(c) != std::string::npos)
            letters.push_back(c);
    return letters;
}

// ---- catalogue questions

bool has_status_number(const Value& catalogue) {
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& files = group_at(catalogue, g).at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f)
            if (files.at(f).at(cat::kFStatus).is_number()) return true;
    }
    return false;
}

bool to_archive(const Value& file) { return file.at(cat::kFStatus).num_or(0) == -1 && file.at(cat::kFStatus).is_number(); }

bool failed(const Value& file) {
    const Value& s = file.at(cat::kFStatus);
    return s.is_number() && s.num() != 0 && s.num() != -1;
}

void skip_group(const Value& group, int code) {
    const Value& files = group.at(cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (!to_archive(file)) continue;
        file.at(cat::kFStatus) = file.at(cat::kFMode).num_or(1) == 2 ? Value() : Value(code);
    }
}

// A file entry copied for a further match of a wildcard name.
Value copy_entry(const Value& file) { return file.deep_copy(); }

// ---- restore state

bool marked(const Value& file) { return file.at(cat::kFRestore).is_array(); }

void set_restore(const Value& file, double bytes, int error) {
    file.at(cat::kFRestore) = Value::make_array({Value(bytes), Value(error)});
}

}  // namespace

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
    if (drives.size() == 1) {
        drive = drives[0][0];
        return true;
    }
    int start = 1;
    for (size_t i = 0; i < drives.size(); ++i)
        if (drives[i][0] == drive) start = static_cast<int>(i) + 1;
    const int chosen = choose((caption.empty() ? std::string() : caption + ";;") + "Wybierz napęd:", drives, start);
    if (chosen < 1) return false;
    drive = drives[chosen - 1][0];
    return true;
}

// ---- archive

bool ARCHMODULE(Value& catalogue, const std::vector<std::string>& types_given) {
    const tables::SetDescriptor& set = tables::current_set();
    std::vector<std::string> types = types_given;
    if (types.empty()) types = tables::KORASETSYSTEMS(startup::USER_SYSTEM());
    if (types.empty())
        for (const auto& [type, entry] : set.classes) types.push_back(type);

    struct Candidate {
        std::string type;
        tables::ClassEntry entry;
        tables::DataClassRecord record;
    };
    std::vector<Candidate> candidates;
    for (const std::string& type : types) {
        const auto it = set.classes.find(type);
        const auto record = tables::KORASETFILES(type);
        if (it == set.classes.end() || !record) continue;
        if (std::none_of(record->files.begin(), record->files.end(),
                         [](const tables::DataClassFile& f) { return f.archive != 0; }))
            continue;
        candidates.push_back({type, it->second, *record});
    }

    const int how = ask("Archiwacja zestawu danych: " + set.branch_name + ", " + set.set_name,
                        {"Całość", "Wybrane grupy danych"});
    if (how == 0) return false;
    std::vector<const Candidate*> chosen;
    if (how == 2) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const Candidate& c : candidates)
            rows.push_back({pad(c.record.description, 20) + " " + c.entry.group_name, c.type});
        const auto keys = choose_many("Wybierz grupy danych do archiwowania", rows, "__ARCMCHGR");
        if (!keys) return false;
        for (const Candidate& c : candidates)
            if (std::find(keys->begin(), keys->end(), c.type) != keys->end()) chosen.push_back(&c);
    } else {
        for (const Candidate& c : candidates) chosen.push_back(&c);
    }

    catalogue = tables::ARCCREATE();
    tables::ARCADD_GROUP(catalogue, set.branch_name, set.branch);
    tables::ARCADD_SET(catalogue, set.branch, set.set_name, set.set);
    Progress progress;
    double done = 0;
    for (const Candidate* c : chosen) {
        progress.show("Tworzenie definicji archiwum.", c->record.description, static_cast<double>(chosen.size()),
                      done++);
        tables::ARCADDGROUP(catalogue, c->entry.group_name, c->entry.directory, c->entry.group, c->type);
        tables::ARCADD_CLASS(catalogue, set.set, c->type, c->entry.group);
        for (const tables::DataClassFile& f : c->record.files) tables::ARCADDXFILE(catalogue, f);
    }
    return true;
}

bool CFILE(ArchiveControl& c, const std::string& caption, double /*size*/, bool no_ask, bool no_dialog) {
    for (bool dialog = !no_dialog;; dialog = true) {
        if (dialog) {
            std::vector<screen::DialogForm::Choice> drives;
            for (const std::string& d : archive_drives(false)) drives.push_back({d, Value(std::string(1, d[0]))});
            auto name = screen::held_value(Value(pad(c.name, 8)));
            auto description = screen::held_value(Value(pad(c.description, 100)));
            auto drive = screen::held_value(Value(std::string(1, c.drive)));
            auto method = screen::held_value(Value(c.method));
            screen::DialogForm form;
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
                if (ask(caption + ";;ARCHIWACJA NIE JEST ZAKOŃCZONA!;Przerwanie w tym momencie spowoduje;"
                                  "konieczność ponownej archiwacji.;;Przerwać archiwowanie?",
                        {"Nie", "Tak"}) == 2) {
                    c.interrupted = true;
                    return false;
                }
                continue;
            }
            const std::string n(text::alltrim(name->text_or()));
            if (n.empty()) continue;
            if (first) {
                c.name = n.substr(0, 8);
                c.description = std::string(text::rtrim(description->text_or()));
                c.method = static_cast<int>(method->num_or(0));
            }
            const std::string d = drive->text_or("A");
            if (!d.empty()) c.drive = d[0];
        }
        const std::string file = tables::ARCHIVENAME(c.drive, c);
        std::error_code ec;
        if (fs::exists(os::to_host(file), ec) && !c.overwrite_confirmed) {
            if (ask(caption + ";;UWAGA - archiwum w zbiorze: " + std::string(1, c.drive) + ":" + c.name +
                        " już istnieje!;Zawartość istniejącego archiwum zostanie ZNISZCZONA!",
                    {"Tak", "Nie"}) != 1)
                continue;
            c.overwrite_confirmed = true;
        }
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

enum class Choice { Retry, Skip, Abort };

Choice retry_skip_abort(const std::string& text, const char* skip = "Pomiń zbiór") {
    switch (ask(text, {"Powtórz", skip, "Przerwij"})) {
        case 1:
            return Choice::Retry;
        case 2:
            return Choice::Skip;
        default:
            return Choice::Abort;
    }
}

// Lists and checks the files still to archive; false when the user stopped.
bool prepare_files(const Value& catalogue, Locks& locks, double& total) {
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
        while (const int e = locks.lock(dir)) {
            const Choice c = retry_skip_abort("Brak dostępu do zbiorów grupy: " + group.at(cat::kGName).text_or() +
                                                  ";w katalogu: " + dir + ";" + err(e),
                                              "Pomiń grupę");
            if (c == Choice::Abort) return false;
            if (c == Choice::Skip) {
                skip_group(group, e);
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
            group.at(cat::kGSize) = Value(group.at(cat::kGSize).num_or(0) + size);
            total += size;
            const Date d = file.at(cat::kFDate).date_or();
            if (group.at(cat::kGDate).date_or().empty() || group.at(cat::kGDate).date_or() < d)
                group.at(cat::kGDate) = Value(d);
        }
    }
    return true;
}

enum class Written { Done, Stopped, Critical };

// Writes the blocks of every file still to archive.
Written write_files(const Value& catalogue, ArchiveControl& c, double total) {
    const uint32_t id = static_cast<uint32_t>(catalogue.at(cat::kId).num_or(0));
    const tables::PartCreator create = [](ArchiveControl& control) {
        return CFILE(control, "ARCHIWACJA - faza " + std::to_string(control.part), 0, false, false);
    };
    Progress progress;
    double done = 0;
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
                    file.at(cat::kFStatus) = Value(os::file_error() ? os::file_error() : 5);
                    break;
                }
            }
            if (h < 0) continue;
            file.at(cat::kFPart) = Value(std::max(1, c.part));
            file.at(cat::kFOffset) = Value(static_cast<double>(c.position));
            double archived = 0, blocks = 0;
            int64_t at = 0;
            for (;;) {
                os::file_seek(h, at, 0);
                const size_t n = os::file_read(h, chunk.data(), chunk.size());
                if (const int e = os::file_error()) {
                    const Choice ch = retry_skip_abort("Błąd odczytu zbioru: " + path + ";" + err(e));
                    if (ch == Choice::Retry) continue;
                    os::file_close(h);
                    if (ch == Choice::Abort) return Written::Stopped;
                    file.at(cat::kFStatus) = Value(e);
                    break;
                }
                if (n == 0) {
                    os::file_close(h);
                    file.at(cat::kFStatus) = Value(0);
                    break;
                }
                at += static_cast<int64_t>(n);
                archived += static_cast<double>(n);
                ++blocks;
                file.at(cat::kFArchived) = Value(archived);
                file.at(cat::kFBlocks) = Value(blocks);
                switch (tables::write_block(std::string_view(chunk.data(), n), c, id, create)) {
                    case tables::WriteOutcome::Written:
                        break;
                    case tables::WriteOutcome::Stopped:
                        os::file_close(h);
                        return Written::Stopped;
                    case tables::WriteOutcome::CloseFailed:
                        os::file_close(h);
                        return Written::Critical;
                }
                done += static_cast<double>(n);
                progress.show("Tworzenie zbioru archiwum: " + c.name + ", faza: " + std::to_string(c.part),
                              "Archiwacja zbioru: " + path, total, done);
            }
        }
    }
    return Written::Done;
}

bool write_catalogue_part(const Value& catalogue, ArchiveControl& c, size_t files) {
    catalogue.at(cat::kParts) = Value(c.part);
    catalogue.at(cat::kDescription) = Value(std::string(text::alltrim(c.description)).substr(0, 100));
    const int parts = c.part;
    for (bool dialog = false;; dialog = true) {
        c.part = 0;
        if (!CFILE(c, "ARCHIWACJA - katalog", 512.0 * static_cast<double>(files) + 1024, dialog, !dialog)) {
            c.part = parts;
            return false;
        }
        screen::koment("Zapisywanie katalogu archiwum, proszę czekać...");
        int e = tables::write_catalogue_to(c.handle, catalogue);
        if (!tables::close_part(c) && e == 0) e = os::file_error() ? os::file_error() : 29;
        c.part = parts;
        if (e == 0) return true;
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

bool ARCHIVE(const Value& catalogue, ArchiveControl& c) {
    if (!has_status_number(catalogue)) {
        ask("Brak zbiorów do archiwowania!");
        return false;
    }
    Locks locks;
    double total = 0;
    if (!prepare_files(catalogue, locks, total)) return false;
    const Written w = write_files(catalogue, c, total);
    if (w == Written::Stopped) {
        tables::close_part(c);
        return false;
    }
    if (w == Written::Critical || !tables::close_part(c)) {
        ask(kCritical + std::string(1, c.drive) + kCriticalEnd);
        return false;
    }
    size_t files = 0;
    for (size_t g = 1; g <= group_count(catalogue); ++g) files += group_at(catalogue, g).at(cat::kGFiles).size();
    const bool written = write_catalogue_part(catalogue, c, files);
    locks.release();
    if (!written) {
        ask("Katalog archiwum nie został zapisany!;;Archiwację należy powtórzyć!");
        return false;
    }
    const std::string text = any_error(catalogue) ? "Archiwum wykonane!;W czasie archiwowania wystąpiły błędy (patrz "
                                                    "raport);Zaleca się powtórzenie archiwacji!"
                                                  : "Archiwacja zakończona poprawnie!";
    while (ask(text, {"Raport", "Koniec"}) == 1) ARCREPORT(catalogue, c);
    return true;
}

// ---- restore

bool RESTGETDIR(ArchiveControl& c, Value& catalogue, bool check_module) {
    for (;;) {
        if (!GETDRIVE(c.drive, "Odtwarzanie zbioru archiwum.")) return false;
        const bool only = archive_drives(true).size() == 1;
        if (!drive_ready(c.drive)) {
            ask("Napęd: " + std::string(1, c.drive) + ": nie jest gotowy!");
            if (only) return false;
            continue;
        }
        int e = 0;
        const std::vector<Listed> found = list_files(std::string(1, c.drive) + ":\\", "*.000", &e);
        if (found.empty()) {
            ask("Brak katalogu(ów) archiwum na napędzie: " + std::string(1, c.drive) + ":");
            if (only) return false;
            continue;
        }
        std::vector<std::string> items;
        for (const Listed& l : found)
            items.push_back(pad(l.name.substr(0, l.name.rfind('.')), 9) + text::dtoc(l.date));
        const int chosen = choose("Wybierz zbiór archiwum do odtwarzania:", items);
        if (chosen < 1) return false;
        const std::string name = found[chosen - 1].name.substr(0, found[chosen - 1].name.rfind('.'));
        screen::koment("Odczytywanie katalogu archiwum, proszę czekać...");
        Value read;
        const int code = tables::read_catalogue(tables::archive_part_name(c.drive, name, 0), read);
        if (code > 0) {
            ask("Błąd odczytu katalogu archiwum!;" + err(code));
            continue;
        }
        if (code < 0) {
            ask("Błąd odczytu katalogu archiwum!");
            continue;
        }
        const int module = static_cast<int>(read.at(cat::kModule).num_or(0));
        if (check_module && module != startup::USER_SYSTEM()) {
            ask("Brak praw do odtwarzania!.;Archiwum może zostać odtworzone przez moduł: " + module_name(module) +
                ";lub moduł administracyjny.");
            continue;
        }
        catalogue = read;
        c.name = name;
        c.part = 0;
        c.position = 0;
        return true;
    }
}

namespace {

struct ArchivedSet {
    std::string branch_name;
    double branch = 0;
    std::string set_name;
    double set = 0;
    std::vector<std::pair<std::string, double>> classes;  // type, group
};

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

const std::pair<std::string, double>* archived_class(const ArchivedSet& s, const std::string& type) {
    for (const auto& c : s.classes)
        if (c.first == type) return &c;
    return nullptr;
}

bool holds_all(const ArchivedSet& s, const std::vector<std::string>& restorable) {
    return std::all_of(restorable.begin(), restorable.end(),
                       [&](const std::string& t) { return archived_class(s, t) != nullptr; });
}

// Marks the files of the archived group of a class for restoring into the current set's directory of that
// class; names that may not be restored there, and files not archived, are listed as missing.
bool mark_group(const Value& catalogue, const std::string& type, double group_number,
                std::vector<std::string>& missing) {
    const auto record = tables::KORASETFILES(type);
    bool found_dir = false;
    const std::string dir = tables::SETDRVRPATH(type, &found_dir);
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& group = group_at(catalogue, g);
        if (group.at(cat::kGType).text_or() != type || group.at(cat::kGNumber).num_or(-1) != group_number) continue;
        const Value& files = group.at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f) {
            const Value& file = files.at(f);
            const std::string name = file.at(cat::kFName).text_or();
            const bool optional = file.at(cat::kFMode).num_or(1) == 2;
            const Value& status = file.at(cat::kFStatus);
            const bool archived = status.is_number() && (status.num() == 0 || file.at(cat::kFArchived).num_or(0) > 0);
            if (!found_dir || !record || !tables::class_file_name(*record, name) || !archived) {
                if (!optional || (found_dir && record && archived)) missing.push_back(dir_of(group) + name);
                continue;
            }
            if (status.num() != 0 &&
                ask("Nie zaleca się odtwarzania uszkodzonego zbioru:;" + dir + name + ";Odtworzyć uszkodzony zbiór?",
                    {"Nie", "Tak"}) != 2) {
                set_restore(file, 0, 5);  // declined: its group stays as it was
                continue;
            }
            set_restore(file, 0, 0);
        }
        if (found_dir) group.at(cat::kGDir) = Value(dir);
        return true;
    }
    return false;
}

}  // namespace

bool RESTMODULE(const Value& catalogue, const std::vector<std::string>& types_given) {
    const tables::SetDescriptor& set = tables::current_set();
    const std::string head = "Archiwum: " + catalogue.at(cat::kDescription).text_or() + " (" +
                             text::dtoc(catalogue.at(cat::kDate).date_or()) + ");;";
    std::vector<std::string> types = types_given;
    if (types.empty()) types = tables::KORASETSYSTEMS(startup::USER_SYSTEM());
    std::vector<std::string> restorable;
    for (const std::string& t : types) {
        // A class the current set has no group of is never archived from it.
        const auto r = tables::KORASETFILES(t);
        if (r && tables::SETDRVRCLASS(t) && std::any_of(r->files.begin(), r->files.end(), [](const tables::DataClassFile& f) {
                return f.archive == 1;
            }))
            restorable.push_back(t);
    }
    const std::vector<ArchivedSet> sets = archived_sets(catalogue);
    const ArchivedSet* chosen = nullptr;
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
        chosen = &sets[n - 1];
    }

    std::vector<std::string> marked_types;
    bool pick = true;
    if (holds_all(*chosen, restorable)) {
        const int a = ask(head + "Czy chcesz odtwarzać tylko niektóre grupy danych?", {"Nie", "Tak", "Przerwij"});
        if (a != 1 && a != 2) return false;
        pick = a == 2;
        if (!pick)
            for (const auto& c : chosen->classes) marked_types.push_back(c.first);
    }
    if (pick) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const std::string& t : restorable) {
            const auto* c = archived_class(*chosen, t);
            std::string group_name;
            for (size_t g = 1; c && g <= group_count(catalogue); ++g)
                if (group_at(catalogue, g).at(cat::kGType).text_or() == t &&
                    group_at(catalogue, g).at(cat::kGNumber).num_or(-1) == c->second)
                    group_name = group_at(catalogue, g).at(cat::kGName).text_or();
            rows.push_back({pad(class_description(t), 22) + group_name, c ? t : std::string()});
        }
        const auto keys = choose_many(head + "Wybierz grupy danych do odtwarzania", rows, "__RESMCHGR");
        if (!keys) return false;
        marked_types = *keys;
    }
    std::vector<std::string> missing;
    for (const std::string& t : marked_types)
        if (const auto* c = archived_class(*chosen, t)) mark_group(catalogue, t, c->second, missing);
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
    int area;
    std::string alias;
    bool exclusive;
};

std::vector<HeldTable> close_tables_in(const fs::path& dir) {
    std::vector<HeldTable> held;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    for (int area = 1; area < dbf::kMaxAreas; ++area) {
        if (!dbf::used(area)) continue;
        const auto files = dbf::table_files(area);
        if (files.empty() || fs::weakly_canonical(fs::path(files[0]).parent_path(), ec) != canonical) continue;
        dbf::AreaScope in(area);
        held.push_back({area, dbf::alias(area), dbf::exclusive()});
        dbf::close(area);
    }
    return held;
}

void reopen(const std::vector<HeldTable>& held) {
    if (held.empty()) return;
    tables::ERASECHECKED();
    const int current = dbf::select();
    for (const HeldTable& t : held)
        if (tables::KORAFILE(t.area)) tables::KORAOPEN(t.area, t.alias, t.exclusive ? "XP" : "HP");
    dbf::select(current);
}

// Finishes or undoes a restore broken off in the group's directory (held locked) and tells the user.
void finish_broken_restore(const Value& group) {
    const fs::path host = os::to_host(dir_of(group));
    std::error_code ec;
    if (!fs::exists(host / tables::kSwapList, ec)) return;
    const std::vector<HeldTable> held = close_tables_in(host);
    const tables::SwapRecovery what = tables::finish_group_swap(host);
    reopen(held);
    if (what != tables::SwapRecovery::None)
        ask(tables::swap_recovery_text(what, group.at(cat::kGName).text_or(), dir_of(group)));
}

struct RestoreRun {
    RestoreRun(ArchiveControl& control, uint32_t archive_id) : c(control), id(archive_id) {}
    ArchiveControl& c;
    uint32_t id;
    double total = 0, done = 0;
    bool interrupted = false;
    std::vector<std::string> not_restored;  // groups left as they were
    Progress progress;
};

tables::ReadTroubleHandler trouble_handler(RestoreRun& run) {
    return [&run](ArchiveControl& c, tables::ReadTrouble what, int code) {
        const std::string drive(1, c.drive);
        switch (what) {
            case tables::ReadTrouble::WrongArchive:
                ask("Katalog archiwum niezgodny z zbiorem archiwum!;Prawdopodobne użycie złej dyskietki (z innej "
                    "archiwacji).");
                [[fallthrough]];
            case tables::ReadTrouble::PartMissing: {
                if (what == tables::ReadTrouble::PartMissing) {
                    const std::string file = tables::ARCHIVENAME(c.drive, c);
                    if (!drive_ready(c.drive))
                        ask("Napęd: " + drive + ": nie jest gotowy.");
                    else if (code == 2 || code == 3)
                        ask("UWAGA - brak zbioru zbiór: " + file + " w napędzie: " + drive +
                            ";;Wybrałeś zły napęd lub użyłeś innej dyskietki");
                    else
                        ask("Błąd dostępu do zbioru archiwum!;" + err(code));
                }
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
        return tables::TroubleAnswer::Abort;
    };
}

// The group is not restored: every marked file without an error of its own gets the code, and the group is
// named in the final message.
void leave_group(RestoreRun& run, const Value& group, int code) {
    const Value& files = group.at(cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (marked(file) && file.at(cat::kFRestore).at(2).num_or(0) == 0) set_restore(file, 0, code);
    }
    run.not_restored.push_back(group.at(cat::kGName).text_or());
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
        fd = swap.stage(name, tables::restored_indexes(record, name), &e);
        if (fd >= 0) break;
        const int a = ask("Błąd tworzenia zbioru tymczasowego!;" + err(e), {"Przerwij", "Powtórz", "Pomiń zbiór"});
        if (a == 2) continue;
        if (a == 3) {
            set_restore(file, 0, e);
            return FileOutcome::GroupFailed;
        }
        run.interrupted = true;
        return FileOutcome::Stopped;
    }
    ArchiveControl& c = run.c;
    const int part = static_cast<int>(file.at(cat::kFPart).num_or(1));
    if (c.part != part) tables::close_part(c);
    c.part = part;
    c.position = static_cast<int64_t>(file.at(cat::kFOffset).num_or(0));
    const long blocks = static_cast<long>(file.at(cat::kFBlocks).num_or(0));
    double restored = 0;
    int error = 0;
    const auto handler = trouble_handler(run);
    for (long b = 0; b < blocks; ++b) {
        std::string chunk;
        const tables::ReadResult r = tables::READFROM(chunk, c, run.id, handler);
        if (r.kind == tables::ReadResult::Aborted) {
            ::close(fd);
            return FileOutcome::Stopped;
        }
        if (r.kind == tables::ReadResult::Skipped) {
            ::close(fd);
            set_restore(file, restored, r.code);
            return FileOutcome::GroupFailed;
        }
        if (r.kind == tables::ReadResult::BadChecksum) {
            ask("Błąd sumy kontrolnej!;Pozycja: " + std::to_string(c.position) + ", dysk: " + std::to_string(c.part));
            ::close(fd);
            set_restore(file, restored, 23);
            return FileOutcome::GroupFailed;
        }
        for (;;) {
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
            set_restore(file, restored, error);
            return FileOutcome::GroupFailed;
        }
        restored += static_cast<double>(chunk.size());
        run.done += static_cast<double>(chunk.size());
        run.progress.show("Odtwarzanie zbioru archiwum: " + c.name + ", faza: " + std::to_string(c.part),
                          "Odtwarzanie  zbioru: " + path, run.total, run.done);
    }
    const int sync = os::io_fault(os::IoStep::FileSync);
    if (sync != 0 || ::fsync(fd) != 0) {
        ::close(fd);
        set_restore(file, restored, os::dos_error(sync ? sync : errno));
        return FileOutcome::GroupFailed;
    }
    set_file_mtime(fd, file.at(cat::kFDate).date_or(), file.at(cat::kFTime).text_or());
    ::close(fd);
    const double size = file.at(cat::kFSize).num_or(0);
    if (restored < size &&
        ask("UWAGA!;Zbiór: " + path + ";z grupy: " + group_name + ";nie został odtworzony w całości.;Odtworzyć część (" +
                whole(restored) + "B z " + whole(file.at(cat::kFArchived).num_or(0)) + "B) zbioru ?",
            {"Tak", "Nie"}) != 1) {
        set_restore(file, restored, 0);
        return FileOutcome::GroupFailed;
    }
    set_restore(file, restored, 0);
    return FileOutcome::Staged;
}

// Restores a group whole or not at all: false when the run was stopped.
bool restore_group(RestoreRun& run, const Value& group) {
    const auto record = tables::KORASETFILES(group.at(cat::kGType).text_or());
    if (!record) return true;
    const Value& files = group.at(cat::kGFiles);
    const fs::path host = os::to_host(dir_of(group));
    tables::GroupSwap swap(host);
    // Nothing of the group is replaced: the swap list rolls back what was staged.
    const auto fail_group = [&](int code) { leave_group(run, group, code); };
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (!marked(file)) continue;
        switch (restore_file(run, swap, group, file, *record)) {
            case FileOutcome::Staged:
                break;
            case FileOutcome::GroupFailed:
                fail_group(5);
                return true;
            case FileOutcome::Stopped:
                fail_group(5);
                return false;
        }
    }
    if (swap.staged() == 0) return true;
    for (;;) {
        const std::vector<HeldTable> held = close_tables_in(host);
        const int e = swap.swap();
        reopen(held);
        if (e == 0) return true;
        const Choice ch = retry_skip_abort("Brak dostępu do zbioru: " + group.at(cat::kGName).text_or() + "!;" + err(e));
        if (ch == Choice::Retry) continue;
        fail_group(e);
        return ch != Choice::Abort;
    }
}

}  // namespace

bool RESTORE(ArchiveControl& c, const Value& catalogue) {
    bool any = false;
    for (size_t g = 1; g <= group_count(catalogue); ++g) {
        const Value& files = group_at(catalogue, g).at(cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f) any = any || marked(files.at(f));
    }
    if (!any) {
        ask("Brak zbiorów do odtwarzania!");
        return false;
    }
    auto run_owner = std::make_unique<RestoreRun>(c, static_cast<uint32_t>(catalogue.at(cat::kId).num_or(0)));
    RestoreRun& run = *run_owner;
    Locks locks;
    // A group with a file left out stays whole as it was: its other files must keep matching that one.
    std::vector<bool> skipped(group_count(catalogue) + 1, false);
    const auto skip_group = [&](size_t g, int code) {
        leave_group(run, group_at(catalogue, g), code);
        skipped[g] = true;
    };
    bool stop = false;
    for (size_t g = 1; g <= group_count(catalogue) && !stop; ++g) {
        const Value& group = group_at(catalogue, g);
        const Value& files = group.at(cat::kGFiles);
        bool has = false, declined = false;
        for (size_t f = 1; f <= files.size(); ++f) {
            has = has || marked(files.at(f));
            declined = declined || (marked(files.at(f)) && files.at(f).at(cat::kFRestore).at(2).num_or(0) != 0);
        }
        if (!has) continue;
        if (declined) {
            skip_group(g, 5);
            continue;
        }
        // The directory, made when missing, must take new files.
        while (!stop && !skipped[g]) {
            const std::string dir = dir_of(group);
            if (!startup::PATHEXIST(dir)) startup::PATHPREPARE(dir);
            if (startup::PATHEXIST(dir) && startup::PATHACCESIBLE(dir)) break;
            const int a = ask("Brak dostępu do katalogu: " + dir, {"Zmień katalog", "Pomiń grupę", "Przerwij"});
            if (a == 1) {
                auto held = screen::held_value(Value(pad(dir, 60)));
                screen::DialogForm form;
                form.entry(0, 0, "Katalog: ", held, "@!S40", "__RESGPATH");
                form.buttons(2, 4, 16);
                if (form.run("Podaj katalog dla grupy: " + group.at(cat::kGName).text_or()))
                    group.at(cat::kGDir) = Value(std::string(text::alltrim(held->text_or())));
            } else if (a == 2) {
                skip_group(g, 3);
            } else {
                stop = true;
            }
        }
        while (!stop && !skipped[g]) {
            const int e = locks.lock(dir_of(group));
            if (e == 0) break;
            const Choice ch =
                retry_skip_abort("Brak dostępu do grupy: " + group.at(cat::kGName).text_or() + ";" + err(e), "Pomiń grupę");
            if (ch == Choice::Abort) stop = true;
            if (ch == Choice::Skip) skip_group(g, 5);
        }
        if (stop || skipped[g]) continue;
        // A restore broken off in the directory is finished or undone first: its list would stop this one.
        finish_broken_restore(group);
        double bytes = 0;
        for (size_t f = 1; f <= files.size() && !stop && !skipped[g]; ++f) {
            const Value& file = files.at(f);
            if (!marked(file)) continue;
            const std::string path = dir_of(group) + file.at(cat::kFName).text_or();
            if (failed(file) &&
                ask("UWAGA!;W czasie archiwowania zbioru: " + path + ";wystąpił błąd: " +
                        err(static_cast<int>(file.at(cat::kFStatus).num())) + ";Zaarchiwowane zostało: " +
                        whole(file.at(cat::kFArchived).num_or(0)) + "B z " + whole(file.at(cat::kFSize).num_or(0)) +
                        "B;Odtworzyć?",
                    {"Tak", "Nie"}) != 1) {
                skip_group(g, 5);
                break;
            }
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
                    set_restore(file, 0, e);
                    skip_group(g, 5);
                }
                if (ch == Choice::Abort) stop = true;
                break;
            }
            bytes += file.at(cat::kFArchived).num_or(0);
        }
        if (!skipped[g]) run.total += bytes;
    }
    if (stop) run.interrupted = true;
    for (size_t g = 1; g <= group_count(catalogue) && !stop; ++g) {
        if (skipped[g]) continue;
        if (!restore_group(run, group_at(catalogue, g))) break;
    }
    tables::close_part(c);
    locks.release();
    c.interrupted = run.interrupted;
    std::string text = "Odtwarzanie poprawne!";
    if (c.interrupted) {
        text = "Odtwarzanie wykonane częściowo!;";
        for (const std::string& name : run.not_restored)
            text += ";Grupa danych: " + name + " nie została odtworzona,;jej zbiory pozostały bez zmian.";
        text += ";Wydrukuj raport!";
    }
    run_owner.reset();  // the progress window goes
    while (ask(text, {"Raport", "Koniec"}) == 1) RESTREPORT(catalogue, c);
    return !c.interrupted;
}

// ---- reports

namespace {

void titles(const std::string& first, const Value& catalogue, const ArchiveControl& c) {
    const std::string description = catalogue.at(cat::kDescription).text_or();
    vars().set("TMPHEAD", Value::make_array({Value(first + c.name), Value(description),
                                                Value("Archiwum: " + c.name + ", " + description)}));
}

void head_lines(const Value& catalogue, const ArchiveControl& c, bool restore) {
    printing::TMPADDLINE("Z dnia: " + text::dtoc(catalogue.at(cat::kDate).date_or()));
    printing::TMPADDLINE("Z modułu: " + module_name(static_cast<int>(catalogue.at(cat::kModule).num_or(0))));
    printing::TMPADDLINE("Użytkownik: " + catalogue.at(cat::kUser).text_or());
    if (restore) printing::TMPADDLINE("Nazwa zbiorów: " + c.name);
    printing::TMPADDLINE("Ilość części: " + whole(catalogue.at(cat::kParts).num_or(0)));
}

// The date column: the date as the program writes it (10 characters with the century).
size_t date_width() { return std::max<size_t>(8, text::dtoc(Date::today()).size()); }

std::string column_heads() {
    return pad("Zbiór", 12) + " " + pad("Data", date_width()) + " " + pad("Czas", 5) + " " + lpad("Rozmiar", 10) +
           " " + lpad("Zachowane", 10);
}

std::string file_row(const Value& file, bool restore) {
    std::string row = pad(file.at(cat::kFName).text_or(), 12) + " " +
                      pad(text::dtoc(file.at(cat::kFDate).date_or()), date_width()) +
                      " " + pad(file.at(cat::kFTime).text_or().substr(0, 5), 5) + " " +
                      lpad(whole(file.at(cat::kFSize).num_or(0)), 10) + " " +
                      lpad(whole(file.at(cat::kFArchived).num_or(0)), 10);
    if (restore) {
        const Value& r = file.at(cat::kFRestore);
        return row + " " + lpad(whole(r.is_array() ? r.at(1).num_or(0) : 0), 10);
    }
    return row + " " + lpad(whole(file.at(cat::kFPart).num_or(0)), 10) + " " +
           lpad(whole(file.at(cat::kFOffset).num_or(0)), 10);
}

}  // namespace

void ARCREPORT(const Value& catalogue, const ArchiveControl& c) {
    printing::TMPREPORT(block_of([&](Args) {
        titles("Raport tworzenia archiwum: ", catalogue, c);
        head_lines(catalogue, c, false);
        printing::TMPADDLINE(std::string(78, '='));
        const Value& tree = catalogue.at(cat::kTree);
        int n = 0;
        for (size_t b = 1; b <= tree.size(); ++b) {
            printing::TMPADDLINE("Oddział: " + tree.at(b).at(1).text_or());
            const Value& sets = tree.at(b).at(3);
            for (size_t s = 1; s <= sets.size(); ++s) {
                const bool last_set = s == sets.size();
                printing::TMPADDLINE(std::string(last_set ? "└─ " : "├─ ") + "Zestaw danych: " + sets.at(s).at(1).text_or());
                const Value& classes = sets.at(s).at(3);
                for (size_t k = 1; k <= classes.size(); ++k) {
                    std::string group_name;
                    for (size_t g = 1; g <= group_count(catalogue); ++g)
                        if (group_at(catalogue, g).at(cat::kGType).text_or() == classes.at(k).at(1).text_or())
                            group_name = group_at(catalogue, g).at(cat::kGName).text_or();
                    printing::TMPADDLINE(std::string(last_set ? "   " : "│  ") + (k == classes.size() ? "└─ " : "├─ ") +
                                         std::to_string(++n) + ". Grupa danych: " + group_name + ", typu: " +
                                         class_description(classes.at(k).at(1).text_or()));
                }
            }
        }
        printing::TMPADDLINE(std::string(78, '='));
        std::vector<std::string> failed_groups;
        for (size_t g = 1; g <= group_count(catalogue); ++g) {
            const Value& group = group_at(catalogue, g);
            const Value& files = group.at(cat::kGFiles);
            if (std::none_of(files.array()->begin(), files.array()->end(),
                             [](const Value& f) { return f.at(cat::kFStatus).is_number(); }))
                continue;
            const std::string head = std::to_string(g) + ". Grupa danych: " + group.at(cat::kGName).text_or() +
                                     ", typu: " + class_description(group.at(cat::kGType).text_or());
            printing::TMPADDLINE(head);
            printing::TMPADDLINE("Katalog grupy: " + group.at(cat::kGDir).text_or());
            printing::TMPADDLINE(column_heads() + " " + lpad("Dysk", 10) + " " + lpad("Offset", 10));
            printing::TMPADDLINE(std::string(78, '-'));
            bool bad = false;
            for (size_t f = 1; f <= files.size(); ++f) {
                const Value& file = files.at(f);
                if (!file.at(cat::kFStatus).is_number()) continue;
                printing::TMPADDLINE(file_row(file, false));
                if (failed(file)) {
                    bad = true;
                    printing::TMPADDLINE(" UWAGA! - Błąd archiwacji: " + err(static_cast<int>(file.at(cat::kFStatus).num())));
                }
            }
            printing::TMPADDLINE("");
            if (bad) failed_groups.push_back(head);
        }
        if (!failed_groups.empty()) {
            printing::TMPADDLINE(std::string(78, '='));
            printing::TMPADDLINE("UWAGA - błędy w czasie archiwacji!");
            for (const std::string& g : failed_groups) printing::TMPADDLINE(g);
        }
        return Value(true);  // an empty result prints nothing
    }));
}

void RESTREPORT(const Value& catalogue, const ArchiveControl& c) {
    printing::TMPREPORT(block_of([&](Args) {
        titles("Raport odtwarzania archiwum: ", catalogue, c);
        head_lines(catalogue, c, true);
        for (size_t g = 1; g <= group_count(catalogue); ++g) {
            const Value& group = group_at(catalogue, g);
            const Value& files = group.at(cat::kGFiles);
            if (std::none_of(files.array()->begin(), files.array()->end(), [](const Value& f) { return marked(f); }))
                continue;
            printing::TMPADDLINE("Grupa: " + group.at(cat::kGName).text_or() + ", typu: " +
                                 class_description(group.at(cat::kGType).text_or()));
            printing::TMPADDLINE("Katalog grupy: " + group.at(cat::kGDir).text_or());
            printing::TMPADDLINE(column_heads() + " " + lpad("Odtworzone", 10));
            for (size_t f = 1; f <= files.size(); ++f) {
                const Value& file = files.at(f);
                if (!marked(file)) continue;
                printing::TMPADDLINE(file_row(file, true));
                if (const int e = static_cast<int>(file.at(cat::kFRestore).at(2).num_or(0)))
                    printing::TMPADDLINE(" Błąd odtwarzania: " + err(e));
            }
            printing::TMPADDLINE("");
        }
        return Value(true);
    }));
}

// ---- the menu's entries

bool MODULEARCHIVE(const std::vector<std::string>& types, const std::string& name, const std::string& description,
                   const std::string& drive, Value* catalogue_out, ArchiveControl* control_out, const Value& confirm) {
    const std::string module = module_name(startup::USER_SYSTEM());
    const std::string n = name.empty() ? text::upper("ARC_" + module).substr(0, 8) : name;
    const std::string d = description.empty() ? "Archiwacja danych modułu " + module : description;
    ArchiveControl control = tables::ARCCONTROL(n, d, drive.empty() ? "A" : drive);
    Value catalogue;
    bool ok = ARCHMODULE(catalogue, types);
    if (ok && confirm.is_block()) ok = !screen::call_block(confirm, {catalogue}).empty();
    if (ok) ok = ARCHIVE(catalogue, control);
    if (catalogue_out) *catalogue_out = catalogue;
    if (control_out) *control_out = control;
    return ok;
}

bool MODULERESTORE(const std::vector<std::string>& types, Value* catalogue_out, ArchiveControl* control_out,
                   const Value& confirm) {
    // Restoring replaces a set's data: the administrator, or a user with the module's highest rights.
    if (startup::USER_STR() != " 0" && startup::POZIOM_UPR() != 0) {
        ask("Brak praw do odtwarzania!.");
        return false;
    }
    ArchiveControl control;
    Value catalogue;
    bool ok = RESTGETDIR(control, catalogue, true) && RESTMODULE(catalogue, types);
    if (ok && confirm.is_block()) ok = !screen::call_block(confirm, {catalogue}).empty();
    if (ok) ok = RESTORE(control, catalogue);
    tables::ERASECHECKED();
    if (catalogue_out) *catalogue_out = catalogue;
    if (control_out) *control_out = control;
    return ok;
}

void register_archive_functions() {
    registry().add("MODULEARCHIVE", [](Args) { return Value(MODULEARCHIVE()); });
    registry().add("MODULERESTORE", [](Args) { return Value(MODULERESTORE()); });
}

}  // namespace vk::data_sets
