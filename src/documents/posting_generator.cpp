/*
 * Runs a posting generator driven by tables: for one starter key, the DS, DT, DR, DA and DI rows
 * name an optional main table, the input tables with how each is related, and for each input the
 * output records to write, update or delete, with one expression per field. VEKGEN builds a Run,
 * whose go() opens the definition tables and reads them into InputTable and RecordDefinition
 * lists. It then borrows or opens the main, input and output tables and makes one pass per main
 * record, or a single pass without one. Every area the run borrows or opens is recorded, so
 * finish() can close or restore it whether the run succeeded, failed or was stopped. Each
 * definition path is checked against allowed directories, and small helper functions are
 * registered with the expression registry.
 */
#include "documents/posting_generator.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "documents/vouchers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "screen/choice.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/work_areas.h"
#include "tables/data_sets.h"
#include "tables/catalogue.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::documents {

using text::fitted;

namespace {

using startup::alert;
using tables::FieldEntry;
using tables::TableDescriptor;

// open_table takes the first free area at or above this number for every table the generator opens
// itself.
constexpr int kFirstGeneratorArea = 300;  // clear of the numbered tables' areas

// Builds character (C) and numeric (N) field entries, both with zero decimals.
FieldEntry C(const char* name, int len) { return FieldEntry{name, 'C', len, 0}; }
FieldEntry N(const char* name, int len) { return FieldEntry{name, 'N', len, 0}; }

// All definition tables share the same source directory, default directory and data class, and
// differ only in alias, file, indexes and fields.
TableDescriptor definition(const char* alias, const char* dbf, std::vector<tables::IndexEntry> indexes,
                           std::vector<FieldEntry> fields) {
    TableDescriptor d;
    d.alias = alias;
    d.dir_source = "\\TQ\\ALG\\";
    d.default_dir = "\\TQ\\ALG\\";
    d.dbf = dbf;
    d.data_class = "VK_ALG";
    d.indexes = std::move(indexes);
    d.fields = std::move(fields);
    return d;
}

using dbf::text_field;
// A number as text of width 3 with no decimals, with an empty value counting as 0, so that REKORD
// lines up with the three-character part of the DA key prefix built in read_definitions.
std::string number3(const Value& n) { return text::str(n.num_or(0), 3, 0); }

// Process-wide counters behind NEXTLP and NEXTKOL: lp starts at 1, so the first NEXTLP() with no
// reset gives 2, and kol starts at 0, so the first NEXTKOL() gives 1.
struct Counters {
    double lp = 1;
    double kol = 0;
};
// A function-local static, created on first use and shared by every run and every caller of the
// counters.
Counters& counters() {
    static Counters c;
    return c;
}

// Ends a run whose reason was already shown.
struct Stopped {};

// A value that is not logical counts as false, so a condition that yields a number or text never
// passes.
bool holds(const Value& v) { return v.logical_or(false); }

// ---- definitions read at the start of a run

struct FieldAlgorithm {
    // One DA row: the output field's name and the expression that computes its value.
    std::string field, expression;
};

// One DR row. write_record appends for action "T" or "D", updates the record found by key for "A",
// deletes it for "K" and ignores any other letter. The pattern is used only when a "T" table has
// to be created.
struct RecordDefinition {
    std::string output_alias, output_path, action, index, key, pattern, condition;
    std::vector<FieldAlgorithm> fields;
};

// One DT row. With relation "A" the table is positioned by seek on each pass and only read by the
// others' expressions. "F" scans every record that meets the condition, "W" seeks and then walks
// while the condition holds, and "S" takes just the sought record.
struct InputTable {
    std::string alias, path, index, relation, seek, condition;
    std::vector<RecordDefinition> records;
    int area = 0;
    int order = 0;  // of the index file in a borrowed area (0: the area's order as it stands)
};

struct OutputTable {
    std::string alias;
    int area = 0;
    bool decree_lines = false;  // the data set's decree lines: accounts are stored in the typed lines' form
};

// A work area found open under an alias or with the table's file: used in place and put back at the end.
struct Borrowed {
    // The area's state as SAREA saved it before the run first touched the area; finish gives it
    // back through RAREA.
    startup::AreaState state;
    std::vector<int> added_orders;  // index files of the algorithm opened for the run
};

// Used once per VEKGEN call: the constructor stores the arguments and go() does the whole run. The
// members record each area taken over, so finish can undo it.
class Run {
public:
    // taken may be null; note_taken then collects nothing.
    Run(std::string starter, bool main_table, bool messages, TakenRecords* taken)
        : starter_(std::move(starter)), main_table_(main_table), messages_(messages), taken_(taken) {}

