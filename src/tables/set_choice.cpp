// The current data set, its reading from the set dictionary, and the choice of branch and set.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/param_store.h"
#include "startup/tagged_text.h"
#include "startup/users.h"
#include "tables/archive.h"
#include "tables/data_sets.h"
#include "tables/file_utils.h"
#include "tables/opener.h"
#include "tables/internal/set_records.h"

namespace vk::tables {

namespace set_records {

bool open_table(int number) {
    return dbf::used(number) || startup::open_catalogue_table(number, "");
}

void close_table(int number) {
    if (dbf::used(number)) KORACLOSE(number);
}

int module_number() {
    return startup::USER_SYSTEM();
}

// Scans the area in natural order (order 0) from the top and skips deleted records. It stops on
// the first record that passes the test, so that record stays current and the area stays selected
// for field reads. When nothing matches, the area is left at eof.
bool locate(int area, const std::function<bool()>& test) {
    dbf::select(area);
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (!dbf::deleted() && test()) return true;
    return false;
}

// Each matching record is paired with a key computed while positioned on it. The pairs are
// stable-sorted with text::compare, so equal keys keep their physical order. The scan moves the
// record pointer, so callers must go_to each returned number before reading its fields.
std::vector<uint32_t> records(int area, const std::function<bool()>& test,
                              const std::function<std::string()>& key) {
    std::vector<std::pair<std::string, uint32_t>> found;
    dbf::select(area);
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (!dbf::deleted() && test()) found.push_back({key(), dbf::recno()});
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return text::compare(a.first, b.first) < 0; });
    std::vector<uint32_t> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

// Whether a number is in a selection string is decided by the callable CHOOSED. When CHOOSED is
// not registered, or its result is not logical, nothing counts as selected.
bool selected(const std::string& selection, double number) {
    return registry().exists("CHOOSED") &&
           call_by_name("CHOOSED", selection, Value::number(number, 0)).logical_or(false);
}

// Only active user records match, compared with the whole NR_UZYTK text. On success kUsers stays
// selected on that record, so callers read GROUPS and SETS straight after.
bool locate_current_user() {
    const std::string me = startup::USER_STR();
    return locate(kUsers,
                  [&] { return dbf::get("AKTYWNY").logical_or(false) && text_field("NR_UZYTK") == me; });
}

// A non-block gives an empty filter, which passes() treats as accepting every record. The block is
// called with no arguments, and a non-logical result rejects the record.
RecordFilter filter_of(const Value& block) {
    if (!block.is_block()) return {};
    return [block] {
        std::vector<Value> none;
        return block.block()->call(Args(none)).logical_or(false);
    };
}

}  // namespace set_records

using namespace set_records;

namespace {

// One process-wide state that SETDRVRGET, SETGETPATH and the script functions share. SETGETPATH
// re-pads the two department codes to the width of the DEPT field.
struct SetState {
    SetDescriptor current;
    bool singleton = false;
    bool tables_failed = false;  // the last choice could not open its tables
    std::string dept_fa = std::string(6, ' ');
    std::string dept_do = std::string(6, ' ');
};

// Function-local static, so every caller sees the same state; reset_data_sets replaces it whole.
SetState& chosen_set() {
    static SetState s;
    return s;
}

// An empty filter passes every record.
bool passes(const RecordFilter& filter) {
    return !filter || filter();
}

// Tests the GROUP of the branch record that is current when the filter runs, against the user's
// GROUPS string.
RecordFilter default_branch_filter(const UserSets& allowed) {
    return [allowed] { return allowed.allows_branch(number_field("GROUP")); };
}

// A set must be allowed by the user's SETS string. Unless the module number is 0, the set's
// SYSTEMS string must also select the module. The module number is captured once, when the filter
// is built.
RecordFilter default_set_filter(const UserSets& allowed) {
    const int module = module_number();
    return [allowed, module] {
        if (!allowed.allows_set(number_field("SET"))) return false;
        return module == 0 || selected(text_field("SYSTEMS"), module);
    };
}

// The station's own: stations share the installation, and one's choice must not carry another user into a
// set without asking.
std::filesystem::path last_choice_file() {
    char name[32];
    // The clamp keeps %03d at three digits: module 7 gives LAST_007.CFG, and 1200 gives
    // LAST_999.CFG.
    std::snprintf(name, sizeof name, "LAST_%03d.CFG", std::clamp(module_number(), 0, 999));
    return os::user_config_dir() / name;
}

bool dated_today(const std::filesystem::path& file) {
    struct stat st{};
    // A file that cannot be stat'ed never counts as today's.
    if (::stat(file.c_str(), &st) != 0) return false;
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted before the date is compared
    // in local time.
    return Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) == Date::today();
}

