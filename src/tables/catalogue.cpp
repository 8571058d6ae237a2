/*
 * Resolves table numbers and system-table names to descriptors, and keeps which work area each
 * open table uses. KORAFILE asks catalogue_table first, then each suite module's descriptor
 * function in kSuiteModules order, and returns the first answer. KORAPREPARE then settles a
 * descriptor's directory, alias and file names before it is opened. One CatalogueState, reached
 * through state(), holds two switches and two maps; the SELDICT* functions read and change the
 * table map and the ALWORK* functions the alias map. register_catalogue_functions publishes all of
 * these by name, with wrappers that convert descriptors to and from array Values.
 */
#include "tables/catalogue.h"

#include <map>

#include "platform/calls/adapt.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "tables/data_sets.h"

namespace vk::tables {
namespace {

// Shared by every function below through state(); nothing else holds catalogue state.
struct CatalogueState {
    // While false, KORAFILE skips KO_FAKTURY and KO_UMOWY; only OPUM changes it.
    bool opum = false;
    // Only stored and returned by GETOPENMODE here.
    bool open_mode = false;
    // One entry per table number, so a second SELDICTPUT for the same table replaces the first.
    // The reverse scans walk it in ascending table order, so when two tables share an area the
    // lower number is found.
    std::map<int, std::pair<int, std::string>> areas_of_tables;  // table -> {area, DBF}
    // Keys pass through upper_trimmed on every put, scan and remove, so " kh " and "KH" are the
    // same name.
    std::map<std::string, int> areas_of_names;                   // system-table alias -> area
};

// A function-local static is built on first use, so any registered function may run first and
// still find the state.
CatalogueState& state() {
    static CatalogueState s;
    return s;
}

// Descriptor functions of the other suite modules, asked in this order after the catalogue's own tables.
constexpr const char* kSuiteModules[] = {"KO_CENNIK",  "KO_FAKTURY", "KO_FINANSE",   "KO_KADPLA",
                                         "KO_KLIENCI", "KO_KOREKTY", "KO_MAGAZYN",   "KO_OBROTY",
                                         "KO_UMOWY",   "KO_ZAPLATY", "KO_PRODUKCJA", "KO_KPR",
                                         "KO_EPP",     "KO_ST",      "KO_KSI"};

// Variables that descriptor functions of other modules read; declared when missing or of another type.
void declare_descriptor_defaults() {
    struct Default {
        const char* name;
        Value value;
    };
    // The type letter of each default is compared with the existing variable's. A variable already
    // of that type keeps its value, so a value set by a caller is not overwritten.
    const Default defaults[] = {{"FIFO", Value(false)},
                                {"MEMKMCENA", Value("R")},
                                {"MEMKSCENA", Value("R")},
                                {"NAZWADBF", Value("FILE")},
                                {"AZB", Value("FILE")}};
    for (const auto& d : defaults)
        if (vars().type_of(d.name) != d.value.type_letter()) vars().declare_private(d.name, d.value);
}

// KO_ST is called directly. Any other module is called by name only when the registry knows it, so
// an absent module counts as no answer rather than a failed call.
std::optional<TableDescriptor> ask_module(const char* function, int n) {
    if (std::string_view(function) == "KO_ST") return KO_ST(n);
    if (!registry().exists(function)) return std::nullopt;
    return TableDescriptor::from_value(call_by_name(function, n));
}

using text::upper_trimmed;

}  // namespace

// The defaults are declared before any descriptor function runs, because those functions read
// them. The catalogue's own tables are asked first, so a number it knows is never taken from a
// module.
std::optional<TableDescriptor> KORAFILE(int n) {
    declare_descriptor_defaults();
    if (auto own = catalogue_table(n)) return own;
    for (const char* function : kSuiteModules) {
        const std::string_view name(function);
        // Both modules are skipped entirely while OPUM is off, even for numbers only they know.
        if ((name == "KO_FAKTURY" || name == "KO_UMOWY") && !state().opum) continue;
        if (auto d = ask_module(function, n)) return d;
    }
    return std::nullopt;
}

// Each later step overrides the earlier ones: the text variable named by dir_source, then
// default_dir, then the class directory from SETDRVRPATH, then the explicit directory. The winner,
// upper-cased and trimmed, is stored back into dir_source. For example, DIRINST holding "c:\tq\"
// with no class and no directory gives "C:\TQ\".
void KORAPREPARE(TableDescriptor& d, std::string_view alias, const FileNames* names,
                 const std::optional<std::string>& directory) {
    if (names) {
        d.dbf = std::string(text::alltrim(names->dbf));
        // Only the first min(ntx count, index count) index files are renamed; extra names are
        // ignored and later indexes keep their own files.
        for (size_t i = 0; i < names->ntx.size() && i < d.indexes.size(); ++i)
            d.indexes[i].file = std::string(text::alltrim(names->ntx[i]));
    }
    // A blank or all-space alias leaves the descriptor's alias as it was.
    if (!text::alltrim(alias).empty()) d.alias = upper_trimmed(alias);
    std::optional<std::string> dir;
    if (!d.dir_source.empty()) {
        if (const Value* v = vars().find(d.dir_source); v && v->is_text()) dir = v->text();
    }
    if (!dir) dir = d.default_dir;
    if (d.data_class) dir = SETDRVRPATH(*d.data_class);  // the current data set's directory of the class
    if (directory) dir = *directory;
    d.dir_source = upper_trimmed(dir.value_or(".\\"));
}

// Formats with no decimals, left-trims, pads on the left to six characters and keeps the last six.
// For example, 42 gives "    42", and 1234567 gives "234567".
std::string SSS(double n) {
    const std::string number(text::ltrim(text::str(n, text::kDefaultNumberWidth, 0)));
    const std::string padded = "      " + number;
    return padded.substr(padded.size() - 6);
}

// Called without a value, it only reads the switch.
bool OPUM(std::optional<bool> on) {
    const bool old = state().opum;
    if (on) state().opum = *on;
    return old;
}

bool GETOPENMODE(std::optional<bool> on) {
    const bool old = state().open_mode;
    if (on) state().open_mode = *on;
    return old;
}

// Only the table map is cleared; names stored by ALWORKPUT remain until ALWORKINIT.
void SELDICTINIT() {
    state().areas_of_tables.clear();
}

// An empty DBF name is filled from the table's descriptor. When KORAFILE knows nothing of n, the
// name is stored empty.
void SELDICTPUT(int n, int area, std::string dbf) {
    if (dbf.empty()) {
        if (auto d = KORAFILE(n)) dbf = d->dbf;
    }
    state().areas_of_tables[n] = {area, std::move(dbf)};
}

std::optional<int> SELDICTSCAN(int n) {
    const auto it = state().areas_of_tables.find(n);
    if (it == state().areas_of_tables.end()) return std::nullopt;
    return it->second.first;
}

void SELDICTREMOVE(int n) {
    state().areas_of_tables.erase(n);
}

// Reverse lookup from area to table number. An area with no recorded table returns the area
// itself: with {12: {37, ...}}, area 37 gives 12 and area 40 gives 40.
int SELDICTSTATSCAN(int area) {
    for (const auto& [n, entry] : state().areas_of_tables)
        if (entry.first == area) return n;
    return area;
}

// Gives the DBF name stored for the first table found in that area, or empty text when there is
// none.
std::string SELDICTTBLSCAN(int area) {
    for (const auto& [n, entry] : state().areas_of_tables)
        if (entry.first == area) return entry.second;
    return {};
}

void ALWORKINIT() {
    state().areas_of_names.clear();
}
void ALWORKPUT(const std::string& name, int area) {
    state().areas_of_names[upper_trimmed(name)] = area;
}
// An unknown name gives area 0.
int ALWORKSCAN(const std::string& name) {
    const auto it = state().areas_of_names.find(upper_trimmed(name));
    return it == state().areas_of_names.end() ? 0 : it->second;
}
void ALWORKREMOVE(const std::string& name) {
    state().areas_of_names.erase(upper_trimmed(name));
}

// Each '.' that has at least two characters before it and five after it is tried in turn. The
// eight characters from two before the dot are read by ctod with the date format in force. For
// "A12.03.24" the dot at 1-based position 4 gives "12.03.24". The first text that parses ends the
// search: a date before 1985-01-01 or more than 14 days after today yields the fallback without
// trying later dots.
Date date_in_name(std::string_view name, Date fallback) {
    const size_t len = name.size();
    for (size_t p = 3; p + 4 < len; ++p) {  // 1-based position p of a "." with 2 < p < length - 4
        if (name[p - 1] != '.') continue;
        const Date d = text::ctod(name.substr(p - 3, 8));
        if (d.empty()) continue;
        if (d < Date::from_ymd(1985, 1, 1) || d > Date::today() + 14) return fallback;
        return d;
    }
    return fallback;
}

namespace {

Value descriptor_or_nil(const std::optional<TableDescriptor>& d) {
    return d ? d->to_value() : Value();
}

// KORAFILE by name, with the ad-hoc descriptor of a temporary table (n above 250 and a DBF name).
Value korafile_by_name(Args args) {
    // A missing first argument counts as table 0. Argument positions here are 0-based, while
    // positions in the built array are 1-based.
    const int n = static_cast<int>(arg(args, 0).num_or(0));
    if (n > 250 && arg(args, 3).is_text()) {
        declare_descriptor_defaults();
        auto text_or_nil = [&](size_t i) { return arg(args, i).is_text() ? arg(args, i) : Value(); };
        auto array_copy = [&](size_t i) {
            return arg(args, i).is_array() ? arg(args, i).deep_copy() : Value::make_array();
        };
        // Builds a nine-slot array with the fourth slot nil. Missing text slots become nil, and
        // the directory slot defaults to ".\". Deep copies keep later changes to the result away
        // from the caller's arrays.
        return Value::make_array({Value(n), text_or_nil(1),
                                  arg(args, 2).is_text() ? arg(args, 2) : Value(".\\"), Value(), arg(args, 3),
                                  text_or_nil(4), text_or_nil(5), array_copy(6), array_copy(7)});
    }
    return descriptor_or_nil(KORAFILE(n));
}

// KORAPREPARE by name changes the given array in place and returns it.
Value koraprepare_by_name(Args args) {
    // An argument that TableDescriptor::from_value cannot read is returned untouched.
    Value d = arg(args, 0);
    auto parsed = TableDescriptor::from_value(d);
    if (!parsed) return d;
    FileNames names;
    const Value& names_v = arg(args, 2);
    // The third argument is read as {dbf, {ntx1, ntx2, ...}}. A non-array third argument means no
    // renaming at all.
    if (names_v.is_array() && names_v.size() >= 1) {
        names.dbf = names_v.at(1).text_or();
        if (names_v.size() >= 2 && names_v.at(2).is_array())
            for (size_t i = 1; i <= names_v.at(2).size(); ++i)
                names.ntx.push_back(names_v.at(2).at(i).text_or());
    }
    const std::optional<std::string> dir =
        arg(args, 3).is_text() ? std::optional<std::string>(arg(args, 3).text()) : std::nullopt;
    KORAPREPARE(*parsed, arg(args, 1).text_or(), names_v.is_array() ? &names : nullptr, dir);
    while (d.size() < TableDescriptor::kFields) d.push(Value());
    // An empty alias is written back as nil, not as empty text.
    d.at(TableDescriptor::kAlias) = parsed->alias.empty() ? Value() : Value(parsed->alias);
    d.at(TableDescriptor::kDir) = Value(parsed->dir_source);
    d.at(TableDescriptor::kDbf) = Value(parsed->dbf);
    // Only the first element of each index entry is rewritten, and only for entries that are
    // arrays.
    const Value& indexes = d.at(TableDescriptor::kIndexes);
    if (indexes.is_array())
        for (size_t i = 1; i <= indexes.size() && i <= parsed->indexes.size(); ++i)
            if (indexes.at(i).is_array() && indexes.at(i).size() >= 1)
                indexes.at(i).at(1) = Value(parsed->indexes[i - 1].file);
    return d;
}

// Treats the argument as a work area and maps it to the table recorded there. An unrecorded area
// passes through unchanged as the table number.
int table_of(const Value& x) {
    return SELDICTSTATSCAN(static_cast<int>(x.num_or(0)));
}

}  // namespace

// Handlers that take raw argument lists go through registry().add; typed functions go through
// register_function's adapters.
void register_catalogue_functions() {
    registry().add("KORAFILE", korafile_by_name);
    registry().add("KORAPREPARE", koraprepare_by_name);
    register_function("KO_ST", &KO_ST);
    register_function("KO_HELP", &KO_HELP);
    register_function("KO_MAKE", &KO_MAKE);
    register_function("SSS", &SSS, Trust::User);
    register_function("OPUM", &OPUM);
    register_function("GETOPENMODE", &GETOPENMODE);
    register_function("SELDICTINIT", &SELDICTINIT);
    register_function("SELDICTPUT", &SELDICTPUT);
    register_function("SELDICTSCAN", &SELDICTSCAN);
    register_function("SELDICTREMOVE", &SELDICTREMOVE);
    register_function("SELDICTSTATSCAN", &SELDICTSTATSCAN);
    register_function("SELDICTTBLSCAN", &SELDICTTBLSCAN);
    register_function("ALWORKINIT", &ALWORKINIT);
    register_function("ALWORKPUT", &ALWORKPUT);
    register_function("ALWORKSCAN", &ALWORKSCAN);
    register_function("ALWORKREMOVE", &ALWORKREMOVE);
    register_function(
        "KORADBF", +[](Value x) {
            // KORADBF takes a work-area number, while KORADBT, KORANTX and KORACLASS take a table
            // number.
            const auto d = KORAFILE(table_of(x));
            return d ? Value(d->dbf) : Value();
        });
    register_function(
        "KORADBT", +[](int n) {
            const auto d = KORAFILE(n);
            return d && d->memo ? Value(*d->memo) : Value();
        });
    register_function(
        "KORANTX", +[](int n) {
            const auto d = KORAFILE(n);
            if (!d) return Value();
            Value list = Value::make_array();
            // Index files are listed in descriptor order. A known table without indexes gives an
            // empty array; an unknown table gives nil.
            for (const auto& i : d->indexes) list.push(Value(i.file));
            return list;
        });
    register_function(
        "KORACLASS", +[](int n) {
            const auto d = KORAFILE(n);
            return d && d->data_class ? Value(*d->data_class) : Value();
        });
    register_function(
        "__DATASP", +[](std::string name, Value fallback) {
            // When no date is found, date_in_name returns the fallback's date. If that is empty
            // and the fallback was not a date, such as nil or text, the fallback itself is
            // returned.
            const Date d = date_in_name(name, fallback.date_or());
            return d.empty() && !fallback.is_date() ? fallback : Value(d);
        });
    // Stand-ins for a shell this module runs without.
    register_function(
        "SETDATA", +[] { return std::string(); });
    register_function(
        "NEWPROGRAM", +[] { return true; });
    register_function(
        "SETCLOCK", +[] { return false; });
    register_function(
        "KO_RAK", +[] { return Value(); });
    register_function(
        "KO_IW", +[] { return Value(); });
}

}  // namespace vk::tables
