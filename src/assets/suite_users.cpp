/*
 * Keeps the suite's own user system: the layouts of users (TUZ), user-group links (TUPR),
 * group-function links (TG) and names (TNFG), and one current user held in process memory. LOGIN
 * seeks the typed symbol in TUZ, makes that user current and checks the password against an
 * 8-character verifier; NEWPASSWD rewrites HASLO. CHECKIDFUN registers a function, links it to a
 * default group when it has none, then CHECKUSER tests the current user's TUPR links. UZGR, UZINGR
 * and FUNCINGROUP show or edit links through a LinkKind chosen by owner.
 */
#include "assets/suite_users.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "assets/multi_choice.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "startup/versions.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {

namespace {

using dbf::trimmed_field;

using tables::FieldEntry;
using tables::IndexEntry;
using tables::TableDescriptor;

constexpr char kInstall[] = "\\TQ\\INSTAL\\";

TableDescriptor sou_table(const char* alias, std::vector<IndexEntry> indexes,
                          std::vector<FieldEntry> fields) {
    TableDescriptor d;
    d.alias = alias;
    // The directory itself, not a variable naming it: the table's file is also tested for as written here.
    d.dir_source = kInstall;
    d.default_dir = kInstall;
    d.dbf = std::string(alias) + ".DBF";
    d.indexes = std::move(indexes);
    d.fields = std::move(fields);
    return d;
}

// A user-system table open for the length of an operation: opened by name unless it was open already, closed
// again only then.
class SouTable {
  public:
    // Remembers whether the table was open, so the destructor closes only what this object opened;
    // a failed open leaves area 0 and the object false.
    SouTable(const char* name, std::string_view mode = {}) : name_(name) {
        was_open_ = dbf::area_of(name) > 0;
        area_ = tables::VEKOPEN(name, mode);
    }
    ~SouTable() {
        if (area_ > 0 && !was_open_) tables::VEKCLOSE(name_);
    }
    SouTable(const SouTable&) = delete;
    SouTable& operator=(const SouTable&) = delete;
    explicit operator bool() const { return area_ > 0; }
    int area() const { return area_; }

