/*
 * Carries out the editors' changes to the definition tables and checks table paths and single
 * field algorithms. Each change opens the tables it needs through Definitions. It gathers the
 * affected record numbers with rows_of, using the padded prefix keys from starter_key, input_key
 * and record_key. It then hands a lambda to change_all, which locks every table, runs the
 * removals, rewrites and appends inside a write journal, and rolls all of them back on failure.
 * Every row written calls step, so a test hook can interrupt a unit part way. RACTRLFIELD opens an
 * algorithm's tables through CheckTables, evaluates one field expression and compares its type
 * with the output field.
 */
#include "documents/algorithm_definitions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "documents/posting_generator.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/work_areas.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::documents {

using text::fitted;

namespace {

using startup::alert;

// open_scratch asks for the first free area counting from this number.
constexpr int kFirstCheckArea = 300;  // clear of the numbered tables' areas, as the generator's

// The test seam: a hook called after each row written, with the rows written since it was set.
struct StepHook {
    std::function<void(int)> hook;
    // Counts rows since the hook was last set; set_definition_step_hook resets it to zero.
    int steps = 0;
};
// A function-local static, so one hook and one count are shared by every change in the process.
StepHook& step_hook() {
    static StepHook h;
    return h;
}

// The definition tables a change needs, opened by name when they are not open, for the change's lifetime: an
// area found open keeps its position, order and selection.
class Definitions {
public:
    // Remembers the selected area so the destructor can reselect it. An area already open only has
    // its state saved and stays open. Otherwise the table is opened. The first failed open stops
    // the loop with ok_ false, and the tables opened so far stay in opened_ for the destructor to
    // close.
    explicit Definitions(std::initializer_list<const char*> names) : selected_(dbf::select()) {
        for (const char* name : names) {
            if (const int area = dbf::area_of(name)) {
                dbf::AreaScope in(area);
                kept_.push_back(startup::SAREA());
                continue;
            }
            if (!tables::VEKOPEN(name, "A")) {
                ok_ = false;
                return;
            }
            opened_.push_back(name);
        }
    }
    // Restores each kept area's saved state only while that area is still in use, closes only the
    // tables this object opened, then reselects the area current at construction.
    ~Definitions() {
        for (const startup::AreaState& s : kept_) {
            dbf::AreaScope in(s.area);
            if (dbf::used()) startup::RAREA(s);
        }
        for (const std::string& name : opened_) tables::VEKCLOSE(name);
        dbf::select(selected_);
    }
    Definitions(const Definitions&) = delete;
    Definitions& operator=(const Definitions&) = delete;
    // Every caller tests this before changing anything; false means a definition table could not
    // be opened.
    explicit operator bool() const { return ok_; }

private:
    int selected_;
    bool ok_ = true;
    // States of areas that were already open, restored on destruction.
    std::vector<startup::AreaState> kept_;
    // Names of the tables opened here, closed on destruction.
    std::vector<std::string> opened_;
};

// The records of a definition table whose key in the order begins with the prefix, in that order.
std::vector<uint32_t> rows_of(const char* alias, int order, const std::string& prefix) {
    std::vector<uint32_t> rows;
    // The AreaScope confines the scan to the alias's area; the order set below is applied to that
    // area.
    dbf::AreaScope in(dbf::area_of(alias));
    dbf::set_order(order);
    // The loop stops at the first key not beginning with the prefix, so an empty vector means no
    // definitions under it. Record numbers are gathered before any change, so a later rewrite of a
    // key field such as IDTABWE cannot move rows under a running scan.
    for (dbf::seek(Value(prefix), true); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
        rows.push_back(dbf::recno());
    return rows;
}

// Counts and calls only when a hook is set; without a hook the count does not advance.
void step() {
    if (step_hook().hook) step_hook().hook(++step_hook().steps);
}

// Each record is blanked with CZYSCREK before it is marked deleted, and each counts as one step.
void remove_rows(const char* alias, const std::vector<uint32_t>& rows) {
    dbf::AreaScope in(dbf::area_of(alias));
    for (uint32_t rec : rows) {
        dbf::go_to(rec);
        tables::CZYSCREK();
        dbf::delete_record();
        step();
    }
}

// The i-th record gets value(i), so a caller can number the rows by their position in the list, as
// renumber_fields does.
void put_rows(const char* alias, const std::vector<uint32_t>& rows, const char* field,
              const std::function<Value(size_t)>& value) {
    dbf::AreaScope in(dbf::area_of(alias));
    for (size_t i = 0; i < rows.size(); ++i) {
        dbf::go_to(rows[i]);
        dbf::put(field, value(i));
        step();
    }
}

// A blank record appended to the current table of a unit (a deleted one reused); a failure ends the unit.
void append_row(const char* alias) {
    // When ADDRECALL fails, an error is raised. Inside change_all this becomes the unit's failure,
    // so rows already appended or changed are rolled back.
    if (tables::ADDRECALL(false, true)) return;
    ErrorInfo e;
    e.gen_code = gen::kAppendLock;
    e.description = "Nie można dopisać rekordu";
    e.filename = alias;
    throw_error(e);
}

// Holds the tables whole (the common timed retry) and runs the changes as one journalled unit: all of them or
// none. A table that cannot be held, or a unit that fails, changes nothing and says so.
bool change_all(std::initializer_list<const char*> aliases, const std::function<void()>& changes) {
    // held lists only the areas locked so far, so release after a partial failure unlocks exactly
    // those.
    std::vector<int> held;
    auto release = [&] {
        for (int area : held) {
            dbf::AreaScope in(area);
            dbf::unlock();
        }
    };
    // Tables are locked in the order given; the first one that cannot be locked releases the
    // earlier ones, and nothing is changed.
    for (const char* alias : aliases) {
        const int area = dbf::area_of(alias);
        dbf::AreaScope in(area);
        if (!tables::LOCKFILE()) {
            release();
            alert(std::string("Nie można zablokować tabeli definicji ") + alias +
                  ";(używana na innym stanowisku).;Dane pozostały bez zmian.");
            return false;
        }
        held.push_back(area);
    }
    std::string error;
    // The journal covers every held area, so roll_back can restore all the changed tables
    // together.
    auto journal = tables::WriteJournal::begin(tables::JournalFiles{held, {}}, &error);
    if (!journal) {
        release();
        alert("Nie można założyć dziennika zmian;" + error);
        return false;
    }
    ErrorInfo failure;
    // done is true only when the changes and every area's commit run without error and the journal
    // commits; a failed protected run never reaches journal->commit.
    const bool done = run_protected(
                          [&] {
                              changes();
                              for (int area : held) {
                                  dbf::AreaScope in(area);
                                  dbf::commit();
                              }
                          },
                          &failure) &&
                      journal->commit();
    // On failure, each area's pending writes are committed with errors ignored, then the journal
    // is rolled back and every area rereads its data to match the restored files.
    if (!done) {
        for (int area : held) {
            ErrorInfo ignored;
            run_protected(
                [area] {
                    dbf::AreaScope in(area);
                    dbf::commit();
                },
                &ignored);
        }
        const bool restored = journal->roll_back();
        for (int area : held) {
            dbf::AreaScope in(area);
            dbf::reread_after_playback();
        }
        // The alert uses the failure's own description and operation when there are any, otherwise
        // a generic disk message; undone_text says whether the rollback restored the tables.
        std::string what = failure.description.empty() ? "Nie udało się zapisać zmian na dysk" : failure.description;
        if (!failure.operation.empty()) what += ": " + failure.operation;
        alert("Operacja przerwana z powodu błędu:;" + what + ";" + tables::undone_text(restored));
    }
    // The locks are released on both the success and the failure path.
    release();
    return done;
}

// Opens a table read-only and shared in a free area of the check's own, or gives 0 (the error is raised to the
// handler installed).
int open_scratch(const std::string& path, const std::string& alias) {
    dbf::select(dbf::first_free(kFirstCheckArea));
    const int area = dbf::select();
    dbf::use(path, dbf::OpenOptions{false, true, alias});
    // The test is on the area chosen before use, so an open that leaves the area empty gives 0.
    return dbf::used(area) ? area : 0;
}

}  // namespace

// Replaces any earlier hook and restarts the count at zero; an empty function turns the hook off.
void set_definition_step_hook(std::function<void(int)> hook) { step_hook() = StepHook{std::move(hook), 0}; }

// Keys are built from trimmed text: starter fitted to 10, then input fitted to 5, then the record
// as three characters. So starter AB, input T1 and record 7 give AB padded to 10, T1 padded to 5,
// then two spaces and 7.
std::string starter_key(const std::string& starter) { return fitted(std::string(text::alltrim(starter)), 10); }
std::string input_key(const std::string& starter, const std::string& input) {
    return starter_key(starter) + fitted(std::string(text::alltrim(input)), 5);
}
std::string record_key(const std::string& starter, const std::string& input, int record) {
    return input_key(starter, input) + text::str(record, 3, 0);
}

// Children are removed before parents, all under the starter's 10-character prefix: field
// algorithms in DA, record definitions in DR, input tables in DT on order 2, and last the
// algorithm rows in DS.
bool delete_algorithm(const std::string& starter) {
    Definitions d{"DS", "DT", "DR", "DA"};
    if (!d) return false;
    const std::string key = starter_key(starter);
    return change_all({"DS", "DT", "DR", "DA"}, [&] {
        remove_rows("DA", rows_of("DA", 1, key));
        remove_rows("DR", rows_of("DR", 1, key));
        remove_rows("DT", rows_of("DT", 2, key));
        std::vector<uint32_t> own = rows_of("DS", 1, key);
        remove_rows("DS", own);
    });
}

// The same cascade under the starter-plus-input key; the algorithm row in DS is kept.
bool delete_input_table(const std::string& starter, const std::string& input) {
    Definitions d{"DT", "DR", "DA"};
    if (!d) return false;
    const std::string key = input_key(starter, input);
    return change_all({"DT", "DR", "DA"}, [&] {
        remove_rows("DA", rows_of("DA", 1, key));
        remove_rows("DR", rows_of("DR", 1, key));
        remove_rows("DT", rows_of("DT", 2, key));
    });
}

// Only DR and DA rows under the full record key are removed; the input table row in DT is kept.
bool delete_record_definition(const std::string& starter, const std::string& input, int record) {
    Definitions d{"DR", "DA"};
    if (!d) return false;
    const std::string key = record_key(starter, input, record);
    return change_all({"DR", "DA"}, [&] {
        remove_rows("DA", rows_of("DA", 1, key));
        remove_rows("DR", rows_of("DR", 1, key));
    });
}

bool change_input_identifier(const std::string& starter, const std::string& from, const std::string& to) {
    Definitions d{"DT", "DR", "DA"};
    if (!d) return false;
    const std::string old_key = input_key(starter, from), new_key = input_key(starter, to);
    // Equal padded keys, for example when the names differ only in surrounding spaces, return
    // success without locking or writing anything.
    if (old_key == new_key) return true;
    // An identifier already used by another input table of the starter is refused before anything
    // is locked.
    if (!rows_of("DT", 2, new_key).empty()) {
        alert("Identyfikator " + std::string(text::alltrim(to)) + " już istnieje w algorytmie.");
        return false;
    }
    // The trimmed identifier is written to IDTABWE in DR, DA and DT. Each table's rows are read
    // just before its rewrite, because the rewrite changes the key those rows are found by.
    const Value identifier(std::string(text::alltrim(to)));
    return change_all({"DT", "DR", "DA"}, [&] {
        put_rows("DR", rows_of("DR", 1, old_key), "IDTABWE", [&](size_t) { return identifier; });
        put_rows("DA", rows_of("DA", 1, old_key), "IDTABWE", [&](size_t) { return identifier; });
        put_rows("DT", rows_of("DT", 2, old_key), "IDTABWE", [&](size_t) { return identifier; });
    });
}

bool renumber_fields(const std::string& starter, const std::string& input, int record) {
    Definitions d{"DA"};
    if (!d) return false;
    // The rows are read in DA order 1 before the unit. NRKOL then becomes 1, 2, 3 in that order,
    // so rows numbered 2, 5 and 9 become 1, 2 and 3.
    const std::vector<uint32_t> rows = rows_of("DA", 1, record_key(starter, input, record));
    return change_all({"DA"}, [&] {
        put_rows("DA", rows, "NRKOL", [](size_t i) { return Value(static_cast<double>(i + 1)); });
    });
}

int add_missing_fields(const std::string& starter, const std::string& input, int record,
                       const dbf::Structure& fields) {
    Definitions d{"DA"};
    // Returns 0 both when nothing is missing and when DA cannot be opened or the unit fails;
    // callers cannot tell these cases apart from the count.
    if (!d) return 0;
    const std::string key = record_key(starter, input, record);
    std::set<std::string> defined;
    {
        dbf::AreaScope in(dbf::area_of("DA"));
        for (uint32_t rec : rows_of("DA", 1, key)) {
            dbf::go_to(rec);
            // Names are trimmed and upper-cased on both sides, so a defined Kwota matches a
            // structure field KWOTA.
            defined.insert(text::upper(trimmed(dbf::get("POLE"))));
        }
    }
    std::vector<std::pair<int, std::string>> missing;
    // The position is the field's 1-based place in the structure. With fields A, B and C where
    // only B is defined, A is added as 1 and C as 3.
    for (size_t i = 0; i < fields.size(); ++i)
        if (!defined.count(text::upper(fields[i].name))) missing.emplace_back(static_cast<int>(i + 1), fields[i].name);
    if (missing.empty()) return 0;
    const bool done = change_all({"DA"}, [&] {
        // Every appended row stays in DA and gets the trimmed starter and input, the record
        // number, the position and the field name.
        dbf::AreaScope in(dbf::area_of("DA"));
        for (const auto& [position, name] : missing) {
            append_row("DA");
            dbf::put("STARTER", Value(std::string(text::alltrim(starter))));
            dbf::put("IDTABWE", Value(std::string(text::alltrim(input))));
            dbf::put("REKORD", Value(static_cast<double>(record)));
            dbf::put("NRKOL", Value(static_cast<double>(position)));
            dbf::put("POLE", Value(name));
            step();
        }
    });
    // The count is reported only when the unit committed.
    return done ? static_cast<int>(missing.size()) : 0;
}

// The output alias is keyed like an input table, starter then output padded; an unopenable DI
// gives an empty list.
std::vector<std::string> output_indexes(const std::string& starter, const std::string& output) {
    Definitions d{"DI"};
    std::vector<std::string> names;
    if (!d) return names;
    dbf::AreaScope in(dbf::area_of("DI"));
    for (uint32_t rec : rows_of("DI", 1, input_key(starter, output))) {
        dbf::go_to(rec);
        names.push_back(trimmed(dbf::get("NAZWA")));
    }
    return names;
}

bool save_output_indexes(const std::string& starter, const std::string& output, const std::vector<std::string>& names) {
    Definitions d{"DI"};
    if (!d) return false;
    // The old rows are gathered before the unit, removed inside it, and one row per given name is
    // appended in list order. An empty list leaves no rows, and duplicate names are kept as given.
    const std::vector<uint32_t> old = rows_of("DI", 1, input_key(starter, output));
    return change_all({"DI"}, [&] {
        remove_rows("DI", old);
        dbf::AreaScope in(dbf::area_of("DI"));
        for (const std::string& name : names) {
            append_row("DI");
            dbf::put("STARTER", Value(std::string(text::alltrim(starter))));
            dbf::put("IDTABWY", Value(std::string(text::alltrim(output))));
            dbf::put("NAZWA", Value(name));
            step();
        }
    });
}

// Gives an empty structure when the path is refused, the file is not a regular file or the open
// fails. Errors from the open are caught by run_protected and ignored, and the previous selection
// is restored either way.
dbf::Structure table_fields(const std::string& raw) {
    dbf::Structure fields;
    const std::optional<std::string> path = algorithm_path(raw, ".DBF");
    if (!path) return fields;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(os::to_host(*path), ec)) return fields;
    const int selected = dbf::select();
    ErrorInfo ignored;
    run_protected(
        [&] {
            // The table is opened under alias WZOR in a scratch area and closed as soon as its
            // structure is read.
            const int area = open_scratch(*path, "WZOR");
            if (!area) return;
            fields = dbf::structure();
            dbf::close(area);
        },
        &ignored);
    dbf::select(selected);
    return fields;
}

