#include "tables/opener.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "tables/file_utils.h"
#include "tables/archive.h"
#include "tables/catalogue.h"
#include "tables/internal/opener_parts.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;
using startup::alert;

constexpr char kPathLock[] = "PATHLOCK.$$$";
// Tables numbered up to this open in the work area of their number; the suite's higher-numbered tables open in
// a remembered free area.
constexpr int kLastNumberedArea = 250;

}  // namespace

OpenerState& opener_state() {
    static OpenerState s;
    return s;
}

namespace {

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

}  // namespace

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

// Shows a progress window of the screen toolkit when it is there.
void progress(const std::string& title, const std::string& text, double total, double done) {
    if (registry().exists("ODOMETER1")) call_by_name("ODOMETER1", title, text, total, done);
}

namespace {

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
        // Records past the header's count that a unit not yet played back may have appended are not shown:
        // its playback cuts them off.
        options.header_count = pending_unit_names(os::to_host(path));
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

namespace {

int area_for_remembered(TableDescriptor& d) {
    if (auto area = SELDICTSCAN(d.number)) return *area;
    const int area = FIRSTWORKAREA();
    SELDICTPUT(d.number, area, d.dbf);
    return area;
}

}  // namespace

bool joins_before_making(const std::string& path, const dbf::Structure& fields) {
    const std::filesystem::path host = os::to_host(path);
    if (!join_before_making(host)) return false;
    if (std::none_of(fields.begin(), fields.end(), [](const dbf::FieldDef& f) { return f.type == 'M' || f.type == 'm'; }))
        return true;
    const std::string ext = host.extension().string();
    std::filesystem::path memo = host;
    memo.replace_extension(ext.size() > 1 && ext[1] >= 'a' && ext[1] <= 'z' ? ".dbt" : ".DBT");
    return join_before_making(memo);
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
    if (!run_protected([&] { made = joins_before_making(path, *structure) && dbf::create(path, *structure); }, &e) ||
        !made)
        return fail("Błąd tworzenia zbioru " + path, &e);
    created = true;
    return true;
}

// A table whose file holds other records than its header counts, or whose last record is cut short, is
// reported; the engine works with the records the file holds, so nothing is cut away, and a reorganisation
// rewrites it. A unit stopped part way whose journal names the table explains it: its playback, still to
// come, cuts back what it appended, and no reorganisation may run before it.
void report_damage(const std::string& path, const Mode& m) {
    const dbf::TableDamage d = dbf::damage();
    if (!d || m.silent || pending_unit_names(os::to_host(path))) return;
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
    // The rebuilt table holds its records at other places: a unit's playback still to come would put its
    // records back over others.
    if (pending_unit_names(os::to_host(path)))
        return fail("Błąd aktualizacji zbioru " + path + ";" + pending_unit_reason());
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
// cannot be opened or was built for another key; opens them all.
bool rebuild_indexes_as_needed(const TableDescriptor& d, const std::string& path, const Mode& m,
                               const Failure& fail, bool created) {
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
    return true;
}

// The table's index rebuild lock, held in its area until this goes.
class IndexRebuildLock {
  public:
    explicit IndexRebuildLock(const Mode& m) : mode_(m), area_(dbf::select()) {}
    ~IndexRebuildLock() { release(); }
    // Waits by the retry rule while another station rebuilds the indexes (rebuilding: while anyone reads them).
    bool take(const std::string& path, bool rebuilding) {
        release();
        held_ = LOOPTIMEOUTED([rebuilding] { return dbf::lock_index_rebuild(rebuilding); },
                              "Proszę czekać na dostęp do zbioru " + path, wait_budget("PRNTF"),
                              !mode_.silent && !mode_.no_questions,
                              "Indeksy zbioru " + path + " są odbudowywane na innym stanowisku");
        return held_;
    }
    void release() {
        if (!held_) return;
        held_ = false;
        if (!dbf::used(area_)) return;
        dbf::AreaScope scope(area_);
        dbf::unlock_index_rebuild();
    }

  private:
    const Mode& mode_;
    int area_;
    bool held_ = false;
};

// The indexes as they should be, order 1 active, at the first record. In shared use they are read only while no
// station rebuilds them (an index half built would be taken for a sound one, or for one to rebuild again), and
// rebuilt by one station at a time, which looks at them afresh once it holds the rebuild.
bool make_sure_of_indexes(const TableDescriptor& d, const std::string& path, const Mode& m, const Failure& fail,
                          bool created) {
    if (m.no_indexes) return true;
    IndexRebuildLock lock(m);
    const std::string busy = "Indeksy zbioru " + path + " są odbudowywane na innym stanowisku";
    if (!lock.take(path, false)) return fail(busy);
    bool sound = !m.reindex && !created && !foreign_index_differs(d);
    for (const auto& entry : d.indexes) sound = sound && file_exists(index_path(d, entry));
    ErrorInfo e;
    sound = sound && open_indexes(d, &e) && keys_match(d);
    if (!sound) {
        dbf::clear_indexes();
        if (!lock.take(path, true)) return fail(busy);
        if (!rebuild_indexes_as_needed(d, path, m, fail, created)) return false;
    }
    // An index holding every record that is empty over a table with records: the first positioning rebuilds it
    // in place (while other stations may hold it open), once no station reads the indexes.
    if (mark_emptied_orders() && !lock.take(path, true)) return fail(busy);
    if (dbf::order_count() > 0) dbf::set_order(1);
    // The rebuild is told here, and the open goes on, whatever handler the open runs under (a protected call
    // would take the notice for a failure).
    ErrorHandlerScope told([](ErrorInfo& e) -> ErrorAnswer {
        if (e.gen_code != gen::kCorruption || e.sub_code != dbf::kIndexRebuilt || !e.can_default)
            return raise_error(e);
        alert(e.description);
        return {};
    });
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
