#include "tables/opener.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "tables/file_utils.h"
#include "tables/archive.h"
#include "tables/catalogue.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;
using startup::alert;

constexpr char kEnterOrEsc[] = "   Naciśnij ENTER lub ESC   ";
constexpr char kPathLock[] = "PATHLOCK.$$$";
constexpr int kConversionArea = 8;
// Tables numbered up to this open in the work area of their number; the suite's higher-numbered tables open in
// a remembered free area.
constexpr int kLastNumberedArea = 250;

// The key and FOR texts an index file of an area was built or opened with by the program: reopening it keeps
// them, rather than compiling the texts stored in the file.
struct KnownIndexes {
    std::string table;  // host path of the table they belong to
    std::map<std::string, std::pair<std::string, std::string>> files;
};

struct OpenerState {
    std::map<int, std::string> checked;  // work area -> DBF path checked there this session
    std::map<int, KnownIndexes> known_indexes;
};

OpenerState& opener_state() {
    static OpenerState s;
    return s;
}

struct Mode {
    bool reuse = false, shared = false, exclusive = false, reorganise = false, reindex = false,
         create = false, no_questions = false, silent = false, ignore_lock = false, skip_check = false,
         exact = false, no_indexes = false, close_after = false;
};

bool& opens_exclusive() {
    static bool exclusive = false;
    return exclusive;
}

Mode parse_mode(std::string_view text) {
    Mode m;
    for (char c : text::upper(text)) {
        switch (c) {
            case 'O':
                m.reuse = true;
                break;
            case 'H':
                m.shared = true;
                break;
            case 'X':
                m.exclusive = true;
                break;
            case 'R':
                m.reorganise = true;
                break;
            case 'I':
                m.reindex = true;
                break;
            case 'A':
                m.create = true;
                break;
            case 'P':
                m.no_questions = true;
                break;
            case 'E':
                m.silent = true;
                break;
            case 'L':
                m.ignore_lock = true;
                break;
            case 'S':
                m.skip_check = true;
                break;
            case 'T':
                m.exact = true;
                break;
            case 'N':
                m.no_indexes = true;
                break;
            case 'C':
                m.close_after = true;
                break;
            default:
                break;
        }
    }
    // Without a letter of its own a table opens as the environment says (shared unless SETEXCLUSIVE).
    if (!m.exclusive && !m.shared) m.exclusive = opens_exclusive();
    if (m.reorganise || m.reindex) m.exclusive = true;
    return m;
}

using text::upper_trimmed;

bool file_exists(const std::string& program_path) {
    std::error_code ec;
    return fs::exists(os::to_host(program_path), ec);
}

// The text of an error: its description and, when the system gave a code, the system's text of it.
std::string error_text(const ErrorInfo& e) {
    std::string t = startup::ERRDESC(e);
    if (e.os_code != 0) t += startup::ERRDOS(e);
    return t;
}

// The system's text of an operating-system error code, as a line of a message.
std::string os_error_text(int code) {
    ErrorInfo e;
    e.os_code = code;
    return startup::ERRDOS(e);
}