const char* kNoBranch = "Nie jesteś uprawniony;do pracy w żadnym oddziale!";
const char* kNoSet = "Nie jesteś uprawniony;do żadnego zestawu danych!";

// A choice list over records: the chosen value, 0 on Esc, -1 when there is nothing to choose.
int choose(const std::string& title, const std::vector<std::pair<std::string, double>>& entries, double preset) {
    if (entries.empty()) return -1;
    // A single entry is returned without showing a list, so the user never sees a one-item dialog.
    if (entries.size() == 1) return static_cast<int>(entries[0].second);
    Value items = Value::make_array();
    int start = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        items.push(Value(entries[i].first));
        // start is the 1-based position of the preset, and stays 1 when the preset is absent. With
        // entries {A:5, B:9} and preset 9, the list opens on B.
        if (entries[i].second == preset) start = static_cast<int>(i) + 1;
    }
    const int chosen =
        int_of(call_by_name("MYALERT", title, items, Value(), Value(), Value(start)));
    // MYALERT gives a 1-based position, mapped back to the entry's value. Any result outside 1..n
    // becomes 0, so picking the first of {A:5, B:9} returns 5.
    return chosen >= 1 && chosen <= static_cast<int>(entries.size()) ? static_cast<int>(entries[chosen - 1].second)
                                                                     : 0;
}

// Head records of the branch code are sorted by upper-cased SETGROUP+SYMBOL+NAME. Each one is
// re-selected and re-positioned, because the filter reads fields of the current record. Entries
// are the trimmed NAME with the SET number.
std::vector<std::pair<std::string, double>> sets_of_branch(const std::string& code, const RecordFilter& sf) {
    std::vector<std::pair<std::string, double>> out;
    for (uint32_t rec : records(
             kHeads, [&] { return text_field("SETGROUP") == code; },
             [] { return text::upper(text_field("SETGROUP") + text_field("SYMBOL") + text_field("NAME")); })) {
        dbf::select(kHeads);
        dbf::go_to(rec);
        if (passes(sf)) out.push_back({trimmed(dbf::get("NAME")), number_field("SET")});
    }
    return out;
}

// Only branches that pass bf and still have at least one set passing sf are offered. single
// reports that exactly one branch remained.
int SETDCGROUP(double preset, const RecordFilter& bf, const RecordFilter& sf, bool& single) {
    std::vector<std::pair<std::string, double>> entries;
    for (uint32_t rec : records(
             kBranches, [] { return true; }, [] { return text_field("SETGROUP") + text_field("NAME"); })) {
        dbf::select(kBranches);
        dbf::go_to(rec);
        if (!passes(bf)) continue;
        // The code, number and label are read before sets_of_branch runs, because that call
        // selects kHeads and moves its pointer.
        const std::string code = text_field("SETGROUP");
        const double number = number_field("GROUP");
        const std::string label = trimmed(dbf::get("SETGROUP"));
        if (!sets_of_branch(code, sf).empty()) entries.push_back({label, number});
    }
    single = entries.size() == 1;
    return choose("Wybierz oddział", entries, preset);
}

int SETDCSET(double branch, double preset, const RecordFilter& bf, const RecordFilter& sf, bool& single) {
    // The branch is found again by number, because the branch list scan left other areas current.
    // A missing or filtered-out branch gives 0 rather than -1, so no alert follows.
    if (!locate(kBranches, [&] { return number_field("GROUP") == branch; }) || !passes(bf)) return 0;
    const auto entries = sets_of_branch(text_field("SETGROUP"), sf);
    single = entries.size() == 1;
    return choose("Wybierz zestaw danych", entries, preset);
}