    // Returns true only when the definitions were found and read, every table was prepared and
    // every pass completed with no error or stop.
    bool go() {
        // The caller's selected area is put back at the end, whatever areas the run selected on
        // the way.
        const int selected = dbf::select();
        bool ok = false;
        try {
            if (open_definitions()) {
                // Outside a unit (a close's) the run is one of its own over every table it writes: a stop or a
                // write failing part way leaves them as they were (the unit tells the user of a failed write).
                const bool own_unit = !dbf::change_watch_set();
                // The lambda's result reports the run's success to the unit, which is given the DS
                // table's area.
                tables::write_records_whole(dbf::area_of("DS"), [&] {
                    // Every runtime error raised while the run is in progress is turned into a
                    // RuntimeError, so a failing expression unwinds out of the passes to the catch
                    // below.
                    ErrorHandlerScope handler([](ErrorInfo& e) -> ErrorAnswer { throw RuntimeError(e); });
                    try {
                        // Short-circuit: each stage runs only when the one before it returned
                        // true.
                        ok = read_definitions() && prepare() && passes();
                    } catch (const RuntimeError& e) {
                        // A run that is its own unit hands errors carrying an OS code on to the
                        // unit. Any other error, and every error inside an outer unit, is shown by
                        // generror and ends the run as failed.
                        if (own_unit && e.info().os_code != 0) throw;
                        generror(e.info());
                        ok = false;
                    } catch (const Stopped&) {
                        ok = false;
                    }
                    // The output tables' last records are written inside the unit, not when they are closed.
                    for (const OutputTable& o : outputs_) {
                        if (!o.area) continue;
                        dbf::AreaScope in(o.area);
                        if (dbf::used()) dbf::commit();
                    }
                    return ok;
                });
            }
        } catch (const Stopped&) {
            ok = false;
        }
        // Runs on success, failure and stop alike, before the success message, so the box is gone
        // when the message appears.
        finish();
        if (ok && messages_) alert("Generowanie zakończyło się poprawnie.");
        dbf::select(selected);
        return ok;
    }

private:
    // ---- definition tables

    bool open_definitions() {
        // A definition table already open is kept where it is, with its state saved for finish.
        // Otherwise it is opened by VEKOPEN (DI in mode "AP", the others with no mode) and its
        // name is kept for VEKCLOSE. A failure part way returns false, and the tables handled
        // before it are still listed for finish.
        for (const char* name : {"DS", "DT", "DR", "DA", "DI"}) {
            const int open = dbf::area_of(name);
            if (open) {
                dbf::AreaScope in(open);
                definitions_borrowed_.push_back(startup::SAREA());
                continue;
            }
            if (!tables::VEKOPEN(name, std::string_view(name) == "DI" ? "AP" : "")) return false;
            definitions_opened_.push_back(name);
        }
        return true;
    }

    bool read_definitions() {
        // The starter padded to 10, the width of STARTER, so that key prefixes in DT, DR and DA
        // compare column for column. DS itself is sought with the trimmed starter.
        const std::string key = fitted(starter_, 10);
        dbf::select(dbf::area_of("DS"));
        dbf::set_order(1);
        if (!dbf::seek(Value(starter_))) {
            alert("Brak zdefiniowanego algorytmu dla operacji: " + starter_);
            return false;
        }
        main_alias_ = trimmed(dbf::get("IDTABMAIN"));
        main_path_ = trimmed(dbf::get("TABMAIN"));
        main_condition_ = trimmed(dbf::get("WARUNEK"));

        dbf::select(dbf::area_of("DT"));
        dbf::set_order(1);
        // Collects the DT rows for the starter in the sequence of the area's first order, and
        // stops at the first row with another STARTER.
        for (dbf::seek(Value(key)); !dbf::eof() && text_field("STARTER") == key; dbf::skip()) {
            InputTable in;
            in.alias = trimmed(dbf::get("IDTABWE"));
            in.path = trimmed(dbf::get("TABWE"));
            in.index = trimmed(dbf::get("INDEKS"));
            in.relation = trimmed(dbf::get("RELACJA"));
            in.seek = trimmed(dbf::get("SZUKAJ"));
            in.condition = trimmed(dbf::get("WYRAZENIE"));
            inputs_.push_back(std::move(in));
        }
        if (inputs_.empty()) {
            alert("Brak zdefiniowanych tabel wejściowych dla algorytmu: " + starter_);
            return false;
        }
        for (InputTable& in : inputs_) {
            // Starter padded to 10 plus input alias padded to 5. For example, starter "FV" and
            // alias "FAK" give "FV" and eight spaces followed by "FAK" and two spaces, which
            // selects that input's DR rows.
            const std::string prefix = key + fitted(in.alias, 5);
            dbf::select(dbf::area_of("DR"));
            dbf::set_order(1);
            for (dbf::seek(Value(prefix)); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip()) {
                RecordDefinition r;
                r.output_alias = trimmed(dbf::get("IDTABWY"));
                r.output_path = trimmed(dbf::get("TABWY"));
                r.action = trimmed(dbf::get("AKCJA"));
                r.index = trimmed(dbf::get("INDEKS"));
                r.key = trimmed(dbf::get("KLUCZ"));
                r.pattern = trimmed(dbf::get("TABWZOR"));
                r.condition = trimmed(dbf::get("WARUNEK"));
                // The DR prefix plus REKORD as three characters (REKORD 7 gives two spaces and
                // "7"), which selects the DA rows of this one output record.
                const std::string record = prefix + number3(dbf::get("REKORD"));
                // The DA scan runs in its own area scope, so the surrounding loop goes on skipping
                // through DR.
                dbf::AreaScope da(dbf::area_of("DA"));
                dbf::set_order(1);
                // Fields are kept in DA key order, and write_record fills them in that order.
                for (dbf::seek(Value(record)); !dbf::eof() && dbf::key_value().starts_with(record); dbf::skip())
                    r.fields.push_back({trimmed(dbf::get("POLE")), trimmed(dbf::get("ALGORYTM"))});
                in.records.push_back(std::move(r));
            }
        }
        return true;
    }

