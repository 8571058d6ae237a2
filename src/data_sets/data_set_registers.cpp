// The four nested registers of the data-set administration: branches, the sets of a branch, the data groups of
// a set and the choice of a data group of one type.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "assets/buffer_form.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "data_sets/data_set_screens.h"
#include "data_sets/internal/set_tables.h"
#include "screen/choice.h"
#include "screen/frames.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/data_sets.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::data_sets {

using text::fitted;

namespace {

// Row of the caption bar that header clears. The heading is written two rows below it, and each
// register's window starts three rows below.
constexpr int kBarRow = 2;

using text::trimmed;

// Reads a field of another work area under an AreaScope of that area. A missing value gives an
// empty text.
std::string text_of(int area, const char* name) {
    dbf::AreaScope scope(area);
    return dbf::get(name).text_or();
}

double number_of(int area, const char* name) {
    dbf::AreaScope scope(area);
    return dbf::get(name).num_or(0);
}

// Field length in the area's structure, or 0 when the field is not found. It is used to line up
// headings and to fit buffer values.
size_t width_of(int area, const char* name) {
    dbf::AreaScope scope(area);
    const int pos = dbf::field_pos(name);
    return pos > 0 ? static_cast<size_t>(dbf::field(pos).len) : 0;
}

// Leaves the area set to the given order as well as positioned, so a caller that needs its earlier
// order must set it again.
bool seek_in(int area, int order, const std::string& key) {
    dbf::AreaScope scope(area);
    dbf::set_order(order);
    return dbf::seek(Value(key));
}

// The custom action of all four registers, which tells them apart by the running register's name: one text,
// so that the engine's compiled action stays the same through the nested runs.
const char* const kAction = "DSREJACT()";

// Shown when the type of the current item has no class record.
const char* const kNotFromTheSet = "UWAGA! Błęd w definicji zestawu.;ZWERYFIKUJ zestawy danych!";

// Every register header redraws the frame, writes the title on row 1 fitted to 80 columns and
// blanks the bar row before the heading.
void header(const std::string& title, int column, const std::string& heading) {
    screen::RAMA(Value("Obsługa zestawów danych"));
    term::write_at(1, 0, fitted(title, 80), screen::var_attr("C_K"));
    term::write_at(kBarRow, 0, std::string(80, ' '));
    term::write_at(kBarRow + 2, column, heading);
}

// A row: the verification mark in column 2, the text from column 3.
void show_row(int row, bool lit, int list, double key, const std::string& text) {
    // Rows at 0 or above the screen are not drawn. At end of file the mark and the text are
    // blanked, so empty rows below the last record are cleared.
    if (row <= 0) return;
    const bool at_end = dbf::eof();
    const bool marked = !at_end && tables::verification_marked(list, key);
    term::write_at(row, 2, marked ? "!" : " ", screen::var_attr(marked ? "C_1" : "C_S"));
    term::write_at(row, 3, fitted(at_end ? std::string() : text, 75), lit ? term::enhanced() : term::standard());
}

// The bar's captions: text, 0 for off, nothing to keep the engine's.
using Caption = std::optional<Value>;
// AM_K must be an array, and at most its first 10 entries are touched. An empty optional leaves
// the entry that is already there.
void set_captions(const std::array<Caption, 10>& captions) {
    Value bar = vars().get("AM_K");
    if (!bar.is_array()) return;
    for (size_t i = 0; i < 10 && i < bar.size(); ++i)
        if (captions[i]) bar.at(i + 1) = *captions[i];
}
const Caption kOff = Value(0);
Caption caption(const char* text) {
    return Value(text);
}

// Null entries become empty texts, so the array always keeps 10 positions that match the bar.
Value help_ids(const std::array<const char*, 10>& ids) {
    Value out = Value::make_array();
    for (const char* id : ids) out.push(Value(id ? id : ""));
    return out;
}

// Number of the bar choice the user made, or 0 when MW_K is not a number.
int chosen_action() {
    return static_cast<int>(vars().get("MW_K").num_or(0));
}

// Redraws a register after another one, a verification or a report ran over it.
void redraw(int area, void (*draw_header)()) {
    dbf::select(area);
    draw_header();
    screen::WYSW_STR(dbf::recno());
}

// All four registers share one window (rows 5 to 22, columns 1 to 78), one line per record, and
// the same custom action.
screen::RegisterOptions options(int area, const std::string& name, Value scope, const char* filter,
                                const char* custom, Value helps) {
    screen::RegisterOptions reg;
    reg.top = kBarRow + 3;
    reg.left = 1;
    reg.bottom = 22;
    reg.right = 78;
    reg.area = Value(area);
    reg.scope = std::move(scope);
    reg.filter = Value(filter);
    reg.name = name;
    reg.recall = Value(true);
    reg.custom = Value(custom);
    reg.lines = Value(1);
    reg.help_ids = std::move(helps);
    return reg;
}

// The scope is passed as quoted text. For example, type ABC becomes "ABC".
std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// ---- data groups of one type (the choice for an item)

void class_header() {
    // The title uses the class description of the item's type, which is empty when the type has no
    // record.
    const std::optional<tables::DataClassRecord> c = tables::KORASETFILES(text_of(kItems, "TYPE"));
    header("Wybór grupy danych typu: " + trimmed(c ? c->description : std::string()) +
               " dla zestawu: " + trimmed(text_of(kHeads, "NAME")),
           4, fitted("Nazwa grupy danych", width_of(kGroups, "NAME") + 1) + "Ścieżka");
}

void class_row(int row, bool lit) {
    const double group = dbf::get("CLASS").num_or(0);
    // ">" marks the group that the current item is assigned to now.
    const std::string mark = group == number_of(kItems, "CLASS") ? ">" : " ";
    show_row(row, lit, 3, group,
             mark + fitted(dbf::get("NAME").text_or() + " " + dbf::get("PATH").text_or(), 74));
}

// The directory of a data group: created, with its class's files copied from a chosen group, on request.
bool group_directory_valid(const screen::GetRef& g, const tables::DataClassRecord& c) {
    // The path is normalised, and it is written back fitted to the field's own width so the edited
    // value keeps its length.
    const std::string value = g->var_get().text_or();
    const std::string path = startup::PATHSLASH(value);
    g->var_put(Value(fitted(path, value.size())));
    g->reset();
    const bool exists = startup::PATHEXIST(path);
    const bool needs_files = !c.files.empty();
    bool agreed = false;
    // An existing directory that cannot be accessed is rejected at once, without any offer to
    // create it.
    if (exists && !startup::PATHACCESIBLE(path)) {
        startup::alert("Brak dostępu do istniejącego katalogu:;" + path);
        return false;
    }
    if (!exists) {
        agreed = startup::alert(needs_files ? "Założyć katalog: " + path + ";i zbiory typu: " + c.description +
                                                  " w tym katalogu ?"
                                            : "Założyć katalog: " + path + ";dla zbiorów typu: " + c.description +
                                                  " ?",
                                {"Tak", "Nie"}) == 1;
    } else {
        std::vector<std::string> missing;
        // Answer 3 shows the missing names and asks again. Only "Tak" or "Nie" leaves the loop.
        if (!tables::FINDFILES(path, c.files, &missing)) {
            for (;;) {
                const int answer =
                    startup::alert("Założyć zbiory typu: " + c.description + " w katalogu: " + path + " ?",
                                   {"Tak", "Nie", "Pokaż brakujące zbiory"});
                if (answer != 3) {
                    agreed = answer == 1;
                    break;
                }
                Value list = Value::make_array();
                for (const std::string& m : missing) list.push(Value(m));
                call_by_name("MYALERT", "Brakujące zbiory:", list, Value(), Value(), Value(1));
            }
        }
    }
    // The current group record is kept because the scan of the template groups below moves the
    // record pointer.
    const uint32_t record = dbf::recno();
    std::string source;
    if (agreed && needs_files) {
        // The template group: every group of the type.
        std::vector<std::pair<std::string, std::string>> groups;
        int start = 1;
        dbf::set_order(2);
        // All groups of the type are scanned in order 2. The item's current group is preselected;
        // otherwise the first group is.
        for (dbf::seek(Value(c.type)); !dbf::eof() && dbf::get("TYPE").text_or() == c.type; dbf::skip()) {
            groups.emplace_back(dbf::get("NAME").text_or(), dbf::get("PATH").text_or());
            if (dbf::get("CLASS").num_or(0) == number_of(kItems, "CLASS")) start = static_cast<int>(groups.size());
        }
        dbf::go_to(record);
        if (groups.empty()) {
            startup::alert("Brak grup danych typu: " + c.description);
            agreed = false;
        } else {
            Value labels = Value::make_array();
            for (const auto& group : groups) labels.push(Value(group.first));
            const int chosen = int_of(call_by_name("MYALERT", "Wybierz grupę danych;na podstawie której;stworzyć nową grupę.",
                                                   labels, Value(), Value(), Value(start)));
            // Any answer outside the list counts as a refusal. A template whose own files are not
            // all present is refused too.
            agreed = chosen >= 1 && chosen <= static_cast<int>(groups.size());
            if (agreed) source = groups[static_cast<size_t>(chosen) - 1].second;
            if (agreed && !tables::FINDFILES(source, c.files)) {
                startup::alert("Brak zbiorów;lub brak dostępu;lub nieprawidłowa ścieżka");
                agreed = false;
            }
        }
    }
    // The path is created only when it did not exist before. An existing directory is used as it
    // is.
    if (agreed && !exists && !startup::PATHPREPARE(path)) {
        startup::alert("Błąd tworzenia ścieżki!;(Brak praw dostępu lub niepoprawna ścieżka)");
        agreed = false;
    }
    if (agreed && needs_files && !tables::CREATEFILES(source, path, c.files, c.description))
        startup::alert("Błąd tworzenia zbiorów!");
    dbf::go_to(record);
    // Whatever was agreed, the result is whether the files are now found at the path. An existing
    // directory that already holds every file therefore passes without a question.
    return tables::FINDFILES(path, c.files);
}

// Whether another group of the type has the value in an order (2: name, 3: directory).
bool used_by_other(int order, const std::string& type, const std::string& value, uint32_t self) {
    const uint32_t record = dbf::recno();
    const int previous = dbf::order();
    dbf::set_order(order);
    const std::string key = type + (order == 2 ? text::upper(value) : value);
    bool used = false;
    for (dbf::seek(Value(key)); !used && !dbf::eof() && dbf::key_value().starts_with(key); dbf::skip())
        used = dbf::recno() != self;
    // The order and record are restored, so the form's validation does not move the register.
    dbf::set_order(previous);
    dbf::go_to(record);
    return used;
}

void class_form(int row, const std::string& mode, Value& buffer) {
    const std::string type = text_of(kItems, "TYPE");
    const std::optional<tables::DataClassRecord> c = tables::KORASETFILES(type);
    if (!c) return;
    if (mode == "A") {
        buffer = Value::make_array({dbf::get("CLASS"), dbf::get("NAME"), dbf::get("TYPE"), dbf::get("PATH"),
                                    dbf::get("PATH")});
    } else {
        const std::string directory = text::upper(trimmed(text_of(kBranches, "PATH")) + c->subdir.value_or(""));
        buffer = Value::make_array({Value(0), Value(fitted(trimmed(text_of(kHeads, "SETGROUP")), width_of(kGroups, "NAME"))),
                                    Value(type), Value(fitted(directory, width_of(kGroups, "PATH"))), Value("")});
    }
    const uint32_t self = mode == "A" ? dbf::recno() : 0;
    // The form edits a copy. On Esc the buffer keeps the values prepared above, not the edits.
    assets::BufferForm form(buffer.deep_copy());
    // Edits buffer element 2, the name. An empty name or one that another group of the type
    // already uses is refused.
    form.entry(row, 4, 2, "@!", [type, self](const screen::GetRef& g) {
        const std::string name = g->var_get().text_or();
        if (trimmed(name).empty()) return startup::alert("Nazwa musi być podana!"), false;
        if (used_by_other(2, type, name, self))
            return startup::alert("Nazwa już wykorzystywana przez; ten typ danych!"), false;
        return true;
    });
    const tables::DataClassRecord record = *c;
    // Edits buffer element 4, the directory, placed after the name column. A directory used by
    // another group of the type only warns and is still accepted.
    form.entry(row, 4 + static_cast<int>(width_of(kGroups, "NAME")) + 1, 4, "@!S34",
               [record, type, self](const screen::GetRef& g) {
                   if (!group_directory_valid(g, record)) return false;
                   if (used_by_other(3, type, g->var_get().text_or(), self))
                       startup::alert("Ścieżka już wykorzystywana przez; ten typ danych!");
                   return true;
               });
    form.read();
    if (term::last_key() == term::key::Esc) return;
    buffer = form.buffer();
}

// Before a group is deleted, every item assigned to it gets CLASS 0 under a lock of the whole
// items file. Without the lock nothing changes and false is returned.
bool class_delete() {
    const double group = dbf::get("CLASS").num_or(0);
    dbf::AreaScope scope(kItems);
    if (!tables::LOCKFILE()) return false;
    const int order = dbf::order();
    const uint32_t record = dbf::recno();
    dbf::set_order(2);
    tables::write_records_whole(kItems, [group] {
        while (dbf::seek(Value(tables::SSS(group)))) dbf::put("CLASS", Value(0));
        dbf::commit();
        return true;
    });
    dbf::unlock();
    dbf::set_order(order);
    dbf::go_to(record);
    return true;
}

// Choice 1 (Zakończ) gives 0. Choices other than 9 are handed back to the engine unchanged.
int class_action() {
    const int choice = chosen_action();
    if (choice == 1) return 0;
    if (choice != 9) return choice;
    // Choice 9 assigns only a group of the item's own type, under a record lock. The group number
    // is stored with 0 decimals, and it returns the same 0 as choice 1.
    if (dbf::eof() || dbf::get("TYPE").text_or() != text_of(kItems, "TYPE")) return choice;
    const double group = dbf::get("CLASS").num_or(0);
    dbf::AreaScope scope(kItems);
    if (!tables::LOCKREC()) return choice;
    tables::write_records_whole(kItems, [group] {
        dbf::put("CLASS", Value::number(group, 0));
        dbf::commit();
        return true;
    });
    dbf::unlock();
    return 0;
}

void run_class_register() {
    const std::string type = text_of(kItems, "TYPE");
    if (!tables::KORASETFILES(type)) {
        startup::alert(kNotFromTheSet);
        return;
    }
    // The register opens on the item's current group. When there is none, or it is of another
    // type, it opens on the first group of the type, and it always runs in order 2.
    const double group = number_of(kItems, "CLASS");
    dbf::select(kGroups);
    dbf::set_order(1);
    if (!dbf::seek(Value(tables::SSS(group))) || dbf::get("TYPE").text_or() != type) {
        dbf::set_order(2);
        dbf::seek(Value(type));
    }
    dbf::set_order(2);
    screen::run_register(options(kGroups, "CLASS", Value(quoted(type)), "ITEM->type==CLASS->type", kAction,
                                 help_ids({"__LGQUIT", nullptr, nullptr, "__LGDOPISZ", "__LGAKTUAL", "__LGKASUJ",
                                           nullptr, nullptr, "__LGWYBIER", nullptr})));
}

// ---- data groups of a set

void item_header() {
    header("Grup danych zestawu danych: " + trimmed(text_of(kHeads, "NAME")), 3,
           fitted(fitted("Typ grupy danych", 25) + " " + fitted("Nazwa grupy", 25) + " " + "Ścieżka", 76));
}

// The groups record is kept and restored because seek_in moves it while the assigned group is
// looked up.
std::string register_item_text(size_t width) {
    const std::string type = dbf::get("TYPE").text_or();
    const std::optional<tables::DataClassRecord> c = tables::KORASETFILES(type);
    if (!c) return fitted("Nieznana grupa danych (przeprowadź weryfikację!)", width);
    std::string text = fitted(c->description, 25) + " ";
    const double group = dbf::get("CLASS").num_or(0);
    const uint32_t record = [] {
        dbf::AreaScope scope(kGroups);
        return dbf::recno();
    }();
    // A group number of 0, or one that is not found, shows that the item is not assigned.
    if (group != 0 && seek_in(kGroups, 1, tables::SSS(group)))
        text += fitted(text_of(kGroups, "NAME"), 25) + " " + text_of(kGroups, "PATH");
    else
        text += "BRAK PRZYPORZĄDKOWANIA!!!";
    dbf::AreaScope scope(kGroups);
    dbf::go_to(record);
    return fitted(text, width);
}

void item_row(int row, bool lit) {
    show_row(row, lit, 3, dbf::get("CLASS").num_or(0), register_item_text(75));
}

// The next (or previous) set of the branch that has items; false when there is none (positions kept).
bool step_set(bool forward) {
    // The set record is kept so that a failed step leaves the sets register where it was.
    const uint32_t set_record = [] {
        dbf::AreaScope scope(kHeads);
        return dbf::recno();
    }();
    const std::string code = text_of(kHeads, "SETGROUP");
    dbf::select(kHeads);
    const int order = dbf::order();
    dbf::set_order(1);
    for (;;) {
        dbf::skip(forward ? 1 : -1);
        // Only sets of the same branch code count. The step ends at either end of the table or at
        // the first set of another branch.
        if (dbf::eof() || dbf::bof() || dbf::get("SETGROUP").text_or() != code) break;
        // Sets without items are skipped. On success the items area is left positioned on the
        // first item of the new set.
        if (seek_in(kItems, 1, tables::SSS(dbf::get("SET").num_or(0)))) {
            dbf::set_order(order);
            dbf::select(kItems);
            return true;
        }
    }
    dbf::set_order(order);
    dbf::go_to(set_record);
    dbf::select(kItems);
    return false;
}

int item_action() {
    const int choice = chosen_action();
    const uint32_t record = dbf::recno();
    // Choice 9 (Zakończ) returns 0. Every other choice is returned after it is handled.
    if (choice == 9) return 0;
    if (choice == 1) {
        run_class_register();
        dbf::select(kItems);
        dbf::go_to(record);
        redraw(kItems, item_header);
    } else if (choice == 2 || choice == 3) {
        if (step_set(choice == 2)) {
            item_header();
            screen::LHOME();
        } else {
            dbf::go_to(record);
        }
    } else if (choice == 8) {
        // The print runs on the items of the current set only. The filter is cleared and the
        // record restored before redrawing.
        dbf::set_filter(dbf::compile("ITEM->set==HEAD->set"));
        dbf::go_top();
        call_by_name("PFWYDRUK");
        dbf::select(kItems);
        dbf::clear_filter();
        dbf::go_to(record);
        redraw(kItems, item_header);
    }
    return choice;
}

void run_item_register() {
    // A set without items never opens the register.
    const std::string key = tables::SSS(number_of(kHeads, "SET"));
    if (!seek_in(kItems, 1, key)) {
        startup::alert("Nie przyporządkowano modułów wymagających grup danych");
        return;
    }
    dbf::select(kItems);
    // The scope is a block, so it is evaluated again from the current set. Stepping to another set
    // with choices 2 and 3 then changes the records shown.
    const Value scope = block_of([](Args) { return Value(tables::SSS(number_of(kHeads, "SET"))); });
    screen::run_register(options(kItems, "ITEM", scope, ".t.", kAction,
                                 help_ids({"__GDLISTAG", "__GDNASPEP", "__GDPOPRZE", nullptr, nullptr, nullptr,
                                           nullptr, "__GDWYDRUK", "__GDQUIT", nullptr})));
}

// ---- sets of a branch

void head_header() {
    header("Zestawy danych oddziału: " + trimmed(text_of(kBranches, "SETGROUP")), 3,
           fitted("Sym.", width_of(kHeads, "SYMBOL") + 1) + fitted("Nazwa zestawu", width_of(kHeads, "NAME") + 1) +
               "Moduły");
}

void head_row(int row, bool lit) {
    show_row(row, lit, 2, dbf::get("SET").num_or(0),
             dbf::get("SYMBOL").text_or() + " " + dbf::get("NAME").text_or() + " " +
                 INSYSTEMS(dbf::get("SYSTEMS").text_or()));
}

// Buffer layout: 1 set number, 2 name, 3 systems, 4 branch code, 5 always 0, 6 symbol. A new set
// gets the branch code as its name and blank systems and symbol.
void head_form(int row, const std::string& mode, Value& buffer) {
    if (mode == "A") {
        buffer = Value::make_array({dbf::get("SET"), dbf::get("NAME"), dbf::get("SYSTEMS"), dbf::get("SETGROUP"),
                                    Value(0), dbf::get("SYMBOL")});
    } else {
        const std::string code = text_of(kBranches, "SETGROUP");
        buffer = Value::make_array({Value(0), Value(fitted(code, width_of(kHeads, "NAME"))),
                                    Value(std::string(width_of(kHeads, "SYSTEMS"), ' ')), Value(code), Value(0),
                                    Value(std::string(width_of(kHeads, "SYMBOL"), ' '))});
    }
    assets::BufferForm form(buffer.deep_copy());
    // The symbol (element 6) comes first on the row, and the name (element 2) follows after the
    // symbol's width. On Esc the buffer keeps the prepared values.
    form.entry(row, 3, 6, "@!");
    form.entry(row, 3 + static_cast<int>(width_of(kHeads, "SYMBOL")) + 1, 2, "");
    form.read();
    if (term::last_key() == term::key::Esc) return;
    buffer = form.buffer();
}

bool head_accept(const std::string& mode, Value& buffer) {
    // Mode "D" takes the next set number under a lock of the whole file. Cancelling the module
    // choice refuses the record.
    if (mode == "D") {
        if (!tables::LOCKFILE()) return false;
        buffer.at(1) = Value::number(tables::next_number("HEAD", "SET", 2), 0);
    }
    std::string systems = buffer.at(3).text_or();
    if (!choose_modules(systems)) return false;
    buffer.at(3) = Value(systems);
    return true;
}

void head_write(Value& buffer) {
    dbf::put("SET", buffer.at(1));
    dbf::put("NAME", buffer.at(2));
    dbf::put("SYSTEMS", buffer.at(3));
    dbf::put("SETGROUP", buffer.at(4));
    dbf::put("SYMBOL", buffer.at(6));
    // The set is written first: a verification that fails leaves it and says so.
    dbf::commit();
    // The verification runs after the set is committed, so a failed verification leaves the saved
    // set in place with a warning.
    if (!tables::VERIFYSET()) startup::alert("Weryfikacja zestawów;nie została zakończona!");
    // kHeads is selected again after the verification, for the engine's next step.
    dbf::select(kHeads);
}

// Every item of the set is cleared with CZYSCREK and deleted under a lock of the whole items file.
// The items' order is restored, and false means the lock failed.
bool head_delete() {
    const std::string key = tables::SSS(dbf::get("SET").num_or(0));
    dbf::AreaScope scope(kItems);
    if (!tables::LOCKFILE()) return false;
    const int order = dbf::order();
    dbf::set_order(1);
    tables::write_records_whole(kItems, [&key] {
        while (dbf::seek(Value(key))) {
            tables::CZYSCREK();
            dbf::delete_record();
        }
        dbf::commit();
        return true;
    });
    dbf::unlock();
    dbf::set_order(order);
    return true;
}

int head_action() {
    const int choice = chosen_action();
    const uint32_t record = dbf::recno();
    if (choice == 9) return 0;
    // Choice 1 opens the set's items only on a record for which ISE_F holds. Choice 7 verifies the
    // sets. Both reposition and redraw the register afterwards.
    if (choice == 1 && !dbf::eof() && screen::ISE_F()) {
        run_item_register();
        dbf::select(kHeads);
        dbf::go_to(record);
        redraw(kHeads, head_header);
    } else if (choice == 7 && !dbf::eof()) {
        tables::VERIFYSET();
        dbf::select(kHeads);
        dbf::go_to(record);
        redraw(kHeads, head_header);
    }
    return choice;
}

void run_head_register() {
    // The branch code is uppercased both for positioning and for the quoted scope. The filter
    // keeps the sets of that branch.
    const std::string code = text::upper(text_of(kBranches, "SETGROUP"));
    seek_in(kHeads, 1, code);
    dbf::select(kHeads);
    screen::run_register(options(kHeads, "HEAD", Value(quoted(code)), "GROUP->setgroup==HEAD->setgroup",
                                 kAction,
                                 help_ids({"__ZDSKLADO", nullptr, nullptr, "__ZDDOPISZ", "__ZDAKTUAL", "__ZDKASUJ",
                                           "__ZDWERYFI", nullptr, "__ZDQUIT", nullptr})));
}

// ---- branches

void group_header() {
    header("Obsługa oddziałów", 3,
           fitted("Oddział", width_of(kBranches, "SETGROUP") + 1) + fitted("Główny katalog", width_of(kBranches, "PATH") + 1) +
               "Nazwa oddziału");
}

void group_row(int row, bool lit) {
    std::string names = trimmed(dbf::get("NAZWA1").text_or()) + " " + trimmed(dbf::get("NAZWA2").text_or()) + " " +
                        trimmed(dbf::get("NAZWA3").text_or());
    // Each pass removes one space of a double space until none is left. For example, "A", an empty
    // name and "B" give "A  B", which becomes "A B".
    for (size_t at; (at = names.find("  ")) != std::string::npos;) names.erase(at, 1);
    show_row(row, lit, 1, dbf::get("GROUP").num_or(0),
             dbf::get("SETGROUP").text_or() + " " + dbf::get("PATH").text_or() + " " + names);
}

int group_action() {
    const int choice = chosen_action();
    const uint32_t record = dbf::recno();
    if (choice == 9) return 0;
    // Only choices 1, 2 and 8 redraw the branches register. Any other choice is returned without
    // touching it.
    if (choice == 1 && !dbf::eof()) {
        run_head_register();
    } else if (choice == 2) {
        tables::VERIFYALL();
    } else if (choice == 8) {
        SETDRVRRPT();
    } else {
        return choice;
    }
    dbf::select(kBranches);
    dbf::go_to(record);
    redraw(kBranches, group_header);
    return choice;
}

void register_handler_sets() {
    screen::RegisterHandlers g;
    g.display = [](int row, const std::string&, bool lit, Value&) { group_row(row, lit); };
    g.header = [](Value&) { group_header(); };
    g.search = [](int, Value&) {};
    g.prepare = [](const Value&, Value&) {};
    // The bar positions match the choice numbers in group_action: 1, 2, 8 and 9. Positions 4 to 6
    // keep the engine's own captions.
    g.start = [](const std::string&, Value&) {
        set_captions({caption("Składowe"), caption("Weryfikacja"), kOff, std::nullopt, std::nullopt, std::nullopt,
                      kOff, caption("Raport"), caption("Zakończ"), kOff});
    };
    screen::register_handlers("GROUP", g);  // form, save, write and delete: GT_GROUP, SP_GROUP, ...

    screen::RegisterHandlers h;
    h.display = [](int row, const std::string&, bool lit, Value&) { head_row(row, lit); };
    h.header = [](Value&) { head_header(); };
    h.search = [](int, Value&) {};
    h.prepare = [](const Value&, Value&) {};
    // Captions 1, 7 and 9 match head_action. The form, accept, write and remove handlers below are
    // the set editing of head_form, head_accept, head_write and head_delete.
    h.start = [](const std::string&, Value&) {
        set_captions({caption("Składowe"), kOff, kOff, std::nullopt, std::nullopt, std::nullopt,
                      caption("Weryfikacja"), kOff, caption("Zakończ"), kOff});
    };
    h.form = [](int row, const std::string& mode, Value& buffer) { head_form(row, mode, buffer); };
    h.accept = [](const std::string& mode, Value& buffer) { return head_accept(mode, buffer); };
    h.write = [](const std::string&, Value& buffer) { head_write(buffer); };
    h.remove = [](int, Value&) { return head_delete(); };
    screen::register_handlers("HEAD", h);

    screen::RegisterHandlers i;
    i.display = [](int row, const std::string&, bool lit, Value&) { item_row(row, lit); };
    i.header = [](Value&) { item_header(); };
    i.search = [](int, Value&) {};
    i.prepare = [](const Value&, Value&) {};
    // The item register turns positions 4 to 7 off and accepts, writes or removes nothing, so
    // items are changed only through the group choice.
    i.start = [](const std::string&, Value&) {
        set_captions({caption("Lista grup danych"), caption("Następny"), caption("Poprzedni"), kOff, kOff, kOff,
                      kOff, caption("Wydrukuj"), caption("Zakończ"), kOff});
    };
    i.form = [](int, const std::string&, Value&) {};
    i.accept = [](const std::string&, Value&) { return true; };
    i.write = [](const std::string&, Value&) {};
    i.remove = [](int, Value&) { return true; };
    screen::register_handlers("ITEM", i);

    screen::RegisterHandlers c;
    c.display = [](int row, const std::string&, bool lit, Value&) { class_row(row, lit); };
    c.header = [](Value&) { class_header(); };
    c.search = [](int, Value&) {};
    c.prepare = [](const Value&, Value&) {};
    // Position 1 ends the register and position 9 chooses, matching class_action.
    c.start = [](const std::string&, Value&) {
        set_captions({caption("Zakończ"), kOff, kOff, std::nullopt, std::nullopt, std::nullopt, kOff, kOff,
                      caption("Wybierz"), kOff});
    };
    c.form = [](int row, const std::string& mode, Value& buffer) { class_form(row, mode, buffer); };
    c.remove = [](int, Value&) { return class_delete(); };
    screen::register_handlers("CLASS", c);  // save and write: SP_CLASS, RP_CLASS
}

}  // namespace