// Alternates the branch list and the set list until a set is chosen. branch and set serve as
// presets and are written only on success. single is true only when both lists held one entry.
bool SETDCCHOOSE(double& branch, double& set, const RecordFilter& bf, const RecordFilter& sf, bool& single) {
    for (;;) {
        bool one_branch = false, one_set = false;
        const int b = SETDCGROUP(branch, bf, sf, one_branch);
        // An empty branch list alerts. An empty list, Esc or any other 0 ends the choice with
        // false.
        if (b == -1) startup::alert(kNoBranch);
        if (b <= 0) return false;
        const int s = SETDCSET(b, set, bf, sf, one_set);
        if (s == -1) startup::alert(kNoSet);
        if (s > 0) {
            branch = b;
            set = s;
            single = one_branch && one_set;
            return true;
        }
        // Esc on the set list goes back to the branch list. With one branch, that list would be
        // skipped without asking and lead to the same set list again, so the choice ends here.
        if (one_branch) return false;
    }
}

}  // namespace

// Public entry point that drops the single-entry flag.
bool choose_branch_and_set(double& branch, double& set, const RecordFilter& branch_filter,
                           const RecordFilter& set_filter) {
    bool single = false;
    return SETDCCHOOSE(branch, set, branch_filter, set_filter, single);
}

// ---- the descriptor

Value SetDescriptor::item(int i) const {
    // Positions are 1-based, as in the script array. Positions 16–20 map to form_lines 0–4, and
    // positions 25–26 map to form_lines 5–6 (25−20=5). Any other position gives an empty Value.
    switch (i) {
        case 1:
            return Value::number(set, 0);
        case 2:
            return Value(set_name);
        case 3:
            return Value(branch_code);
        case 4:
            return Value::number(branch, 0);
        case 5:
            return Value(branch_name);
        case 6: {
            // Item 6 is a dictionary keyed by class type. Each value is an array [directory,
            // group, group name, type].
            Value dict = startup::DICTNEW();
            for (const auto& [type, e] : classes)
                startup::DICTPUT(dict, Value(type),
                                 Value::make_array({Value(e.directory), Value::number(e.group, 0),
                                                    Value(e.group_name), Value(e.type)}));
            return dict;
        }
        case 7:
            return Value(name1);
        case 8:
            return Value(name2);
        case 9:
            return Value(name3);
        case 10:
            return Value(postal_code);
        case 11:
            return Value(city);
        case 12:
            return Value(street);
        case 13:
            return Value(phone);
        case 14:
            return Value(fax);
        case 15:
            return Value(tax_number);
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            return Value(form_lines[i - 16]);
        case 21:
            return Value(currency);
        case 22:
            return Value(systems);
        case 23:
            return Value(branch_dir);
        case 24:
            return Value(regon);
        case 25:
        case 26:
            return Value(form_lines[i - 20]);
        default:
            return Value();
    }
}

Value SetDescriptor::to_value() const {
    Value v = Value::make_array();
    // Always 26 items, in position order, so from_value can read them back by position.
    for (int i = 1; i <= 26; ++i) v.push(item(i));
    return v;
}

SetDescriptor SetDescriptor::from_value(const Value& v) {
    SetDescriptor d;
    // A non-array gives a default descriptor. A shorter array leaves the missing positions as
    // empty text or 0.
    if (!v.is_array()) return d;
    auto text = [&](size_t i) { return v.size() >= i ? v.at(i).text_or() : std::string(); };
    auto number = [&](size_t i) { return v.size() >= i ? v.at(i).num_or(0) : 0.0; };
    d.set = number(1);
    d.set_name = text(2);
    d.branch_code = text(3);
    d.branch = number(4);
    d.branch_name = text(5);
    if (v.size() >= 6 && v.at(6).is_array()) {
        // Item 6 is read as a list of [type, entry] pairs. A pair without an array entry is
        // skipped, and a short entry array yields empty text or 0.
        for (const Value& pair : *v.at(6).array()) {
            if (!pair.is_array() || pair.size() < 2 || !pair.at(2).is_array()) continue;
            const Value& e = pair.at(2);
            auto at = [&](size_t i) { return e.size() >= i ? e.at(i) : Value(); };
            d.classes[pair.at(1).text_or()] = {at(1).text_or(), at(2).num_or(0), at(3).text_or(), at(4).text_or()};
        }
    }
    d.name1 = text(7);
    d.name2 = text(8);
    d.name3 = text(9);
    d.postal_code = text(10);
    d.city = text(11);
    d.street = text(12);
    d.phone = text(13);
    d.fax = text(14);
    d.tax_number = text(15);
    // Positions 16–20 and 25–26 fill form_lines the same way item() reads them.
    for (int i = 0; i < 5; ++i) d.form_lines[i] = text(16 + i);
    d.currency = text(21);
    d.systems = text(22);
    d.branch_dir = text(23);
    d.regon = text(24);
    d.form_lines[5] = text(25);
    d.form_lines[6] = text(26);
    return d;
}

