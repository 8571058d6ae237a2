// The users table, the logged-in user and his rights, the list of working users and the password policy.
#include "startup/users.h"

#include <cmath>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/internal/users.h"
#include "startup/param_store.h"
#include "startup/starter.h"

namespace vk::startup {

namespace {

// All session state of this file lives in one object, so reset_users restores the logged-out
// defaults with a single assignment. module is the number the rights and print-rights strings are
// indexed by.
struct UsersState {
    CurrentUser user;
    int module = 0;
    PasswordPolicy policy;
    LoginCheck login;  // a stand-in for H_CHECK, when set
};

UsersState& state() {
    static UsersState s;
    return s;
}

}  // namespace

// ---- the logged-in user

Value CurrentUser::to_value() const {
    // Ten elements in the order of the k constants that from_value reads; verifier and recno are
    // written as numbers with no decimals.
    return Value::make_array({Value(number), Value(ident), Value(name), Value::number(verifier, 0),
                              Value(rights), Value(directory), Value(level), Value::number(recno, 0),
                              Value(print_rights), Value(active)});
}

CurrentUser CurrentUser::from_value(const Value& v) {
    CurrentUser u;
    if (!v.is_array()) return u;
    // Indices are 1-based. An element past the end of a short array reads as NIL, so the defaults
    // below apply: number " 0", level 6 and active true.
    auto item = [&](size_t i) { return v.size() >= i ? v.at(i) : Value(); };
    u.number = item(kNumber).text_or(" 0");
    u.ident = item(kIdent).text_or();
    u.name = item(kName).text_or();
    u.verifier = item(kVerifier).num_or(0);
    u.rights = item(kRights).text_or();
    u.directory = item(kDirectory).text_or();
    u.level = static_cast<int>(item(kLevel).num_or(6));
    u.recno = item(kRecno).num_or(0);
    u.print_rights = item(kPrint).text_or();
    u.active = item(kActive).logical_or(true);
    return u;
}

CurrentUser& current_user() {
    return state().user;
}

void reset_users() {
    state() = UsersState{};
}

// The password is cut or space-padded to 11 characters; a non-text password gives no characters
// and a sum of 0. Each byte less 23 is weighted by its 1-based position, and the total is
// multiplied by the whole part of the user number plus one. For "A" and user 3: 42 + 9 × (2+…+11)
// = 627, times 4 is 2508.
double H_CHKSUM(const Value& password, const std::string& user_number) {
    std::string chars;
    if (password.is_text()) {
        chars = password.text().substr(0, 11);
        chars.resize(11, ' ');
    }
    double sum = 0;
    for (size_t i = 0; i < chars.size(); ++i)
        sum += static_cast<double>(i + 1) * (static_cast<unsigned char>(chars[i]) - 23);
    return sum * (std::trunc(text::val(user_number)) + 1);
}

// Eleven spaces: 9 × 66 = 594, times the user number plus one.
double empty_verifier(const std::string& user_number) {
    return H_CHKSUM(Value(""), user_number);
}

// One digit per module, module 1 first. A module outside the string, or a non-digit, gives 6,
// shown elsewhere as no access. With rights "03x", module 2 gives 3 and module 3 gives 6.
int rights_level(std::string_view rights, int module) {
    if (module < 1 || static_cast<size_t>(module) > rights.size()) return 6;
    const char c = rights[module - 1];
    return c >= '0' && c <= '9' ? c - '0' : 6;
}

// Without an argument this only reports the current module; with one, it switches first.
int USER_SYSTEM(std::optional<int> module) {
    if (module) state().module = *module;
    return state().module;
}

int USER_LEVEL() {
    return rights_level(state().user.rights, state().module);
}

bool USER_RMOD(int n, int module) {
    const int level = rights_level(state().user.rights, module);
    // Lower levels hold more rights: level 2 may run what asks 2 or more, and level 6 passes no
    // check.
    return level < 6 && level <= n;
}

bool USER_RIGHT(int n) {
    return USER_RMOD(n, state().module);
}

bool may_use(int level) {
    // The user numbered " 0" passes every check whatever his rights.
    return USER_RIGHT(level) || USER_STR() == " 0";
}

namespace {
// The levels that may run a function asking `level`: "0" or "0-4".
std::string levels_up_to(int level) { return level == 0 ? std::string("0") : "0-" + std::to_string(level); }
}  // namespace

std::string who_may(int level) {
    return "administrator lub użytkownik z poziomem uprawnień " + levels_up_to(level);
}

// On refusal this builds a ;-separated message: the refusal, the reason if given, the required and
// own levels, and who may run the function. It shows the alert and gives false.
bool may_use_function(int level, std::string_view why) {
    if (may_use(level)) return true;
    const int own = USER_LEVEL();
    std::string text = "Brak uprawnień do wykonania funkcji";
    if (!why.empty()) text += ";" + std::string(why);
    text += ";Wymagany poziom uprawnień: " + levels_up_to(level) +
            " (poziom użytkownika: " + (own < 6 ? std::to_string(own) : std::string("brak dostępu")) + ").";
    text += ";Może ją wykonać " + who_may(level) + ".";
    alert(text);
    return false;
}

std::string USER_STR() {
    return state().user.number;
}
std::string USER_IDENT() {
    return state().user.ident;
}
std::string USER_NAME() {
    return state().user.name;
}

int POZIOM_UPR(std::optional<int> module) {
    const Value record = SETUSERH();
    // Takes the record SETUSERH returns when that is an array, otherwise the session's user. A
    // module argument overrides the current module.
    const CurrentUser u = record.is_array() ? CurrentUser::from_value(record) : state().user;
    return rights_level(u.rights, module.value_or(state().module));
}

void set_login(LoginCheck check) {
    state().login = std::move(check);
}

bool login(bool skip_rights, int module, const Value& ident, const Value& password) {
    // A check given to set_login replaces H_CHECK entirely.
    if (state().login) return state().login(skip_rights, module, ident, password);
    return H_CHECK(skip_rights, module, ident, password);
}

bool USER_WYDR() {
    // A module of 0 or below fails the range test: 0 stays 0, and a negative one wraps to a huge
    // size_t.
    const size_t pos = static_cast<size_t>(state().module);
    return pos >= 1 && pos <= state().user.print_rights.size() && state().user.print_rights[pos - 1] == '1';
}

bool USER_EMI() {
    // The second flag lies 13 positions after the module's print flag; module 2 reads character
    // 15.
    const size_t pos = static_cast<size_t>(state().module) + 13;
    return state().module >= 1 && pos <= state().user.print_rights.size() &&
           state().user.print_rights[pos - 1] == '1';
}

// ---- the users table

bool open_catalogue_table(int number, const char* mode) {
    // Goes through the by-name KORAOPEN when that is registered. The table counts as open only if
    // its area is in use afterwards.
    return call_if_registered("KORAOPEN", number, Value(), mode).logical_or(false) && dbf::used(number);
}

int users_area() {
    return dbf::used(kUsersTable) ? kUsersTable : 0;
}

bool OPENUSER() {
    if (users_area() != 0) return true;
    if (open_catalogue_table(kUsersTable, "")) return true;
    // A failed open clears the screen before false is returned.
    term::clear();
    return false;
}

// Reads the current record of the selected area, which must be the users table. level stays 6, and
// active is false when the field is not logical.
CurrentUser user_of_record() {
    CurrentUser u;
    u.number = dbf::get("NR_UZYTK").text_or(" 0");
    u.ident = trimmed(dbf::get("IDENT"));
    u.name = trimmed(dbf::get("NAZWISKO"));
    u.verifier = dbf::get("HASLO").num_or(0);
    u.rights = dbf::get("UPR").text_or();
    u.directory = dbf::get("KATALOG").text_or();
    u.level = 6;
    u.recno = dbf::recno();
    u.print_rights = dbf::get("WYDRUK").text_or();
    u.active = dbf::get("AKTYWNY").logical_or(false);
    return u;
}

namespace {

// Runs fn on every live record of the users table in record order, keeping the area and its position.
template <class Fn>
void each_user(Fn&& fn) {
    const int area = users_area();
    if (area == 0) return;
    dbf::AreaScope scope(area);
    const uint32_t keep = dbf::recno();
    const int order = dbf::order();
    // Natural order makes record order the visiting order. It is restored afterwards along with
    // the record pointer, so the caller's position survives. fn returning false stops the walk.
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        if (dbf::deleted()) continue;
        if (!fn()) break;
    }
    dbf::set_order(order);
    dbf::go_to(keep);
}

std::optional<CurrentUser> user_by_number(std::string_view number) {
    std::optional<CurrentUser> found;
    each_user([&] {
        // Numbers compare exactly, spaces included, so " 3" and "3" differ; the first match wins.
        if (dbf::get("NR_UZYTK").text_or() != number) return true;
        found = user_of_record();
        return false;
    });
    return found;
}

}  // namespace

