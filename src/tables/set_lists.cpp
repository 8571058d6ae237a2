// Lists of data sets, the choice of several sets, and the department codes of a set: services the suite's
// other modules use on the set dictionary.
#include <algorithm>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "tables/data_sets.h"
#include "tables/internal/set_records.h"

namespace vk::tables {

using namespace set_records;

namespace {

// Filled by WCZYTAJZESTAW, and kept apart from the codes SETGETPATH writes into the choice state.
struct Departments {
    std::string invoices = std::string(6, ' ');    // of the data group of type "03_BA1"
    std::string deliveries = std::string(6, ' ');  // of type "03_BA2"
};

Departments& recorded() {
    static Departments d;
    return d;
}

// Opens the tables for the length of a lookup, closing again those it opened and reselecting the area.
class TablesOpen {
  public:
    // Opens only the tables that are not already in use and remembers them. At the first failure
    // it stops with ok false, and the tables opened so far are still closed by the destructor.
    explicit TablesOpen(std::initializer_list<int> numbers) : area_(dbf::select()) {
        for (int n : numbers) {
            if (dbf::used(n)) continue;
            if (!open_table(n)) {
                ok_ = false;
                return;
            }
            opened_.push_back(n);
        }
    }
    ~TablesOpen() {
        // Closes only the tables this object opened, then reselects the area that was current at
        // construction.
        for (int n : opened_) close_table(n);
        dbf::select(area_);
    }
    TablesOpen(const TablesOpen&) = delete;
    TablesOpen& operator=(const TablesOpen&) = delete;
    bool ok() const { return ok_; }