const SetDescriptor& current_set() {
    return chosen_set().current;
}

void set_current_set(const SetDescriptor& d) {
    chosen_set().current = d;
}

void reset_data_sets() {
    // Clears the descriptor, both flags and the department codes together.
    chosen_set() = SetState{};
}

// The pointer refers into the current descriptor's map. Assigning a new current descriptor, as
// SETDRVRGET and SETDRVRNEW do, invalidates it.
const ClassEntry* SETDRVRCLASS(std::string_view type) {
    const auto& classes = chosen_set().current.classes;
    auto it = classes.find(std::string(type));
    return it == classes.end() ? nullptr : &it->second;
}

std::string SETDRVRPATH(std::string_view type, bool* found) {
    const ClassEntry* e = SETDRVRCLASS(type);
    if (found) *found = e != nullptr;
    return e ? e->directory : std::string();
}

// With a flag, stores it and returns the old value. Without one, only reports the current value.
bool SETDRVRSINGLETON(std::optional<bool> flag) {
    const bool previous = chosen_set().singleton;
    if (flag) chosen_set().singleton = *flag;
    return flag ? previous : chosen_set().singleton;
}

bool READCONFIG(const Value& main_class, const SetDescriptor& d) {
    // A non-text main class means there is nothing to read.
    if (!main_class.is_text()) return true;
    auto it = d.classes.find(main_class.text());
    const std::string dir = it == d.classes.end() ? std::string() : it->second.directory;
    // An unknown class gives an empty directory. The file name keeps at most eight characters of
    // GCFGNS()+"MEM": "KS" gives KSMEM.MEM, and an eight-character name uses the name alone.
    const std::string file = dir + (startup::GCFGNS() + "MEM").substr(0, 8) + ".MEM";
    std::string bytes;
    if (const int error = os::read_file(file, bytes)) {
        // DOS codes 2 and 3 (file and path not found) report a missing file. Other codes are shown
        // with their number. The function returns true in every case.
        if (error == 2 || error == 3)
            startup::alert("Brak zbioru parametrów modułu: " + startup::GCFGNSS());
        else
            startup::alert("Błąd odczytu zbioru parametrów modułu: " + startup::GCFGNSS() + ";" + file +
                           ";(DOS " + std::to_string(error) + ")");
        return true;
    }
    // Only the module's own ST_ parameters: a variable such as DIRINST stored in a shared file must not
    // redirect the program.
    const mem::Decoded decoded = mem::decode(bytes);
    // A damaged file is reported, but the entries that were decoded are still applied.
    if (!decoded.problem.empty())
        startup::alert("Błąd odczytu zbioru parametrów modułu: " + startup::GCFGNSS() + ";" + file +
                       ";Zbiór jest uszkodzony.");
    const auto visible = vars().visible("ST_*");
    for (const mem::Entry& e : decoded.entries) {
        const std::string name = text::upper(e.name);
        if (!name.starts_with("ST_")) continue;
        // Names are compared upper-cased. A visible ST_ variable gives the stored value its own
        // spelling; otherwise the upper-cased name is set.
        const Variables::Visible* target = mem::variable_for(name, visible);
        vars().set(target ? target->name : name, e.value);
    }
    return true;
}