    // ---- paths

    // A table path of a definition as a program path, or the run stopped with the refusal shown.
    std::string checked_path(const std::string& raw, const char* extension) {
        // The refusal is shown here, and Stopped ends the run in go() as failed with no second
        // message.
        const std::optional<std::string> path = algorithm_path(raw, extension);
        if (!path) {
            alert(path_refusal(starter_, raw));
            throw Stopped{};
        }
        return *path;
    }

    static bool exists(const std::string& path) {
        std::error_code ec;
        // Errors go into ec, so a path that cannot be checked counts as absent.
        return std::filesystem::exists(os::to_host(path), ec);
    }

    // Opens a table in a free area of the generator's own.
    int open_table(const std::string& path, const std::string& alias, bool exclusive) {
        // Leaves the new area selected; callers rely on this to add indexes or zap right after the
        // call. Returns 0 when the table did not open.
        dbf::select(dbf::first_free(kFirstGeneratorArea));
        const int area = dbf::select();
        dbf::use(path, dbf::OpenOptions{exclusive, false, alias});
        return dbf::used(area) ? area : 0;
    }

    // A work area the caller has open under the alias, or with the table's file (a table the caller holds
    // exclusively, such as the period close's): used in place, answering to the algorithm's alias besides its
    // own for the run, and put back at the end.
    int borrow(const std::string& alias, const std::string& path = {}) {
        // Looks the alias up first. Failing that, it scans every area not already borrowed or
        // opened by this run for one whose first file is the table's file.
        int area = dbf::area_of(alias);
        if (!area && !path.empty()) {
            std::error_code ec;
            const std::filesystem::path host = os::to_host(path);
            for (int n = 1; n <= dbf::kMaxAreas && !area; ++n) {
                const bool own = borrowed_.count(n) || std::find(opened_.begin(), opened_.end(), n) != opened_.end();
                // equivalent reports errors through ec and returns false, so an unreadable file
                // simply does not match.
                if (!own && dbf::used(n) && std::filesystem::equivalent(dbf::table_files(n).at(0), host, ec)) area = n;
            }
        }
        if (!area) return 0;
        // The state is saved only the first time an area is borrowed, so finish restores it as it
        // was before the run. The algorithm's alias is added only when the area does not already
        // answer to it.
        if (!borrowed_.count(area)) {
            dbf::AreaScope in(area);
            borrowed_[area] = Borrowed{startup::SAREA(), {}};
            if (dbf::area_of(alias) != area) dbf::set_second_alias(alias);
        }
        return area;
    }

    // A borrowed input table is read in the order of the algorithm's index file, as a table the run opens: the
    // lender's own order on that file, or the file opened for the run. 0 when the file cannot be opened.
    int order_of(int area, const std::string& index) {
        // Returns the number of an existing order whose file is the index. Otherwise it adds the
        // file and remembers the new order's number so that finish can drop it.
        dbf::AreaScope in(area);
        const std::filesystem::path host = os::to_host(index);
        std::error_code ec;
        for (int n = 1; n <= dbf::order_count(); ++n)
            if (std::filesystem::equivalent(os::to_host(dbf::order_file(n)), host, ec)) return n;
        if (!dbf::add_index(index)) return 0;
        borrowed_[area].added_orders.push_back(dbf::order_count());
        return dbf::order_count();
    }

    // ---- preparation

    bool prepare() {
        // The main table is looked up by alias; its path is checked only when that fails, and may
        // stop the run. It is then looked up by file, and last opened shared in an area of the
        // run's own.
        if (main_table_) {
            main_area_ = borrow(main_alias_);
            const std::string path = main_area_ ? std::string() : checked_path(main_path_, ".DBF");
            if (!main_area_) main_area_ = borrow(main_alias_, path);
            if (!main_area_) {
                main_area_ = open_table(path, main_alias_, false);
                if (!main_area_) {
                    if (messages_) alert("Błąd generowania");
                    return false;
                }
                opened_.push_back(main_area_);
            }
            dbf::AreaScope in(main_area_);
            // Passes start from the main table's first record.
            dbf::go_top();
        }
        // The screen under the box is saved before the box is drawn; finish restores it.
        box_ = std::make_unique<term::Region>(term::save_region(4, 10, 11, 71));
        term::box(4, 10, 11, 71, term::kSingleFrame, term::standard());
        show(5, "Trwa generowanie....");
        show(9, "Esc - przerwanie");
        // Inputs follow the main table's lookup order. A borrowed input is read in the order of
        // its algorithm index through order_of. An input the run opens gets the index added and
        // keeps in.order at 0.
        for (InputTable& in : inputs_) {
            in.area = borrow(in.alias);
            const std::string path = in.area ? std::string() : checked_path(in.path, ".DBF");
            if (!in.area) in.area = borrow(in.alias, path);
            if (in.area) {
                if (!in.index.empty()) in.order = order_of(in.area, checked_path(in.index, ".NTX"));
                continue;
            }
            // A missing input file ends the run with a message naming the path as DT gives it.
            if (!exists(path)) {
                alert("Brak tabeli " + in.path);
                return false;
            }
            in.area = open_table(path, in.alias, false);
            if (!in.area) return false;
            opened_.push_back(in.area);
            if (!in.index.empty()) dbf::add_index(checked_path(in.index, ".NTX"));
        }
        // Outputs are opened only for inputs not related by "A", since generate writes nothing for
        // those.
        for (InputTable& in : inputs_) {
            if (in.relation == "A") continue;
            for (const RecordDefinition& r : in.records)
                if (!open_output(r)) return false;
        }
        return true;
    }

