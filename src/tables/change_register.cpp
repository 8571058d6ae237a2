/*
 * Records field-level changes of open tables into the register file REJZMIA.dbf in \tq\instal\,
 * but only while that file exists. ZMIAINI turns recording on and loads three lists of monitored
 * tables: updates, appends and deletions. The calls go in order: REJZMIA_START snapshots the
 * current record's fields, REJZMIA_END compares them after the edit and collects {field, before,
 * after} triples, and REJZMIA_ZAP identifies the record through WSTAWRZ's rule table and hands the
 * rows to ZAPRZ. ZAPRZ opens the register in a free work area from 251 up, appends one row per
 * change and restores the previous selection. REJZMIA_NOWY and REJMEMO write single rows of their
 * own, and POKAZZMIA browses the register through a temporary index.
 */
#include "tables/change_register.h"

#include <filesystem>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/field_notation.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::tables {

namespace {

using namespace notation;

constexpr char kRegisterDir[] = "\\tq\\instal\\";
constexpr char kRegisterFile[] = "REJZMIA.dbf";
// REJZMIA_START and REJZMIA_ZAP ignore areas from here up, and the register itself opens there
// through DAJSELROB.
constexpr int kFirstWorkArea = 251;

struct RegisterState {
    // Set only by ZMIAINI, and cleared by reset_change_register.
    bool on = false;
    std::string updates, appends, deletions;  // the monitored tables of each kind; empty: every table
};

RegisterState& register_state() {
    static RegisterState s;
    return s;
}

// Checked again on every write and browse, not only at ZMIAINI, so a register that disappears
// stops the writing. A failed check counts as absent.
bool register_exists() {
    std::error_code ec;
    return std::filesystem::exists(os::to_host(std::string(kRegisterDir) + kRegisterFile), ec);
}

// The user number in two places, right-aligned.
std::string user_text() {
    // "7" becomes " 7" and "12" stays as it is. A longer number is kept whole, and put_text then
    // cuts it to the field's width.
    const std::string number(text::alltrim(startup::USER_STR()));
    return number.size() >= 2 ? number : std::string(2 - number.size(), ' ') + number;
}

// The DBF name of the table open in an area, lower case without directory and extension.
std::string table_name(int area = 0) {
    // Area 0 means the current area. Another area is selected only to read its path, and the
    // previous selection is restored.
    if (!dbf::used(area)) return {};
    const int saved = dbf::select();
    if (area) dbf::select(area);
    const std::string name = os::program_name(std::filesystem::path(dbf::table_path()).stem().string());
    dbf::select(saved);
    return text::lower(name);
}

// A text field takes the text cut to its width.
void put_text(const char* field, const std::string& value) {
    // A field the register lacks is skipped without error. Text over the width is cut: 45
    // characters into PRZED (40) keep the first 40.
    const int pos = dbf::field_pos(field);
    if (pos <= 0) return;
    const int width = dbf::field(pos).len;
    dbf::put(pos, Value(value.size() > static_cast<size_t>(width) ? value.substr(0, width) : value));
}

// Kinds "A", "D" and "K", with case and blanks ignored, map to updates, appends and deletions. Any
// other kind gets the empty list, which WYBRANY treats as every table.
const std::string& list_of(std::string_view kind) {
    static const std::string none;
    const std::string k = text::upper(text::alltrim(kind));
    if (k == "A") return register_state().updates;
    if (k == "D") return register_state().appends;
    if (k == "K") return register_state().deletions;
    return none;
}

// The first 1000 bytes of a list file, less a final line end, trimmed; empty when missing or unreadable.
std::string read_list(const char* file) {
    std::string bytes;
    if (os::read_file(std::string(kRegisterDir) + file, bytes) != 0) return {};
    if (bytes.size() > 1000) bytes.resize(1000);
    if (bytes.ends_with("\r\n"))
        bytes.resize(bytes.size() - 2);
    else if (bytes.ends_with('\n'))
        bytes.pop_back();
    // Lower-cased so that WYBRANY's lower-cased lookups can match.
    return text::lower(text::alltrim(bytes));
}

// ---- record identifiers as data

enum Slot { kSymbol, kWarehouse, kPosition, kSecond, kInfo };

// Applies when the condition holds: 'a' the alias is one of the names, 't' the table name is one of them, 0
// always.
struct Extra {
    // One of 'a', 't' or 0.
    char when;
    // For 'a', a space-separated alias list matched like a rule's aliases. For 't', a single name
    // compared to the whole table name.
    const char* names;
    // The RecordIds member it overwrites; kSymbol would replace the rule's symbol.
    Slot slot;
    // Evaluated on the current record through identifier().
    const char* expression;
};

// A row applies when the alias is one of `aliases` (a name ending in "*" is a prefix) and the table name is
// contained in `tables` (ending in "*": begins with it); an empty list does not restrict.
struct IdRule {
    const char* aliases;
    const char* tables;
    // Evaluated whenever the rule applies.
    const char* symbol;
    std::vector<Extra> extras = {};
};

// WSTAWRZ stops at the first rule that applies, so order decides. Alias "PRORAPE1" on table "rapm"
// matches the PRORAP row through the prefix "PRORAPE*" and the table list. That gives symbol
// NRRAP, second NRMAG+" "+NRDOK and position NRPOZ.
const std::vector<IdRule>& id_rules() {
    static const std::vector<IdRule> rules = {
        {"KC HP", "", "SWW", {{'a', "KC", kInfo, "STR(STANAKT,10,4)"}}},
        {"KM KMR", "", "SWW", {{0, "", kWarehouse, "MAGAZYN"}}},
        {"SUBI", "", "SWW+\" \"+SUBSTYTUT"},
        {"OB DO OBP DOP",
         "",
         "RODZDOK+PRZYROZ+\" \"+NRDOK",
         {{0, "", kWarehouse, "MAGAZYN"}, {'a', "OBP DOP", kPosition, "POZYCJA"}}},
        {"KL RO HI", "", "KLIENT"},
        {"KLOS", "", "KLIENT+\" \"+NAZWISKO"},
        {"ZP ZPP", "", "NRZP"},
        {"", "faktury fakturyp", "FAKTURA", {{'a', "FP", kPosition, "POZYCJA"}, {'a', "FP", kSecond, "INDEKS"}}},
        {"", "dostawy dostawyp", "DOSTAWA", {{'a', "FP", kPosition, "POZYCJA"}, {'a', "FP", kSecond, "SWW"}}},
        {"",
         "umowy umowyp zamow zamowp profor proforp",
         "UMOWA",
         {{'a', "UMOWYP PROFORP", kPosition, "POZYCJA"}, {'a', "UMOWYP PROFORP", kSecond, "INDEKS"}}},
        {"PRACOW RODZINA POPS POPI POPZ KZP ABSENC URLOP PLASUM", "", "NREWID"},
        {"PLKARTAP", "", "NRRAP+\" \"+NREWID", {{0, "", kInfo, "DTOS(DATAW)+\" \"+NRNAP+\" \"+NRKAWY"}}},
        {"KA", "kasy*", "KASA"},
        {"PRORAPS PRORAP PRORAPM PRORAPE*",
         "rapp rapn rapm rape",
         "NRRAP",
         {{'t', "rapp", kSecond, "NRMAG+\" \"+SYMBOL"},
          {'t', "rape", kSecond, "SYMBOL"},
          {'t', "rapm", kSecond, "NRMAG+\" \"+NRDOK"},
          {'t', "rapm", kPosition, "NRPOZ"}}},
        {"",
         "techn technp techncz",
         "NRTECH+\" \"+SWW",
         {{'t', "technp", kWarehouse, "MAGW"},
          {'t', "technp", kPosition, "STR(POZYCJA,4)"},
          {'t', "technp", kSecond, "SWWE"},
          {'t', "techncz", kSecond, "SYMBOLCZ"}}},
        {"DOBR", "", "IDENT+DOKUMENT", {{0, "", kWarehouse, "RODZAJ"}}},
        {"DEKR", "", "NRDOW+\" \"+STR(NR_POZ,6)+\"/\"+STR(KOL_POZ,4)"},
        {"KL_CEN", "", "INDEKS", {{0, "", kSecond, "KLIENT"}}},
        {"SNA", "", "NA->NRNAP", {{0, "", kPosition, "M->R_NRPOZ"}}},
        {"NA", "", "M->R_NRNAP"},
        {"KUK", "", "SYMBKUK", {{0, "", kSecond, "NAZWA"}, {0, "", kInfo, "NRSERKUK"}}},
        {"KLIMIT", "", "KLIENT"},
    };
    return rules;
}

// Splits on single spaces; runs of spaces add no empty words.
std::vector<std::string> words(std::string_view list) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < list.size()) {
        const size_t end = std::min(list.find(' ', i), list.size());
        if (end > i) out.emplace_back(list.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// The comparison is exact and case-sensitive; WSTAWRZ upper-cases the alias to match the
// upper-case lists.
bool alias_matches(std::string_view aliases, const std::string& alias) {
    for (const std::string& name : words(aliases)) {
        if (name.ends_with('*') ? alias.starts_with(name.substr(0, name.size() - 1)) : alias == name) return true;
    }
    return false;
}

// A list ending in "*" is taken whole as one prefix: "kasy*" matches "kasyp". Otherwise any
// substring of the list matches, so "rap" matches "rapp rapn rapm rape" as well as "rapm" does.
bool table_matches(std::string_view tables, const std::string& table) {
    if (table.empty()) return false;
    if (tables.ends_with('*')) return table.starts_with(tables.substr(0, tables.size() - 1));
    return tables.find(table) != std::string_view::npos;
}

bool rule_applies(const IdRule& rule, const std::string& alias, const std::string& table) {
    // An empty alias list or table list leaves the rule unrestricted on that side.
    if (*rule.aliases && !alias_matches(rule.aliases, alias)) return false;
    if (*rule.tables && !table_matches(rule.tables, table)) return false;
    return true;
}

// The text of an identifier expression; empty when it cannot be evaluated here.
std::string identifier(const char* expression) {
    Value v;
    ErrorInfo failure;
    run_protected([&] { v = dbf::compile(expression).eval(); }, &failure);
    if (v.is_text()) return v.text();
    if (v.is_number()) return text::format_fixed(v.num(), v.number_info().decimals);
    if (v.is_date()) return v.date().dtos();
    return {};
}

// ZAPRZ reads slot 1 into POLE, slot 2 into PRZED and slot 3 into PO.
Value change(const std::string& field, const Value& before, const Value& after) {
    return Value::make_array({Value(field), before, after});
}

}  // namespace

TableDescriptor change_register_table() {
    TableDescriptor d;
    // The first free area from 251 up at the time of the call; ZAPRZ and POKAZZMIA stop when it is
    // 0.
    d.number = DAJSELROB();
    d.alias = "RZ";
    d.dir_source = kRegisterDir;
    d.dbf = kRegisterFile;
    // Old registers kept the user number as a number.
    const Conversion user_from_number = [] {
        // Reads the numeric UZYTK of the open RZ table and returns it two wide. Returns empty text
        // when RZ is not open or UZYTK is missing or not a number.
        const int area = dbf::area_of("RZ");
        if (area <= 0) return Value(std::string());
        const int saved = dbf::select();
        dbf::select(area);
        const Value old = dbf::field_pos("UZYTK") > 0 ? dbf::get("UZYTK") : Value();
        dbf::select(saved);
        return Value(old.is_number() ? text::str(old.num(), 2, 0) : std::string());
    };
    d.fields = {C("NAZWAZB", 8), C("SYMBOL", 20),          C("MAG", 3),   C("POZYCJA", 5),
                D("DATA_ZM"),    C("GODZ_ZM", 8),          C("UZYTKC", 2, user_from_number),
                C("POLE", 20),   C("INFO", 40),            C("PRZED", 40), C("PO", 40),
                N("NRREK", 8)};
    return d;
}

// Numbers use width 15 with 4 decimals, so 3.5 gives nine blanks then "3.5000". Logicals give "T"
// or "N"; nil and any other type give empty text.
std::string KONW(const Value& v) {
    if (v.is_text()) return v.text();
    if (v.is_number()) return text::str(v.num(), 15, 4);
    if (v.is_date()) return text::dtoc(v.date());
    if (v.is_logical()) return v.logical() ? "T" : "N";
    return {};
}

// Does nothing without changes, without the register file, or without a free area. Elements that
// are not arrays are skipped, and short arrays give nil slots, which KONW turns into empty text. A
// row whose ADDREC fails is skipped, and each written row is committed and unlocked at once.
void ZAPRZ(const Value& changes, std::string table, std::string symbol, std::string warehouse,
           std::string position, std::string info, double record) {
    if (!changes.is_array() || changes.size() == 0 || !register_exists()) return;
    const int previous = dbf::select();
    TableDescriptor d = change_register_table();
    if (d.number == 0) return;
    ErrorInfo failure;
    const bool written = run_protected(
        [&] {
            if (!DBFOPEN(d, "EP")) return;
            // Date and time of one reading: a change at midnight never gets the old date with the new time.
            const os::LocalTime now = os::local_time();
            const std::string time_text = now.time_text();
            for (size_t i = 1; i <= changes.size(); ++i) {
                const Value& c = changes.at(i);
                if (!c.is_array()) continue;
                auto slot = [&c](size_t n) { return c.size() >= n ? c.at(n) : Value(); };
                if (!ADDREC(false)) continue;
                put_text("NAZWAZB", table);
                put_text("SYMBOL", symbol);
                put_text("MAG", warehouse);
                put_text("POZYCJA", position);
                dbf::put("DATA_ZM", Value(now.date));
                put_text("GODZ_ZM", time_text);
                put_text("UZYTKC", user_text());
                put_text("POLE", KONW(slot(1)));
                put_text("INFO", info);
                put_text("PRZED", KONW(slot(2)));
                put_text("PO", KONW(slot(3)));
                dbf::put("NRREK", Value(record));
                dbf::commit();
                dbf::unlock();
            }
        },
        &failure);
    // Runs after run_protected, so the register is closed and the caller's area reselected even
    // when a write failed.
    if (dbf::used(d.number)) dbf::close(d.number);
    dbf::select(previous);
    // Inside a unit of changes a row that could not be written fails the unit: the change it records goes back
    // with it, never kept without its row.
    if (!written && dbf::change_watch_set()) throw_error(failure);
}

// Returns whether the register exists. When it does not, recording stays off and the lists read
// earlier are not replaced.
bool ZMIAINI() {
    RegisterState& s = register_state();
    s.on = register_exists();
    if (!s.on) return false;
    s.updates = read_list("listaZbA.txt");
    s.appends = read_list("listaZbD.txt");
    s.deletions = read_list("listaZbK.txt");
    return true;
}

// An empty list accepts every name. Otherwise the name only has to occur inside the list, so
// "faktury" is accepted by "fakturyp kasy".
bool WYBRANY(std::string_view name, std::string_view kind) {
    const std::string& list = list_of(kind);
    return list.empty() || list.find(text::lower(text::alltrim(name))) != std::string::npos;
}

// False tells the caller not to record. True with the snapshot untouched means no table is open or
// the table is not monitored, and REJZMIA_END then finds no array and records nothing.
bool REJZMIA_START(Value& snapshot, std::string kind) {
    if (!register_state().on || dbf::select() >= kFirstWorkArea) return false;
    if (dbf::used() && WYBRANY(table_name(), kind)) {
        Value values = Value::make_array();
        for (int i = 1; i <= dbf::field_count(); ++i) values.push(dbf::get(i));
        snapshot = values;
    }
    return true;
}

// Compares up to the shorter of the snapshot and the current field list. New triples are appended
// to any existing changes, so several START/END pairs can collect rows for one REJZMIA_ZAP.
bool REJZMIA_END(const Value& snapshot, Value& changes) {
    if (!register_state().on) return false;
    if (!snapshot.is_array() || !dbf::used()) return true;
    if (!changes.is_array()) changes = Value::make_array();
    const int count = std::min<int>(dbf::field_count(), static_cast<int>(snapshot.size()));
    for (int i = 1; i <= count; ++i) {
        const Value now = dbf::get(i);
        const Value& before = snapshot.at(static_cast<size_t>(i));
        if (!exact_equal(before, now)) changes.push(change(dbf::field(i).name, before, now));
    }
    return true;
}

// For "A" the monitored list was already checked at REJZMIA_START, and an empty change list writes
// nothing. "D" and "K" write one row: DOPISANO or SKASOWANO, with WSTAWRZ's second identifier as
// the before value and "" as the after value.
void REJZMIA_ZAP(const Value& changes, std::string kind) {
    if (!register_state().on || dbf::select() >= kFirstWorkArea || !dbf::used()) return;
    const std::string table = table_name();
    const std::string k = text::upper(text::alltrim(kind));
    const RecordIds ids = WSTAWRZ(table);
    Value rows;
    if (k == "D" || k == "K") {
        // Appends and deletions follow their own lists, as updates do through the snapshot.
        if (!WYBRANY(table, k)) return;
        rows = Value::make_array({change(k == "D" ? "DOPISANO" : "SKASOWANO", Value(ids.second), Value(""))});
    } else if (k == "A" && changes.is_array() && changes.size() > 0) {
        rows = changes;
    } else {
        return;
    }
    ZAPRZ(rows, table, ids.symbol, ids.warehouse, ids.position, ids.info, dbf::recno());
}

// Records only in areas 37 and 73, and checks no monitored list. The symbol is the SWW of the
// table aliased KMP, and only when KMP is open in area 73.
void REJZMIA_NOWY() {
    if (!register_state().on) return;
    const int area = dbf::select();
    if ((area != 37 && area != 73) || !dbf::used()) return;
    std::string symbol;
    const int kmp = dbf::area_of("KMP");
    if (kmp == 73) {
        dbf::select(kmp);
        symbol = identifier("SWW");
        dbf::select(area);
    }
    ZAPRZ(Value::make_array({change("NOWY", Value("REKORD"), Value(""))}), table_name(), symbol, "", "", "",
          dbf::recno());
}

// The table number is used as its work area. Table 33 records OPIS with the symbol KLIENT, tables
// 34 and 35 record TRESC with KLIENT, and table 89 records TRESC with SWW. The old memo is read
// from the record, so the call must come before the new text is stored. It depends on the register
// file, not on the switch ZMIAINI sets.
void REJMEMO(int table, std::string new_memo) {
    const char* field = nullptr;
    const char* symbol_field = "KLIENT";
    switch (table) {
        case 33:
            field = "OPIS";
            break;
        case 34:
        case 35:
            field = "TRESC";
            break;
        case 89:
            field = "TRESC";
            symbol_field = "SWW";
            break;
        default:
            return;
    }
    if (!register_exists() || !dbf::used(table)) return;
    const std::string name = table_name(table);
    if (!WYBRANY(name, "A")) return;
    const int previous = dbf::select();
    dbf::select(table);
    const std::string old_memo = dbf::get(std::string_view(field)).text_or();
    const std::string symbol = identifier(symbol_field);
    const uint32_t record = dbf::recno();
    dbf::select(previous);
    // Equal texts write nothing.
    if (old_memo == new_memo) return;
    const std::string label = table == 33 ? "OPIS-memo" : "TRESC-memo";
    ZAPRZ(Value::make_array({change(label, Value(old_memo), Value(new_memo))}), name, symbol, "   ", "", "",
          record);
}

// All members stay empty when no table is open or no rule applies. The alias is upper-cased and
// the table lower-cased to match the rule lists.
RecordIds WSTAWRZ(std::string_view table) {
    RecordIds ids;
    if (!dbf::used()) return ids;
    const std::string alias = text::upper(text::alltrim(dbf::alias()));
    const std::string name = text::lower(text::alltrim(table));
    for (const IdRule& rule : id_rules()) {
        if (!rule_applies(rule, alias, name)) continue;
        ids.symbol = identifier(rule.symbol);
        std::string* slots[] = {&ids.symbol, &ids.warehouse, &ids.position, &ids.second, &ids.info};
        for (const Extra& extra : rule.extras) {
            // Later extras for the same slot overwrite earlier ones in list order.
            const bool holds = extra.when == 0 || (extra.when == 'a' && alias_matches(extra.names, alias)) ||
                               (extra.when == 't' && name == extra.names);
            if (holds) *slots[extra.slot] = identifier(extra.expression);
        }
        break;
    }
    return ids;
}

namespace {

// The heading is followed by ";;". An empty list shows WSZYSTKIE; otherwise up to three
// 60-character pieces are joined by ";", and anything past 180 characters is not shown.
void show_list(const char* activity, const std::string& list) {
    std::string text = std::string("Zbiory monitorowane podczas ") + activity + ";;";
    if (list.empty()) {
        text += "WSZYSTKIE";
    } else {
        for (size_t line = 0; line < 3 && line * 60 < list.size(); ++line) {
            if (line) text += ";";
            text += list.substr(line * 60, 60);
        }
    }
    startup::alert(text);
}

}  // namespace

void LZBA() {
    show_list("aktualizacji", register_state().updates);
}
void LZBD() {
    show_list("dopisywania", register_state().appends);
}
void LZBK() {
    show_list("kasowania", register_state().deletions);
}

// ZAPRZ and POKAZZMIA treat 0 as no free area.
int DAJSELROB() {
    return dbf::first_free(kFirstWorkArea);
}

// UNSETT, VACHOICE, KORABROWSE and SETT are called only if registered. The browse runs over a
// temporary index built on the chosen key, and the index file is erased afterwards.
void POKAZZMIA() {
    call_if_registered("UNSETT");
    const int previous = dbf::select();
    TableDescriptor d = change_register_table();
    if (register_exists() && d.number > 0 && DBFOPEN(d, "EP")) {
        const Value items = Value::make_array(
            {Value("wg kartoteki"), Value("wg użytkownika"), Value("wg daty"), Value("wg pola"), Value("wg symbolu")});
        // Any answer outside 1 to 5, such as a cancelled choice, closes the register without
        // browsing.
        const int order = int_of(call_if_registered("VACHOICE", 8, 30, items, 1));
        if (order >= 1 && order <= 5) {
            static const char* const keys[] = {"FIELD->nazwazb", "FIELD->UZYTKC", "dtos(FIELD->data_zm)",
                                               "FIELD->POLE", "FIELD->symbol"};
            const std::string index = os::temp_name("RZ", "NTX");
            dbf::select(d.number);
            if (!index.empty() && ADDINDEX({index, keys[order - 1]})) {
                // With the date order the column shows dtos text, and the date format is switched
                // to yyyy.mm.dd for the browse and then restored.
                const bool by_date = order == 3;
                auto column = [](const char* heading, const char* expression, const char* picture) {
                    return Value::make_array({Value(heading), Value(expression), Value(picture), Value(false)});
                };
                const Value columns = Value::make_array({
                    column("Zb", "nazwazb", order == 5 ? "XXXXXXXXXXXXXXXXXXXX" : "XXXXXXXX"),
                    column("Uz", "uzytkc", "99"),
                    column("Symbol", "symbol", "@X"),
                    column("Mag.", "mag", "@X"),
                    column("Poz.", "pozycja", "@X"),
                    column("Pole", "pole", order == 4 ? "@!" : "@X"),
                    by_date ? column("Data", "dtos(data_zm)", "99999999") : column("Data", "data_zm", "@X"),
                    column("Godz", "godz_zm", "@X"),
                    column("Przed", "przed", "@X"),
                    column("Po", "po", "@X"),
                    column("Info", "info", "@X"),
                });
                const std::string format = text::date_settings().format;
                if (by_date) text::date_settings().format = "yyyy.mm.dd";
                call_if_registered("KORABROWSE", {Value(), Value(), Value(), Value(), columns});
                text::date_settings().format = format;
            }
            // Both closes are guarded by used(), so the second one does nothing once the register
            // is closed.
            if (dbf::used(d.number)) dbf::close(d.number);
            if (!index.empty()) dbf::erase_file(index);
        }
        if (dbf::used(d.number)) dbf::close(d.number);
    }
    call_if_registered("SETT");
    dbf::select(previous);
}

void reset_change_register() {
    // Back to off with empty lists, as before ZMIAINI.
    register_state() = RegisterState{};
}

void register_change_register_functions() {
    register_function("KONW", &KONW);
    register_function("ZAPRZ", &ZAPRZ);
    register_function("ZMIAINI", &ZMIAINI);
    register_function("WYBRANY", &WYBRANY);
    register_function("REJZMIA_START", &REJZMIA_START);
    register_function("REJZMIA_END", &REJZMIA_END);
    register_function("REJZMIA_ZAP", &REJZMIA_ZAP);
    register_function("REJZMIA_NOWY", &REJZMIA_NOWY);
    register_function("REJMEMO", &REJMEMO);
    register_function("WSTAWRZ", +[](std::string table, Value& symbol, Value& warehouse, Value& position,
                                     Value& second, Value& info) {
        const RecordIds ids = WSTAWRZ(table);
        symbol = Value(ids.symbol);
        warehouse = Value(ids.warehouse);
        position = Value(ids.position);
        second = Value(ids.second);
        info = Value(ids.info);
    });
    register_function("LZBA", &LZBA);
    register_function("LZBD", &LZBD);
    register_function("LZBK", &LZBK);
    register_function("DAJSELROB", &DAJSELROB);
    register_function("POKAZZMIA", &POKAZZMIA);
    // Both names are accepted with any arguments and always return nil.
    registry().add("REJZMIA", [](Args) { return Value(); });
    registry().add("REJKAS", [](Args) { return Value(); });
}

}  // namespace vk::tables