std::map<std::string, ClassEntry> SETGETPATH(double set) {
    std::map<std::string, ClassEntry> map;
    SetState& st = chosen_set();
    // Both codes are blanked first, so a failed lookup keeps no codes of the previous set.
    st.dept_fa = st.dept_do = std::string(6, ' ');
    const int previous = dbf::select();
    const bool depts_open = dbf::used(kDepts);
    if (!open_table(kDepts)) {
        dbf::select(previous);
        return map;
    }
    dbf::select(kDepts);
    // Codes are padded to the DEPT field width, or 6 when the field is absent.
    const int width = dbf::field_pos("DEPT") ? dbf::field(dbf::field_pos("DEPT")).len : 6;
    st.dept_fa = st.dept_do = std::string(static_cast<size_t>(width), ' ');
    // A set number of 0 or less, or an unopened items or classes table, gives an empty map, but
    // the codes are still padded.
    if (set > 0 && dbf::used(kItems) && dbf::used(kClasses)) {
        std::vector<std::pair<double, std::string>> items;
        // The (class, type) pairs are collected first, because each locate below moves the
        // selection to other areas. A later item with the same trimmed type overwrites the earlier
        // one.
        for (uint32_t rec : records(
                 kItems, [&] { return number_field("SET") == set; }, [] { return text_field("TYPE"); })) {
            dbf::select(kItems);
            dbf::go_to(rec);
            items.push_back({number_field("CLASS"), text_field("TYPE")});
        }
        for (const auto& [group, type] : items) {
            if (!locate(kClasses, [&] { return number_field("CLASS") == group; })) continue;
            // A class record whose TYPE differs from the item's is skipped.
            if (text_field("TYPE") != type) continue;
            const std::string key(text::alltrim(type));
            map[key] = {trimmed(dbf::get("PATH")), group, trimmed(dbf::get("NAME")), key};
            if (key == "03_BA1" || key == "03_BA2") {
                // The code comes from the first department record of that class. With no match,
                // the blank code stays.
                if (locate(kDepts, [&] { return number_field("CLASS") == group; }))
                    (key == "03_BA1" ? st.dept_fa : st.dept_do) = text_field("DEPT");
            }
        }
    }
    // kDepts is closed only if this call opened it, and the caller's area is reselected.
    if (!depts_open) close_table(kDepts);
    dbf::select(previous);
    return map;
}

// Expects the branch and head tables to be open already. The set must belong to the branch's
// SETGROUP and pass both filters. On any failure it returns false and leaves out untouched.
bool SETDRVRREAD(SetDescriptor& out, double branch, double set, const Value& main_class,
                 const RecordFilter& branch_filter, const RecordFilter& set_filter) {
    if (!dbf::used(kBranches) || !dbf::used(kHeads)) return false;
    if (!locate(kBranches, [&] { return number_field("GROUP") == branch; }) || !passes(branch_filter)) return false;
    const std::string code = text_field("SETGROUP");
    if (!locate(kHeads, [&] { return number_field("SET") == set; })) return false;
    if (text_field("SETGROUP") != code || !passes(set_filter)) return false;
    SetDescriptor d;
    // These fields are read while kHeads is still current from the locate above.
    d.set = number_field("SET");
    d.set_name = text_field("NAME");
    d.systems = text_field("SYSTEMS");
    // The branch record is still positioned from the first locate, so reselecting its area is
    // enough.
    dbf::select(kBranches);
    d.branch_code = code;
    d.branch = number_field("GROUP");
    d.branch_name = text_field("NAME");
    d.name1 = text_field("NAZWA1");
    d.name2 = text_field("NAZWA2");
    d.name3 = text_field("NAZWA3");
    d.postal_code = text_field("KOD_POCZ");
    d.city = text_field("MIASTO");
    d.street = text_field("ULICA");
    d.phone = text_field("TELEFON");
    d.fax = text_field("FAX");
    d.tax_number = text_field("NIP");
    const char* form_fields[] = {"NAZWAF1", "NAZWAF2", "NAZWAF3", "NAZWAF4", "NAZWAF5", "NAZWAF6", "NAZWAF7"};
    for (int i = 0; i < 7; ++i) d.form_lines[i] = text_field(form_fields[i]);
    d.currency = text_field("WALUTA");
    d.branch_dir = text_field("PATH");
    d.regon = text_field("REGON");
    d.classes = SETGETPATH(set);
    // Module parameters are loaded from this descriptor before out is assigned.
    READCONFIG(main_class, d);
    out = std::move(d);
    return true;
}

// Writing creates the directory, removes leftover partial copies and replaces the file with
// owner-only mode 0600. The write reports true only when the replace returns 0.
bool SETDCOLD(bool write, double& branch, double& set) {
    const std::filesystem::path file = last_choice_file();
    if (write) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        os::remove_unfinished_copies(file);
        const Value pair = Value::make_array({Value::number(branch, 0), Value::number(set, 0)});
        return os::replace_host_file(file, startup::to_tagged(pair), 0600) == 0;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Only the pair as it was written: a cut or altered file is no choice.
    const Value stored = startup::from_tagged(text);
    // The text must re-encode to itself exactly, hold at least two items, and hold numbers in
    // both.
    if (!stored.is_array() || stored.size() < 2 || startup::to_tagged(stored) != text) return false;
    if (!stored.at(1).is_number() || !stored.at(2).is_number()) return false;
    branch = stored.at(1).num();
    set = stored.at(2).num();
    // branch and set are written even when the file is not from today. A choice stored yesterday
    // therefore still presets the lists, but the call returns false.
    return dated_today(file);
}