std::optional<std::string> VALTAB(const std::string& name, bool required, const std::string& starter,
                                  dbf::Structure* fields) {
    const std::string typed(text::alltrim(name));
    // An empty name is refused only when required; otherwise an empty string is returned, meaning
    // accepted with no table.
    if (typed.empty()) {
        if (required) {
            alert("Nazwa tabeli musi być wypełniona.");
            return std::nullopt;
        }
        return std::string();
    }
    // Names containing the wildcard characters * or ? are refused before any path check.
    if (typed.find_first_of("*?") != std::string::npos) {
        alert("Błędna nazwa tabeli:;" + typed);
        return std::nullopt;
    }
    const std::optional<std::string> path = algorithm_path(typed, ".DBF");
    // A name that algorithm_path will not turn into a program path is refused with path_refusal's
    // message for this starter.
    if (!path) {
        alert(path_refusal(starter, typed));
        return std::nullopt;
    }
    const std::filesystem::path host = os::to_host(*path);
    std::error_code ec;
    // An error from exists counts as not existing, so the probe below decides.
    bool usable = std::filesystem::exists(host, ec);
    if (!usable) {
        // A probe of our own, made only where nothing is, and removed again.
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // A created probe proves the file can be made. EEXIST means something appeared at that
        // path meanwhile, which also counts as usable; any other error leaves the name unusable.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(host.c_str());
            usable = true;
        } else {
            usable = errno == EEXIST;
        }
    }
    // The user may still accept an unusable name by choosing the first button.
    if (!usable &&
        alert("Tabela:;" + typed + ";nie istnieje i nie można jej utworzyć.;W czasie działania algorytmu tabela musi istnieć;"
              "w przeciwnym wypadku algorytm nie zadziała.;Czy przyjąć wprowadzoną nazwę tabeli ?",
              {"Tak", "Nie"}) != 1)
        return std::nullopt;
    // The field list is read only after the name is accepted; for a missing file it comes back
    // empty.
    if (fields) *fields = table_fields(*path);
    return path;
}