    // DI rows for starter plus output alias give the index file names, which are taken relative to
    // the output table's directory.
    std::vector<std::string> index_names(const std::string& output_alias) {
        std::vector<std::string> names;
        const std::string prefix = fitted(starter_, 10) + fitted(output_alias, 5);
        dbf::AreaScope di(dbf::area_of("DI"));
        dbf::set_order(1);
        for (dbf::seek(Value(prefix)); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
            names.push_back(trimmed(dbf::get("NAZWA")));
        return names;
    }

    // Keeps the trailing separator: "\\A\\B\\OUT.DBF" gives "\\A\\B\\". A bare name gives an empty
    // string, so index names are used as they stand.
    static std::string directory_of(const std::string& path) {
        const size_t at = path.find_last_of("\\/");
        return at == std::string::npos ? std::string() : path.substr(0, at + 1);
    }

    // Creates a "T" output table (or empties it) with the structure and indexes of its pattern.
    bool create_output(const RecordDefinition& r, const std::string& path, const std::vector<std::string>& names) {
        // Only the first button of the question empties an existing table; any other answer ends
        // the run without emptying it.
        if (exists(path)) {
            if (alert("Istnieje tabela wyjściowa:; " + r.output_path + ";Skasować zawartość tabeli ?",
                      {"Kasowanie", "Rezygnacja"}) != 1)
                return false;
            const int area = open_table(path, r.output_alias, true);
            if (!area) return false;
            if (!tables::records_may_move(area)) {
                dbf::close(area);
                return false;
            }
            // Its indexes are emptied with it, or their keys would point at the records written next.
            for (const std::string& name : names) dbf::add_index(directory_of(path) + name);
            dbf::zap();
            dbf::reindex();
            // The run goes on only if the table really holds no records after the zap.
            const bool empty = dbf::lastrec() == 0;
            dbf::close(area);
            return empty;
        }
        const std::string pattern = checked_path(r.pattern, ".DBF");
        dbf::Structure structure;
        std::vector<std::pair<std::string, std::string>> keys;  // index name -> key text
        {
            ErrorInfo ignored;
            int area = 0;
            // Errors opening the pattern are swallowed into ignored; area then stays 0 and the
            // message below reports the failure.
            run_protected([&] { area = open_table(pattern, "GENWZOR", false); }, &ignored);
            if (!area) {
                alert("Nie powiodło się otwarcie tabeli wzorcowej;" + r.pattern);
                return false;
            }
            structure = dbf::structure();
            for (const std::string& name : names) {
                // Indexes are cleared before each add, so order 1 is always the file just added. A
                // name missing in the pattern's directory gets no index in the new table.
                dbf::clear_indexes();
                if (dbf::add_index(directory_of(pattern) + name)) keys.emplace_back(name, dbf::order_key(1));
            }
            dbf::close(area);
        }
        // Inside a unit (a close's on-line posting) the files join it before they exist: a stop part way leaves
        // none of them behind.
        if (!tables::joins_before_making(path, structure) || !dbf::create(path, structure)) return false;
        const int area = open_table(path, r.output_alias, true);
        if (!area) return false;
        for (const auto& [name, key] : keys) {
            const std::string file = directory_of(path) + name;
            // Each index file joins the unit before it is made; if that fails, the new table is
            // closed and the run fails.
            if (!tables::join_before_making(os::to_host(file))) {
                dbf::close(area);
                return false;
            }
            dbf::IndexPlan plan;
            plan.key = dbf::compile(key, true);
            dbf::create_index(file, plan);
        }
        // Closed here; open_output opens it again exclusively with its DI indexes.
        dbf::close(area);
        return true;
    }

    bool open_output(const RecordDefinition& r) {
        // One OutputTable per alias: the first record definition naming the alias decides how the
        // table is opened and indexed.
        if (std::any_of(outputs_.begin(), outputs_.end(), [&](const OutputTable& o) { return o.alias == r.output_alias; }))
            return true;
        OutputTable out;
        out.alias = r.output_alias;
        out.area = borrow(r.output_alias);
        const std::vector<std::string> names = index_names(r.output_alias);
        const std::string path = out.area ? std::string() : checked_path(r.output_path, ".DBF");
        // A "T" table is not looked up by file, so unless it is open under the alias it always
        // goes through create_output.
        if (!out.area && r.action != "T") out.area = borrow(r.output_alias, path);
        if (!out.area) {
            if (r.action == "T" && !create_output(r, path, names)) return false;
            out.area = open_table(path, r.output_alias, true);
            if (!out.area) return false;
            opened_.push_back(out.area);
            for (const std::string& name : names) dbf::add_index(directory_of(path) + name);
        }
        // Update and delete need the key index: it is found among the orders by file name,
        // ignoring case (the last match wins), or added. It is made active only when there are no
        // DI indexes or the area is borrowed.
        if ((r.action == "A" || r.action == "K") && !r.index.empty()) {
            dbf::AreaScope in(out.area);
            const std::string index = checked_path(r.index, ".NTX");
            int found = 0;
            for (int n = 1; n <= dbf::order_count(); ++n)
                if (text::upper(dbf::order_file(n)) == text::upper(index)) found = n;
            if (!found && dbf::add_index(index)) found = dbf::order_count();
            if (names.empty() || borrowed_.count(out.area)) dbf::set_order(found);
        }
        // Worked out once per output table; write_record reads the flag for each record it writes.
        out.decree_lines = is_line_table(out.area);
        outputs_.push_back(std::move(out));
        return true;
    }

    // True when the area holds the current data set's decree-line table, whatever the algorithm's alias.
    static bool is_line_table(int area) {
        // No line-table descriptor, or a comparison error, gives false.
        auto lines = tables::KORAFILE(kLineTable);
        if (!lines) return false;
        tables::KORAPREPARE(*lines);
        std::error_code ec;
        return std::filesystem::equivalent(dbf::table_files(area).at(0),
                                           os::to_host(lines->dir_source + lines->dbf), ec);
    }

    // ---- the run

    const dbf::Expression& compiled(const std::string& text) {
        // Each distinct expression text is compiled once per run. A failed compile is cached too,
        // so eval rejects that text on every use.
        auto it = compiled_.find(text);
        if (it == compiled_.end()) it = compiled_.emplace(text, dbf::compile(text, true)).first;
        return it->second;
    }

    Value eval(const std::string& text) {
        // An empty expression yields an empty Value.
        if (text.empty()) return Value();
        const dbf::Expression& e = compiled(text);
        if (!e) {
            ErrorInfo info;
            info.gen_code = gen::kSyntax;
            info.description = "Błędne wyrażenie";
            info.operation = text;
            // The syntax error goes through throw_error; under go()'s handler it becomes a
            // RuntimeError that ends the run.
            throw_error(info);
        }
        return e.eval();
    }

    // An empty condition always holds.
    bool condition(const std::string& text) { return text.empty() || holds(eval(text)); }

    void show(int row, const std::string& text) {
        std::string line = text;
        // Padded to 60 characters so it overwrites the row's earlier text inside the box, which
        // starts at column 11.
        line.resize(60, ' ');
        term::write_at(row, 11, line);
    }

    static std::string counter(uint32_t n) { return text::str(n, 7, 0); }

    bool passes() {
        // Without a main table there is exactly one pass.
        if (!main_table_) return pass();
        for (;;) {
            // The main table is selected again on each turn because pass leaves other areas
            // selected.
            dbf::select(main_area_);
            if (dbf::eof()) return true;
            show(6, "Tabela podstawowa: " + main_path_.substr(0, 58) + " " + counter(dbf::recno()) + "/" +
                        counter(dbf::lastrec()));
            if (!pass()) return false;
            dbf::select(main_area_);
            dbf::skip();
        }
    }

    bool pass() {
        for (InputTable& in : inputs_) {
            if (in.relation != "A") continue;
            dbf::select(in.area);
            // The seek key is evaluated with the "A" table selected, and the table is selected
            // again before the seek, so the seek lands on that table.
            const Value key = eval(in.seek);
            dbf::select(in.area);
            if (in.order) dbf::set_order(in.order);
            dbf::seek(key);
        }
        if (main_table_) {
            dbf::select(main_area_);
            // A main record that fails the condition is skipped; returning true lets the loop move
            // to the next one.
            if (!condition(main_condition_)) return true;
        }
        for (InputTable& in : inputs_)
            if (!generate(in)) return false;
        return true;
    }

    // An "A" table keeps the record the pass positioned it on, for the other tables' expressions. The seek key of
    // a "W" or "S" table is taken before the table goes to its first record, so it may name the record the
    // caller had current (the document being approved).
    bool generate(InputTable& in) {
        if (in.relation == "A") return true;
        dbf::select(in.area);
        const bool seeks = in.relation == "W" || in.relation == "S";
        const Value key = seeks ? eval(in.seek) : Value();
        dbf::select(in.area);
        if (in.order) dbf::set_order(in.order);
        // Goes to the top first, so the record count shown belongs to the input table.
        dbf::go_top();
        show(7, "Tabela wejściowa: " + in.path.substr(0, 58) + " " + counter(dbf::lastrec()));
        if (in.relation == "F") {
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                if (condition(in.condition) && !records(in)) return false;
                // Selected again because records selects the output tables.
                dbf::select(in.area);
            }
        } else if (seeks) {
            // A key that is not found writes nothing, and the pass goes on.
            if (!dbf::seek(key)) return true;
            // "S" handles only the found record, and its condition is not checked.
            if (in.relation == "S") return records(in);
            // For "W" the condition ends the walk rather than filtering it: the first record
            // failing it stops the loop. Relation letters other than F, W and S write nothing.
            while (!dbf::eof() && condition(in.condition)) {
                if (!records(in)) return false;
                dbf::select(in.area);
                dbf::skip();
            }
        }
        return true;
    }