void SETDRVRSET() {
    // Only the user string " 0" may run the administration. Any other user returns without opening
    // anything.
    if (startup::USER_STR() != " 0") return;
    const int caller = dbf::select();
    // All five tables are opened in mode "A". When this fails nothing else runs, and each area is
    // then set to order 1.
    if (!tables::KORAOPENALL({kHeads, kItems, kGroups, kBranches, kDepts}, "A")) return;
    for (int area : {kHeads, kItems, kGroups, kBranches, kDepts}) {
        dbf::AreaScope scope(area);
        dbf::set_order(1);
    }
    dbf::select(kHeads);
    dbf::go_top();
    // The branches register opens on the branch of the first set in order 1.
    const std::string code = dbf::get("SETGROUP").text_or();
    Variables::Frame privates;
    vars().declare_private("DOPI", Value(false));
    vars().declare_private("GO_TOP", Value(false));
    // The screen is saved only when SSCREEN is registered, and restored only when a value came
    // back. The bar line and the caller's area are restored as well.
    const Value screen = call_if_registered("SSCREEN", std::vector<Value>{});
    const int bar = screen::MW_LINIA();
    seek_in(kBranches, 1, code);
    dbf::select(kBranches);
    screen::run_register(options(kBranches, "GROUP", Value(), ".t.", kAction,
                                 help_ids({"__ODSKLADO", nullptr, nullptr, "__ODDOPISZ", "__ODAKTUAL", "__ODKASUJ",
                                           "__ODWERYFI", "__ODWYDRUK", "__ODQUIT", nullptr})));
    screen::MW_LINIA(bar);
    if (!screen.is_nil()) call_if_registered("RSCREEN", std::vector<Value>{screen});
    dbf::select(caller);
}

void register_data_set_register_functions() {
    register_handler_sets();
    Registry& r = registry();
    r.add("DSREJACT", [](Args) {
        // NT holds the name of the running register, which picks the handler for the shared
        // action. An unknown name gives 0.
        const std::string name = vars().get("NT").text_or();
        if (name == "GROUP") return Value(group_action());
        if (name == "HEAD") return Value(head_action());
        if (name == "ITEM") return Value(item_action());
        if (name == "CLASS") return Value(class_action());
        return Value(0);
    });
    r.add("SETDRVRSET", [](Args) {
        SETDRVRSET();
        return Value();
    });
}

}  // namespace vk::data_sets