bool SETDRVRGET(const Value& main_class, bool use_last, bool quiet, const RecordFilter& branch_filter,
                const RecordFilter& set_filter) {
    if (registry().exists("CHECKMTEWID")) {
        const Value open = call_by_name("CHECKMTEWID");
        // Any non-empty array from CHECKMTEWID blocks the change of set.
        if (open.is_array() && open.size() > 0) {
            startup::alert("Przed zmianą zestawu należy zamknąć wszystkie ewidencje");
            return false;
        }
    }
    if (!CAN_OPEN(Value(20))) {
        startup::alert("Wybór zestawu danych nie jest możliwy;z powodu zbyt dużej liczby otwartych zbiorów.");
        return false;
    }
    const int previous = dbf::select();
    const bool users_open = dbf::used(kUsers);
    bool ok = false;
    // The flag is reset so that it describes this call only. It is raised only when a table fails
    // to open, not when the user is unknown or cancels.
    chosen_set().tables_failed = false;
    // Every exit below goes through finish. It closes the four dictionary tables unconditionally,
    // closes kUsers only if this call opened it, and reselects the caller's area.
    auto finish = [&] {
        for (int n : {kHeads, kItems, kClasses, kBranches}) close_table(n);
        if (!users_open) close_table(kUsers);
        dbf::select(previous);
        return ok;
    };
    if (!open_table(kUsers)) {
        chosen_set().tables_failed = true;
        return finish();
    }
    // An unknown user ends the call with false and no alert.
    if (!locate_current_user()) return finish();
    const UserSets allowed{text_field("GROUPS"), text_field("SETS")};
    for (int n : {kHeads, kItems, kClasses, kBranches}) {
        if (!open_table(n)) {
            chosen_set().tables_failed = true;
            return finish();
        }
    }
    // A filter supplied by the caller replaces the default entirely.
    const RecordFilter bf = branch_filter ? branch_filter : default_branch_filter(allowed);
    const RecordFilter sf = set_filter ? set_filter : default_set_filter(allowed);

    SetDescriptor chosen;
    // Presets start from the current set, and SETDCOLD overwrites them when a stored pair is
    // readable.
    double branch = chosen_set().current.branch, set = chosen_set().current.set;
    const bool today = SETDCOLD(false, branch, set);
    const std::string module_class = main_class.is_text() ? main_class.text() : std::string();
    auto has_class = [&](const SetDescriptor& d) { return module_class.empty() || d.classes.count(module_class); };
    // The stored choice is reused without any dialog only when it is from today, is still readable
    // under the filters, and contains the module's class. The singleton flag is then left as it
    // was.
    if (today && use_last && SETDRVRREAD(chosen, branch, set, main_class, bf, sf) && has_class(chosen)) {
        ok = true;
    }
    while (!ok) {
        bool single = false;
        if (!SETDCCHOOSE(branch, set, bf, sf, single)) return finish();
        // No filters are passed here; the branch and set came from lists already filtered by bf
        // and sf.
        if (!SETDRVRREAD(chosen, branch, set, main_class)) return finish();
        chosen_set().singleton = single;
        if (!has_class(chosen)) {
            // Tables of the module would otherwise open, and be created, in the current directory.
            startup::alert("Zestaw danych: " + std::string(text::alltrim(chosen.set_name)) +
                           ";nie zawiera grupy danych " + module_class + ".;Wybierz inny zestaw danych.");
            // With a single choice, retrying would offer the same set again.
            if (single) return finish();
            continue;
        }
        // The notice appears only after an interactive choice of the one available set.
        if (single && !use_last && !quiet)
            startup::alert("W module: " + startup::GCFGNSS() + ";masz dostęp do jednego zestawu danych:;" +
                           std::string(text::alltrim(chosen.set_name)) + " (" +
                           std::string(text::alltrim(chosen.branch_name)) + ")");
        // Each interactive choice is stored for the station; a failed write is ignored.
        SETDCOLD(true, branch, set);
        ok = true;
    }
    chosen_set().current = chosen;
    // A restore broken off in a group of the set (whose tables may never be opened) is finished or undone now.
    finish_set_restores(chosen);
    // Values kept per branch are filed under the set's number (item 1), as they are written.
    startup::READVALPRMS(Value(startup::USER_IDENT()), Value::number(chosen.set, 0));
    // Optional hook, called only when registered.
    if (registry().exists("CZYT_PAR_DRUK")) call_by_name("CZYT_PAR_DRUK");
    return finish();
}

