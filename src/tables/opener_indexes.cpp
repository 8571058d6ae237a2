// The indexes of tables: the opener's rebuilding, opening and key check of a table's own indexes, and the
// extra indexes made on an open table.
#include "tables/opener.h"

#include <algorithm>

#include "platform/calls/error.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/work_areas.h"
#include "tables/internal/opener_parts.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

using startup::alert;
using text::upper_trimmed;

[[noreturn]] void raise_file_error(int gen_code, const std::string& file) {
    ErrorInfo e;
    e.gen_code = gen_code;
    e.filename = file;
    e.description = gen_code == gen::kCreate ? "Błąd tworzenia zbioru" : "Błąd otwarcia zbioru";
    throw_error(e);
}

}  // namespace

std::string index_path(const TableDescriptor& d, const IndexEntry& i) {
    return upper_trimmed(d.dir_source + i.file);
}

namespace {

std::string in_use_text(const std::string& file) {
    return "Skasowanie starego zbioru indeksowego;" + file +
           " nie jest możliwe;Prawdopodobnie zbiór w użyciu;z innego stanowiska.";
}

}  // namespace

// Rebuilds every index of the descriptor from its own key and FOR expressions.
bool make_indexes(const TableDescriptor& d, const std::string& path, std::string* reason, ErrorInfo* error) {
    dbf::clear_indexes();
    // A new index keeps the mode and group of the one it replaces; one made where none was (erased by a restore)
    // takes the table's.
    const os::Permissions table_permissions = os::permissions_of(os::to_host(path));
    const uint32_t records = dbf::lastrec();
    const double total = static_cast<double>(records) * static_cast<double>(d.indexes.size());
    term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    bool ok = true;
    for (size_t i = 0; i < d.indexes.size() && ok; ++i) {
        const IndexEntry& entry = d.indexes[i];
        const std::string file = index_path(d, entry);
        retry_screen().clear_message();
        os::Permissions kept = os::permissions_of(os::to_host(file));
        if (!kept.known) kept = table_permissions;
        if (file_exists(file)) {
            const int code = dbf::erase_file(file);
            if (code != 0) {
                *reason = in_use_text(file) + os_error_text(code);
                ok = false;
                break;
            }
        }
        ok = run_protected(
            [&] {
                dbf::IndexPlan layout;
                layout.key = dbf::compile(entry.key);
                if (!entry.for_cond.empty()) layout.for_cond = dbf::compile(entry.for_cond);
                layout.unique = entry.unique;
                layout.progress_every = std::max<uint32_t>(1, records / 40);
                const double base = static_cast<double>(records) * static_cast<double>(i);
                layout.progress = [&](uint32_t done, uint32_t) {
                    progress("Indeksowanie zbioru: " + path, "Indeks: " + file, total, base + done);
                };
                if (!join_before_making(os::to_host(file)) || !dbf::create_index(file, layout))
                    raise_file_error(gen::kCreate, file);
                os::give_permissions(os::to_host(file), kept);
                dbf::commit();
                dbf::clear_indexes();
            },
            error);
        if (!ok) *reason = error_text(*error);
    }
    dbf::clear_indexes();
    term::restore_region(screen);
    return ok;
}

namespace {

// An index file's name as the engine reports it, for comparison: upper case, ".NTX" added when it has none.
std::string index_name_key(std::string_view file) {
    std::string name = upper_trimmed(file);
    const size_t slash = name.find_last_of("\\:");
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".NTX";
    return name;
}

void remember_index(std::string_view file, const std::string& key, const std::string& for_cond, bool whole) {
    KnownIndexes& known = opener_state().known_indexes[dbf::select()];
    const std::string table = dbf::table_path();
    if (known.table != table) known = KnownIndexes{table, {}};
    known.files[index_name_key(file)] = {key, for_cond, whole};
}

// What the program knows of an index file of the current area's table; null when nothing.
const KnownIndex* known_index(std::string_view file) {
    const auto known = opener_state().known_indexes.find(dbf::select());
    if (known == opener_state().known_indexes.end() || known->second.table != dbf::table_path()) return nullptr;
    const auto texts = known->second.files.find(index_name_key(file));
    return texts == known->second.files.end() ? nullptr : &texts->second;
}

// Opens an index file of the current table as the next order, with the texts the program gave it when known.
bool reopen_index(std::string_view file) {
    if (const KnownIndex* known = known_index(file))
        return dbf::add_index(file, dbf::compile(known->key),
                              known->for_cond.empty() ? dbf::Expression{} : dbf::compile(known->for_cond));
    return dbf::add_index(file);
}

}  // namespace

bool open_indexes(const TableDescriptor& d, ErrorInfo* error) {
    dbf::clear_indexes();
    return run_protected(
        [&] {
            // Kept with the descriptor's key and FOR, never with texts compiled from the file; a file built for
            // another key is caught by the key check and rebuilt.
            for (const auto& entry : d.indexes) {
                dbf::Expression key = dbf::compile(entry.key);
                dbf::Expression for_cond;
                if (!entry.for_cond.empty()) for_cond = dbf::compile(entry.for_cond);
                if (!dbf::add_index(index_path(d, entry), std::move(key), std::move(for_cond)))
                    raise_file_error(gen::kOpen, index_path(d, entry));
                remember_index(index_path(d, entry), entry.key, entry.for_cond, entry.for_cond.empty());
            }
        },
        error);
}