// Scratch names of the opener: "$" + seconds since midnight, made unique to this process and call.
std::string scratch_stem() {
    static int counter = 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return "$" + std::to_string(seconds) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

[[noreturn]] void raise_file_error(int gen_code, const std::string& file) {
    ErrorInfo e;
    e.gen_code = gen_code;
    e.filename = file;
    e.description = gen_code == gen::kCreate ? "Błąd tworzenia zbioru" : "Błąd otwarcia zbioru";
    throw_error(e);
}

// Shows a progress window of the screen toolkit when it is there.
void progress(const std::string& title, const std::string& text, double total, double done) {
    if (registry().exists("ODOMETER1")) call_by_name("ODOMETER1", title, text, total, done);
}

// A failure of the opener: the message (unless silent), the area closed, BLAD set.
class Failure {
  public:
    Failure(const Mode& mode, int area) : mode_(mode), area_(area) {}
    bool operator()(const std::string& text, const ErrorInfo* error = nullptr) const {
        if (!mode_.silent && !text.empty())
            alert(error ? text + ";" + error_text(*error) : text, {kEnterOrEsc});
        if (area_ > 0 && dbf::used(area_)) dbf::close(area_);
        if (Value* blad = vars().find("BLAD")) *blad = Value(1);
        return false;
    }

  private:
    const Mode& mode_;
    int area_;
};

// Puts the bottom row back on every way out.
class BottomRowGuard {
  public:
    BottomRowGuard() { retry_screen().save_bottom_row(); }
    ~BottomRowGuard() { retry_screen().restore_bottom_row(); }
};

// Opens the table in the current area, waiting while another program holds it exclusively.
bool open_waiting(const TableDescriptor& d, const std::string& path, const Mode& m, ErrorInfo* error) {
    dbf::OpenOptions options;
    options.exclusive = m.exclusive;  // H: shared, whatever else; the environment opens tables shared
    options.alias = d.alias;
    double budget = wait_budget("PRNTF");
    RetryScreen& ui = retry_screen();
    ui.save_bottom_row();
    bool ok = false;
    for (;;) {
        ErrorInfo e;
        bool opened = false;
        dbf::select(d.number);
        // A unit of another station that holds the table (at work, or being played back after a failure) is
        // waited for as a station holding it exclusively: its files are not what they will be.
        if (held_by_unit(os::to_host(path))) {
            e.gen_code = gen::kOpen;
            e.os_code = 32;
            e.can_default = true;
            e.description = "Błąd otwarcia: zbiór jest używany";
            e.filename = path;
        } else if (run_protected([&] { opened = dbf::use(path, options); }, &e) && opened) {
            ok = true;
            break;
        }
        *error = e;
        const bool in_use = e.gen_code == gen::kOpen && e.os_code == 32 && e.can_default;
        if (!in_use) break;
        ui.show_message("Proszę czekać na dostęp do zbioru " + path + " ...");
        if (ui.wait_for_esc(0.5)) break;
        budget -= 0.5;
        if (budget < 0) break;
    }
    ui.restore_bottom_row();
    return ok;
}

}  // namespace

