#include "assets/install_groups.h"

#include <algorithm>
#include <functional>

#include "assets/module_params.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/dialog.h"
#include "screen/selection.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/path_helpers.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {

namespace {

using dbf::number_field;
using dbf::trimmed_field;

constexpr int kHead = 20, kItem = 21, kClass = 22, kGroup = 23, kDepts = 24;

// Seeks the key in an order of the table of that area, which stays selected with that order.
bool seek(int area, int order, const std::string& key) {
    dbf::select(area);
    dbf::set_order(order);
    return dbf::seek(Value(key));
}

// The next number of a table: the highest in its number order + 1; the order and record are put back.
double next_number(int area, int order, const char* field) {
    dbf::AreaScope scope(area);
    const int old_order = dbf::order();
    const uint32_t rec = dbf::recno();
    dbf::set_order(order);
    dbf::go_bottom();
    const double next = dbf::eof() ? 1 : number_field(field) + 1;
    dbf::set_order(old_order);
    dbf::go_to(rec);
    return next;
}

// Adds the module to the set: its items, and its number in the set's module list under the record's lock.
bool add_module(double set, int module) {
    std::vector<std::string> types;
    if (!seek(kHead, 2, tables::SSS(set))) return false;
    // The items and the module's number: one unit.
    return tables::write_as_unit(
        {kHead, kItem},
        [&] {
            if (!MODIVEKITEM(set, types, module)) return false;
            if (!seek(kHead, 2, tables::SSS(set)) || !tables::LOCKREC()) return false;
            const std::string systems = trimmed_field("SYSTEMS");
            const std::string number = std::to_string(module);
            if (!screen::is_listed(systems, number)) {
                dbf::put("SYSTEMS", Value(systems.empty() ? number : systems + " " + number));
                dbf::commit();
            }
            dbf::select(kHead);
            dbf::unlock();
            return true;
        },
        true);
}

// The first branch whose main directory is "\TQ\", and the first set of its code.
bool installation_branch(double& branch, double& set) {
    dbf::select(kGroup);
    dbf::set_order(1);
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        if (text::upper(trimmed_field("PATH")) != "\\TQ\\") continue;
        branch = number_field("GROUP");
        const std::string code = dbf::get("SETGROUP").text_or();
        if (!seek(kHead, 1, text::upper(code)) || dbf::get("SETGROUP").text_or() != code) return false;
        set = number_field("SET");
        return true;
    }
    return false;
}

// The branch buffer's items and the branch fields they fill.
struct BranchField {
    size_t item;
    const char* field;
};
constexpr BranchField kBranchFields[] = {
    {1, "SETGROUP"}, {2, "NAME"},     {3, "GROUP"},    {5, "PATH"},     {6, "NAZWA1"},
    {7, "NAZWA2"},   {8, "NAZWA3"},   {9, "KOD_POCZ"}, {10, "MIASTO"},  {11, "ULICA"},
    {12, "TELEFON"}, {13, "FAX"},     {14, "NIP"},     {15, "NAZWAF1"}, {16, "NAZWAF2"},
    {17, "NAZWAF3"}, {18, "NAZWAF4"}, {19, "NAZWAF5"}, {20, "WALUTA"},
};

Value buffer_item(const Value& buffer, size_t item) {
    return buffer.is_array() && buffer.size() >= item ? buffer.at(item) : Value();
}

// Takes back a branch record that was appended and not written.
void drop_current_record() {
    tables::write_records_whole(dbf::select(), [] {
        tables::CZYSCREK();
        dbf::delete_record();
        dbf::commit();
        return true;
    });
    dbf::unlock();
}

}  // namespace

const std::vector<std::string>& installed_types() {
    static const std::vector<std::string> types{"15_KPR", "AR_KPR", "ST_DAT", "VK_ALG", "17_KSI", "17_KIF"};
    return types;
}

bool ADDITEM(double set, const std::string& type, std::vector<std::string>& types) {
    if (std::find(installed_types().begin(), installed_types().end(), type) != installed_types().end() &&
        std::find(types.begin(), types.end(), type) == types.end())
        types.push_back(type);
    if (seek(kItem, 1, tables::SSS(set) + type)) return true;
    // The item appended and filled: whole or none.
    const bool added = tables::write_records_whole(kItem, [&] {
        if (!tables::ADDRECALL()) return false;
        dbf::put("SET", Value::number(set, 0));
        dbf::put("CLASS", Value::number(0, 0));
        dbf::put("TYPE", Value(type));
        dbf::commit();
        return true;
    });
    dbf::select(kItem);
    dbf::unlock();
    return added;
}