bool mark_emptied_orders() {
    bool marked = false;
    for (int i = 1; i <= dbf::order_count(); ++i) {
        const KnownIndex* known = known_index(dbf::order_file(i));
        if (!known || !known->whole) continue;
        // A tree whose pages cannot be read is marked for rebuild by the reading itself.
        ErrorInfo e;
        bool emptied = false;
        if (!run_protected([&] { emptied = dbf::mark_if_emptied(i); }, &e))
            emptied = e.gen_code == gen::kCorruption && e.sub_code == dbf::kBrokenIndex;
        marked = marked || emptied;
    }
    return marked;
}

// Every open order must carry the descriptor's key and FOR condition (letter case aside), and the key size the
// key gives on this table. The orders are kept with the descriptor's expressions, so a file built with a FOR
// condition the entry does not have would lack the records that condition left out, and one built over fields of
// other widths would cut or pad its keys: they are rebuilt too.
bool keys_match(const TableDescriptor& d) {
    if (dbf::order_count() != static_cast<int>(d.indexes.size())) return false;
    for (size_t i = 0; i < d.indexes.size(); ++i) {
        const int order = static_cast<int>(i + 1);
        if (upper_trimmed(dbf::order_key(order)) != upper_trimmed(d.indexes[i].key)) return false;
        if (upper_trimmed(dbf::order_for(order)) != upper_trimmed(d.indexes[i].for_cond)) return false;
        if (!dbf::order_fits_key(order)) return false;
    }
    return true;
}

// Whether an existing index file whose key was chosen by this system (over another module's table) holds
// another key or FOR condition than its entry: that file belongs to the owning module and is left alone.
bool foreign_index_differs(const TableDescriptor& d) {
    bool differs = false;
    for (const auto& entry : d.indexes) {
        if (!entry.ours || !file_exists(index_path(d, entry))) continue;
        dbf::clear_indexes();
        ErrorInfo e;
        const bool read = run_protected(
            [&] {
                if (!dbf::add_index(index_path(d, entry))) {
                    differs = true;
                    return;
                }
                differs = upper_trimmed(dbf::order_key(1)) != upper_trimmed(entry.key) ||
                          upper_trimmed(dbf::order_for(1)) != upper_trimmed(entry.for_cond);
            },
            &e);
        if (!read) differs = true;
        if (differs) break;
    }
    dbf::clear_indexes();
    return differs;
}

std::vector<std::string> INFOIND() {
    std::vector<std::string> files;
    for (int i = 1; i <= dbf::order_count(); ++i) files.push_back(dbf::order_file(i));
    return files;
}

bool RESTIND(const std::vector<std::string>& files) {
    dbf::clear_indexes();
    ErrorInfo e;
    const bool ok = run_protected(
        [&] {
            for (const auto& f : files) reopen_index(f);
        },
        &e);
    mark_emptied_orders();
    return ok;
}

void DELINDEX(std::string_view name) {
    std::vector<std::string> files = INFOIND();
    const std::string prefix = text::upper(name);
    const auto it = std::find_if(files.begin(), files.end(),
                                 [&](const std::string& f) { return text::upper(f).rfind(prefix, 0) == 0; });
    if (it == files.end()) return;
    files.erase(it);
    RESTIND(files);
}

bool CRTINDEX(const IndexRequest& r) {
    retry_screen().clear_message();
    const os::Permissions kept = os::permissions_of(os::to_host(r.file));  // the new index keeps them
    if (file_exists(r.file)) {
        const int code = dbf::erase_file(r.file);
        if (code != 0) {
            alert(in_use_text(r.file) + os_error_text(code), {kEnterOrEsc});
            return false;
        }
    }
    ErrorInfo e;
    term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    const bool ok = run_protected(
        [&] {
            dbf::IndexPlan layout;
            layout.key = dbf::compile(r.key);
            if (!r.for_cond.empty()) layout.for_cond = dbf::compile(r.for_cond);
            if (!r.while_cond.empty()) layout.while_cond = dbf::compile(r.while_cond);
            layout.next = r.next;
            layout.rest = r.rest;
            layout.descend = r.descend;
            layout.unique = r.unique;
            const uint32_t last = dbf::lastrec();
            const uint32_t every = std::max<uint32_t>(1, last / 40);
            layout.progress_every = every;
            uint32_t counter = 1;
            layout.progress = [&](uint32_t, uint32_t) {
                progress("Indeksowanie bieżącego zbioru", "Indeks: " + r.file, last, counter);
                counter += every;
            };
            if (!dbf::create_index(r.file, layout)) raise_file_error(gen::kCreate, r.file);
            os::give_permissions(os::to_host(r.file), kept);
        },
        &e);
    term::restore_region(screen);
    if (ok) {
        remember_index(r.file, r.key, r.for_cond, false);
        return true;
    }
    std::string conditions;
    if (!r.for_cond.empty()) conditions += "Warunek for: " + r.for_cond + " ";
    if (!r.while_cond.empty()) conditions += "Warunek while: " + r.while_cond + " ";
    if (!conditions.empty()) alert(conditions, {kEnterOrEsc});
    alert(error_text(e), {kEnterOrEsc});
    return false;
}

bool ADDINDEX(const IndexRequest& r) {
    const std::vector<std::string> previous = INFOIND();
    const AreaState where = SAREA();
    if (!CRTINDEX(r)) {
        RESTIND(previous);
        RAREA(where);
        dbf::select(where.area);
        return false;
    }
    std::vector<std::string> files = previous;
    files.push_back(r.file);
    RESTIND(files);
    dbf::set_order(static_cast<int>(files.size()));
    dbf::go_top();
    return true;
}

int LASTINDEX() {
    return dbf::order_count();
}

}  // namespace vk::tables
