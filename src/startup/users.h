// Users of the suite: the users table, the logged-in user and his rights per module, the login with its
// password box, the screen lock, password changes under the password policy, and the list of working users.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

inline constexpr int kUsersTable = 3;
inline constexpr int kPasswordHistoryTable = 9;

// The logged-in user (one per run). By name it travels as the 10-slot array.
struct CurrentUser {
    std::string number = " 0";  // NR_UZYTK, " 0" is the administrator
    std::string ident;          // trimmed
    std::string name;           // trimmed
    double verifier = 0;        // HASLO
    std::string rights = std::string(25, '6');
    std::string directory;
    int level = 5;
    double recno = 0;  // record in the users table
    std::string print_rights = std::string(26, '1');
    bool active = true;

    enum Slot { kNumber = 1, kIdent, kName, kVerifier, kRights, kDirectory, kLevel, kRecno, kPrint, kActive };
    Value to_value() const;
    static CurrentUser from_value(const Value& v);
};
CurrentUser& current_user();
// Back to the user before any login, and the module number to 0.
void reset_users();

// The password verifier the users table keeps: positions 1..11 of the password padded with blanks, each
// weighted by its position, times (user number + 1). A NIL password counts as no characters at all. It is the
// verifier every module of the suite shares: weak, but changing it would lock the other modules out.
double H_CHKSUM(const Value& password, const std::string& user_number);
// The verifier of an empty password: a user whose verifier equals it has no password.
double empty_verifier(const std::string& user_number);

// Rights digit of a module in a rights string: 0 highest ... 5 lowest, 6 no access (also beyond the string,
// for anything but a digit, and for module 0).
int rights_level(std::string_view rights, int module);

int USER_SYSTEM(std::optional<int> module = std::nullopt);
// The logged-in user's number (" 0" the administrator), identifier and name.
std::string USER_STR();
std::string USER_IDENT();
std::string USER_NAME();
int USER_LEVEL();
bool USER_RIGHT(int n);
bool USER_RMOD(int n, int module);
// The level the registers ask for adding, updating and deleting records: operations that change the data as
// those do ask it too: the period and year closes and their cancellations, the first opening balance's
// approval, the verification of the yearly data, an archive written.
inline constexpr int kWritingLevel = 4;
// Whether the user may run a function that asks rights level `level` of the module: his level is that or
// higher, or he is the administrator (user " 0"). The one check of the module's functions.
bool may_use(int level);
// Who may run such a function ("administrator lub użytkownik z poziomem uprawnień 0-4").
std::string who_may(int level);
// may_use(level); when not, the user is told so, with the level the function needs, his own and who may run
// it (after `why`, the function's reason for asking more than the writing level, when given).
bool may_use_function(int level, std::string_view why = {});
bool USER_WYDR();
bool USER_EMI();
// Rights level (0 highest ... 6 no access) of the module's user record (SETUSERH) or, without one, of the
// logged-in user, in the module given (the current module when none is).
int POZIOM_UPR(std::optional<int> module = std::nullopt);

// Opens a table of the catalogue by number in its own work area; false when it cannot be opened.
bool open_catalogue_table(int number, const char* mode);

// The users table.
bool OPENUSER();
// Work area of the users table, 0 when it is not open.
int users_area();
// The record of an active user with that identifier (compared trimmed, in full).
std::optional<CurrentUser> H_LOCATE(std::string_view ident);
std::vector<CurrentUser> H_LOAD();
std::string WEZ_UZYT(std::string_view number);
std::string WEZ_UZYTN(std::string_view number);

// The identifier that logged in last, offered by the next login. It belongs to the station, not to the shared
// installation (one user's Enter must never offer another station's user): kept in the user's own directory.
std::filesystem::path last_ident_file();
bool remember_last_ident(const std::string& ident);
// Login: asks what is not given; false on Esc, on wrong data given in full, or when the user is refused.
bool H_CHECK(bool skip_rights, int module, const Value& ident = {}, const Value& password = {});
// The login the start-up runs: H_CHECK unless a stand-in was set (tests set one in place of its dialogs); an empty
// function, like reset_users(), puts H_CHECK back.
using LoginCheck = std::function<bool(bool skip_rights, int module, const Value& ident, const Value& password)>;
void set_login(LoginCheck check);
bool login(bool skip_rights, int module, const Value& ident = {}, const Value& password = {});
// The masked password box: the typed text trimmed, NIL on Esc.
Value H_GETBOXED(const std::string& prompt, const std::string& help_id = {}, int max = 11);
void HASLO0();
bool USTHASLO();
bool CHKPASSWD(const Value& password);
bool H_SETPASSWD(const std::string& password);
// {number, identifier, name} of the users working now (their records are locked by their sessions).
std::vector<std::vector<std::string>> AKTUZ(bool quiet);

// Password policy.
struct PasswordPolicy {
    int valid_days = 0;  // 0: never expires
    int min_length = 0;  // 0: no check
    bool digits = false;
    bool upper = false;
    int reuse_days = 0;  // 0: no check
};
PasswordPolicy& password_policy();
void INITPASSWDPARAMS(bool admin);
bool CHECKPASSWD(const std::string& password, const std::string& user_number);
bool CHECKOUTDATE(const Value& password, const std::string& user_number);
bool WRITEPASSWD(const std::string& password, const std::string& user_number);
// The policy dialog: the users' policy, or for ADMIN also the administrator's own; stored in the parameters.
void KORAPARSPW();

void register_user_functions();

}  // namespace vk::startup