namespace {

// Gives the letter compared with the output field's type in RACTRLFIELD; any other kind of value
// gives U.
char type_letter(const Value& v) {
    if (v.is_text()) return 'C';
    if (v.is_number()) return 'N';
    if (v.is_date()) return 'D';
    if (v.is_logical()) return 'L';
    if (v.is_array()) return 'A';
    if (v.is_block()) return 'B';
    return 'U';
}

// The tables a check opens, and the areas it reuses (their positions put back).
class CheckTables {
public:
    CheckTables() : selected_(dbf::select()) {}
    // Closes the areas it opened in reverse order, then restores the positions of the reused areas
    // still in use. Cleanup errors are collected by run_protected and ignored, and the area
    // selected at construction is reselected last.
    ~CheckTables() {
        ErrorInfo ignored;
        run_protected(
            [&] {
                for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) dbf::close(*it);
                for (const startup::AreaState& s : reused_) {
                    dbf::AreaScope in(s.area);
                    if (dbf::used()) startup::RAREA(s);
                }
            },
            &ignored);
        dbf::select(selected_);
    }
    CheckTables(const CheckTables&) = delete;
    CheckTables& operator=(const CheckTables&) = delete;

    // The area of the alias: reused when open, else the table opened; 0 when the path is refused (shown).
    int open(const std::string& starter, const std::string& alias, const std::string& raw, const std::string& index) {
        if (const int area = dbf::area_of(alias)) {
            dbf::AreaScope in(area);
            reused_.push_back(startup::SAREA());
            return area;
        }
        const std::optional<std::string> path = algorithm_path(raw, ".DBF");
        if (!path) {
            alert(path_refusal(starter, raw));
            return 0;
        }
        const int area = open_scratch(*path, alias);
        if (!area) return 0;
        opened_.push_back(area);
        // An index is added only to a table opened here, and its path is checked as .NTX first. A
        // refused index returns 0, while the table stays in opened_ and is still closed later.
        if (!index.empty()) {
            const std::optional<std::string> ntx = algorithm_path(index, ".NTX");
            if (!ntx) {
                alert(path_refusal(starter, index));
                return 0;
            }
            dbf::add_index(*ntx);
        }
        return area;
    }

private:
    int selected_;
    std::vector<int> opened_;
    std::vector<startup::AreaState> reused_;
};

}  // namespace