std::optional<CurrentUser> H_LOCATE(std::string_view ident) {
    const std::string wanted(text::alltrim(ident));
    std::optional<CurrentUser> found;
    each_user([&] {
        // Only active users are found, and identifiers are compared after trimming both sides.
        if (!dbf::get("AKTYWNY").logical_or(false) || trimmed(dbf::get("IDENT")) != wanted) return true;
        found = user_of_record();
        return false;
    });
    return found;
}

std::vector<CurrentUser> H_LOAD() {
    std::vector<CurrentUser> all;
    each_user([&] {
        all.push_back(user_of_record());
        return true;
    });
    // Sorted by number as text, so " 9" comes before "10". The stable sort keeps record order
    // among equal numbers. Deleted records are left out, but inactive ones are kept.
    std::stable_sort(all.begin(), all.end(),
                     [](const CurrentUser& a, const CurrentUser& b) { return a.number < b.number; });
    return all;
}

std::string WEZ_UZYT(std::string_view number) {
    auto u = user_by_number(number);
    return u ? u->ident : std::string();
}

std::string WEZ_UZYTN(std::string_view number) {
    auto u = user_by_number(number);
    return u ? u->name : std::string();
}

namespace {

// Every hot key (codes -50 ... 430).
std::vector<int> hot_keys() {
    std::vector<int> codes;
    // 481 codes, from -50 to 430.
    for (int code = -50; code <= 430; ++code) codes.push_back(code);
    return codes;
}

}  // namespace

