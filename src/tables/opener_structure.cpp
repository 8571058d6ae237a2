// The structure of a table from its field list: a new table's, the comparison with a table's own, and the
// conversion of a table into the structure its list asks for.
#include "tables/opener.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "tables/internal/opener_parts.h"
#include "tables/table_repair.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;

// The work area where regenerate opens the new table; the old table stays in its own area, and
// each copied record moves between the two.
constexpr int kConversionArea = 8;

using text::upper_trimmed;

}  // namespace

// Works in two passes: the first gathers the widths given by number, each name at its widest, and
// the second builds the fields in order of first appearance. Example: NAZWA C 10, NAZWA C 20, then
// KOD with len_of NAZWA gives NAZWA 20 and KOD 20, since the reference reads the first pass's
// widest width.
std::optional<dbf::Structure> NEWSTRUCTURE(const std::vector<FieldEntry>& list, std::string* error) {
    // The widths the list gives by number, each name at its widest.
    std::map<std::string, std::pair<int, int>> given;
    for (const auto& f : list) {
        // Entries that take a width from another field add nothing here, so a name listed only
        // that way cannot be the target of another reference.
        if (!f.len_of.empty() || !f.dec_of.empty()) continue;
        auto& [len, dec] = given[upper_trimmed(f.name)];
        len = std::max(len, f.len);
        dec = std::max(dec, f.dec);
    }
    dbf::Structure out;
    for (const auto& f : list) {
        const std::string name = upper_trimmed(f.name);
        int len = f.len;
        int dec = f.dec;
        // A width taken from another field: that of the field as this list defines it.
        auto taken = [&](const std::string& of, const char* what, int& value) {
            // No reference: the entry keeps its own number.
            if (of.empty()) return true;
            const auto ref = given.find(upper_trimmed(of));
            if (ref == given.end()) {
                if (error) *error = "Błędne odwołanie do pola " + of + " (" + what + ")";
                return false;
            }
            // The same lookup serves both references, and the label chooses which half of the pair
            // is read.
            value = std::string_view(what) == "LEN" ? ref->second.first : ref->second.second;
            return true;
        };
        // The first reference that fails ends the whole build; the message is written only when
        // the caller passed somewhere to put it.
        if (!taken(f.len_of, "LEN", len) || !taken(f.dec_of, "DEC", dec)) return std::nullopt;
        auto it =
            std::find_if(out.begin(), out.end(), [&](const dbf::FieldDef& d) { return d.name == name; });
        // The first entry of a name fixes its position and type. Later entries widen len and dec
        // separately: N 10,2 and then N 8,3 give N 10,3.
        if (it == out.end()) {
            out.push_back(dbf::FieldDef{name, f.type, len, dec});
        } else {
            // The staged widening: the last entry's width, never narrower than an earlier one.
            it->len = std::max(it->len, len);
            it->dec = std::max(it->dec, dec);
        }
    }
    return out;
}

// Returns the name of the first entry whose type is not one of C, N, D, L or M, and an empty
// string when every type is one of them.
std::string unknown_type(const std::vector<FieldEntry>& list) {
    for (const auto& f : list)
        if (std::string_view("CNDLM").find(f.type) == std::string_view::npos) return f.name;
    return {};
}

namespace {

// Removes every file in the directory whose name starts with the stem and a dot, letter case
// aside, so the scratch .DBF, .DBT, .$$F and .$$T files go together. Errors go into ec and are
// passed over, so it always returns true. An empty directory means the current one.
bool delete_scratch(const std::string& dir, const std::string& stem) {
    std::error_code ec;
    const fs::path host_dir = os::to_host(dir.empty() ? "." : dir);
    const std::string prefix = text::lower(os::host_name(stem) + ".");
    for (const auto& entry : fs::directory_iterator(host_dir, ec)) {
        const std::string name = text::lower(entry.path().filename().string());
        if (name.rfind(prefix, 0) == 0) fs::remove(entry.path(), ec);
    }
    return true;
}

// A text value cut to the width of its field, as storing it would.
Value fit(const Value& v, const dbf::FieldDef& field) {
    // Only text going into a C field is cut, and other values pass unchanged: "ABCDEF" into C 4
    // gives "ABCD".
    if (field.type == 'C' && v.is_text() && static_cast<int>(v.text().size()) > field.len)
        return Value(v.text().substr(0, static_cast<size_t>(field.len)));
    return v;
}

}  // namespace