  private:
    int area_;
    std::vector<int> opened_;
    bool ok_ = true;
};

std::string department_of_group(double group, size_t width) {
    // With no department record for the group, the result is blanks of the given width.
    if (!locate(kDepts, [&] { return number_field("CLASS") == group; })) return std::string(width, ' ');
    return text_field("DEPT");
}

bool same_code(std::string_view a, std::string_view b) {
    // Trailing blanks are ignored, so "03_BA1  " equals "03_BA1".
    return text::rtrim(a) == text::rtrim(b);
}

}  // namespace

// Expects the head and branch tables to be open already and does not open them. Heads are sorted
// like the set list, and both filters run on each head record. A head with no matching branch
// keeps its branch empty.
std::vector<SetEntry> GETSETS(const RecordFilter& system_filter, const RecordFilter& user_filter) {
    std::vector<SetEntry> out;
    if (!dbf::used(kHeads) || !dbf::used(kBranches)) return out;
    const int area = dbf::select();
    const auto heads = records(
        kHeads, [] { return true; },
        [] { return text::upper(text_field("SETGROUP") + text_field("SYMBOL") + text_field("NAME")); });
    for (uint32_t rec : heads) {
        dbf::select(kHeads);
        dbf::go_to(rec);
        if ((system_filter && !system_filter()) || (user_filter && !user_filter())) continue;
        SetEntry e;
        e.branch_code = text_field("SETGROUP");
        e.set_name = text_field("NAME");
        e.set = number_field("SET");
        if (locate(kBranches, [&] { return text_field("SETGROUP") == e.branch_code; }))
            e.branch = number_field("GROUP");
        out.push_back(std::move(e));
    }
    dbf::select(area);
    return out;
}

bool UserSets::allows_branch(double branch) const {
    return selected(branches, branch);
}

bool UserSets::allows_set(double set) const {
    return selected(sets, set);
}

std::optional<UserSets> current_user_sets() {
    // The fields are read in the return expression, before the destructor closes a table this call
    // opened.
    TablesOpen tables{kUsers};
    if (!tables.ok() || !locate_current_user()) return std::nullopt;
    return UserSets{text_field("GROUPS"), text_field("SETS")};
}

std::vector<SetEntry> CHOOSESETS(int system) {
    // Requires kUsers to be open. The user's SETS is read, then the area is restored before the
    // other tables are opened.
    if (!dbf::used(kUsers)) return {};
    const int area = dbf::select();
    if (!locate_current_user()) {
        dbf::select(area);
        return {};
    }
    const std::string allowed = text_field("SETS");
    dbf::select(area);
    TablesOpen tables{kHeads, kItems, kClasses, kBranches};
    if (!tables.ok()) return {};
    const auto entries = GETSETS([system] { return selected(text_field("SYSTEMS"), system); },
                                 [&allowed] { return selected(allowed, number_field("SET")); });
    // Zero or one matching set is returned without a dialog.
    if (entries.size() <= 1) return entries;

    Value items = Value::make_array();
    for (const SetEntry& e : entries)
        items.push(Value::make_array(
            {Value(e.branch_code + " " + trimmed(Value(e.set_name))), Value::number(e.set, 0)}));
    // Room for the all-mark and every set number.
    std::vector<Value> args{Value("Wybierz zestawy danych:"), items, Value(), Value("WSZYSTKIE"),
                            Value(std::string(4 + entries.size() * 7, ' '))};
    // 0 means cancel. The marks are then read back from args[4], which the call fills through the
    // Args view of the vector.
    if (int_of(registry().call("MYALERT", Args(args))) == 0) return {};
    std::vector<SetEntry> chosen;
    for (const SetEntry& e : entries)
        if (selected(args[4].text_or(), e.set)) chosen.push_back(e);
    return chosen;
}

void WCZYTAJZESTAW(const SetDescriptor& d) {
    set_current_set(d);
    READCONFIG(Value("00_SE0"), d);
    Departments codes;
    // If kDepts cannot be opened, both codes stay six blanks. A type missing from the set keeps
    // blanks of the field width.
    TablesOpen tables{kDepts};
    if (tables.ok()) {
        dbf::select(kDepts);
        const size_t width = dbf::field_pos("DEPT") ? dbf::field(dbf::field_pos("DEPT")).len : 6;
        codes.invoices = codes.deliveries = std::string(width, ' ');
        for (auto [type, code] : {std::pair{"03_BA1", &codes.invoices}, {"03_BA2", &codes.deliveries}}) {
            auto it = d.classes.find(type);
            if (it != d.classes.end()) *code = department_of_group(it->second.group, width);
        }
    }
    recorded() = codes;
}

std::string DEPTPATH(std::string_view department, std::string_view kind) {
    TablesOpen tables{kDepts, kClasses};
    if (!tables.ok()) return {};
    // The department is matched trimmed and upper-cased, and the kind is matched ignoring trailing
    // blanks. Any miss returns an empty path.
    const std::string wanted = text::upper(std::string(text::alltrim(department)));
    if (!locate(kDepts, [&] {
            return text::upper(trimmed(dbf::get("DEPT"))) == wanted && same_code(text_field("TYPE"), kind);
        }))
        return {};
    const double group = number_field("CLASS");
    if (!locate(kClasses, [&] { return number_field("CLASS") == group; })) return {};
    return trimmed(dbf::get("PATH"));
}

bool ISMOD(int system) {
    // Tests the SYSTEMS string of the current set.
    return selected(current_set().systems, system);
}

std::string IDENTFA() {
    return recorded().invoices;
}

std::string IDENTDO() {
    return recorded().deliveries;
}

bool REJESTRFA(std::string_view code) {
    return same_code(code, recorded().invoices);
}

bool REJESTRDO(std::string_view code) {
    return same_code(code, recorded().deliveries);
}

namespace {

Value entry_value(const SetEntry& e) {
    // Array [branch code, branch number or NIL, set name, set number].
    return Value::make_array({Value(e.branch_code), e.branch ? Value::number(*e.branch, 0) : Value(),
                              Value(e.set_name), Value::number(e.set, 0)});
}

}  // namespace

void register_set_list_functions() {
    registry().add("GETSETS", [](Args a) {
        Value list = Value::make_array();
        for (const SetEntry& e : GETSETS(filter_of(arg(a, 0)), filter_of(arg(a, 1))))
            list.push(Value::make_array(
                {Value(e.branch_code + " " + e.set_name), Value::number(e.set, 0), entry_value(e)}));
        return list;
    });
    registry().add("CHOOSESETS", [](Args a) {
        Value list = Value::make_array();
        for (const SetEntry& e : CHOOSESETS(int_of(arg(a, 0)))) list.push(entry_value(e));
        return list;
    });
    register_function("WCZYTAJZESTAW", &WCZYTAJZESTAW);
    register_function("DEPTPATH", &DEPTPATH);
    register_function("ISMOD", &ISMOD);
    register_function("IDENTFA", &IDENTFA);
    register_function("IDENTDO", &IDENTDO);
    register_function("REJESTRFA", &REJESTRFA);
    register_function("REJESTRDO", &REJESTRDO);
}

}  // namespace vk::tables