// A user counts as working when another session holds his record locked. Each record is probed
// with rlock and, if that succeeds, unlocked again at once. The session's own user comes first,
// with the current module; others get the module in their NRMOD field.
std::vector<std::vector<std::string>> AKTUZ(bool quiet) {
    std::vector<std::vector<std::string>> working;
    std::vector<std::string> lines;
    // No hot key may run while the records are probed and the list is shown.
    const term::BindingsSuspended keys(hot_keys());
    const int previous_area = dbf::select();
    Value* wait = vars().find("PRNTR");
    const Value saved_wait = wait ? *wait : Value();
    // PRNTR, when defined, holds 0 while the records are probed and gets its value back
    // afterwards.
    if (wait) *wait = Value(0);
    const bool had_table = users_area() != 0;
    if (OPENUSER()) {
        const CurrentUser& me = state().user;
        auto add = [&](const CurrentUser& u, int module) {
            working.push_back({u.number, u.ident, u.name});
            lines.push_back(u.number + " " + u.ident + " " + u.name + " " +
                            SYSNAME(module));
        };
        if (me.recno > 0) add(me, state().module);
        each_user([&] {
            const uint32_t rec = dbf::recno();
            // The session's own locks (its user's record above all) are neither probed nor given back.
            if ((me.recno > 0 && rec == static_cast<uint32_t>(me.recno)) || dbf::is_locked(rec)) return true;
            // A record another session holds locked belongs to a user who works now.
            if (dbf::rlock(rec, true)) {
                dbf::unlock_record(rec);
            } else {
                add(user_of_record(), static_cast<int>(dbf::get("NRMOD").num_or(0)));
            }
            return true;
        });
        // The table is closed again only if this call opened it.
        if (!had_table) call_by_name("KORACLOSE", kUsersTable);
    }
    if (wait) *wait = saved_wait;
    dbf::select(previous_area);
    if (!quiet) {
        std::string count = std::to_string(working.size());
        // The count is padded to two characters, so 3 shows as " 3".
        if (count.size() < 2) count.insert(0, 2 - count.size(), ' ');
        std::string message = "Lista zalogowanych użytkowników - " + count;
        for (const std::string& line : lines) message += ";" + line;
        alert(message);
    }
    // Returned whether quiet or not; each row is {number, ident, name}.
    return working;
}

// ---- password policy

PasswordPolicy& password_policy() {
    return state().policy;
}

// Starts from the PasswordPolicy defaults and takes only elements of the right type, at 1-based
// positions: valid days, minimum length, digits, upper case, reuse days. The administrator's rules
// come from ADM_PASSWRD.
void INITPASSWDPARAMS(bool admin) {
    PasswordPolicy p;
    const Value stored = GETPARVAL(admin ? "ADM_PASSWRD" : "PASSWORDS");
    if (stored.is_array()) {
        auto item = [&](size_t i) { return stored.size() >= i ? stored.at(i) : Value(); };
        if (item(1).is_number()) p.valid_days = static_cast<int>(item(1).num());
        if (item(2).is_number()) p.min_length = static_cast<int>(item(2).num());
        if (item(3).is_logical()) p.digits = item(3).logical();
        if (item(4).is_logical()) p.upper = item(4).logical();
        if (item(5).is_number()) p.reuse_days = static_cast<int>(item(5).num());
    }
    state().policy = p;
}

