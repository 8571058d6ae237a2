/*
 * Repairs a DBF table whose structure repeats a column name. CHKDUPLSTR asks which column of each
 * duplicate pair to drop and copies every record, deleted ones included, into a uniquely named
 * work table in the same directory. It then renames the original and its memo to .BAK, renames the
 * work table to the original name and reopens it. Every failed step undoes the renames already
 * done and erases the work table. The return is 0 when repaired or nothing is repeated, 1 when
 * cancelled, -1 on failure.
 */
#include "tables/table_repair.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "tables/write_journal.h"

namespace fs = std::filesystem;

namespace vk::tables {
namespace {

// Right-aligns in five characters, so 3 becomes "    3"; the buffer fits any size_t. These are the
// column choice buttons.
std::string pos5(size_t pos) {
    char buf[24];  // any size_t
    std::snprintf(buf, sizeof buf, "%5zu", pos);
    return buf;
}

// The program path is converted to a host path first; any error counts as the file being absent.
bool host_file_exists(const std::string& program_path) {
    std::error_code ec;
    return fs::exists(os::to_host(program_path), ec);
}

// Replaces the last four characters with ".DBT". For example, "A.DBF" gives "A.DBT", and the
// backup "A.DBF.BAK" gives "A.DBF.DBT".
std::string memo_file_of(const std::string& table) {
    return table.substr(0, table.size() - 4) + ".DBT";
}

// Renames a table and, when there is one, its memo file; a table left without its memo is put back.
int rename_table(const std::string& from, const std::string& to, const std::string& from_memo,
                 const std::string& to_memo) {
    // A table without a memo file is renamed alone. If the memo rename fails, the table is renamed
    // back so the two stay paired, and the memo's error code is returned.
    if (const int rc = dbf::rename_file(from, to)) return rc;
    if (!host_file_exists(from_memo)) return 0;
    if (const int rc = dbf::rename_file(from_memo, to_memo)) {
        dbf::rename_file(to, from);
        return rc;
    }
    return 0;
}

void erase_table(const std::string& table, const std::string& memo) {
    dbf::erase_file(table);
    if (host_file_exists(memo)) dbf::erase_file(memo);
}

// A work table of a unique name in the directory, reserved by an exclusive create.
std::string reserve_work_table(const std::string& dir) {
    // Tries up to 100 names made from "TS", the process id modulo 100000 and the attempt number.
    // For example, pid 123456 at attempt 7 gives "TS234567.DBF". An empty string means every name
    // was taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            dir + "TS" + std::to_string(::getpid() % 100000) + std::to_string(attempt) + ".DBF";
        if (os::probe_create(name, true) == 0) return name;
    }
    return "";
}

// Copies every record (with its deletion mark) from the current area's columns at `keep` to the work table.
bool copy_records(int source, const std::vector<int>& keep, const dbf::Structure& structure,
                  const std::string& work) {
    // Area 0 from first_free means no area is free.
    const int target = dbf::first_free();
    if (target == 0) return false;
    dbf::AreaScope scope(target);
    if (!dbf::create(work, structure) ||
        !dbf::use(work, {.exclusive = true, .read_only = false, .alias = "TMPSTR__"}))
        return false;
    bool ok = true;
    {
        dbf::AreaScope from(source);
        const bool hidden = dbf::deleted_hidden();
        // Showing deleted records makes the copy keep them along with their marks; the previous
        // setting is restored afterwards.
        dbf::set_deleted_hidden(false);
        for (dbf::go_top(); !dbf::eof() && ok; dbf::skip()) {
            std::vector<Value> values;
            // Values are read while the source is selected; they are put by position, so column
            // i+1 of the work table receives the i-th kept column.
            for (int pos : keep) values.push_back(dbf::get(pos));
            const bool deleted = dbf::deleted();
            dbf::AreaScope to(target);
            ok = dbf::append();
            for (size_t i = 0; ok && i < values.size(); ++i) dbf::put(static_cast<int>(i) + 1, values[i]);
            if (ok && deleted) dbf::delete_record();
        }
        dbf::set_deleted_hidden(hidden);
    }
    dbf::commit();
    dbf::close();
    return ok;
}

}  // namespace