// Copies the table open in d's area into a new table of the new structure and puts it in the old one's place.
bool regenerate(const TableDescriptor& d, const std::string& path, const StructureChange& change,
                std::string* reason, ErrorInfo* error) {
    // The new files and the saved originals share one scratch stem in the table's own directory,
    // so a rename never moves a file to another directory.
    const std::string dir = upper_trimmed(d.dir_source);
    const std::string stem = scratch_stem();
    const std::string new_dbf = dir + stem + ".DBF", new_memo = dir + stem + ".DBT";
    const std::string saved_dbf = dir + stem + ".$$F", saved_memo = dir + stem + ".$$T";
    // The memo's name is the table's path with its last three characters replaced, so X.DBF gives
    // X.DBT.
    const std::string old_memo = path.substr(0, path.size() - 3) + "DBT";
    const int old_area = d.number;

    auto cleanup = [&] { delete_scratch(dir, stem); };
    bool copied = run_protected(
        [&] {
            // A plain return here still counts as run; the check after the copy treats a new file
            // that is not there as a failed creation.
            if (!dbf::create(new_dbf, change.fields)) return;
            dbf::select(kConversionArea);
            dbf::OpenOptions options;
            options.exclusive = true;
            options.alias = "S_DBFOPEN";
            if (!dbf::use(new_dbf, options)) return;
            // The target is read back from the opened file, so the positions used by put match the
            // fields as they were created.
            const dbf::Structure target = dbf::structure();
            dbf::select(old_area);
            // Order 0 walks the records in physical order, so recno counts upward for the progress
            // display.
            dbf::set_order(0);
            const bool hidden = dbf::deleted_hidden();
            dbf::set_deleted_hidden(true);  // deleted records are not copied
            const uint32_t total = dbf::lastrec();
            const uint32_t every = std::max<uint32_t>(1, total / 40);
            dbf::go_top();
            std::vector<Value> old_values;
            // A damaged memo goes over as empty: the reorganisation is what mends its table.
            ErrorHandlerScope damaged_memos([](ErrorInfo& e) -> ErrorAnswer {
                if (e.gen_code == gen::kCorruption && e.severity == 1 && e.can_default) return {};
                throw RuntimeError(e);
            });
            while (!dbf::eof()) {
                const uint32_t recno = dbf::recno();
                // Each field is looked up by name in the old table. A field the old table lacks
                // (pos 0) stays nil and is not put, so it keeps the blank value of a new record.
                old_values.assign(target.size(), Value());
                for (size_t i = 0; i < target.size(); ++i) {
                    const int pos = dbf::field_pos(target[i].name);
                    if (pos > 0) old_values[i] = dbf::get(pos);
                }
                dbf::select(kConversionArea);
                dbf::append();
                for (size_t i = 0; i < target.size(); ++i)
                    if (!old_values[i].is_nil())
                        dbf::put(static_cast<int>(i + 1), fit(old_values[i], target[i]));
                // A conversion may select or open other tables: its value goes into the new record all the
                // same.
                for (const auto& [pos, convert] : change.conversions) {
                    // After each conversion the new area is selected again, whatever area the
                    // conversion left current.
                    const Value converted = convert();
                    dbf::select(kConversionArea);
                    dbf::put(pos, fit(converted, target[static_cast<size_t>(pos - 1)]));
                }
                // Progress is shown on the first record, on every fortieth part and on the last:
                // with 1000 records that is 1, 25, 50 and so on up to 1000.
                if (recno == 1 || recno % every == 0 || recno == total)
                    progress("Reorganizacja zbioru.", path, total, recno);
                dbf::select(old_area);
                dbf::skip(1);
            }
            dbf::set_deleted_hidden(hidden);
            // The old table is closed so that its files can be renamed.
            dbf::close(old_area);
            dbf::select(kConversionArea);
            dbf::commit();
            dbf::close(kConversionArea);
        },
        error);
    if (!copied || !file_exists(new_dbf)) {
        if (dbf::used(kConversionArea)) dbf::close(kConversionArea);
        *reason = copied ? "Błąd tworzenia zbioru " + new_dbf : error_text(*error);
        cleanup();
        return false;
    }
    // The old area is closed before the files are renamed, because an open table's files could not
    // be moved.
    dbf::close(old_area);
    give_old_permissions(path, new_dbf, old_memo, new_memo);

    // Put the new files in place; a file another station holds open cannot be renamed, and then nothing
    // changes.
    int code = dbf::rename_file(path, saved_dbf);
    // Whether the saved memo must later be restored or erased depends on this flag.
    const bool had_memo = code == 0 && file_exists(old_memo);
    if (code == 0 && had_memo) {
        code = dbf::rename_file(old_memo, saved_memo);
        if (code != 0) dbf::rename_file(saved_dbf, path);
    }
    if (code == 0) {
        code = dbf::rename_file(new_dbf, path);
        if (code == 0 && file_exists(new_memo)) {
            code = dbf::rename_file(new_memo, old_memo);
            // If the new memo cannot take the old name, the new table is erased from that name so
            // the saved original can be renamed back.
            if (code != 0) dbf::erase_file(path);
        }
        if (code != 0) {  // undo: the originals back under their names
            dbf::rename_file(saved_dbf, path);
            if (had_memo) dbf::rename_file(saved_memo, old_memo);
        }
    }
    if (code != 0) {
        *reason = "Błąd zarządzania zbiorami roboczymi" + os_error_text(code);
        // On this path the message is carried by reason alone.
        error->description.clear();
        cleanup();
        return false;
    }
    // The saved originals are erased only after every rename has succeeded.
    dbf::erase_file(saved_dbf);
    if (had_memo) dbf::erase_file(saved_memo);
    return true;
}