    // The output records of the current record of an input table.
    bool records(InputTable& in) {
        for (const RecordDefinition& r : in.records) {
            dbf::select(in.area);
            if (!condition(r.condition)) continue;
            // The output is looked up by alias at write time; when no area answers to it, the
            // definition is skipped without a message.
            if (const int out = dbf::area_of(r.output_alias))
                if (write_record(r, out)) note_taken(in);
            if (term::peek_key() == term::key::Esc) {
                // The Esc is consumed so the next check does not see it again; answering the first
                // button stops the run.
                term::next_event(0);
                if (alert("Przerwać działanie generatora ?", {"Przerwanie", "Kontynuacja"}) == 1) return false;
            }
        }
        return true;
    }

    // The records of the watched tables the pass stands on: the main record, the input record and those of the
    // tables related to the pass.
    void note_taken(const InputTable& in) {
        // Does nothing when no taken list was given or it names no tables.
        if (!taken_ || taken_->tables.empty()) return;
        std::vector<int> areas{in.area};
        if (main_table_) areas.push_back(main_area_);
        for (const InputTable& other : inputs_)
            if (other.relation == "A") areas.push_back(other.area);
        for (int area : areas) {
            if (!area) continue;
            dbf::AreaScope a(area);
            // Skips areas that are closed, at end of file, or lacking the field.
            if (!dbf::used() || dbf::eof() || dbf::field_pos(taken_->field) == 0) continue;
            std::error_code ec;
            // Table paths are compared in weakly canonical form, so different spellings of the
            // same file still match.
            const auto file = std::filesystem::weakly_canonical(dbf::table_path(), ec);
            for (const std::filesystem::path& t : taken_->tables)
                if (std::filesystem::weakly_canonical(t, ec) == file) {
                    taken_->values.insert(dbf::get(taken_->field).text_or());
                    break;
                }
        }
    }