FieldCheck RACTRLFIELD(const std::string& starter, const std::string& field, const std::string& expression,
                       const dbf::Structure& output_fields) {
    // The field is matched case-insensitively; a name missing from the output structure ends the
    // check before any definition is read.
    const std::string name = text::upper(text::alltrim(field));
    const auto it = std::find_if(output_fields.begin(), output_fields.end(),
                                 [&](const dbf::FieldDef& f) { return text::upper(f.name) == name; });
    if (it == output_fields.end()) {
        alert("W tabeli wyjściowej brak pola: " + name);
        return FieldCheck::MissingField;
    }
    struct Input {
        std::string alias, path, index;
    };
    std::vector<Input> inputs;
    std::string main_alias, main_path;
    {
        Definitions d{"DS", "DT"};
        if (!d) return FieldCheck::Error;
        // Every input table of the starter is read from DT order 1, with its alias, path and index
        // trimmed.
        for (uint32_t rec : rows_of("DT", 1, starter_key(starter))) {
            dbf::AreaScope in(dbf::area_of("DT"));
            dbf::go_to(rec);
            inputs.push_back({trimmed(dbf::get("IDTABWE")), trimmed(dbf::get("TABWE")), trimmed(dbf::get("INDEKS"))});
        }
        // Only the starter's first DS row supplies the main table's alias and path.
        const std::vector<uint32_t> own = rows_of("DS", 1, starter_key(starter));
        if (!own.empty()) {
            dbf::AreaScope in(dbf::area_of("DS"));
            dbf::go_to(own.front());
            main_alias = trimmed(dbf::get("IDTABMAIN"));
            main_path = trimmed(dbf::get("TABMAIN"));
        }
    }
    // Screen row 24 is saved here so it can be put back after the check writes its status line
    // there.
    const term::Region row = term::save_region(24, 0, 24, 79);
    FieldCheck result = FieldCheck::Error;
    {
        CheckTables tables;
        const int selected = dbf::select();
        try {
            // Any runtime error while opening, compiling or evaluating becomes a RuntimeError. The
            // catch below reports it and gives Error.
            ErrorHandlerScope handler([](ErrorInfo& e) -> ErrorAnswer { throw RuntimeError(e); });
            bool opened = true;
            // Inputs with an empty alias or path are skipped. A failure to open one does not stop
            // the others from being tried, but nothing is then evaluated and the result stays
            // Error.
            for (const Input& in : inputs)
                if (!in.alias.empty() && !in.path.empty() && !tables.open(starter, in.alias, in.path, in.index))
                    opened = false;
            if (opened && !main_alias.empty() && !main_path.empty()) {
                const int area = tables.open(starter, main_alias, main_path, "");
                if (area) {
                    dbf::AreaScope in(area);
                    // The main table is put on its first record so the expression is evaluated
                    // against real values.
                    dbf::go_top();
                } else {
                    opened = false;
                }
            }
            if (opened) {
                term::clear_region(24, 0, 24, 79);
                term::write_at(24, 0, "Kontrola pola: " + name);
                // The expression is compiled and evaluated with the area that was current at entry
                // selected.
                dbf::select(selected);
                const dbf::Expression e = dbf::compile(text::alltrim(expression), true);
                // An expression that does not compile raises a syntax error, which is handled
                // below like an evaluation error.
                if (!e) {
                    ErrorInfo info;
                    info.gen_code = gen::kSyntax;
                    info.description = "Błędne wyrażenie";
                    info.operation = std::string(text::alltrim(expression));
                    throw_error(info);
                }
                const Value v = e.eval();
                const char got = type_letter(v);
                // A memo output field accepts any result type. Otherwise the letters must match,
                // so a numeric expression for a C field gives TypeMismatch.
                if (it->type != 'M' && got != it->type) {
                    alert("Niezgodne typy:; wartość zwracana przez algorytm: " + std::string(1, got) + ";" +
                          "wartość pola w tabeli wyjściowej: " + std::string(1, it->type));
                    result = FieldCheck::TypeMismatch;
                } else {
                    result = FieldCheck::Correct;
                }
            }
        } catch (const RuntimeError& e) {
            generror(e.info());
            alert("Niepoprawnie zbudowany algorytm.;Podczas próby wykonania występuje błąd.");
            result = FieldCheck::Error;
        }
        dbf::select(selected);
    }
    term::restore_region(row);
    // The success message appears only after the status row has been restored.
    if (result == FieldCheck::Correct) alert("Algorytm dla pola: " + name + ";" + "jest formalnie poprawny.");
    return result;
}

void register_algorithm_definition_functions() {
    registry().add("VALTAB", [](Args a) {
        // The registered VALTAB reports only whether the name was accepted; required defaults to
        // true, and no field list is read.
        return Value(VALTAB(arg(a, 0).text_or(), arg(a, 1).logical_or(true), arg(a, 2).text_or()).has_value());
    });
}

}  // namespace vk::documents