namespace {

// The newest history date of a user and verifier; an empty date when there is none. The history table must be
// open.
Date newest_history(const std::string& user_number, double verifier) {
    Date newest;
    dbf::AreaScope scope(kPasswordHistoryTable);
    const int order = dbf::order();
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        if (dbf::deleted() || dbf::get("NR_UZYTK").text_or() != user_number) continue;
        // History rows hold the H_CHKSUM verifier, not the password, so a row matches only on both
        // the user number and that number.
        if (dbf::get("PASSWD").num_or(-1) != verifier) continue;
        const Date d = dbf::get("DATA").date_or();
        // A later date replaces an earlier one, so the order of the rows does not matter.
        if (d.julian() > newest.julian()) newest = d;
    }
    dbf::set_order(order);
    return newest;
}

// Opens the history table for the length of a check and closes it again, keeping the selected area.
class HistoryTable {
  public:
    // Records the selected area and whether the table was already open. The destructor then closes
    // only what this object opened and always restores the selection.
    HistoryTable() : area_(dbf::select()), was_open_(dbf::used(kPasswordHistoryTable)) {
        ok_ = was_open_ || open_catalogue_table(kPasswordHistoryTable, "");
    }
    ~HistoryTable() {
        if (ok_ && !was_open_) call_by_name("KORACLOSE", kPasswordHistoryTable);
        dbf::select(area_);
    }
    bool ok() const { return ok_; }

  private:
    int area_;
    bool was_open_;
    bool ok_ = false;
};

}  // namespace

bool CHECKPASSWD(const std::string& password, const std::string& user_number) {
    const PasswordPolicy& p = state().policy;
    // The history table is opened only when a rule needs it, and a failure to open fails the whole
    // check.
    std::optional<HistoryTable> history;
    if (p.valid_days != 0 || p.reuse_days != 0) {
        history.emplace();
        if (!history->ok()) {
            alert("Nie powiosła się próba wykonania kontroli hasła.");
            return false;
        }
    }
    // Length is counted in bytes of the text as given.
    if (p.min_length > 0 && static_cast<int>(password.size()) < p.min_length) {
        alert("Hasło za krótkie.");
        return false;
    }
    if (p.digits && password.find_first_of("0123456789") == std::string::npos) {
        alert("Hasło musi zawierać cyfry.");
        return false;
    }
    if (p.upper && std::none_of(password.begin(), password.end(),
                                [](char c) { return text::is_upper(static_cast<uint8_t>(c)); })) {
        alert("Hasło musi zawierać duże litery.");
        return false;
    }
    if (p.reuse_days > 0 && history) {
        const Date last = newest_history(user_number, H_CHKSUM(Value(password), user_number));
        // With 30 reuse days, a password last set 30 days ago is still refused; one set 31 days
        // ago is accepted.
        if (!last.empty() && last.julian() >= Date::today().julian() - p.reuse_days) {
            alert("Hasło było już wykorzystane w ciągu ostatnich " + std::to_string(p.reuse_days) + " dni.");
            return false;
        }
    }
    return true;
}

// False means the password has expired or its age cannot be told: no history row for it, or the
// table would not open.
bool CHECKOUTDATE(const Value& password, const std::string& user_number) {
    const PasswordPolicy& p = state().policy;
    if (p.valid_days == 0) return true;
    HistoryTable history;
    if (!history.ok()) return false;
    const Date last = newest_history(user_number, H_CHKSUM(password, user_number));
    if (last.empty()) return false;
    // With 90 valid days, a row 85 days old leaves 5 and a warning; 89 days old leaves 1 and the
    // tomorrow warning; 90 or more gives false.
    const int days_left = last.julian() + p.valid_days - Date::today().julian();
    if (days_left <= 0) return false;
    if (days_left == 1) {
        alert("Uwaga ! Jutro hasło straci ważność !");
    } else if (days_left < 7) {
        alert("Uwaga ! Hasło straci ważność za " + std::to_string(days_left) + " dni !");
    }
    return true;
}