    // False when the output record was neither written nor deleted.
    bool write_record(const RecordDefinition& r, int out) {
        if (r.action == "T" || r.action == "D") {
            dbf::select(out);
            // "T" and "D" both append a new record through ADDRECALL.
            if (!tables::ADDRECALL()) return false;
        } else if (r.action == "A" || r.action == "K") {
            const Value key = eval(r.key);
            dbf::select(out);
            // A key not found, or a record lock refused, writes nothing and is not noted as taken.
            if (!dbf::seek(key) || !dbf::rlock(true)) return false;
            // For "K" the result of REMOVEREC is the result; no fields are filled.
            if (r.action == "K") return tables::REMOVEREC(false, false, true);
        } else {
            return false;
        }
        show(8, "Tabela wyjściowa: " + r.output_path.substr(0, 57) + " " + counter(dbf::recno()));
        // The fields are filled in turn (an algorithm may read the ones before it); an algorithm failing part
        // way leaves no half-filled record: a new one is blanked and deleted, an updated one gets its values back.
        const bool added = r.action != "A";
        const bool lines = std::any_of(outputs_.begin(), outputs_.end(), [out](const OutputTable& o) {
            return o.area == out && o.decree_lines;
        });
        std::vector<std::pair<std::string, Value>> earlier;
        try {
            for (const FieldAlgorithm& f : r.fields) {
                Value v = eval(f.expression);
                dbf::select(out);
                // For an update, each field's old value is saved before it is overwritten, so the
                // catch can restore it.
                if (!added) earlier.emplace_back(f.field, dbf::get(f.field));
                const int pos = dbf::field_pos(f.field);
                // For the decree-line table, text put into an account field is padded by PADRKONTO
                // to the field's length.
                if (lines && pos > 0 && v.is_text() && is_account_field(f.field))
                    v = Value(PADRKONTO(v.text(), static_cast<size_t>(dbf::field(pos).len)));
                dbf::put(f.field, v);
            }
        } catch (const RuntimeError&) {
            dbf::select(out);
            if (added) {
                tables::CZYSCREK();
                dbf::delete_record();
            } else {
                // Restored newest first; the error is then rethrown so that go() reports it.
                for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) dbf::put(it->first, it->second);
            }
            throw;
        }
        return true;
    }

    void finish() {
        ErrorInfo ignored;
        // Errors while tidying up are swallowed, so every step is tried even when one fails.
        run_protected(
            [&] {
                if (box_) term::restore_region(*box_);
                // Closes the run's own areas in reverse order of opening.
                for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) dbf::close(*it);
                for (const auto& [area, b] : borrowed_) {
                    dbf::AreaScope in(area);
                    if (!dbf::used()) continue;
                    dbf::set_second_alias("");
                    // Orders are dropped from the highest number down, so the numbers still to be
                    // dropped stay valid.
                    for (auto n = b.added_orders.rbegin(); n != b.added_orders.rend(); ++n) dbf::drop_index(*n);
                    startup::RAREA(b.state);
                }
                for (const startup::AreaState& s : definitions_borrowed_) {
                    dbf::AreaScope in(s.area);
                    startup::RAREA(s);
                }
                // Definition tables the run opened itself are closed last.
                for (const std::string& name : definitions_opened_) tables::VEKCLOSE(name);
            },
            &ignored);
    }

    std::string starter_;
    bool main_table_, messages_;
    TakenRecords* taken_;
    std::string main_alias_, main_path_, main_condition_;
    // 0 when there is no main table.
    int main_area_ = 0;
    std::vector<InputTable> inputs_;
    std::vector<OutputTable> outputs_;
    std::vector<int> opened_;
    // Keyed by area, so an area found again under another alias is saved only once.
    std::map<int, Borrowed> borrowed_;
    std::vector<startup::AreaState> definitions_borrowed_;
    std::vector<std::string> definitions_opened_;
    std::map<std::string, dbf::Expression> compiled_;
    std::unique_ptr<term::Region> box_;
};