// With open set, the table is opened exclusively in the first free area; otherwise the current
// area is used.
int CHKDUPLSTR(std::string_view table, bool open) {
    if (open) {
        const int area = dbf::first_free();
        if (area == 0) return -1;
        dbf::select(area);
        if (!dbf::use(table, {.exclusive = true, .read_only = false, .alias = "SOURCE"})) return -1;
    }
    if (!dbf::used()) return -1;
    const dbf::Structure fields = dbf::structure();
    std::vector<bool> dropped(fields.size(), false);
    bool any = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        for (size_t j = i + 1; j < fields.size(); ++j) {
            // Once a column is dropped, it is skipped in later pairs. With three columns of one
            // name, (1,2) is asked first; dropping 2 leads to (1,3), and dropping 1 leads to
            // (2,3).
            if (dropped[i] || dropped[j] || fields[i].name != fields[j].name) continue;
            const int choice = startup::alert(
                "W tabeli występuje duplikat kolumny: " + fields[i].name + ";Wskaż, którą usunąć.",
                {pos5(i + 1), pos5(j + 1), "Rezygnacja"});
            // Any other answer cancels before anything is changed.
            if (choice != 1 && choice != 2) return 1;
            dropped[choice == 1 ? i : j] = true;
            any = true;
        }
    }
    if (!any) return 0;

    // Area, alias, exclusivity and path are kept so that reopen can bring the table back under the
    // same alias.
    const int area = dbf::select();
    const std::string alias = dbf::alias();
    const bool exclusive = dbf::exclusive();
    const std::string path = os::from_host(dbf::table_path());
    const auto reopen = [&] {
        dbf::select(area);
        dbf::use(path, {.exclusive = exclusive, .read_only = false, .alias = alias});
    };
    if (!exclusive) {
        startup::alert("Naprawa struktury wymaga wyłącznego dostępu do tabeli.");
        return -1;
    }
    // A pending unit's playback writes records back in the present layout, which may not change before it.
    if (!records_may_move(area)) return -1;
    const size_t slash = path.rfind('\\');
    // The work table goes in the table's own directory, or in the current one when the path has no
    // backslash.
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string work = reserve_work_table(dir);
    // The kept columns, each with its own data.
    std::vector<int> keep;
    dbf::Structure structure;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (dropped[i]) continue;
        keep.push_back(static_cast<int>(i) + 1);
        structure.push_back(fields[i]);
    }
    if (work.empty() || !copy_records(area, keep, structure, work)) {
        if (!work.empty()) erase_table(work, memo_file_of(work));
        startup::alert("Nie można utworzyć tabeli roboczej.");
        return -1;
    }
    // The original is closed before its files are renamed.
    dbf::select(area);
    dbf::close();

    const std::string memo = memo_file_of(path);
    give_old_permissions(path, work, memo, memo_file_of(work));
    const std::string backup = path + ".BAK";
    const std::string backup_memo = memo_file_of(backup);  // the backup stays a table the engine can open
    // If the user keeps an existing backup, the check below stops the repair.
    if (host_file_exists(backup)) {
        if (startup::alert("Kopia robocza tabeli " + backup + " istnieje. Usunąć ją ?", {"Tak", "Nie"}) ==
            1) {
            erase_table(backup, backup_memo);
        }
    }
    if (host_file_exists(backup) || rename_table(path, backup, memo, backup_memo) != 0) {
        erase_table(work, memo_file_of(work));
        startup::alert("Nie można utworzyć kopii tabeli przed naprawą.");
        reopen();
        return -1;
    }
    // When the work table cannot take the original name, the backup is renamed back first.
    if (rename_table(work, path, memo_file_of(work), memo) != 0) {
        rename_table(backup, path, backup_memo, memo);
        erase_table(work, memo_file_of(work));
        startup::alert("Nie można zmienić nazwy naprawionej tabeli na nazwę oryginalną.");
        reopen();
        return -1;
    }
    if (startup::alert("Naprawa struktury zakończyła sie sukcesem. Usunać kopię roboczą tabeli ?",
                       {"Tak", "Nie"}) == 1)
        erase_table(backup, backup_memo);
    reopen();
    return 0;
}

// The new table gets the old table's permissions. A new memo gets the old memo's permissions, or
// the table's when the old memo's are not known.
void give_old_permissions(const std::string& table, const std::string& new_table, const std::string& memo,
                          const std::string& new_memo) {
    const os::Permissions table_permissions = os::permissions_of(os::to_host(table));
    os::give_permissions(os::to_host(new_table), table_permissions);
    if (!host_file_exists(new_memo)) return;
    const os::Permissions memo_permissions = os::permissions_of(os::to_host(memo));
    os::give_permissions(os::to_host(new_memo), memo_permissions.known ? memo_permissions : table_permissions);
}

void register_table_repair_functions() {
    register_function("CHKDUPLSTR", &CHKDUPLSTR);
}

}  // namespace vk::tables
