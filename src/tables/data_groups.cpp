/*
 * Checks and creates the files of data groups, and keeps the bookkeeping around groups and
 * departments. FINDFILES and CREATEFILES take a class's file list of {table, creation, archive}
 * entries. FINDFILES reports the required entries that are absent from a directory. CREATEFILES
 * copies the creatable entries from a source directory to a destination through GroupCreation,
 * which deletes what it made when any step fails. Group records live in the CLASS, ITEM and DEPTS
 * work areas, and CREATEREG queues sales and purchase groups whose departments
 * create_pending_departments adds later; four process-wide lists of verification marks are also
 * kept here.
 */
#include "tables/data_groups.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/path_helpers.h"
#include "tables/catalogue.h"
#include "tables/internal/kept_position.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::tables {

namespace {

namespace fs = std::filesystem;

// A name with * or ? is matched against the directory's contents instead of being checked as one
// file.
bool is_pattern(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// The program names of the files in a directory that match a mask.
std::vector<std::string> matching_files(const std::string& directory, std::string_view mask) {
    // Errors never throw: a missing or unreadable directory gives an empty list, and iteration
    // stops at the first error.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(os::to_host(directory), ec), end; !ec && it != end; it.increment(ec)) {
        // Subdirectories, and entries whose type cannot be read, are skipped.
        if (!it->is_regular_file(ec)) continue;
        // Names are compared and returned in program form, so callers can join them with
        // program-side directory paths.
        std::string name = os::program_name(it->path().filename().string());
        if (text::wildcard_match(mask, name)) names.push_back(std::move(name));
    }
    // Sorted so that files are copied in a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

// False for directories and on any filesystem error.
bool regular_file_exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(os::to_host(path), ec);
}

// A mask counts as present when at least one regular file matches it.
bool present_in(const std::string& directory, const std::string& name) {
    return is_pattern(name) ? !matching_files(directory, name).empty() : regular_file_exists(directory + name);
}

// The file name of an entry: the table's DBF for a number the catalogue knows, the text itself; none otherwise.
std::optional<std::string> entry_name(const DataClassFile& f) {
    if (const auto* text = std::get_if<std::string>(&f.table)) return *text;
    // A table number the catalogue does not know gives no name, and FINDFILES then skips the
    // entry.
    if (auto d = KORAFILE(std::get<int>(f.table))) return d->dbf;
    return std::nullopt;
}

// Creation modes 3, 4 and 5 must exist for FINDFILES to report a group complete.
bool required(const DataClassFile& f) {
    return f.creation == 3 || f.creation == 4 || f.creation == 5;
}

// Modes 1, 2, 4 and 5 are created by CREATEFILES, so mode 3 is checked but never created and mode
// 0 is neither.
bool creatable(const DataClassFile& f) {
    return f.creation == 1 || f.creation == 2 || f.creation == 4 || f.creation == 5;
}

// Shows progress through ODOMETER1 only when that function is registered; otherwise it does
// nothing.
void group_progress(std::string_view description, const std::string& text, double total, double done) {
    call_if_registered("ODOMETER1", Value("Tworzenie grupy danych: " + std::string(description)),
                              Value(text), Value(total), Value(done));
}

// Copies the files of one group and records every path it creates. On destruction it closes the
// SOURCE and DESTIN areas, and when any step failed it removes each recorded path. Files that
// existed before are never recorded, so cleanup only undoes this creation.
class GroupCreation {
  public:
    GroupCreation(std::string source, std::string destination, std::string_view description)
        : source_(std::move(source)), destination_(std::move(destination)), description_(description) {}

    ~GroupCreation() {
        dbf::close(dbf::area_of("SOURCE"));
        dbf::close(dbf::area_of("DESTIN"));
        if (!ok_) {
            std::error_code ec;
            for (const std::string& path : created_) fs::remove(os::to_host(path), ec);
        }
    }