// The algorithms directory as the data set gives it: its program path, and its host path.
std::pair<std::string, std::filesystem::path> algorithms_directory() {
    // KO_GENER always returns a descriptor for "DS", so the dereference holds.
    TableDescriptor ds = *KO_GENER("DS");
    tables::KORAPREPARE(ds);
    // Program path for joining relative names, and normalised host path for checking that paths
    // fall inside it.
    return {ds.dir_source, os::to_host(ds.dir_source).lexically_normal()};
}

Value evaluate_user_text(const std::string& text) {
    // An expression that does not compile gives an empty Value rather than an error.
    const dbf::Expression e = dbf::compile(text, true);
    return e ? e.eval() : Value();
}

}  // namespace

std::optional<TableDescriptor> KO_GENER(std::string_view name) {
    // The name is trimmed and upper-cased, so " ds " gives the DS definition; any other name gives
    // nullopt.
    const std::string n = text::upper(text::alltrim(name));
    if (n == "DS")
        return definition("DS", "DS.DBF", {{"TDS.NTX", "FIELD->Starter"}},
                          {C("STARTER", 10), C("OPIS", 255), C("IDTABMAIN", 5), C("TABMAIN", 255),
                           C("WARUNEK", 255)});
    if (n == "DT")
        return definition("DT", "DT.DBF",
                          {{"TDT.NTX", "FIELD->Starter+str(FIELD->NrKol)+FIELD->IdTabWe"},
                           {"TDTSID.NTX", "FIELD->Starter+FIELD->IdTabWe"}},
                          {C("STARTER", 10), C("IDTABWE", 5), N("NRKOL", 3), C("TABWE", 255), C("INDEKS", 255),
                           C("RELACJA", 1), C("SZUKAJ", 255), C("WYRAZENIE", 255), C("BLOKER", 255),
                           C("BLOKWY", 255)});
    if (n == "DR")
        return definition("DR", "DR.DBF", {{"TDR.NTX", "FIELD->Starter+FIELD->IdTabWe+str(FIELD->Rekord)"}},
                          {C("STARTER", 10), C("IDTABWE", 5), N("REKORD", 3), C("TABWE", 255), C("IDTABWY", 5),
                           C("TABWY", 255), C("AKCJA", 1), C("INDEKS", 255), C("KLUCZ", 255), C("TABWZOR", 255),
                           C("WARUNEK", 255)});
    if (n == "DA")
        return definition(
            "DA", "DA.DBF",
            {{"TDA.NTX", "FIELD->Starter+FIELD->IdTabWe+str(FIELD->Rekord)+str(FIELD->NrKol)+FIELD->Pole"},
             {"TDAN.NTX", "FIELD->Starter+FIELD->IdTabWe+str(FIELD->Rekord)+FIELD->Pole"}},
            {C("STARTER", 10), C("IDTABWE", 5), N("REKORD", 3), N("NRKOL", 3), C("POLE", 10), C("ALGORYTM", 255),
             C("WARUNEK", 255)});
    if (n == "DI")
        return definition("DI", "DI.DBF", {{"TDI.NTX", "FIELD->Starter+FIELD->IdTabWy+FIELD->Nazwa"}},
                          {C("STARTER", 10), C("IDTABWY", 5), C("NAZWA", 12)});
    return std::nullopt;
}

std::optional<std::string> algorithm_path(const std::string& raw, const char* extension) {
    // Upper-cased, with forward slashes turned into backslashes. Empty text and any ".." are
    // refused.
    std::string path = text::upper(text::alltrim(raw));
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty() || path.find("..") != std::string::npos) return std::nullopt;
    const auto [program_dir, host_dir] = algorithms_directory();
    const bool absolute = path.starts_with("\\") || (path.size() > 1 && path[1] == ':');
    if (!absolute) path = program_dir + path;
    // The extension is added only when the last path part has no dot: "FAK\\POZ" with ".DBF"
    // becomes the algorithms directory followed by "FAK\\POZ.DBF".
    if (path.substr(path.find_last_of('\\') + 1).find('.') == std::string::npos) path += extension;
    const std::string host = os::to_host(path).lexically_normal().string();
    // Allowed roots are the algorithms directory and every class directory of the current data set
    // that is not empty.
    std::vector<std::string> dirs{host_dir.string()};
    for (const auto& [type, entry] : tables::current_set().classes)
        if (!entry.directory.empty()) dirs.push_back(os::to_host(entry.directory).lexically_normal().string());
    const bool allowed = std::any_of(dirs.begin(), dirs.end(), [&](std::string d) {
        if (d.empty()) return false;
        // The trailing '/' stops "/a/b" from admitting "/a/bc/x". Requiring a longer host path
        // refuses the directory itself.
        if (d.back() != '/') d += '/';
        return host.size() > d.size() && host.compare(0, d.size(), d) == 0;
    });
    return allowed ? std::optional<std::string>(path) : std::nullopt;
}

std::string path_refusal(const std::string& starter, const std::string& raw) {
    return "Niedozwolona ścieżka tabeli w algorytmie " + starter + ":;" + raw;
}