// Starts from the current structure and appends any field the list adds, taking its position as
// the new size. Widths referenced with len_of and dec_of come from the current table here, not
// from the list. Example, without exact: current N 10,2 and entry N 12,2 give N 12,2, with the
// entry's conversion recorded at that field's position.
StructureChange COMPARESTRU(const std::vector<FieldEntry>& list, const dbf::Structure& current, bool exact) {
    StructureChange out;
    out.fields = current;
    auto find = [](auto& s, const std::string& name) {
        return std::find_if(s.begin(), s.end(), [&](const dbf::FieldDef& f) { return f.name == name; });
    };
    for (const auto& entry : list) {
        int len = entry.len;
        int dec = entry.dec;
        if (!entry.len_of.empty()) {
            const auto ref = find(current, upper_trimmed(entry.len_of));
            if (ref == current.end()) {
                out.error = "Błędne odwołanie do pola " + entry.len_of + " (LEN)";
                return out;
            }
            len = ref->len;
        }
        if (!entry.dec_of.empty()) {
            const auto ref = find(current, upper_trimmed(entry.dec_of));
            if (ref == current.end()) {
                out.error = "Błędne odwołanie do pola " + entry.dec_of + " (DEC)";
                return out;
            }
            dec = ref->dec;
        }
        const std::string name = upper_trimmed(entry.name);
        auto it = find(out.fields, name);
        if (it == out.fields.end()) {
            out.fields.push_back(dbf::FieldDef{name, entry.type, len, dec});
            if (entry.convert)
                out.conversions.emplace_back(static_cast<int>(out.fields.size()), entry.convert);
            out.changed = true;
            continue;
        }
        if (it->type != entry.type) {
            out.error = "Niezgodność typu pola " + name + " z wzorcem";
            return out;
        }
        // Memo, date and logical fields only have their type checked.
        if (it->type == 'M' || it->type == 'D' || it->type == 'L') continue;  // their widths are fixed
        const int pos = static_cast<int>(it - out.fields.begin()) + 1;
        // In exact mode any difference in len or dec sets both from the entry, in either
        // direction, and no conversion is recorded.
        if (exact) {
            if (it->len != len || it->dec != dec) {
                it->len = len;
                it->dec = dec;
                out.changed = true;
            }
        } else if (it->len < len || it->dec < dec) {
            it->len = len;
            it->dec = dec;
            if (entry.convert) out.conversions.emplace_back(pos, entry.convert);
            out.changed = true;
        }
    }
    return out;
}

}  // namespace vk::tables