    // Table n: an empty table with the source's structure, filled with the source's records when `copy`.
    bool table(int n, const std::string& name, bool copy, double total, double done) {
        // Each file takes two progress steps: done - 1 marks its preparation, and done marks its
        // copying.
        group_progress(description_, "Tworzenie  zbioru: " + name, total, done - 1);
        // The DBF and both possible memo files are recorded when absent beforehand, since opening
        // the new table may create them.
        const std::string stem = name.substr(0, name.rfind('.'));
        for (const std::string& file : {name, stem + ".DBT", stem + ".FPT"})
            if (!regular_file_exists(destination_ + file)) created_.push_back(destination_ + file);

        // A table number the catalogue lacks fails the whole group.
        std::optional<TableDescriptor> from = KORAFILE(n);
        if (!from) return fail();
        KORAPREPARE(*from, "SOURCE", nullptr, source_);
        if (!DBFOPEN(*from, "HN")) return fail();
        const int source_area = dbf::area_of("SOURCE");
        // The destination takes its description from the source, moved to work area 251 under
        // alias DESTIN in the destination directory. It has no indexes, and its fields are read
        // from the opened source file, so the copy matches the file on disk rather than the
        // catalogue.
        TableDescriptor to = *from;
        to.number = 251;
        to.alias = "DESTIN";
        to.dir_source = destination_;
        to.indexes.clear();
        to.fields.clear();
        {
            dbf::AreaScope scope(source_area);
            for (const dbf::FieldDef& f : dbf::structure()) to.fields.push_back({f.name, f.type, f.len, f.dec});
        }
        // On failure the alert is shown, and the destructor later removes whatever was already
        // recorded.
        if (!DBFOPEN(to, "XANP")) {
            startup::alert("Błąd tworzenia zbioru " + destination_ + name);
            return fail();
        }
        if (copy) {
            group_progress(description_, "Kopiowanie zbioru: " + name, total, done);
            const int destination_area = dbf::area_of("DESTIN");
            dbf::select(source_area);
            const int fields = dbf::field_count();
            // Every record is copied, deleted ones included. Values are read in the source area,
            // and the scope switches to the destination only for the append, returning to the
            // source before skip.
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                const bool was_deleted = dbf::deleted();
                std::vector<Value> values;
                for (int i = 1; i <= fields; ++i) values.push_back(dbf::get(i));
                dbf::AreaScope scope(destination_area);
                // A failed append fails the group, and the partly filled table is removed by the
                // destructor.
                if (!dbf::append()) return fail();
                for (int i = 1; i <= fields; ++i) dbf::put(i, values[i - 1]);
                // The deletion flag is replayed, so deleted records stay deleted in the copy.
                if (was_deleted) dbf::delete_record();
            }
        }
        // Committed and closed so that the next table can reuse the SOURCE and DESTIN aliases.
        dbf::commit_all();
        dbf::close(dbf::area_of("SOURCE"));
        dbf::close(dbf::area_of("DESTIN"));
        return true;
    }

    // A plain file copied in blocks.
    bool file(const std::string& name, double total, double done) {
        group_progress(description_, "Tworzenie  zbioru: " + name, total, done - 1);
        // The source is opened first, so a missing source leaves nothing recorded for cleanup.
        std::FILE* in = std::fopen(os::to_host(source_ + name).c_str(), "rb");
        if (!in) {
            startup::alert("Brak dostępu;do zbioru źródłowego: " + source_ + name + ";" +
                           startup::ERRDOSDESC(os::dos_error(errno)));
            return fail();
        }
        created_.push_back(destination_ + name);
        // The x flag makes the open fail when the file already exists, so an existing file is
        // never overwritten. Its path is popped on that failure so that cleanup cannot delete it.
        std::FILE* out = std::fopen(os::to_host(destination_ + name).c_str(), "wbx");
        if (!out) {
            const int error = errno;
            std::fclose(in);
            created_.pop_back();
            startup::alert("Brak dostępu;do zbioru docelowego: " + destination_ + name + ";" +
                           startup::ERRDOSDESC(os::dos_error(error)));
            return fail();
        }
        char block[2048];
        bool copied = true;
        int error = 0;
        for (;;) {
            const size_t got = std::fread(block, 1, sizeof block, in);
            if (got == 0) {
                // A zero read is either the end of the file or an error, told apart by ferror.
                if (std::ferror(in)) copied = false, error = errno;
                break;
            }
            if (std::fwrite(block, 1, got, out) != got) {
                copied = false, error = errno;
                break;
            }
            // Progress is refreshed after every block with the same step, so long copies keep the
            // display alive.
            group_progress(description_, "Kopiowanie zbioru: " + name, total, done);
        }
        // Closing the output can report a write error that was held back; the first error seen is
        // kept for the alert.
        if (std::fclose(out) != 0 && copied) copied = false, error = errno;
        std::fclose(in);
        if (!copied) {
            startup::alert("Błąd kopiowania zbioru: " + source_ + name + ";" +
                           startup::ERRDOSDESC(os::dos_error(error)));
            return fail();
        }
        return true;
    }