void generror(const ErrorInfo& e) {
    // An OS error is described by ERRDOSDESC; other errors use their own description. The
    // operation and file name follow.
    std::string what = e.os_code ? startup::ERRDOSDESC(e.os_code) : e.description;
    alert("W trakcie działania generatora wystąpił błąd:;" + what + ";" + e.operation + ";" + e.filename);
}

bool VEKGEN(const std::string& starter, bool main_table, bool messages, TakenRecords* taken) {
    // The starter is trimmed, and a new Run is built for each call.
    return Run(std::string(text::alltrim(starter)), main_table, messages, taken).go();
}

double NEXTLP(std::optional<double> set) {
    // A given value replaces the counter before the increment: NEXTLP(0) returns 1, and a
    // following NEXTLP() returns 2.
    if (set) counters().lp = *set;
    return ++counters().lp;
}

double NEXTKOL(std::optional<double> set) {
    if (set) counters().kol = *set;
    return ++counters().kol;
}

void ZALG(const Value& field) {
    const int selected = dbf::select();
    // When DS is already open, its state is saved and restored afterwards; otherwise it is opened
    // here and closed at the end.
    const bool was_open = dbf::area_of("DS") != 0;
    startup::AreaState state;
    if (was_open) {
        dbf::AreaScope in(dbf::area_of("DS"));
        state = startup::SAREA();
    }
    if (!tables::VEKOPEN("DS", "A")) {
        dbf::select(selected);
        return;
    }
    std::vector<std::string> starters, items;
    {
        dbf::AreaScope in(dbf::area_of("DS"));
        dbf::set_order(1);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            starters.push_back(trimmed(dbf::get("STARTER")));
            // Each item is the starter in 10 characters, a space, and the first 50 characters of
            // OPIS padded to 50.
            items.push_back(fitted(text_field("STARTER"), 10) + " " + fitted(text_field("OPIS").substr(0, 50), 50));
        }
    }
    const int chosen = items.empty() ? 0 : screen::pick_list(5, 8, items, 1, fitted("Starter", 11) + "Opis");
    // pick_list is 1-based, and 0 means nothing was chosen, so the field is written only on a real
    // choice.
    if (chosen > 0) assets::put_field_value(field, Value(starters[static_cast<size_t>(chosen - 1)]));
    if (was_open) {
        dbf::AreaScope in(state.area);
        startup::RAREA(state);
    } else {
        tables::VEKCLOSE("DS");
    }
    dbf::select(selected);
}

void register_posting_generator_functions() {
    registry().add("KO_GENER", [](Args a) {
        const auto d = KO_GENER(arg(a, 0).text_or());
        return d ? d->to_value() : Value();
    });
    registry().add("VEKGEN", [](Args a) {
        // The second argument counts as true when it is not empty, the third defaults to false,
        // and no taken list is passed.
        return Value(VEKGEN(arg(a, 0).text_or(), !arg(a, 1).empty(), arg(a, 2).logical_or(false)));
    });
    register_function("ZALG", &ZALG);
    registry().add(
        "NEXTLP", [](Args a) { return Value(NEXTLP(arg(a, 0).is_number() ? std::optional(arg(a, 0).num_or(0)) : std::nullopt)); },
        Trust::User);
    registry().add(
        "NEXTKOL",
        [](Args a) { return Value(NEXTKOL(arg(a, 0).is_number() ? std::optional(arg(a, 0).num_or(0)) : std::nullopt)); },
        Trust::User);
    registry().add(
        "NOTDOWDUPL",
        [](Args a) {
            // True when DOWOD is not open or no record's trimmed NRDOW equals the trimmed
            // argument. The DOWOD pointer is left on the match or at end of file.
            const int area = dbf::area_of("DOWOD");
            if (!area) return Value(true);
            const std::string wanted(text::alltrim(arg(a, 0).text_or()));
            dbf::AreaScope in(area);
            for (dbf::go_top(); !dbf::eof(); dbf::skip())
                if (trimmed(dbf::get("NRDOW")) == wanted) return Value(false);
            return Value(true);
        },
        Trust::User);
    registry().add(
        "MAXWARTN",
        [](Args a) {
            // Evaluates the expression on every record of the selected area. The result starts at
            // 0, so values -5 and -2 give 0. The record pointer is returned to where it started.
            const dbf::Expression e = dbf::compile(arg(a, 0).text_or(), true);
            double best = 0;
            if (!e || !dbf::used()) return Value(best);
            const uint32_t at = dbf::recno();
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) best = std::max(best, e.eval().num_or(0));
            dbf::go_to(at);
            return Value(best);
        },
        Trust::User);
    registry().add(
        "CONV2LOG",
        [](Args a) {
            const std::string text(text::alltrim(arg(a, 0).text_or()));
            // Empty text gives true; an expression that does not compile, or whose result is not
            // logical, gives false.
            return text.empty() ? Value(true) : Value(evaluate_user_text(text).logical_or(false));
        },
        Trust::User);
    registry().add(
        "CONV2NUM",
        [](Args a) {
            const std::string text(text::alltrim(arg(a, 0).text_or()));
            // Empty text gives 0, and an expression that does not compile or is not numeric also
            // gives 0.
            return text.empty() ? Value(0) : Value(evaluate_user_text(text).num_or(0));
        },
        Trust::User);
}

}  // namespace vk::documents