bool MODIVEKITEM(double set, std::vector<std::string>& types, int module) {
    bool ok = true;
    // The module's items: one unit.
    tables::write_records_whole(kItem, [&] {
        for (const std::string& type : tables::KORASETSYSTEMS(module)) ok = ADDITEM(set, type, types) && ok;
        return true;
    });
    return ok;
}

std::vector<std::string> CLASSVERIFY(double set) {
    std::vector<std::string> lacking;
    const std::string key = tables::SSS(set);
    std::vector<std::pair<std::string, double>> items;
    for (seek(kItem, 1, key); !dbf::eof() && tables::SSS(number_field("SET")) == key; dbf::skip())
        items.emplace_back(trimmed_field("TYPE"), number_field("CLASS"));
    for (const auto& [type, group] : items) {
        if (std::find(installed_types().begin(), installed_types().end(), type) == installed_types().end())
            continue;
        if (group == 0 || !seek(kClass, 1, tables::SSS(group))) lacking.push_back(type);
    }
    return lacking;
}

bool CREATETBL(int number, const std::string& directory) {
    std::optional<tables::TableDescriptor> d = tables::KORAFILE(number);
    if (!d) return false;
    tables::KORAPREPARE(*d, {}, nullptr, directory);
    const int selected = dbf::select();
    d->number = dbf::first_free(251);
    const bool ok = d->number > 0 && tables::DBFOPEN(*d, "PA");
    if (ok) dbf::close(d->number);
    dbf::select(selected);
    return ok;
}

namespace {

// A data class's directory in the branch.
std::string class_directory(const tables::DataClassRecord& data_class, const std::string& branch_path) {
    return text::upper(
        startup::PATHSLASH(std::string(text::alltrim(branch_path)) + data_class.subdir.value_or("")));
}

// Before a class is made: its directory made when missing, the files to be made told. False, told, when the
// directory cannot be made.
bool prepare_class(const tables::DataClassRecord& data_class, const std::string& directory) {
    if (!startup::PATHEXIST(directory) && !startup::PATHPREPARE(directory)) {
        startup::alert("Błąd tworzenia katalogu " + directory);
        return false;
    }
    std::vector<std::string> missing;
    tables::FINDFILES(directory, data_class.files, &missing);
    if (!missing.empty()) {
        std::string list = "Uwaga, zostaną utworzone następujące pliki :";
        for (const std::string& m : missing) list += ";" + m;
        startup::alert(list);
    }
    return true;
}

// Stops the unit running: everything it made so far is played back.
[[noreturn]] void stop_unit() {
    ErrorInfo stop;
    stop.description = "Grupy danych nie zostały utworzone.";
    throw RuntimeError(stop);
}

// Stops the unit running over a lock another station holds: no write failed.
[[noreturn]] void stop_unit_locked() {
    tables::give_up_unit(std::string(tables::kSaveImpossible) + ";Grupy danych nie zostały utworzone.");
}

// Makes a class inside a unit that takes in the files it makes: its missing tables, the group record, and the
// set's item at record `item` linked to it. Any failure stops the unit. The records stay locked for the unit.
void make_class(const tables::DataClassRecord& data_class, const std::string& directory,
                const std::string& branch_code, uint32_t item) {
    for (const tables::DataClassFile& f : data_class.files) {
        const int* number = std::get_if<int>(&f.table);
        if (!number || f.creation == 0 || f.creation == 3) continue;
        // A table the catalogue knows no fields of cannot be made here; one the group needs is missing then.
        const auto known = tables::KORAFILE(*number);
        if (known && known->fields.empty() && f.creation <= 2) continue;
        if (!CREATETBL(*number, directory)) {
            startup::alert("Nie udało się utworzyć grup danych dla modułu KPR.");
            stop_unit();
        }
    }
    Value buffer = Value::make_array({Value::number(0, 0), Value(std::string(branch_code)),
                                      Value(data_class.type), Value(directory), Value("")});
    dbf::select(kClass);
    if (!tables::SP_CLASS("D", buffer) || !tables::ADDRECALL()) stop_unit_locked();
    tables::RP_CLASS(buffer);
    dbf::commit();
    dbf::select(kItem);
    dbf::go_to(item);
    if (!tables::LOCKREC()) stop_unit_locked();
    dbf::put("CLASS", buffer.at(1));
    dbf::commit();
}

// The classes made as one unit over the set dictionary, the files they make taken in: all or none.
bool make_classes(const std::function<void()>& make) {
    const bool made = tables::write_as_unit(
        {kClass, kItem},
        [&] {
            make();
            return true;
        },
        true);
    for (const int area : {kClass, kItem}) {
        dbf::select(area);
        dbf::unlock();
    }
    return made;
}

}  // namespace