    // False once any table or file step has failed.
    bool done() const { return ok_; }

  private:
    bool fail() {
        ok_ = false;
        return false;
    }

    std::string source_, destination_;
    std::string description_;
    std::vector<std::string> created_;
    bool ok_ = true;
};

// Groups queued by CREATEREG until create_pending_departments adds their departments; one set
// number is shared by all of them.
struct PendingDepartments {
    double set = 0;
    std::vector<std::pair<double, std::string>> groups;  // {data-group number, type}
};

PendingDepartments& pending() {
    static PendingDepartments p;
    return p;
}

// Four lists of marked numbers, addressed as lists 1 to 4. List 3 starts with a 0 entry, which
// verification_faults ignores.
struct Marks {
    std::vector<double> lists[4];
};

Marks& marks() {
    static Marks m = [] {
        Marks fresh;
        fresh.lists[2].push_back(0);
        return fresh;
    }();
    return m;
}

// Converts a script array of {table, creation[, archive]}. Elements that are not arrays, that are
// shorter than 2, or whose first item is neither a number nor text are skipped. The archive keeps
// its default when only two items are given.
std::vector<DataClassFile> files_of(const Value& v) {
    std::vector<DataClassFile> files;
    if (!v.is_array()) return files;
    for (size_t i = 1; i <= v.size(); ++i) {
        const Value& e = v.at(i);
        if (!e.is_array() || e.size() < 2) continue;
        DataClassFile f;
        if (e.at(1).is_number())
            f.table = int_of(e.at(1));
        else if (e.at(1).is_text())
            f.table = e.at(1).text();
        else
            continue;
        f.creation = int_of(e.at(2));
        if (e.size() > 2) f.archive = int_of(e.at(3));
        files.push_back(std::move(f));
    }
    return files;
}

}  // namespace

// True when every required entry is present. Without a missing list it stops at the first gap;
// with one, it collects the full path of every gap. Entries that are not required, or whose table
// number the catalogue lacks, never count.
bool FINDFILES(std::string_view directory, const std::vector<DataClassFile>& files,
               std::vector<std::string>* missing) {
    const std::string dir = startup::PATHSLASH(directory);
    if (missing) missing->clear();
    bool all = true;
    for (const DataClassFile& f : files) {
        const std::optional<std::string> name = entry_name(f);
        if (!name || !required(f) || present_in(dir, *name)) continue;
        all = false;
        if (!missing) break;
        missing->push_back(dir + *name);
    }
    return all;
}