// Reports the outcome of the last SETDRVRGET.
bool set_choice_tables_failed() {
    return chosen_set().tables_failed;
}

void register_data_set_functions() {
    // Script arguments: main class, use-last, quiet, branch block, set block.
    registry().add("SETDRVRGET", [](Args a) {
        return Value(SETDRVRGET(arg(a, 0), arg(a, 1).logical_or(false), arg(a, 2).logical_or(false),
                                filter_of(arg(a, 3)), filter_of(arg(a, 4))));
    });
    registry().add("SETDRVRPAR", [](Args a) { return chosen_set().current.item(int_of(arg(a, 0))); },
                   Trust::User);
    registry().add("SETDRVRTAKE", [](Args) { return chosen_set().current.to_value(); });
    registry().add("SETDRVRNEW", [](Args a) {
        chosen_set().current = SetDescriptor::from_value(arg(a, 0));
        return Value();
    });
    registry().add("SETDRVRCLASS", [](Args a) {
        const ClassEntry* e = SETDRVRCLASS(arg(a, 0).text_or());
        // When a second argument is given, it receives whether the type was found.
        if (a.size() > 1) a[1] = Value(e != nullptr);
        if (!e) return Value();
        return Value::make_array({Value(e->directory), Value::number(e->group, 0), Value(e->group_name),
                                  Value(e->type)});
    });
    auto path = [](Args a) {
        bool found = false;
        std::string dir = SETDRVRPATH(arg(a, 0).text_or(), &found);
        if (a.size() > 1) a[1] = Value(found);
        return Value(dir);
    };
    // Both names share one implementation.
    registry().add("SETDRVRPATH", path);
    registry().add("GETFILEPATH", path);
    registry().add("SETDRVRREAD", [](Args a) {
        SetDescriptor d;
        const bool ok = SETDRVRREAD(d, arg(a, 1).num_or(0), arg(a, 2).num_or(0), arg(a, 3), filter_of(arg(a, 4)),
                                    filter_of(arg(a, 5)));
        // Argument 0 receives the descriptor array only on success; arguments 1–5 are inputs.
        if (ok && !a.empty()) a[0] = d.to_value();
        return Value(ok);
    });
    registry().add("READCONFIG", [](Args a) {
        READCONFIG(arg(a, 0), SetDescriptor::from_value(arg(a, 1)));
        // Argument 2, when given, is always set to true.
        if (a.size() > 2) a[2] = Value(true);
        return Value(true);
    });
    registry().add("SETGETPATH", [](Args a) {
        SetDescriptor d;
        // Returns the class dictionary of any set number without changing the current set.
        d.classes = SETGETPATH(arg(a, 0).num_or(0));
        return d.item(6);
    });
    registry().add("SETDCOLD", [](Args a) {
        double branch = arg(a, 1).num_or(0), set = arg(a, 2).num_or(0);
        const bool write = arg(a, 0).logical_or(false);
        const bool ok = SETDCOLD(write, branch, set);
        // A read writes back the pair only when both slots exist. On failure they keep the values
        // passed in.
        if (!write && a.size() > 2) {
            a[1] = Value::number(branch, 0);
            a[2] = Value::number(set, 0);
        }
        return Value(ok);
    });
    registry().add("SETDRVRSINGLETON", [](Args a) {
        // A non-logical argument only queries the flag.
        return Value(SETDRVRSINGLETON(arg(a, 0).is_logical() ? std::optional<bool>(arg(a, 0).logical())
                                                             : std::nullopt));
    });
    registry().add("SETDRVRBUF", [](Args) { return Value(true); });
    // These codes are the ones SETGETPATH last computed.
    registry().add("BIDENTFA", [](Args) { return Value(chosen_set().dept_fa); });
    registry().add("BIDENTDO", [](Args) { return Value(chosen_set().dept_do); });
    registry().add("KORASETSYSTEMS", [](Args a) {
        const auto types = KORASETSYSTEMS(int_of(arg(a, 0)));
        // An empty result gives NIL rather than an empty array.
        if (types.empty()) return Value();
        Value list = Value::make_array();
        for (const std::string& t : types) list.push(Value(t));
        return list;
    });
    register_function("KORASETFILES", &KORASETFILES);
}

}  // namespace vk::tables