bool CREATEDEF(const tables::DataClassRecord& data_class, const std::string& branch_path,
               const std::string& branch_code) {
    const std::string directory = class_directory(data_class, branch_path);
    if (!prepare_class(data_class, directory)) return false;
    dbf::select(kItem);
    const uint32_t item = dbf::recno();
    return make_classes([&] { make_class(data_class, directory, branch_code, item); });
}

bool ITEMSVERIFY(double branch, double set, const std::string& set_name, const std::string& branch_code,
                 bool ask) {
    if (!seek(kGroup, 2, tables::SSS(branch))) {
        startup::alert("Błędnie zdefiniowany zestaw.");
        return false;
    }
    const std::string path = trimmed_field("PATH");
    const std::vector<std::string> lacking = CLASSVERIFY(set);
    if (lacking.empty()) {
        startup::alert("Weryfikacja oddziału nie wykazała błędów.");
        return true;
    }
    std::vector<std::string> chosen = lacking;
    if (ask) {
        std::vector<screen::SelectItem> items;
        size_t width = 0;
        for (const std::string& type : lacking) {
            const auto c = tables::KORASETFILES(type);
            items.push_back({c ? c->description : type, type});
            width += type.size() + 1;
        }
        std::string selection(width, ' ');
        const std::string text = "W oddziale : " + std::string(text::alltrim(branch_code)) + ";" +
                                 "w zestawie : " + std::string(text::alltrim(set_name)) + ";" +
                                 "brak zdefiniowanych klas poniżej wymienionych typów.;" +
                                 "Zaznacz klasy do utworzenia :";
        if (screen::alert_select(text, items, selection, "Wszystkie") == 0) return false;
        chosen.clear();
        for (const std::string& type : lacking)
            if (screen::is_selected(selection, type)) chosen.push_back(type);
    }
    // The chosen classes, prepared first (nothing is made when a directory cannot be), then made in one unit.
    struct Chosen {
        tables::DataClassRecord data_class;
        std::string directory;
        uint32_t item;
    };
    std::vector<Chosen> classes;
    for (const std::string& type : chosen) {
        auto c = tables::KORASETFILES(type);
        if (!c || !seek(kItem, 1, tables::SSS(set) + type)) continue;
        const uint32_t item = dbf::recno();
        std::string directory = class_directory(*c, path);
        classes.push_back({std::move(*c), std::move(directory), item});
    }
    for (const Chosen& c : classes)
        if (!prepare_class(c.data_class, c.directory)) return false;
    if (classes.empty()) return true;
    return make_classes([&] {
        for (const Chosen& c : classes) make_class(c.data_class, c.directory, branch_code, c.item);
    });
}