// Creates the creatable entries and restores the selected work area and the screen afterwards.
// Progress counts two steps per entry: with 3 files the total is 6, and the third file shows steps
// 3 and 4.
bool CREATEFILES(std::string_view source, std::string_view destination, const std::vector<DataClassFile>& files,
                 std::string_view description) {
    const std::string from = startup::PATHSLASH(source);
    const std::string to = startup::PATHSLASH(destination);
    const int area = dbf::select();
    const Value screen = call_if_registered("SSCREEN", std::vector<Value>{});
    bool ok = true;
    {
        GroupCreation creation(from, to, description);
        const double total = 2.0 * static_cast<double>(files.size());
        for (size_t i = 0; ok && i < files.size(); ++i) {
            const DataClassFile& f = files[i];
            // Creatable is tested before anything else, so skipped entries still consume their two
            // progress steps.
            if (!creatable(f)) continue;
            const double done = 2.0 * static_cast<double>(i);
            if (const int* n = std::get_if<int>(&f.table)) {
                const std::optional<TableDescriptor> d = KORAFILE(*n);
                // A numbered table is skipped when the source lacks its DBF or the destination
                // already has it. Its records are copied only for creation mode 5, while mode 4
                // creates it empty.
                if (!d || !regular_file_exists(from + d->dbf) || regular_file_exists(to + d->dbf)) continue;
                ok = creation.table(*n, d->dbf, f.creation == 5, total, done);
                continue;
            }
            const std::string& name = std::get<std::string>(f.table);
            // A mask expands to the matching files of the source directory; a plain name is taken
            // as one file.
            const std::vector<std::string> names =
                is_pattern(name) ? matching_files(from, name) : std::vector<std::string>{name};
            for (const std::string& one : names) {
                if (!regular_file_exists(from + one) || regular_file_exists(to + one)) continue;
                if (!(ok = creation.file(one, total, done))) break;
            }
        }
        // The group succeeds only if no step failed. The block ends here, so the destructor closes
        // the areas, and removes the created files on failure, before the area is restored.
        ok = ok && creation.done();
    }
    dbf::select(area);
    // RSCREEN runs only when SSCREEN returned a saved screen.
    if (!screen.is_nil()) call_if_registered("RSCREEN", std::vector<Value>{screen});
    return ok;
}

// Gives the next department code for the upper-cased first three characters of prefix. It scans
// DEPTS in natural order for the highest code with that head, comparing text, then adds one to the
// code's last three characters.
std::string GETNOREG(std::string_view prefix) {
    const std::string head = text::upper(prefix.substr(0, std::min<size_t>(3, prefix.size())));
    const int area = dbf::area_of("DEPTS");
    std::string last;
    if (area != 0) {
        dbf::AreaScope scope(area);
        const uint32_t record = dbf::recno();
        const int order = dbf::order();
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            const std::string code = text::upper(trimmed(dbf::get("DEPT")));
            // Example: with head "ABC" and codes "ABC007" and "ABC012", last becomes "ABC012", so
            // the result is "ABC013".
            if (code.starts_with(head) && code > last) last = code;
        }
        // The order and record of DEPTS are put back, so callers keep their position.
        dbf::set_order(order);
        dbf::go_to(record);
    }
    int next = 1;
    if (!last.empty()) {
        const std::string digits = last.size() >= 3 ? last.substr(last.size() - 3) : last;
        // Without DEPTS open, or with no matching code, the result ends in "001". "ABC999" gives
        // 999 + 1 = 1000, which the %1000 below turns into "ABC000".
        next = std::atoi(digits.c_str()) % 1000 + 1;
    }
    char number[8];
    std::snprintf(number, sizeof number, "%03d", next % 1000);
    return head + number;
}

// The key field of the last record in the given order, plus one. An alias that is not open, or an
// empty table, gives 1; the area's position is kept.
double next_number(std::string_view alias, const char* field, int order) {
    const int area = dbf::area_of(alias);
    if (area == 0) return 1;
    KeptPosition kept(area);
    dbf::AreaScope scope(area);
    dbf::set_order(order);
    dbf::go_bottom();
    return dbf::eof() ? 1 : dbf::get(field).num_or(0) + 1;
}

// Mode "A" is accepted unchanged, and any mode other than "A" or "D" is refused. Mode "D" locks
// CLASS and writes the next class number into the first element of buffer, growing it as needed; a
// failed lock refuses.
bool SP_CLASS(std::string_view mode, Value& buffer) {
    if (mode == "A") return true;
    if (mode != "D") return false;
    const int area = dbf::area_of("CLASS");
    if (area == 0) return false;
    dbf::AreaScope scope(area);
    if (!LOCKFILE()) return false;
    const double next = next_number("CLASS", "CLASS", 1);
    if (!buffer.is_array()) buffer = Value::make_array();
    while (buffer.size() < 1) buffer.push(Value());
    buffer.at(1) = Value::number(next, 0);
    return true;
}