std::optional<dbf::Structure> NEWSTRUCTURE(const std::vector<FieldEntry>& list, std::string* error) {
    // The widths the list gives by number, each name at its widest.
    std::map<std::string, std::pair<int, int>> given;
    for (const auto& f : list) {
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
            if (of.empty()) return true;
            const auto ref = given.find(upper_trimmed(of));
            if (ref == given.end()) {
                if (error) *error = "Błędne odwołanie do pola " + of + " (" + what + ")";
                return false;
            }
            value = std::string_view(what) == "LEN" ? ref->second.first : ref->second.second;
            return true;
        };
        if (!taken(f.len_of, "LEN", len) || !taken(f.dec_of, "DEC", dec)) return std::nullopt;
        auto it =
            std::find_if(out.begin(), out.end(), [&](const dbf::FieldDef& d) { return d.name == name; });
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

namespace {

std::string unknown_type(const std::vector<FieldEntry>& list) {
    for (const auto& f : list)
        if (std::string_view("CNDLM").find(f.type) == std::string_view::npos) return f.name;
    return {};
}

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
    if (field.type == 'C' && v.is_text() && static_cast<int>(v.text().size()) > field.len)
        return Value(v.text().substr(0, static_cast<size_t>(field.len)));
    return v;
}

// Copies the table open in d's area into a new table of the new structure and puts it in the old one's place.
bool regenerate(const TableDescriptor& d, const std::string& path, const StructureChange& change,
                std::string* reason, ErrorInfo* error) {
    const std::string dir = upper_trimmed(d.dir_source);
    const std::string stem = scratch_stem();
    const std::string new_dbf = dir + stem + ".DBF", new_memo = dir + stem + ".DBT";
    const std::string saved_dbf = dir + stem + ".$$F", saved_memo = dir + stem + ".$$T";
    const std::string old_memo = path.substr(0, path.size() - 3) + "DBT";
    const int old_area = d.number;

    auto cleanup = [&] { delete_scratch(dir, stem); };
    bool copied = run_protected(
        [&] {
            if (!dbf::create(new_dbf, change.fields)) return;
            dbf::select(kConversionArea);
            dbf::OpenOptions options;
            options.exclusive = true;
            options.alias = "S_DBFOPEN";
            if (!dbf::use(new_dbf, options)) return;
            const dbf::Structure target = dbf::structure();
            dbf::select(old_area);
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
                    const Value converted = convert();
                    dbf::select(kConversionArea);
                    dbf::put(pos, fit(converted, target[static_cast<size_t>(pos - 1)]));
                }
                if (recno == 1 || recno % every == 0 || recno == total)
                    progress("Reorganizacja zbioru.", path, total, recno);
                dbf::select(old_area);
                dbf::skip(1);
            }
            dbf::set_deleted_hidden(hidden);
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
    dbf::close(old_area);

    // Put the new files in place; a file another station holds open cannot be renamed, and then nothing
    // changes.
    int code = dbf::rename_file(path, saved_dbf);
    const bool had_memo = code == 0 && file_exists(old_memo);
    if (code == 0 && had_memo) {
        code = dbf::rename_file(old_memo, saved_memo);
        if (code != 0) dbf::rename_file(saved_dbf, path);
    }
    if (code == 0) {
        code = dbf::rename_file(new_dbf, path);
        if (code == 0 && file_exists(new_memo)) {
            code = dbf::rename_file(new_memo, old_memo);
            if (code != 0) dbf::erase_file(path);
        }
        if (code != 0) {  // undo: the originals back under their names
            dbf::rename_file(saved_dbf, path);
            if (had_memo) dbf::rename_file(saved_memo, old_memo);
        }
    }
    if (code != 0) {
        *reason = "Błąd zarządzania zbiorami roboczymi" + os_error_text(code);
        error->description.clear();
        cleanup();
        return false;
    }
    dbf::erase_file(saved_dbf);
    if (had_memo) dbf::erase_file(saved_memo);
    return true;
}

std::string index_path(const TableDescriptor& d, const IndexEntry& i) {
    return upper_trimmed(d.dir_source + i.file);
}

std::string in_use_text(const std::string& file) {
    return "Skasowanie starego zbioru indeksowego;" + file +
           " nie jest możliwe;Prawdopodobnie zbiór w użyciu;z innego stanowiska.";
}

// Rebuilds every index of the descriptor from its own key and FOR expressions.
bool make_indexes(const TableDescriptor& d, const std::string& path, std::string* reason, ErrorInfo* error) {
    dbf::clear_indexes();
    const uint32_t records = dbf::lastrec();
    const double total = static_cast<double>(records) * static_cast<double>(d.indexes.size());
    term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    bool ok = true;
    for (size_t i = 0; i < d.indexes.size() && ok; ++i) {
        const IndexEntry& entry = d.indexes[i];
        const std::string file = index_path(d, entry);
        retry_screen().clear_message();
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
                if (!dbf::create_index(file, layout)) raise_file_error(gen::kCreate, file);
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

// An index file's name as the engine reports it, for comparison: upper case, ".NTX" added when it has none.
std::string index_name_key(std::string_view file) {
    std::string name = upper_trimmed(file);
    const size_t slash = name.find_last_of("\\:");
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".NTX";
    return name;
}

void remember_index(std::string_view file, const std::string& key, const std::string& for_cond) {
    KnownIndexes& known = opener_state().known_indexes[dbf::select()];
    const std::string table = dbf::table_path();
    if (known.table != table) known = KnownIndexes{table, {}};
    known.files[index_name_key(file)] = {key, for_cond};
}

// Opens an index file of the current table as the next order, with the texts the program gave it when known.
bool reopen_index(std::string_view file) {
    const auto known = opener_state().known_indexes.find(dbf::select());
    if (known != opener_state().known_indexes.end() && known->second.table == dbf::table_path()) {
        const auto texts = known->second.files.find(index_name_key(file));
        if (texts != known->second.files.end()) {
            const auto& [key, for_cond] = texts->second;
            return dbf::add_index(file, dbf::compile(key),
                                  for_cond.empty() ? dbf::Expression{} : dbf::compile(for_cond));
        }
    }
    return dbf::add_index(file);
}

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
                remember_index(index_path(d, entry), entry.key, entry.for_cond);
            }
        },
        error);
}

