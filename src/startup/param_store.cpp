/*
 * Keeps one process-wide list of named parameters, each with a level, a right, a type letter and a
 * value, and persists them in two INI files: one for definitions and one for values. INITDEFPRMS
 * loads the definitions, creating the file from the built-in list when it is missing, and then
 * INITVALPRMS loads the values. A value comes from a SYSTEM section, suffixed with the branch
 * number for 'H' parameters read for a branch, and is then overlaid by the user's UZYTK_ section
 * or, for PRINTERS, by the current user's registry key. When there is no values file yet, the old
 * machine-wide registry values are first copied into it. The getters and setters work on the
 * in-memory list, and the write routines send entries back through edit_ini_file.
 */
#include "startup/param_store.h"

#include <filesystem>

#include "platform/calls/adapt.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/ini_file.h"
#include "startup/tagged_text.h"

namespace vk::startup {
namespace {

using Store = std::vector<std::pair<std::string, ParamDef>>;

// A function-local static, so the list is built on first use; entries stay in insertion order.
Store& store() {
    static Store s;
    return s;
}

// Linear search that returns the first entry with that name. The pointer is invalidated by any
// later put_def that appends, because the vector may reallocate.
ParamDef* find_def(const std::string& name) {
    for (auto& [n, def] : store())
        if (n == name) return &def;
    return nullptr;
}

const ParamDef* find_builtin(const std::string& name) {
    for (const auto& [n, def] : builtin_params())
        if (n == name) return &def;
    return nullptr;
}

// Replaces an existing entry in place and appends only for a new name, so names in the store stay
// unique.
void put_def(const std::string& name, ParamDef def) {
    if (ParamDef* old = find_def(name)) {
        *old = std::move(def);
    } else {
        store().emplace_back(name, std::move(def));
    }
}

bool has(const std::string& letters, char c) {
    return letters.find(c) != std::string::npos;
}

bool file_exists(const char* program_path) {
    std::error_code ec;
    return std::filesystem::exists(os::to_host(program_path), ec);
}

// The empty value for each type letter. 'C' and any unknown letter both give empty text.
Value default_of(const std::string& type) {
    if (type == "N") return Value(0);
    if (type == "D") return Value(Date::today());
    if (type == "A") return Value::make_array();
    if (type == "B") return Value(false);
    return Value("");
}

// The fallback is returned when the key is absent. For 'N' the fallback is written with 0
// decimals, so a fallback of 7.25 goes in as "7". The decimals of the result are taken from the
// text that is read. Unknown type letters give empty text without reading anything.
Value read_typed(const TExtIniFile& ini, const std::string& section, const std::string& key,
                 const std::string& type, const Value& fallback) {
    if (type == "C") return Value(ini.ReadString(section, key, fallback.text_or()));
    if (type == "N") {
        const std::string t = ini.ReadString(section, key, text::format_fixed(fallback.num_or(0), 0));
        return Value::number(text::val(t), text::val_decimals(t));
    }
    if (type == "D") return Value(ini.ReadDate(section, key, fallback.date_or()));
    if (type == "A") return ini.ReadArray(section, key, fallback.is_array() ? fallback : Value::make_array());
    if (type == "B") return Value(ini.ReadBool(section, key, fallback.logical_or(false)));
    return Value("");
}

// Mirrors read_typed. Numbers keep their own decimal count (0 for a non-number), and 'C' or any
// unknown letter is written as text.
void write_typed(TExtIniFile& ini, const std::string& section, const std::string& key,
                 const std::string& type, const Value& value) {
    if (type == "N") {
        ini.WriteNumber(section, key, value.num_or(0), value.is_number() ? value.number_info().decimals : 0);
    } else if (type == "D") {
        ini.WriteDate(section, key, value.date_or());
    } else if (type == "B") {
        ini.WriteBool(section, key, value.logical_or(false));
    } else if (type == "A") {
        ini.WriteArray(section, key, value);
    } else {
        ini.WriteString(section, key, value.text_or());
    }
}

namespace reg = os::reg;

// The suite's keys: the current user's and the old machine-wide ones the values file replaced.
constexpr char kUserKey[] = "Software\\ZIVIZED\\";
constexpr char kMachineKey[] = "SOFTWARE\\ZIVIZED\\";

// The default value of the user's key "HKCU\Software\ZIVIZED\" + name + "\" (NIL when there is none).
Value read_user_key(const std::string& name) {
    Value v;
    if (reg::read_value(reg::Hive::CurrentUser, kUserKey + name, "", v) != reg::Status::Ok) return Value();
    return v;
}

void write_user_key(const std::string& name, const Value& value) {
    reg::write_value(reg::Hive::CurrentUser, kUserKey + name, "", value);
}

// A registry value read for a parameter: numbers, yyyymmdd dates, typed value text of arrays, "T"/"t"
// logicals.
Value from_registry(const Value& raw, const std::string& type) {
    // Values that already have the parameter's type pass through unchanged; everything else is
    // converted from its text. Note that type 'C' yields empty text here.
    if (type == "N" && raw.is_number()) return raw;
    if (type == "B" && raw.is_logical()) return raw;
    const std::string text = raw.text_or();
    if (type == "N") return Value::number(text::val(text), text::val_decimals(text));
    if (type == "D") return Value(Date::from_dtos(text));
    if (type == "A") return from_tagged(text);
    if (type == "B") return Value(text == "T" || text == "t");
    return Value("");
}

// A registry value as the values file writes it: texts as they are, numbers as trimmed decimal text,
// logicals ".t."/".f.".
std::string ini_text(const Value& v) {
    // Example: 2.5 held with 2 decimals becomes "2.50", with padding spaces trimmed.
    if (v.is_number()) return std::string(text::alltrim(text::format_fixed(v.num(), v.number_info().decimals)));
    if (v.is_logical()) return v.logical() ? ".t." : ".f.";
    return v.text_or();
}

// An empty suffix means no branch. Branch 3 gives "3", which makes section names such as
// "SYSTEM3".
std::string branch_suffix(const Value& branch) {
    if (!branch.is_number()) return {};
    return std::string(text::alltrim(text::format_fixed(branch.num(), branch.number_info().decimals)));
}

// The branch number of the current data set, when one is chosen.
Value current_branch() {
    // Gives NIL when no SETDRVRPAR routine is registered, and then write_value uses unsuffixed
    // sections.
    if (!registry().exists("SETDRVRPAR")) return {};
    return call_by_name("SETDRVRPAR", 1);
}

// Applies one parameter's stored values to def.value. The installation value is applied first and
// the user value second, so the user value wins.
void read_value(ParamDef& def, const std::string& name, const TExtIniFile& ini, const Value& ident,
                const Value& branch) {
    std::string suffix;
    // Reading for a branch touches only 'H' parameters; all others keep the values they already
    // have.
    if (branch.is_number()) {
        if (!has(def.level, 'H')) return;
        suffix = branch_suffix(branch);
    }
    // PRNRAP is never taken from the values file.
    if (name == "PRNRAP") return;
    // The installation value; with a branch only a value that is set replaces the current one.
    const Value system = read_typed(ini, "SYSTEM" + suffix, name, def.type, default_of(def.type));
    if (suffix.empty() || !system.empty()) def.value = system;
    // Only 'U' parameters have per-user values. Without text ident, only the installation value
    // applies, except for PRINTERS.
    if (!has(def.level, 'U')) return;
    Value user;
    if (name == "PRINTERS") {
        user = from_registry(read_user_key("PRINTERS" + suffix), def.type);
    } else if (ident.is_text()) {
        user = read_typed(ini, "UZYTK_" + ident.text() + suffix, name, def.type, def.value);
    } else {
        return;
    }
    // A user value that is present but empty leaves the installation value in force.
    if (!user.empty()) def.value = user;
}

// 'S' takes precedence: a parameter with both 'S' and 'U' is written only to the SYSTEM section. A
// level with neither letter is not written at all.
void write_value(const ParamDef& def, const std::string& name, TExtIniFile& ini, const Value& ident) {
    const std::string suffix = has(def.level, 'H') ? branch_suffix(current_branch()) : std::string();
    if (name == "PRNRAP") return;
    if (has(def.level, 'S')) {
        write_typed(ini, "SYSTEM" + suffix, name, def.type, def.value);
    } else if (has(def.level, 'U')) {
        if (name == "PRINTERS") {
            // Arrays are stored in the registry as tagged text; from_registry turns them back into
            // arrays.
            write_user_key("PRINTERS" + suffix, def.type == "A" ? Value(to_tagged(def.value)) : def.value);
        } else if (ident.is_text()) {
            write_typed(ini, "UZYTK_" + ident.text() + suffix, name, def.type, def.value);
        }
    }
}

// The definitions file keeps an empty value; real values live only in the values file.
void write_definition(TExtIniFile& ini, const ParamDef& def, const std::string& name) {
    ini.WriteString(name, "POZIOM", def.level);
    ini.WriteString(name, "UPRAWNIENIA", def.right);
    ini.WriteString(name, "TYP_DANYCH", def.type);
    ini.WriteString(name, "POZIOM", def.level);
    ini.WriteString(name, "WARTOSC", "");
}

// Every section is one parameter. Missing keys default to no level, right "9" and type 'C'.
void read_definitions() {
    const TExtIniFile ini(kParamDefFile);
    for (const std::string& name : ini.ReadSections()) {
        ParamDef def;
        def.level = ini.ReadString(name, "POZIOM", "");
        def.right = ini.ReadString(name, "UPRAWNIENIA", "9");
        def.type = ini.ReadString(name, "TYP_DANYCH", "C");
        def.value = read_typed(ini, name, "WARTOSC", def.type, default_of(def.type));
        put_def(name, std::move(def));
    }
}

void complete_definitions() {
    // Only the counts are compared, so a store holding at least as many entries as the built-in
    // list is left unchanged. Otherwise each built-in entry is added or replaces the entry of the
    // same name read from the file, and the whole store is written back.
    if (store().size() >= builtin_params().size()) return;
    for (const auto& [name, def] : builtin_params()) put_def(name, def);
    WRITEDEFPRMS();
}

// The mail array of an old registry value with its password (item 4) in the current scrambled form. Without the
// mail functions to convert it the old form cannot be read any more, so the password is left out and has to be
// given again.
std::string with_current_mail_password(const std::string& tagged) {
    Value mail = from_tagged(tagged);
    // Items are 1-based, so item 4 exists only when size is at least 4. Anything other than a
    // non-empty text password is returned untouched.
    if (!mail.is_array() || mail.size() < 4 || !mail.at(4).is_text() || mail.at(4).text().empty()) return tagged;
    mail.at(4) = registry().exists("DBLCODEPASSWD") ? Value(call_by_name("DBLCODEPASSWD", mail.at(4)).text_or())
                                                    : Value("");
    return to_tagged(mail);
}

// The damage of the machine hive last reported: each is reported once.
std::string& reported_damage() {
    // Compared with the current damage detail so that repeated checks do not alert twice about the
    // same damage. clear_param_store resets it.
    static std::string detail;
    return detail;
}

// Whether the machine hive can be read; a damaged one is reported (and left as it is).
bool machine_hive_readable() {
    std::vector<std::string> keys;
    // Any status other than Damaged, including other failures, counts as readable.
    if (reg::sub_keys(reg::Hive::LocalMachine, "", keys) != reg::Status::Damaged) return true;
    if (reported_damage() != reg::damaged_detail()) {
        reported_damage() = reg::damaged_detail();
        alert("Uszkodzony plik rejestru:;" + text::utf8_to_cp852(reported_damage()) +
              ";Wartości parametrów z rejestru nie zostały przeniesione.");
    }
    return false;
}

}  // namespace

Value ParamDef::to_value() const {
    return Value::make_array({Value(level), Value(right), Value(type), value});
}

// A non-array gives an empty definition. Slots beyond the array's size read as NIL, so a short
// array leaves the later fields empty.
ParamDef ParamDef::from_value(const Value& v) {
    ParamDef def;
    if (!v.is_array()) return def;
    auto slot = [&v](size_t i) { return i <= v.size() ? v.at(i) : Value(); };
    def.level = slot(kLevel).text_or();
    def.right = slot(kRight).text_or();
    def.type = slot(kType).text_or();
    def.value = slot(kValue);
    return def;
}

const std::vector<std::pair<std::string, ParamDef>>& builtin_params() {
    // Built once. Every built-in parameter has type 'A' and an empty value.
    static const std::vector<std::pair<std::string, ParamDef>> list = [] {
        auto def = [](const char* level, const char* right) { return ParamDef{level, right, "A", {}}; };
        return std::vector<std::pair<std::string, ParamDef>>{
            {"CARD", def("U", "5")},     {"MENU", def("U", "5")},        {"PARAMS", def("U", "5")},
            {"CALEND", def("U", "5")},   {"MAIL", def("U", "5")},        {"SHORT", def("U", "5")},
            {"PRINTERS", def("U", "5")}, {"PASSWORDS", def("S", "0")},   {"WINFONT", def("U", "5")},
            {"PRNRAP", def("UH", "5")},  {"ADM_PASSWRD", def("U", "0")},
        };
    }();
    return list;
}

void clear_param_store() {
    store().clear();
    // Also forgets the reported hive damage, so the same damage is alerted again afterwards.
    reported_damage().clear();
}

// Returns a copy; changing it does not affect the store.
std::optional<ParamDef> param_def(const std::string& name) {
    if (const ParamDef* def = find_def(name)) return *def;
    return std::nullopt;
}

void INITDEFPRMS() {
    // Clearing first drops definitions left over from an earlier initialisation before the file is
    // read again.
    store().clear();
    if (!file_exists(kParamDefFile)) {
        edit_ini_file(kParamDefFile, [](TExtIniFile& ini) {
            for (const auto& [name, def] : builtin_params()) write_definition(ini, def, name);
        });
    }
    read_definitions();
    complete_definitions();
    INITVALPRMS();
}

void VALPRMSTOINI() {
    // Without the old values the values file is not made: the copy is tried again at the next start.
    if (!machine_hive_readable()) return;
    // Iterates over a snapshot of the store.
    const Store all = store();
    edit_ini_file(kParamValFile, [&](TExtIniFile& ini) {
        for (const auto& [name, def] : all) {
            // Each parameter's old machine key may hold a default value, which is copied to
            // SYSTEM, and named values, which are copied to UZYTK_ plus the value name, one
            // section per user.
            const std::string key = kMachineKey + name;
            std::vector<std::string> value_names;
            if (reg::value_names(reg::Hive::LocalMachine, key, value_names) != reg::Status::Ok) continue;
            for (const std::string& value_name : value_names) {
                Value v;
                if (reg::read_value(reg::Hive::LocalMachine, key, value_name, v) != reg::Status::Ok) continue;
                if (name == "PRINTERS") {
                    // PRINTERS goes to the current user's registry key rather than the file. With
                    // several values under the key, the last one read stays.
                    write_user_key("PRINTERS", v);
                    continue;
                }
                std::string text = ini_text(v);
                if (name == "MAIL") text = with_current_mail_password(text);
                // Written as plain text whatever the type; read_typed parses it later by the
                // parameter's type.
                ini.WriteString(value_name.empty() ? "SYSTEM" : "UZYTK_" + value_name, name, text);
            }
        }
    });
}

void VALPRNTOINI() {
    Value old;
    // The old printers value is copied only when it can be read, is not empty, and the parameter
    // has no value yet, so a value the user already has is never overwritten.
    if (reg::read_value(reg::Hive::LocalMachine, std::string(kMachineKey) + "PRINTERS", "", old) !=
            reg::Status::Ok ||
        old.empty() || !GETPARVAL("PRINTERS").empty())
        return;
    const ParamDef* def = find_def("PRINTERS");
    // A NIL ident is enough because PRINTERS is written to the registry, not to a UZYTK_ section.
    UPDATEVALPRM("PRINTERS", Value(), from_registry(old, def ? def->type : "A"));
}

void INITVALPRMS(const Value& ident) {
    if (!file_exists(kParamValFile)) VALPRMSTOINI();
    // Reading would make an empty values file, and the old values would never be copied.
    if (!file_exists(kParamValFile)) return;
    // With no branch given, sections are read without a suffix.
    READVALPRMS(ident);
}

void READVALPRMS(const Value& ident, const Value& branch) {
    const TExtIniFile ini(kParamValFile);
    for (auto& [name, def] : store()) read_value(def, name, ini, ident, branch);
}

Value GETPARVAL(const std::string& name) {
    const ParamDef* def = find_def(name);
    return def ? def->value : Value();
}

int GETPARRIGHT(const std::string& name) {
    const ParamDef* def = find_def(name);
    // The right is stored as text, so "5" gives 5. An unknown name gives 0.
    return def ? static_cast<int>(text::val(def->right)) : 0;
}

std::string GETPARLEVEL(const std::string& name) {
    const ParamDef* def = find_def(name);
    return def ? def->level : std::string();
}

// Changes only the in-memory value; nothing is written. An undefined built-in name is added to the
// store first, but not to the definitions file.
bool SETPARVAL(const std::string& name, const Value& value) {
    ParamDef* def = find_def(name);
    if (!def) {
        const ParamDef* builtin = find_builtin(name);
        if (!builtin) {
            alert("Próba ustawienia niezdefiniowanego parametru: " + name);
            return false;
        }
        put_def(name, *builtin);
        // Looked up again because put_def may have reallocated the store.
        def = find_def(name);
    }
    def->value = value;
    return true;
}

// Unlike SETPARVAL, a built-in parameter added here also gets its definition written, and the new
// value is saved at once.
bool UPDATEVALPRM(const std::string& name, const Value& ident, const Value& value) {
    if (!find_def(name)) {
        const ParamDef* builtin = find_builtin(name);
        if (!builtin) {
            alert("Próba zapisu niezdefiniowanego parametru: " + name);
            return false;
        }
        put_def(name, *builtin);
        WRITEDEFPRM(*builtin, name);
    }
    find_def(name)->value = value;
    return WRITEVALPRM(name, ident);
}

bool WRITEVALPRM(const std::string& name, const Value& ident) {
    const ParamDef* found = find_def(name);
    if (!found) return false;
    // A copy, so the edit callback does not hold a pointer into the store.
    const ParamDef def = *found;
    // The result is edit_ini_file's, so a failed write is reported as false.
    return edit_ini_file(kParamValFile, [&](TExtIniFile& ini) { write_value(def, name, ini, ident); });
}

bool WRITEVALPRMS(const Value& ident) {
    // Writes every parameter under one ident in a single edit of the values file.
    const Store all = store();
    return edit_ini_file(kParamValFile, [&](TExtIniFile& ini) {
        for (const auto& [name, def] : all) write_value(def, name, ini, ident);
    });
}

bool WRITEDEFPRM(const ParamDef& def, const std::string& name) {
    return edit_ini_file(kParamDefFile, [&](TExtIniFile& ini) { write_definition(ini, def, name); });
}

bool WRITEDEFPRMS() {
    const Store all = store();
    return edit_ini_file(kParamDefFile, [&](TExtIniFile& ini) {
        for (const auto& [name, def] : all) write_definition(ini, def, name);
    });
}

void register_param_functions() {
    // Each routine is registered under its own name; current_branch and with_current_mail_password
    // look up SETDRVRPAR and DBLCODEPASSWD by name in the same registry.
    register_function("INITDEFPRMS", &INITDEFPRMS);
    register_function("INITVALPRMS", &INITVALPRMS);
    register_function("READVALPRMS", &READVALPRMS);
    register_function("GETPARVAL", &GETPARVAL);
    register_function("GETPARRIGHT", &GETPARRIGHT);
    register_function("GETPARLEVEL", &GETPARLEVEL);
    register_function("SETPARVAL", &SETPARVAL);
    register_function("UPDATEVALPRM", &UPDATEVALPRM);
    register_function("WRITEVALPRM", &WRITEVALPRM);
    register_function("WRITEVALPRMS", &WRITEVALPRMS);
    register_function("WRITEDEFPRM", &WRITEDEFPRM);
    register_function("WRITEDEFPRMS", &WRITEDEFPRMS);
    register_function("VALPRMSTOINI", &VALPRMSTOINI);
    register_function("VALPRNTOINI", &VALPRNTOINI);
}

}  // namespace vk::startup