// Writes the first four buffer elements to the current CLASS record and needs at least four. It
// then removes the group number from verification list 3.
void RP_CLASS(const Value& buffer) {
    const int area = dbf::area_of("CLASS");
    if (area == 0 || !buffer.is_array() || buffer.size() < 4) return;
    dbf::AreaScope scope(area);
    dbf::put("CLASS", buffer.at(1));
    dbf::put("NAME", buffer.at(2));
    dbf::put("TYPE", buffer.at(3));
    dbf::put("PATH", buffer.at(4));
    unmark_group(buffer.at(1).num_or(0));
}

// Seeks ITEM, in order 1, by SSS(set) followed by the type to find the group number. It then seeks
// CLASS by SSS(group) for its PATH. Both areas keep their positions, and directory stays untouched
// when either seek fails.
bool GETPATH(double set, std::string_view type, std::string& directory) {
    const int items = dbf::area_of("ITEM");
    const int groups = dbf::area_of("CLASS");
    if (items == 0 || groups == 0) return false;
    KeptPosition kept_items(items);
    KeptPosition kept_groups(groups);
    double group = 0;
    {
        dbf::AreaScope scope(items);
        dbf::set_order(1);
        if (!dbf::seek(Value(SSS(set) + std::string(type)))) return false;
        group = dbf::get("CLASS").num_or(0);
    }
    dbf::AreaScope scope(groups);
    dbf::set_order(1);
    if (!dbf::seek(Value(SSS(group)))) return false;
    directory = dbf::get("PATH").text_or();
    return true;
}

std::optional<std::string> GETPATHCLASS(double set, std::string_view type) {
    std::string directory;
    if (!GETPATH(set, type, directory)) return std::nullopt;
    return directory;
}

// Defaults to "202" for "03_BA2" and "201" for any other type. A readable sozmem.mem in the set's
// "00_SE0" directory overrides the default with its text entry, the last one found winning. A
// missing group or file keeps the default.
std::string GETACCOUNT(double set, std::string_view type) {
    const bool purchase = type == "03_BA2";
    std::string account = purchase ? "202" : "201";
    std::string directory;
    if (!GETPATH(set, "00_SE0", directory)) return account;
    std::string bytes;
    if (os::read_file(startup::PATHSLASH(directory) + "sozmem.mem", bytes) != 0) return account;
    const std::string_view wanted = purchase ? "MEMKONTOKO" : "MEMKONTOKL";
    for (const mem::Entry& e : mem::decode(bytes).entries)
        if (mem::same_stored_name(e.name, wanted) && e.value.is_text()) account = e.value.text();
    return account;
}

// Only the three invoice and purchase types are queued. Each call overwrites the set, so the last
// call's set applies to every queued group.
void CREATEREG(double set, double group, std::string_view type) {
    if (type != "03_BA1" && type != "03_BA2" && type != "03_BA5") return;
    pending().set = set;
    pending().groups.emplace_back(group, std::string(type));
}

void reset_pending_departments() {
    pending() = PendingDepartments{};
}

// The queue is copied and cleared first, so nothing stays queued after an early return or a
// failure. One code is computed before the loop and used for every department added. Queued
// "03_BA5" groups and groups that already have a department (order 2, keyed by group) are skipped.
bool create_pending_departments(std::string_view branch_name) {
    const PendingDepartments waiting = pending();
    reset_pending_departments();
    const int area = dbf::area_of("DEPTS");
    if (waiting.groups.empty() || area == 0) return true;
    const std::string code = GETNOREG(text::rtrim(branch_name).substr(0, 3));
    for (const auto& [group, type] : waiting.groups) {
        if (type == "03_BA5") continue;
        dbf::AreaScope scope(area);
        {
            KeptPosition kept(area);
            dbf::set_order(2);
            if (dbf::seek(Value(SSS(group)))) continue;
        }
        const std::string account = GETACCOUNT(waiting.set, type);
        // When ADDRECALL fails, the groups not yet handled are dropped, because the queue is
        // already empty.
        if (!ADDRECALL()) return false;
        const int width = dbf::field(dbf::field_pos("NAME")).len;
        std::string name(text::rtrim(branch_name));
        // The branch name is right-aligned to the NAME width: with width 10, "Shop" gets six
        // leading blanks. Longer names are cut to the width below.
        if (static_cast<int>(name.size()) < width) name.insert(0, static_cast<size_t>(width) - name.size(), ' ');
        dbf::put("DEPT", Value(code));
        dbf::put("NAME", Value(name.substr(0, static_cast<size_t>(width))));
        dbf::put("CLASS", Value::number(group, 0));
        dbf::put("BACCOUNT", Value(account));
        dbf::put("TYPE", Value(type == "03_BA2" ? "Z" : "S"));
        dbf::put("STATE", Value("O"));
        dbf::commit();
        dbf::unlock();
    }
    return true;
}