namespace {

// The branch fields into the current branch record and, unless the form ended with Esc, the module's set: one
// unit, or part of the one running. The records stay locked.
bool write_branch(const Value& branch, int module, bool escaped, double& set) {
    dbf::select(kGroup);
    if (!tables::LOCKREC()) return false;
    return tables::write_records_whole(kGroup, [&] {
        for (const BranchField& f : kBranchFields) {
            const Value v = buffer_item(branch, f.item);
            if (!v.is_nil()) dbf::put(f.field, v);
        }
        dbf::commit();
        if (escaped) return true;
        const std::string code = dbf::get("SETGROUP").text_or();
        set = next_number(kHead, 2, "SET");
        dbf::select(kHead);
        // The set refused: the branch's fields written above go back with the unit.
        if (!tables::ADDRECALL()) tables::give_up_unit(tables::kSaveImpossible);
        dbf::put("SET", Value::number(set, 0));
        dbf::put("NAME", Value(code));
        dbf::put("SETGROUP", Value(code));
        dbf::put("SYSTEMS", Value(std::to_string(module)));
        dbf::commit();
        return true;
    });
}

void unlock_branch_and_set() {
    for (const int area : {kGroup, kHead}) {
        dbf::select(area);
        dbf::unlock();
    }
}

// After the branch and its set are written: the module's items when the user wants them.
bool offer_module_items(int module, double set) {
    if (startup::alert("Stworzyć grupy danych dla modułu " + startup::SYSNAME(module) + " ?",
                       {"Tak", "Nie"}) == 1) {
        std::vector<std::string> types;
        return MODIVEKITEM(set, types, module);
    }
    return true;
}

}  // namespace

bool WRITEGROUP(const Value& branch, int module, bool escaped, double& set) {
    const bool written = write_branch(branch, module, escaped, set);
    unlock_branch_and_set();
    if (!written) return false;
    return escaped || offer_module_items(module, set);
}

bool CREATEGROUP(int module, double& branch, double& set) {
    branch = next_number(kGroup, 2, "GROUP");
    bool appended = false, kept = false, escaped = false;
    // The branch appended, edited in its form and written with its set: one unit, so that a stop or a write
    // error leaves no branch half made. A branch not kept is taken back inside it.
    const bool written = tables::write_as_unit(
        {kGroup, kHead},
        [&] {
            dbf::select(kGroup);
            if (!(appended = tables::ADDRECALL())) return false;
            dbf::put("GROUP", Value::number(branch, 0));
            dbf::put("PATH", Value("\\TQ\\"));
            dbf::commit();
            if (!registry().exists("GT_GROUP") || !registry().exists("SP_GROUP")) {
                // The branch form is not there: nothing is left of the new branch.
                drop_current_record();
                BRAK();
                return false;
            }
            // The branch form on the new record, its directory fixed.
            std::vector<Value> form{Value(0), Value("A"), Value(), Value(), Value("P")};
            term::set_last_key(0);
            registry().call("GT_GROUP", form);
            escaped = term::last_key() == term::key::Esc;
            std::vector<Value> check{Value("A"), Value(), Value(), form[3]};
            // Esc leaves the form unchecked: a branch without its identifier or name is not kept.
            const bool incomplete = escaped && (text::alltrim(buffer_item(form[3], 1).text_or()).empty() ||
                                                text::alltrim(buffer_item(form[3], 6).text_or()).empty());
            dbf::select(kGroup);
            if (incomplete || !registry().call("SP_GROUP", check).logical_or(false)) {
                dbf::select(kGroup);
                drop_current_record();
                return false;
            }
            if (!(kept = write_branch(check[3], module, escaped, set))) {
                dbf::select(kGroup);
                drop_current_record();
            }
            return kept;
        },
        true);
    unlock_branch_and_set();
    if (!written && !appended) startup::alert("Błąd w czasie dopisywania oddziału.");
    if (!written || !kept) return false;
    return escaped || offer_module_items(module, set);
}

bool MODIFYGROUP(int module, double& branch, double& set) {
    dbf::select(kGroup);
    dbf::go_top();
    if (dbf::eof()) return CREATEGROUP(module, branch, set);
    const int answer = startup::alert(
        "Moduły VeK można dodać do istniejącego oddziału/zestawu;lub stworzyć oddział "
        "i zestaw dla modułu VeK",
        {"Dodać", "Nowy"});
    if (answer == 2) return CREATEGROUP(module, branch, set);
    if (answer != 1) return false;
    const tables::RecordFilter any = [] { return true; };
    if (!tables::choose_branch_and_set(branch, set, any, any)) return false;
    return add_module(set, module);
}