bool write_whole(const std::function<bool()>& write) {
    // Without ZAPISCALY the write runs directly. Otherwise it runs inside the block given to
    // ZAPISCALY, with the selected area as the first argument.
    if (!registry().exists("ZAPISCALY")) return write();
    bool written = false;
    const Value whole = call_by_name("ZAPISCALY", Value(dbf::select()), block_of([&](Args) {
                                         written = write();
                                         return Value(written);
                                     }));
    // False too when the unit could not be finished (its changes played back).
    return written && whole.logical_or(false);
}

bool WRITEPASSWD(const std::string& password, const std::string& user_number) {
    HistoryTable history;
    if (!history.ok()) return false;
    // The history area stays selected during the write. The scope ends before the HistoryTable,
    // whose destructor then restores the area selected before the call.
    dbf::AreaScope scope(kPasswordHistoryTable);
    return write_whole([&] {
        // A failed append gives false at once. Otherwise the row gets the user number, today's
        // date and the verifier as a whole number, and is committed and unlocked.
        if (!dbf::append()) return false;
        dbf::put("NR_UZYTK", Value(user_number));
        dbf::put("DATA", Value(Date::today()));
        dbf::put("PASSWD", Value::number(H_CHKSUM(Value(password), user_number), 0));
        dbf::commit();
        dbf::unlock();
        return true;
    });
}

// ---- by name

void register_user_functions() {
    registry().add("H_SETGET", [](Args args) {
        // An array argument replaces the whole session user; either way the current user comes
        // back as an array.
        if (arg(args, 0).is_array()) state().user = CurrentUser::from_value(arg(args, 0));
        return state().user.to_value();
    });
    registry().add("USER_SYSTEM", [](Args args) {
        const Value& n = arg(args, 0);
        return Value(USER_SYSTEM(n.is_number() ? std::optional<int>(int_of(n)) : std::nullopt));
    });
    register_function("USER_STR", &USER_STR, Trust::User);
    // USER_USER is a second name for USER_STR.
    register_function("USER_USER", &USER_STR, Trust::User);
    register_function("USER_IDENT", &USER_IDENT, Trust::User);
    register_function("USER_NAME", &USER_NAME, Trust::User);
    register_function("USER_LEVEL", &USER_LEVEL, Trust::User);
    register_function("USER_RIGHT", &USER_RIGHT, Trust::User);
    register_function("USER_RMOD", &USER_RMOD, Trust::User);
    register_function("USER_WYDR", &USER_WYDR, Trust::User);
    register_function("USER_EMI", &USER_EMI, Trust::User);
    registry().add("H_CHKSUM", [](Args a) { return Value::number(H_CHKSUM(arg(a, 0), arg(a, 1).text_or()), 0); });
    register_function("POZIOM_UPR", &POZIOM_UPR);
    register_function("OPENUSER", &OPENUSER);
    register_function("WEZ_UZYT", &WEZ_UZYT);
    register_function("WEZ_UZYTN", &WEZ_UZYTN);
    register_function("H_LOCATE", &H_LOCATE);
    register_function("H_LOAD", &H_LOAD);
    register_function("AKTUZ", &AKTUZ);
    register_function("INITPASSWDPARAMS", &INITPASSWDPARAMS);
    registry().add("CHECKPASSWD", [](Args a) {
        const std::string nr = arg(a, 1).is_text() ? arg(a, 1).text() : state().user.number;
        return Value(CHECKPASSWD(arg(a, 0).text_or(), nr));
    });
    registry().add("CHECKOUTDATE", [](Args a) {
        const std::string nr = arg(a, 1).is_text() ? arg(a, 1).text() : state().user.number;
        // Without a text user number, the session user's number is used. The password goes on as
        // given, so a non-text one yields a verifier of 0.
        return Value(CHECKOUTDATE(arg(a, 0), nr));
    });
    registry().add("WRITEPASSWD", [](Args a) {
        const std::string nr = arg(a, 1).is_text() ? arg(a, 1).text() : state().user.number;
        return Value(WRITEPASSWD(arg(a, 0).text_or(), nr));
    });
    registry().add("GETPASSWDTIME", [](Args) { return Value(state().policy.valid_days); });
    registry().add("GETPASSWDMINLEN", [](Args) { return Value(state().policy.min_length); });
    registry().add("GETPASSWDDIGIT", [](Args) { return Value(state().policy.digits); });
    registry().add("GETPASSWDUPPER", [](Args) { return Value(state().policy.upper); });
    registry().add("GETPASSWDDUPL", [](Args) { return Value(state().policy.reuse_days); });
    register_login_functions();
}

}  // namespace vk::startup