// Back to the starting state, in which list 3 holds a single 0.
void reset_verification_marks() {
    marks() = Marks{};
    marks().lists[2].push_back(0);
}

// Numbers outside lists 1 to 4 are ignored, and a number already in the list is not added twice.
void add_verification_mark(int list, double number) {
    if (list < 1 || list > 4) return;
    std::vector<double>& l = marks().lists[list - 1];
    if (std::find(l.begin(), l.end(), number) == l.end()) l.push_back(number);
}

bool verification_marked(int list, double number) {
    if (list < 1 || list > 4) return false;
    const std::vector<double>& l = marks().lists[list - 1];
    return std::find(l.begin(), l.end(), number) != l.end();
}

// Only list 3 is affected.
void unmark_group(double number) {
    std::erase(marks().lists[2], number);
}

// A fault is any entry in list 1 or 2, or a nonzero entry in list 3; list 4 never counts.
bool verification_faults() {
    const Marks& m = marks();
    return !m.lists[0].empty() || !m.lists[1].empty() ||
           std::any_of(m.lists[2].begin(), m.lists[2].end(), [](double n) { return n != 0; });
}

void register_data_group_functions() {
    // With a third argument, the full paths of the missing files are written back into it.
    registry().add("FINDFILES", [](Args a) {
        const std::vector<DataClassFile> files = files_of(arg(a, 1));
        if (a.size() < 3) return Value(FINDFILES(arg(a, 0).text_or(), files));
        std::vector<std::string> missing;
        const bool all = FINDFILES(arg(a, 0).text_or(), files, &missing);
        Value list = Value::make_array();
        for (const std::string& path : missing) list.push(Value(path));
        a[2] = list;
        return Value(all);
    });
    registry().add("CREATEFILES", [](Args a) {
        return Value(CREATEFILES(arg(a, 0).text_or(), arg(a, 1).text_or(), files_of(arg(a, 2)),
                                 arg(a, 3).text_or()));
    });
    registry().add("SP_CLASS", [](Args a) {
        // The buffer is the fourth argument and is updated in place.
        if (a.size() < 4) return Value(false);
        return Value(SP_CLASS(arg(a, 0).text_or(), a[3]));
    });
    registry().add("RP_CLASS", [](Args a) {
        RP_CLASS(arg(a, 3));
        return Value(true);
    });
    registry().add("GETPATH", [](Args a) {
        std::string directory;
        const bool found = GETPATH(arg(a, 0).num_or(0), arg(a, 1).text_or(), directory);
        // The directory is written back only when it was found and a third argument was passed.
        if (found && a.size() > 2) a[2] = Value(directory);
        return Value(found);
    });
    registry().add("GETPATHCLASS", [](Args a) {
        const std::optional<std::string> directory = GETPATHCLASS(arg(a, 0).num_or(0), arg(a, 1).text_or());
        // Nil when no directory is found.
        return directory ? Value(*directory) : Value();
    });
    registry().add("GETACCOUNT",
                   [](Args a) { return Value(GETACCOUNT(arg(a, 0).num_or(0), arg(a, 1).text_or())); });
    registry().add("CREATEREG", [](Args a) {
        CREATEREG(arg(a, 0).num_or(0), arg(a, 1).num_or(0), arg(a, 2).text_or());
        return Value(true);
    });
    registry().add("GETNOREG", [](Args a) { return Value(GETNOREG(arg(a, 0).text_or())); });
    register_set_verification_functions();
}

}  // namespace vk::tables