// Every open order must carry the descriptor's key and FOR condition (letter case aside). The orders are kept
// with the descriptor's expressions, so a file built with a FOR condition the entry does not have would lack the
// records that condition left out: it is rebuilt too.
bool keys_match(const TableDescriptor& d) {
    if (dbf::order_count() != static_cast<int>(d.indexes.size())) return false;
    for (size_t i = 0; i < d.indexes.size(); ++i) {
        const int order = static_cast<int>(i + 1);
        if (upper_trimmed(dbf::order_key(order)) != upper_trimmed(d.indexes[i].key)) return false;
        if (upper_trimmed(dbf::order_for(order)) != upper_trimmed(d.indexes[i].for_cond)) return false;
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

int area_for_remembered(TableDescriptor& d) {
    if (auto area = SELDICTSCAN(d.number)) return *area;
    const int area = FIRSTWORKAREA();
    SELDICTPUT(d.number, area, d.dbf);
    return area;
}

}  // namespace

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
        if (it->type == 'M' || it->type == 'D' || it->type == 'L') continue;  // their widths are fixed
        const int pos = static_cast<int>(it - out.fields.begin()) + 1;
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

namespace {

// The steps of DBFOPEN. Each returns false after reporting its failure through `fail`, or (declined) having closed
// the table without a message.

// Creates the table from its field list when the file is missing and the mode allows it; `created` tells.
bool create_if_missing(const TableDescriptor& d, const std::string& path, const Mode& m, const Failure& fail,
                       bool& created) {
    if (file_exists(path) || d.fields.empty() || !m.create) return true;
    const bool go = m.no_questions || m.silent || alert("Stworzyć brakujący zbiór " + path, {"Tak", "Nie"}) == 1;
    if (!go) return true;  // the open then fails
    const std::string probe = upper_trimmed(d.dir_source) + scratch_stem();
    {
        std::ofstream out(os::to_host(probe), std::ios::binary);
        if (!out) return fail("Błąd tworzenia zbioru roboczego " + path);
    }
    std::error_code ec;
    fs::remove(os::to_host(probe), ec);
    ErrorInfo e;
    const std::string bad = unknown_type(d.fields);
    if (!bad.empty()) {
        e.description = "Nieznany typ pola " + bad;
        return fail("Błąd tworzenia zbioru " + path, &e);
    }
    const auto structure = NEWSTRUCTURE(d.fields, &e.description);
    if (!structure) return fail("Błąd tworzenia zbioru " + path, &e);
    bool made = false;
    if (!run_protected([&] { made = dbf::create(path, *structure); }, &e) || !made)
        return fail("Błąd tworzenia zbioru " + path, &e);
    created = true;
    return true;
}

// A table whose file holds other records than its header counts, or whose last record is cut short, is reported;
// the engine works with the records the file holds, so nothing is cut away, and a reorganisation rewrites it.
void report_damage(const std::string& path, const Mode& m) {
    const dbf::TableDamage d = dbf::damage();
    if (!d || m.silent) return;
    std::string text = "Uszkodzony zbiór " + path;
    if (d.header_count != d.records)
        text += ";Nagłówek podaje rekordów: " + std::to_string(d.header_count) +
                ", zbiór zawiera: " + std::to_string(d.records);
    if (d.cut_bytes) text += ";Ostatni rekord (" + std::to_string(d.records) + ") jest niepełny";
    alert(text + ";Zalecana reorganizacja zbioru", {kEnterOrEsc});
}

// Compares the structure with the field list and converts the table when it is out of date; `checked` and
// `created` tell what was done.
bool check_structure(const TableDescriptor& d, const std::string& path, const Mode& m, const Failure& fail,
                     bool& checked, bool& created) {
    const int area = d.number;
    if (!((opener_state().checked[area] != path || m.reorganise || m.exact) && !m.skip_check)) return true;
    StructureChange change = COMPARESTRU(d.fields, dbf::structure(), m.exact);
    if (!change.error.empty()) return fail("Błąd kontroli struktury zbioru " + path + ";" + change.error);
    checked = true;
    if (m.reorganise && !change.changed) change.changed = true;  // rebuilt as it is
    if (!change.changed) return true;
    if (!m.silent && !m.reorganise && !m.no_questions &&
        alert("Nieaktualna struktura zbioru " + path, {"Aktualizacja", "Rezygnacja"}) != 1) {
        dbf::close(area);
        return false;
    }
    if (!unknown_type(d.fields).empty())
        return fail("Błąd aktualizacji zbioru " + path + ";Nieznany typ pola " + unknown_type(d.fields));
    std::string reason;
    ErrorInfo e;
    if (!regenerate(d, path, change, &reason, &e)) return fail("Błąd aktualizacji zbioru " + path + ";" + reason);
    if (!open_waiting(d, path, m, &e)) return fail(error_text(e));
    created = true;
    return true;
}

// Rebuilds the indexes when asked, when the table is new or an index file is missing, and again when a file
// cannot be opened or was built for another key; opens them all, order 1 active, at the first record.
bool make_sure_of_indexes(const TableDescriptor& d, const std::string& path, const Mode& m, const Failure& fail,
                          bool created) {
    if (m.no_indexes) return true;
    if (!created && foreign_index_differs(d))
        return fail("Błąd otwierania indeksów zbioru " + path + " (KLUCZ)");
    bool rebuild = m.reindex || created;
    for (const auto& entry : d.indexes)
        if (!file_exists(index_path(d, entry))) rebuild = true;
    std::string reason;
    ErrorInfo e;
    if (rebuild && !make_indexes(d, path, &reason, &e))
        return fail("Błąd tworzenia indeksów zbioru " + path + ";" + reason);
    bool opened = open_indexes(d, &e);
    if (!opened && !rebuild) {
        // An index that cannot be opened (broken by a reindex cut short) is rebuilt, and the user told so.
        const std::string broken = error_text(e);
        if (!make_indexes(d, path, &reason, &e))
            return fail("Błąd tworzenia indeksów zbioru " + path + " (KLUCZ);" + reason);
        opened = open_indexes(d, &e);
        if (opened && !m.silent)
            alert("Uszkodzony indeks zbioru " + path + ";" + broken + ";Indeksy zbioru zostały odbudowane",
                  {kEnterOrEsc});
    }
    if (!opened) return fail("Błąd otwierania indeksów zbioru " + path + ";" + error_text(e));
    if (!keys_match(d)) {
        if (!make_indexes(d, path, &reason, &e))
            return fail("Błąd tworzenia indeksów zbioru " + path + " (KLUCZ);" + reason);
        if (!open_indexes(d, &e))
            return fail("Błąd otwierania indeksów zbioru " + path + " (KLUCZ);" + error_text(e));
    }
    if (dbf::order_count() > 0) dbf::set_order(1);
    dbf::go_top();
    return true;
}

}  // namespace

bool SETEXCLUSIVE(bool on) {
    const bool was = opens_exclusive();
    opens_exclusive() = on;
    return was;
}

bool DBFOPEN(TableDescriptor& caller, std::string_view mode_text) {
    Mode m = parse_mode(mode_text);
    if (GETOPENMODE()) caller.number = area_for_remembered(caller);
    BottomRowGuard bottom_row;
    const TableDescriptor d = caller;
    const int area = d.number;
    const std::string path = upper_trimmed(d.dir_source + d.dbf);
    const Failure fail(m, area);
    dbf::select(area);

    if (m.reuse && dbf::used(area) && upper_trimmed(dbf::alias(area)) == d.alias &&
        opener_state().checked[area] == path)
        return true;

    if (!d.alias.empty()) {
        const int other = dbf::area_of(d.alias);
        if (other > 0) dbf::close(other);
    }
    if (dbf::used(area)) dbf::close(area);
    dbf::select(area);

    if (!m.ignore_lock) {
        while (!ISPATHFREE(d.dir_source)) {
            if (m.silent) return fail("");
            if (alert("Brak dostępu do katalogu zbioru: " + path, {"Powtórz", "Przerwij"}) != 1)
                return fail("");
        }
    }

    // A unit of changes abandoned part way in this directory is played back before anything is read, and a
    // restore of a group broken off there finished or undone (never while a restore holds the directory).
    recover_and_report(os::to_host(path).parent_path());
    finish_group_swap_locked(d.dir_source);

    bool created = false, checked_now = false;
    if (!create_if_missing(d, path, m, fail, created)) return false;
    ErrorInfo e;
    if (!open_waiting(d, path, m, &e)) return fail(error_text(e));
    report_damage(path, m);
    if (!check_structure(d, path, m, fail, checked_now, created)) return false;
    if (!make_sure_of_indexes(d, path, m, fail, created)) return false;

    if (checked_now) opener_state().checked[area] = path;
    if (m.close_after) dbf::close(area);
    dbf::select(area);
    return true;
}

bool DBFOPENALL(std::vector<TableDescriptor>& descriptors, std::string_view mode) {
    for (auto& d : descriptors)
        if (!DBFOPEN(d, mode)) return false;
    return true;
}

bool LOCKPATH(const std::string& directory, PathLock* lock) {
    const std::string file = upper_trimmed(directory) + kPathLock;
    const int handle = dbf::hold_file(file);
    if (handle == 0) return false;
    if (lock) *lock = PathLock{handle, file};
    return true;
}

void release_path_lock(const PathLock& lock) {
    dbf::release_held_file(lock.handle);
    dbf::erase_file(lock.file);
}

bool ISPATHFREE(const std::string& directory) {
    const std::string file = upper_trimmed(directory) + kPathLock;
    if (!file_exists(file)) return true;
    return dbf::erase_file(file) == 0;  // a lock nobody holds is left from an earlier run
}

std::string ERRRETFILE(int area) {
    if (area < 1 || area > 254) return {};
    const auto it = opener_state().checked.find(area);
    return it == opener_state().checked.end() ? std::string() : it->second;
}

void ERASECHECKED() {
    opener_state().checked.clear();
}

int FIRSTWORKAREA() {
    for (int area = 5; area < 250; ++area)
        if (!dbf::used(area)) return area;
    return 250;
}

bool KORAOPEN(int n, std::string_view alias, std::string_view mode, const FileNames* names,
              const std::optional<std::string>& directory) {
    BottomRowGuard bottom_row;
    // The suite's tables numbered above the work areas kept for table numbers open in a remembered area.
    struct RememberedAreas {
        bool was;
        explicit RememberedAreas(bool on) : was(on ? GETOPENMODE(true) : GETOPENMODE()) {}
        ~RememberedAreas() { GETOPENMODE(was); }
    } remembered(n > kLastNumberedArea);
    auto d = KORAFILE(n);
    if (!d) {
        if (!parse_mode(mode).silent) alert("Próba otwarcia nieznanego zbioru !", {"Naciśnij ENTER lub ESC"});
        return false;
    }
    KORAPREPARE(*d, alias, names, directory);
    return DBFOPEN(*d, mode);
}

bool KORAOPENALL(const std::vector<int>& numbers, std::string_view mode) {
    const std::string all_mode = std::string(mode) + "O";
    std::vector<TableDescriptor> prepared;
    int handles = 0;
    for (int n : numbers) {
        auto d = KORAFILE(n);
        if (!d) continue;
        KORAPREPARE(*d);
        handles += 2 + static_cast<int>(d->indexes.size());
        prepared.push_back(std::move(*d));
    }
    if (prepared.empty()) return false;
    if (!CAN_OPEN(Value(handles))) {
        for (int area = 4; area <= 250; ++area)
            if (dbf::used(area) && std::find(numbers.begin(), numbers.end(), area) == numbers.end())
                dbf::close(area);
    }
    for (;;) {
        bool all = true;
        for (auto& d : prepared) {
            if (!DBFOPEN(d, all_mode)) {
                all = false;
                break;
            }
        }
        if (all) return true;
        if (alert("Niepoprawne otwarcie zbiorów danych!;;Ponowić próbę?", {"Tak", "Nie"}) != 1) return false;
    }
}

void KORACLOSE(int number) {
    const int selected = dbf::select();
    int area = number;
    if (GETOPENMODE() || number > kLastNumberedArea) {
        if (auto recorded = SELDICTSCAN(number)) area = *recorded;
        SELDICTREMOVE(number);
    }
    if (area > 0 && dbf::used(area)) dbf::close(area);
    dbf::select(selected);
}

void KORACLOSE(std::string_view alias) {
    const int selected = dbf::select();
    const int area = dbf::area_of(alias);
    if (area > 0) dbf::close(area);
    dbf::select(selected);
}

void KORACLOSEALL(const std::vector<int>& numbers) {
    for (int n : numbers) KORACLOSE(n);
}

void DBCLOSEANY() {
    for (int area = 1; area <= 255; ++area)
        if (area != 1 && area != 3 && dbf::used(area)) dbf::close(area);
    SELDICTINIT();
}

std::optional<TableDescriptor> VEKFILE(std::string_view name) {
    std::optional<TableDescriptor> d;
    for (const char* function : {"KO_SOU", "KO_HELP", "KO_MAKE", "KO_GENER"}) {
        const std::string_view f(function);
        if (f == "KO_HELP") {
            d = KO_HELP(name);
        } else if (f == "KO_MAKE") {
            d = KO_MAKE(name);
        } else if (registry().exists(function)) {
            d = TableDescriptor::from_value(call_by_name(function, name));
        }
        if (d) break;
    }
    if (!d) return d;  // KO_RAK and KO_IW know no tables
    KORAPREPARE(*d);
    d->number = 250;
    for (int area = 1; area < 250; ++area) {
        if (!dbf::used(area)) {
            d->number = area;
            break;
        }
    }
    return d;
}

int VEKFOPEN(std::optional<TableDescriptor> d, std::string_view mode) {
    if (!d || !DBFOPEN(*d, mode)) return 0;
    ALWORKPUT(d->alias, d->number);
    return d->number;
}

int VEKOPEN(std::string_view name, std::string_view mode) {
    const int open = dbf::area_of(name);
    if (open > 0) return open;
    return VEKFOPEN(VEKFILE(name), mode);
}

void VEKCLOSE(std::string_view name) {
    const int area = ALWORKSCAN(std::string(name));
    if (area > 0) KORACLOSE(area);
    ALWORKREMOVE(std::string(name));
}

namespace {

// The DBF file of a user-system table as its descriptor writes it (directory and file name, not prepared).
std::optional<std::string> system_file(std::string_view name) {
    if (!registry().exists("KO_SOU")) return std::nullopt;
    const auto d = TableDescriptor::from_value(call_by_name("KO_SOU", name));
    if (!d || d->dbf.empty()) return std::nullopt;
    return upper_trimmed(d->dir_source + d->dbf);
}

}  // namespace

bool SYSFILEEXIST(std::string_view name) {
    const auto file = system_file(name);
    return file && file_exists(*file);
}

bool SYSFILEINIT(std::string_view name) {
    const auto file = system_file(name);
    if (!file) return false;
    if (file_exists(*file) && dbf::erase_file(*file) != 0) return false;
    const int selected = dbf::select();
    const int area = VEKOPEN(name, "AP");
    if (area > 0) VEKCLOSE(name);
    dbf::select(selected);
    return area > 0;
}

std::vector<std::string> INFOIND() {
    std::vector<std::string> files;
    for (int i = 1; i <= dbf::order_count(); ++i) files.push_back(dbf::order_file(i));
    return files;
}

bool RESTIND(const std::vector<std::string>& files) {
    dbf::clear_indexes();
    ErrorInfo e;
    return run_protected(
        [&] {
            for (const auto& f : files) reopen_index(f);
        },
        &e);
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
        },
        &e);
    term::restore_region(screen);
    if (ok) {
        remember_index(r.file, r.key, r.for_cond);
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

namespace {

// Plenty of file handles, so that the opener never has to close other tables to open one.
void raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::vector<std::string> texts_of(const Value& list) {
    std::vector<std::string> out;
    if (list.is_array())
        for (size_t i = 1; i <= list.size(); ++i) out.push_back(list.at(i).text_or());
    return out;
}

IndexRequest request_of(Args args) {
    IndexRequest r;
    r.file = arg(args, 0).text_or();
    r.key = arg(args, 1).text_or();
    r.while_cond = arg(args, 2).text_or();
    r.for_cond = arg(args, 3).text_or();
    r.next = static_cast<long>(arg(args, 4).num_or(0));
    r.rest = arg(args, 5).logical_or(false);
    r.descend = arg(args, 6).logical_or(false);
    r.unique = arg(args, 7).logical_or(false);
    return r;
}

std::optional<FileNames> names_of(const Value& v) {
    if (!v.is_array() || v.size() < 1) return std::nullopt;
    FileNames names;
    names.dbf = v.at(1).text_or();
    if (v.size() >= 2) names.ntx = texts_of(v.at(2));
    return names;
}

Value dbfopen_by_name(Args args) {
    const std::string mode = arg(args, 1).text_or();
    auto d = args.empty() ? std::nullopt : TableDescriptor::from_value(args[0]);
    if (!d) {
        if (!parse_mode(mode).silent) alert("Próba otwarcia nieznanego zbioru !", {"Naciśnij ENTER lub ESC"});
        return Value(false);
    }
    const bool ok = DBFOPEN(*d, mode);
    if (GETOPENMODE() && args[0].size() >= 1) args[0].at(1) = Value(d->number);
    return Value(ok);
}

}  // namespace

void register_opener_functions() {
    raise_open_file_limit();
    registry().add("DBFOPEN", dbfopen_by_name);
    registry().add("DBFOPENALL", [](Args args) {
        const Value& list = arg(args, 0);
        if (!list.is_array()) return Value(false);
        for (size_t i = 1; i <= list.size(); ++i) {
            std::vector<Value> one{list.at(i), arg(args, 1)};
            if (!dbfopen_by_name(Args(one)).logical_or(false)) return Value(false);
        }
        return Value(true);
    });
    registry().add("KORAOPEN", [](Args args) {
        const auto names = names_of(arg(args, 3));
        const std::optional<std::string> dir =
            arg(args, 4).is_text() ? std::optional<std::string>(arg(args, 4).text()) : std::nullopt;
        return Value(KORAOPEN(static_cast<int>(arg(args, 0).num_or(0)), arg(args, 1).text_or(),
                              arg(args, 2).text_or(), names ? &*names : nullptr, dir));
    });
    register_function("KORAOPENALL", &KORAOPENALL);
    registry().add("KORACLOSE", [](Args args) {
        const Value& x = arg(args, 0);
        if (x.is_number()) KORACLOSE(static_cast<int>(x.num()));
        if (x.is_text()) KORACLOSE(std::string_view(x.text()));
        return Value();
    });
    register_function("KORACLOSEALL", &KORACLOSEALL);
    register_function("DBCLOSEANY", &DBCLOSEANY);
    register_function("FIRSTWORKAREA", &FIRSTWORKAREA);
    register_function("VEKFILE", &VEKFILE);
    register_function(
        "VEKFOPEN",
        +[](Value d, std::string mode) { return VEKFOPEN(TableDescriptor::from_value(d), mode); });
    register_function("VEKOPEN", &VEKOPEN);
    register_function("SETEXCLUSIVE", &SETEXCLUSIVE);
    register_function("VEKCLOSE", &VEKCLOSE);
    register_function("SYSFILEEXIST", &SYSFILEEXIST);
    register_function("SYSFILEINIT", &SYSFILEINIT);
    registry().add("LOCKPATH", [](Args args) {
        PathLock lock;
        const bool ok = LOCKPATH(arg(args, 0).text_or(), &lock);
        if (ok && args.size() >= 2) args[1] = Value::make_array({Value(lock.handle), Value(lock.file)});
        return Value(ok);
    });
    register_function("ISPATHFREE", &ISPATHFREE);
    register_function("ERRRETFILE", &ERRRETFILE);
    register_function("ERASECHECKED", &ERASECHECKED);
    register_function("INFOIND", &INFOIND);
    register_function(
        "RESTIND", +[](Value list) { return list.is_array() && RESTIND(texts_of(list)); });
    register_function("DELINDEX", &DELINDEX);
    registry().add("CRTINDEX", [](Args args) { return Value(CRTINDEX(request_of(args))); });
    registry().add("ADDINDEX", [](Args args) { return Value(ADDINDEX(request_of(args))); });
    register_function("LASTINDEX", &LASTINDEX);
    register_function(
        "GETMED", +[] { return false; });
    register_function(
        "SQLCRTINDEX", +[] {});
}

}  // namespace vk::tables