  private:
    const char* name_;
    int area_ = 0;
    bool was_open_ = false;
};

// Trims, then pads or cuts to width, giving the key form of the tables' fixed-width fields: "AB"
// with width 10 gives AB plus 8 spaces.
std::string trimmed_padded(std::string_view text, size_t width) {
    std::string s(text::alltrim(text));
    s.resize(width, ' ');
    return s;
}

// A function-local static: one current user for the whole process, empty until SOUSET or LOGIN
// sets it.
SouUser& current() {
    static SouUser user;
    return user;
}

// Reads the record TUZ's area stands on; HASLO stays untrimmed because verifiers are compared
// whole.
SouUser user_of_record() {
    return {trimmed_field("PESEL"), trimmed_field("SYMBOL"), trimmed_field("NAZWISKO"), trimmed_field("IMIE"),
            dbf::get("HASLO").text_or()};
}

// Seeks the key in the order of the open table of that area; the area stays selected.
bool seek_in(int area, int order, const std::string& key) {
    // Callers rely on the selection staying, since they read, lock or add in that area after the
    // seek.
    dbf::select(area);
    dbf::set_order(order);
    return dbf::seek(Value(key));
}

// The links of one owner: the link table, the order that starts with the owner's field, the two fields, and
// what the linked symbols are ("G" groups, "F" functions).
struct LinkKind {
    const char* table;
    int order;
    const char* owner_field;
    size_t owner_width;
    const char* link_field;
    char listed;
};

// User links are TUPR by PESEL (width 11). A function's groups come from TG order 1
// (FUNKCJA+GRUPA) and a group's functions from order 2 (GRUPA+FUNKCJA), both keyed by 10
// characters.
LinkKind link_kind(LinkOwner owner) {
    switch (owner) {
        case LinkOwner::User:
            return {"TUPR", 1, "PESEL", 11, "GRUPA", 'G'};
        case LinkOwner::Function:
            return {"TG", 1, "FUNKCJA", 10, "GRUPA", 'G'};
        case LinkOwner::Group:
            break;
    }
    return {"TG", 2, "GRUPA", 10, "FUNKCJA", 'F'};
}

// The functions or groups named in TNFG: {symbol, name}, in symbol order.
std::vector<std::pair<std::string, std::string>> named(char kind) {
    // Seeks the one-letter kind on TNFG order 1 (WSKAZNIK+SYMBOL) and reads while WSKAZNIK still
    // matches, giving symbol order; a TNFG that cannot be opened gives an empty list.
    std::vector<std::pair<std::string, std::string>> list;
    SouTable names("TNFG");
    if (!names) return list;
    const std::string wanted(1, kind);
    for (seek_in(names.area(), 1, wanted); !dbf::eof() && dbf::get("WSKAZNIK").text_or() == wanted;
         dbf::skip())
        list.emplace_back(trimmed_field("SYMBOL"), trimmed_field("NAZWA"));
    return list;
}

// Adds a name record to TNFG when the symbol of that kind is not there yet.
bool register_name(int area, char kind, const std::string& symbol, const std::string& name) {
    // An existing symbol counts as success without changing its name; otherwise the record is
    // added in one write unit, giving false when it cannot be added.
    if (seek_in(area, 1, std::string(1, kind) + trimmed_padded(symbol, 10))) return true;
    return tables::write_records_whole(area, [&] {
        if (!tables::ADDRECALL()) return false;
        dbf::put("WSKAZNIK", Value(std::string(1, kind)));
        dbf::put("SYMBOL", Value(symbol));
        dbf::put("NAZWA", Value(name));
        dbf::commit();
        dbf::unlock();
        return true;
    });
}

std::string owner_title(LinkOwner owner, bool read_only) {
    switch (owner) {
        case LinkOwner::User:
            return read_only ? "Lista grup, do których należy;" : "Grupy, do których należy;";
        case LinkOwner::Function:
            return read_only ? "Lista grup, uprawnionych do wykonania;" : "Grupy uprawnione do wykonania;";
        case LinkOwner::Group:
            break;
    }
    return read_only ? "Lista funkcji, do których posiada uprawnienia;"
                     : "Funkcje, do których posiada uprawnienia;";
}

std::string item_text(const std::pair<std::string, std::string>& symbol_name) {
    return trimmed_padded(symbol_name.first, 10) + " " + symbol_name.second;
}

// 64-bit FNV-1a.
uint64_t fnv1a(std::string_view bytes) {
    // Uses the 64-bit FNV offset basis and prime; each byte is xor-ed in before the multiply.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The block-letter shapes of the banners: 7 rows of 5 cells.
const char* const* letter_shape(char letter) {
    // Each shape is 7 strings of 5 cells, with '#' for a filled cell; letters without a shape give
    // null, and VEKLABEL only asks for F, K, P and R.
    static const char* const F[] = {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "};
    static const char* const K[] = {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"};
    static const char* const P[] = {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "};
    static const char* const R[] = {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"};
    switch (letter) {
        case 'F':
            return F;
        case 'K':
            return K;
        case 'P':
            return P;
        case 'R':
            return R;
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<TableDescriptor> KO_SOU(std::string_view name) {
    // Names are compared trimmed and upper-case. Orders 1 and 2 of each table follow the index
    // list, which linked, CHECKUSER and the screens seek by number.
    const std::string n = text::upper(text::alltrim(name));
    if (n == "TUZ")
        return sou_table("TUZ", {{"TUZSMB.NTX", "SYMBOL"}, {"TUZPESEL.NTX", "PESEL"}},
                         {{"PESEL", 'C', 11},
                          {"SYMBOL", 'C', 10},
                          {"NAZWISKO", 'C', 20},
                          {"IMIE", 'C', 20},
                          {"HASLO", 'C', 8}});
    if (n == "TUPR")
        return sou_table("TUPR", {{"TUPRS.NTX", "PESEL+GRUPA"}, {"TUPRG.NTX", "GRUPA+PESEL"}},
                         {{"PESEL", 'C', 11}, {"GRUPA", 'C', 10}});
    if (n == "TG")
        return sou_table("TG", {{"TGF.NTX", "FUNKCJA+GRUPA"}, {"TGG.NTX", "GRUPA+FUNKCJA"}},
                         {{"GRUPA", 'C', 10}, {"FUNKCJA", 'C', 10}});
    if (n == "TNFG")
        return sou_table("TNFG", {{"TNFF.NTX", "WSKAZNIK+SYMBOL"}, {"TNFN.NTX", "NAZWA"}},
                         {{"WSKAZNIK", 'C', 1}, {"SYMBOL", 'C', 10}, {"NAZWA", 'C', 40}});
    return std::nullopt;
}

Value SouUser::to_value() const {
    return Value::make_array(
        {Value(pesel), Value(symbol), Value(surname), Value(first_name), Value(verifier)});
}

// A non-array gives an empty user; slots beyond the array's size read as empty text.
SouUser SouUser::from_value(const Value& v) {
    SouUser u;
    if (!v.is_array()) return u;
    auto slot = [&](size_t n) { return v.size() >= n ? v.at(n).text_or() : std::string(); };
    return {slot(kPesel), slot(kSymbol), slot(kSurname), slot(kFirstName), slot(kVerifier)};
}

const SouUser& sou_user() {
    return current();
}

void SOUSET(const SouUser& user) {
    current() = user;
}

// A blank or all-space verifier counts as no password, which is what sou_verifier returns for an
// empty one.
bool EMPTYPASSWD() {
    return text::alltrim(current().verifier).empty();
}

std::string GETPASSWD() {
    return current().verifier;
}

std::string GETUSERPESEL() {
    return current().pesel;
}

std::string sou_verifier(std::string_view pesel, std::string_view password) {
    // An empty password gives 8 spaces, so EMPTYPASSWD turns true and LOGIN asks for nothing.
    if (password.empty()) return std::string(8, ' ');
    // The trimmed PESEL and a 1 byte go before the password, so the same password gives different
    // verifiers for different users. The hash, printed as 16 hex digits, is cut to its first 8,
    // the width of HASLO.
    const uint64_t h = fnv1a(std::string(text::alltrim(pesel)) + '\x01' + std::string(password));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
    return std::string(hex, 8);
}

bool SOUINIT() {
    if (startup::alert(
            "Uwaga !.;Zostaną stworzone tabele zawierające informacje;o użytkownikach. Istniejące dane "
            "zostaną utracone.",
            {"Kontynuacja", "Rezygnacja"}) != 1)
        return false;
    bool ok = true;
    // Every table is tried even after a failure, because the && order keeps the call first; ok
    // reports whether all four were created.
    for (const char* name : {"TUZ", "TUPR", "TG", "TNFG"}) ok = tables::SYSFILEINIT(name) && ok;
    startup::alert(ok ? "Tabele systemu obsługi użytkowników zostały zainicjowane poprawnie."
                      : "Tabele systemu obsługi użytkowników nie zostały zainicjowane");
    return ok;
}

Value PASSWORD(const std::string& prompt) {
    // Asks in a box limited to 8 characters; callers treat any non-text answer as cancel.
    return startup::H_GETBOXED(prompt, {}, 8);
}

bool LOGINPASSWD() {
    const Value typed = PASSWORD("Wprowadź hasło.");
    if (!typed.is_text()) return false;
    if (sou_verifier(current().pesel, typed.text()) == current().verifier) return true;
    startup::alert("Niestety, hasło nie odpowiada istniejącemu.");
    return false;
}

bool LOGIN() {
    // TUZ is closed again when LOGIN returns only if it was opened here.
    SouTable users("TUZ", "E");
    if (!users) {
        startup::alert(
            "Błąd otwarcia zbioru z informacjami o użytkownikach.;Dalsze przetwarzanie systemu jest "
            "niemożliwe.");
        return false;
    }
    auto typed = std::make_shared<Value>(std::string(10, ' '));
    Value fields = Value::make_array({startup::alert_get(typed, {.row = 0, .col = 0, .picture = "@!"})});
    if (startup::alert_form("Symbol użytkownika", fields) != 1) return false;
    // The symbol is typed upper-case in 10 places, then sought trimmed and padded to 10 on order
    // 1, the SYMBOL index.
    const std::string symbol(text::alltrim(typed->text_or()));
    if (symbol.empty() || !seek_in(users.area(), 1, trimmed_padded(symbol, 10))) {
        startup::alert("Użytkownik " + symbol + " nie jest uprawniony do obsługi systemu.");
        return false;
    }
    const SouUser found = user_of_record();
    const SouUser before = current();
    // The found user is made current first, because EMPTYPASSWD and LOGINPASSWD read the current
    // user.
    SOUSET(found);
    if (EMPTYPASSWD() || LOGINPASSWD()) return true;
    // A user who could not give his password does not stay logged in.
    SOUSET(before);
    return false;
}

bool NEWPASSWD() {
    const SouUser user = current();
    // Needs a current user with a PESEL; the old password is asked for only when one is set.
    if (text::alltrim(user.pesel).empty()) return false;
    if (!EMPTYPASSWD()) {
        const Value old = PASSWORD("Wprowadź stare hasło.");
        if (!old.is_text()) return false;
        if (sou_verifier(user.pesel, old.text()) != user.verifier) {
            startup::alert("Niestety, hasło nie odpowiada istniejącemu.");
            return false;
        }
    }
    const Value fresh = PASSWORD("Wprowadź nowe hasło.");
    if (!fresh.is_text()) return false;
    const std::string verifier = sou_verifier(user.pesel, fresh.text());
    // The record is found by PESEL on order 2 and locked before writing; any of the three steps
    // failing leaves HASLO and the current verifier unchanged.
    SouTable users("TUZ");
    if (!users || !seek_in(users.area(), 2, trimmed_padded(user.pesel, 11)) || !tables::LOCKREC()) {
        startup::alert("Błąd zapisu hasła. Hasło nie zostało zmienione.");
        return false;
    }
    const bool written = tables::write_records_whole(users.area(), [&verifier] {
        dbf::put("HASLO", Value(verifier));
        dbf::commit();
        return true;
    });
    // The lock is released whether the write succeeded or not; the in-memory verifier follows only
    // a written one, so a later LOGINPASSWD matches the table.
    dbf::unlock();
    if (!written) return false;
    current().verifier = verifier;
    // An empty new password stores 8 spaces, which removes the password.
    if (fresh.text().empty()) startup::alert("Hasło zostało usunięte.");
    return true;
}

std::vector<std::string> linked(LinkOwner owner, std::string_view key) {
    const LinkKind k = link_kind(owner);
    std::vector<std::string> symbols;
    SouTable links(k.table);
    if (!links) return symbols;
    // The owner key padded to its field width is a prefix of the chosen order; records are read
    // while the owner field still equals it.
    const std::string wanted = trimmed_padded(key, k.owner_width);
    for (seek_in(links.area(), k.order, wanted); !dbf::eof() && dbf::get(k.owner_field).text_or() == wanted;
         dbf::skip())
        symbols.push_back(trimmed_field(k.link_field));
    return symbols;
}

std::vector<std::string> GETGROUPS(std::string_view function) {
    return linked(LinkOwner::Function, function);
}

bool CHECKUSER(const std::vector<std::string>& groups) {
    // Each group is one exact seek of PESEL (11) plus group (10) in TUPR order 1; no current user
    // or no groups gives false.
    const std::string pesel = trimmed_padded(current().pesel, 11);
    if (text::alltrim(pesel).empty()) return false;
    SouTable links("TUPR");
    if (!links) return false;
    return std::any_of(groups.begin(), groups.end(), [&](const std::string& g) {
        return seek_in(links.area(), 1, pesel + trimmed_padded(g, 10));
    });
}

bool CHECKIDFUN(const std::string& function, const std::string& group, const std::string& function_name,
                const std::string& group_name) {
    {
        SouTable names("TNFG");
        SouTable links("TG");
        if (!names || !links) return false;
        // The function's name, its group's name and their link: one unit.
        tables::write_as_unit(
            {names.area(), links.area()},
            [&] {
                // The function name is registered first. A link to the default group is added only
                // when the function has no groups yet and the group is registered, so existing
                // groups are left as they are.
                register_name(names.area(), 'F', function, function_name);
                // GETGROUPS finds TG open here, so its SouTable leaves the table open.
                if (!GETGROUPS(function).empty() || !register_name(names.area(), 'G', group, group_name))
                    return true;
                dbf::select(links.area());
                if (!tables::ADDRECALL()) return false;
                dbf::put("GRUPA", Value(group));
                dbf::put("FUNKCJA", Value(function));
                dbf::commit();
                dbf::unlock();
                return true;
            },
            true);
    }
    // The tables opened for the write are closed before the check, which opens TUPR itself; the
    // answer depends on the current user's links to the function's groups.
    if (CHECKUSER(GETGROUPS(function))) return true;
    startup::alert("Brak uprawnień do wykonania funkcji");
    return false;
}

bool UPDSOU(LinkOwner owner, std::string_view key, std::string_view symbol,
            const std::vector<std::string>& chosen) {
    const LinkKind k = link_kind(owner);
    // Compares the links before with the chosen symbols: chosen ones not yet linked are added,
    // linked ones not chosen are removed, and unchanged ones are left. An add failure is reported
    // and makes the result false, but does not stop the others.
    const std::vector<std::string> before = linked(owner, key);
    SouTable links(k.table);
    if (!links) return false;
    const std::string owner_key = trimmed_padded(key, k.owner_width);
    bool ok = true;
    // The links added and removed: one unit.
    tables::write_records_whole(links.area(), [&] {
        for (const std::string& s : chosen) {
            if (std::find(before.begin(), before.end(), s) != before.end()) continue;
            dbf::select(links.area());
            if (tables::ADDRECALL()) {
                dbf::put(k.owner_field, Value(owner_key));
                dbf::put(k.link_field, Value(s));
                dbf::commit();
                dbf::unlock();
                continue;
            }
            ok = false;
            // The group is always the second name of the message.
            const bool user = owner == LinkOwner::User;
            // For a group owner the added symbol is a function, so function and group owners both
            // use the function message, with the group moved to the second place.
            const std::string member = owner == LinkOwner::Group ? s : std::string(text::alltrim(symbol));
            const std::string group = owner == LinkOwner::Group ? std::string(text::alltrim(symbol)) : s;
            startup::alert(
                std::string(user ? "Nie udało się dopisać użytkownika " : "Nie udało się dopisać funkcji ") +
                member + ";" + "do grupy " + group + ".");
        }
        for (const std::string& s : before) {
            if (std::find(chosen.begin(), chosen.end(), s) != chosen.end()) continue;
            // Removal seeks the owner key plus the link symbol padded to 10 on the same order, so
            // a link already gone is skipped.
            if (seek_in(links.area(), k.order, owner_key + trimmed_padded(s, 10))) tables::REMOVEREC();
        }
        dbf::select(links.area());
        dbf::commit();
        return true;
    });
    return ok;
}

bool UZGR(LinkOwner owner, std::string_view key, std::string_view symbol, std::string_view name) {
    const LinkKind k = link_kind(owner);
    // Every named symbol of the listed kind becomes an item, marked when linked now; items keep
    // the order of all, so the chosen indexes map back to symbols.
    const auto all = named(k.listed);
    const std::vector<std::string> now = linked(owner, key);
    std::vector<MultiChoiceItem> items;
    for (const auto& entry : all)
        items.push_back(
            {item_text(entry), true, std::find(now.begin(), now.end(), entry.first) != now.end()});
    const std::string title = owner_title(owner, false) + std::string(text::alltrim(name)) + " [" +
                              std::string(text::alltrim(symbol)) + "];zostały zaznaczone.";
    TabHandler tab;
    std::string footer;
    if (k.listed == 'G') {
        footer = "TAB - lista funkcji.";
        // Only group lists get TAB, which shows the functions of the group at that 1-based item
        // position.
        tab = [&all](int position, int, int, MultiChoiceItem&) {
            FUNCINGROUP(all[position - 1].first);
            return TabAnswer::Continue;
        };
    }
    // A zero answer leaves the links untouched and returns false.
    if (VEKMCHOICE(-1, -1, items, title, footer, tab) == 0) return false;
    std::vector<std::string> chosen;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].selected) chosen.push_back(all[i].first);
    return UPDSOU(owner, key, symbol, chosen);
}

void UZINGR(LinkOwner owner, std::string_view key, std::string_view symbol, std::string_view name) {
    const LinkKind k = link_kind(owner);
    const std::vector<std::string> now = linked(owner, key);
    const std::string who(text::alltrim(name));
    // No links gives one message chosen by owner, and no list.
    if (now.empty()) {
        switch (owner) {
            case LinkOwner::User:
                startup::alert("Użytkownik " + who + " nie należy;do żadnej ze zdefiniowanych grup.");
                return;
            case LinkOwner::Function:
                startup::alert("Funkcja " + who + " nie należy;do żadnej ze zdefiniowanych grup.");
                return;
            case LinkOwner::Group:
                startup::alert("Grupa " + who +
                               " nie posiada uprawnień;do żadnej ze zdefiniowanych funkcji.");
                return;
        }
    }
    std::vector<screen::AlertItem> items;
    // Only linked symbols that also have a TNFG name are listed, in symbol order.
    for (const auto& entry : named(k.listed))
        if (std::find(now.begin(), now.end(), entry.first) != now.end())
            items.push_back({item_text(entry), {}});
    screen::alert_choice(owner_title(owner, true) + who + " [" + std::string(text::alltrim(symbol)) + "]",
                         items, 0);
}

void FUNCINGROUP(std::string_view group) {
    const std::vector<std::string> now = linked(LinkOwner::Group, group);
    std::vector<MultiChoiceItem> items;
    for (const auto& entry : named('F'))
        items.push_back(
            {item_text(entry), false, std::find(now.begin(), now.end(), entry.first) != now.end()});
    // Without any named function nothing is shown; the choice is only viewed and its answer is
    // unused.
    if (items.empty()) return;
    VEKMCHOICE(-1, -1, items,
               "Funkcje należące do grupy " + std::string(text::alltrim(group)) + ";zostały zaznaczone.", {});
}

bool TESTUZ() {
    return CHECKIDFUN("MYFUNCT", "TEST", ">funkcja 1<", "Grupa testowa");
}

bool TESTUZ0() {
    return CHECKIDFUN("MYFUNCT0", "TEST", ">funkcja 2<", "Grupa testowa");
}

void VEKLABEL(std::string_view name) {
    std::string letters;
    if (name == "FK")
        letters = "FK";
    else if (name == "DiDUZA")
        letters = "KPR";
    else
        return;
    // Letters start at row 6, column 14 and stand 14 columns apart. Each cell is 2 characters wide
    // and each shape row is written on two screen rows, so a letter covers 12 columns and 14 rows.
    constexpr int kTop = 6, kLeft = 14;
    for (size_t i = 0; i < letters.size(); ++i) {
        const char* const* shape = letter_shape(letters[i]);
        const int left = kLeft + static_cast<int>(i) * 14;
        for (int r = 0; r < 7; ++r) {
            std::string line;
            for (int c = 0; c < 5; ++c) {
                const bool on = shape[r][c] == '#';
                // A blank cell right of a filled one takes the second fill byte as a shadow, and a
                // filled last cell adds a shadow after the letter. E.g. row "#### " gives four
                // filled cells, then a shadowed fifth and two spaces.
                const bool shade = !on && c > 0 && shape[r][c - 1] == '#';
                line += std::string(2, on ? '\xB2' : shade ? '\xB1' : ' ');
            }
            line += shape[r][4] == '#' ? "\xB1 " : "  ";
            term::write_at(kTop + 2 * r, left, line);
            term::write_at(kTop + 2 * r + 1, left, line);
        }
    }
}

std::string WIZYTOWKA() {
    // Draws the banner for GCFGNS, then returns GCFGNSS and BCFGVERTXT joined by a space.
    VEKLABEL(startup::GCFGNS());
    return startup::GCFGNSS() + " " + startup::BCFGVERTXT();
}

void register_suite_user_functions() {
    // KO_SOU gives nil for names outside the four tables.
    registry().add("KO_SOU", [](Args a) {
        const auto d = KO_SOU(arg(a, 0).text_or());
        return d ? d->to_value() : Value();
    });
    registry().add("SOUSET", [](Args a) {
        SOUSET(SouUser::from_value(arg(a, 0)));
        return Value();
    });
    registry().add("SOUUSER", [](Args) { return sou_user().to_value(); });
    register_function("EMPTYPASSWD", &EMPTYPASSWD);
    register_function("GETPASSWD", &GETPASSWD);
    register_function("GETUSERPESEL", &GETUSERPESEL);
    register_function("SOUINIT", &SOUINIT);
    register_function("LOGIN", &LOGIN);
    register_function("LOGINPASSWD", &LOGINPASSWD);
    registry().add("PASSWORD", [](Args a) { return PASSWORD(arg(a, 0).text_or()); });
    register_function("NEWPASSWD", &NEWPASSWD);
    // Returned as an array of trimmed group symbols.
    registry().add("GETGROUPS", [](Args a) {
        Value list = Value::make_array();
        for (const std::string& g : GETGROUPS(arg(a, 0).text_or())) list.push(Value(g));
        return list;
    });
    registry().add("CHECKUSER", [](Args a) {
        std::vector<std::string> groups;
        if (arg(a, 0).is_array())
            for (const Value& g : *arg(a, 0).array()) groups.push_back(g.text_or());
        return Value(CHECKUSER(groups));
    });
    registry().add("CHECKIDFUN", [](Args a) {
        return Value(
            CHECKIDFUN(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).text_or(), arg(a, 3).text_or()));
    });
    // UZGR/UZINGR(key, table, symbol, name, kind, ...): TUPR lists a user's groups; TG a function's groups
    // (kind "G") or a group's functions (kind "F").
    auto owner_of = [](Args a) {
        // TUPR as the second argument means a user; otherwise a fifth argument of F means a group
        // listing its functions, and anything else a function listing its groups.
        if (text::upper(text::alltrim(arg(a, 1).text_or())) == "TUPR") return LinkOwner::User;
        return text::upper(text::alltrim(arg(a, 4).text_or())) == "F" ? LinkOwner::Group
                                                                      : LinkOwner::Function;
    };
    registry().add("UZGR", [owner_of](Args a) {
        return Value(UZGR(owner_of(a), arg(a, 0).text_or(), arg(a, 2).text_or(), arg(a, 3).text_or()));
    });
    registry().add("UZINGR", [owner_of](Args a) {
        UZINGR(owner_of(a), arg(a, 0).text_or(), arg(a, 2).text_or(), arg(a, 3).text_or());
        return Value();
    });
    registry().add("FUNCINGROUP", [](Args a) {
        FUNCINGROUP(arg(a, 0).text_or());
        return Value();
    });
    register_function("TESTUZ", &TESTUZ);
    register_function("TESTUZ0", &TESTUZ0);
    // Calling MYFUNCT or MYFUNCT0 runs the same check as TESTUZ or TESTUZ0.
    register_function("MYFUNCT", &TESTUZ);
    register_function("MYFUNCT0", &TESTUZ0);
    registry().add("VEKLABEL", [](Args a) {
        VEKLABEL(arg(a, 0).text_or());
        return Value();
    });
    register_function("WIZYTOWKA", &WIZYTOWKA);
}

}  // namespace vk::assets