bool MODIVEK(int module) {
    double branch = 0, set = 0;
    const bool found = installation_branch(branch, set) && add_module(set, module);
    if (!found && !MODIFYGROUP(module, branch, set)) return false;
    if (!seek(kHead, 2, tables::SSS(set))) return false;
    const std::string set_name = trimmed_field("NAME");
    const std::string code = dbf::get("SETGROUP").text_or();
    ITEMSVERIFY(branch, set, set_name, code, true);
    // The set's verification works on the set and its branch as current records.
    if (!seek(kHead, 2, tables::SSS(set)) || !seek(kGroup, 2, tables::SSS(branch))) return false;
    return tables::VERIFYSET();
}

bool INTEGRGROUP(const std::vector<int>& modules, const std::vector<int>& states) {
    const std::vector<int> tables{kHead, kItem, kClass, kGroup, kDepts};
    if (!tables::KORAOPENALL(tables, "A")) return false;
    bool ok = true;
    for (size_t i = 0; i < modules.size() && i < states.size(); ++i)
        if (states[i] == 3) ok = MODIVEK(modules[i]) && ok;
    tables::KORACLOSEALL(tables);
    return ok;
}

void register_install_group_functions() {
    auto numbers = [](const Value& v) {
        std::vector<int> out;
        if (v.is_array())
            for (const Value& n : *v.array()) out.push_back(int_of(n));
        return out;
    };
    auto texts = [](const Value& v) {
        std::vector<std::string> out;
        if (v.is_array())
            for (const Value& t : *v.array()) out.push_back(t.text_or());
        return out;
    };
    auto give_back = [](Args a, size_t slot, const std::vector<std::string>& types) {
        if (a.size() <= slot) return;
        Value list = Value::make_array();
        for (const std::string& t : types) list.push(Value(t));
        a[slot] = list;
    };
    registry().add("INTEGRGROUP",
                   [numbers](Args a) { return Value(INTEGRGROUP(numbers(arg(a, 0)), numbers(arg(a, 1)))); });
    registry().add("MODIVEK", [](Args a) { return Value(MODIVEK(int_of(arg(a, 0)))); });
    registry().add("MODIFYGROUP", [](Args a) {
        double branch = 0, set = 0;
        return Value(MODIFYGROUP(int_of(arg(a, 0)), branch, set));
    });
    registry().add("CREATEGROUP", [](Args a) {
        double branch = 0, set = 0;
        return Value(CREATEGROUP(int_of(arg(a, 0)), branch, set));
    });
    registry().add("WRITEGROUP", [](Args a) {
        double set = 0;
        return Value(WRITEGROUP(arg(a, 0), int_of(arg(a, 1)), term::last_key() == term::key::Esc, set));
    });
    registry().add("MODIVEKITEM", [texts, give_back](Args a) {
        std::vector<std::string> types = texts(arg(a, 1));
        const bool ok = MODIVEKITEM(arg(a, 0).num_or(0), types, int_of(arg(a, 2)));
        give_back(a, 1, types);
        return Value(ok);
    });
    registry().add("ADDITEM", [texts, give_back](Args a) {
        std::vector<std::string> types = texts(arg(a, 2));
        const bool ok = ADDITEM(arg(a, 0).num_or(0), arg(a, 1).text_or(), types);
        give_back(a, 2, types);
        return Value(ok);
    });
    registry().add("CLASSVERIFY", [](Args a) {
        Value list = Value::make_array();
        for (const std::string& t : CLASSVERIFY(arg(a, 0).num_or(0))) list.push(Value(t));
        return list;
    });
    registry().add("ITEMSVERIFY", [](Args a) {
        return Value(ITEMSVERIFY(arg(a, 0).num_or(0), arg(a, 1).num_or(0), arg(a, 2).text_or(),
                                 arg(a, 3).text_or(), arg(a, 4).logical_or(false)));
    });
    // CREATEDEF(class, branch path, branch code): the class as its record or its type.
    registry().add("CREATEDEF", [](Args a) {
        const Value& c = arg(a, 0);
        const std::string type = c.is_array() && c.size() >= 1 ? c.at(1).text_or() : c.text_or();
        const auto record = tables::KORASETFILES(type);
        return Value(record && CREATEDEF(*record, arg(a, 1).text_or(), arg(a, 2).text_or()));
    });
    registry().add("CREATETBL",
                   [](Args a) { return Value(CREATETBL(int_of(arg(a, 0)), arg(a, 1).text_or())); });
}

}  // namespace vk::assets
