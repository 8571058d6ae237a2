// The suite's table-based user system: users, groups of rights and functions kept in four installation tables
// (TUZ, TUPR, TG, TNFG), its login and passwords, the check of a user's right to a function, and the lists
// that link users and functions to groups. This module offers it; its own login and rights are those of the
// users table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"
#include "tables/descriptor.h"

namespace vk::assets {

// The descriptor of a user-system table by name (TUZ, TUPR, TG, TNFG); nothing for any other name.
std::optional<tables::TableDescriptor> KO_SOU(std::string_view name);

// The current user of this system: {PESEL, SYMBOL, NAZWISKO, IMIE, HASLO}.
struct SouUser {
    std::string pesel;
    std::string symbol;
    std::string surname;
    std::string first_name;
    std::string verifier;  // HASLO; blank: no password

    enum Slot { kPesel = 1, kSymbol, kSurname, kFirstName, kVerifier };
    Value to_value() const;
    static SouUser from_value(const Value& v);
};
const SouUser& sou_user();
void SOUSET(const SouUser& user);
bool EMPTYPASSWD();
std::string GETPASSWD();
std::string GETUSERPESEL();

// What HASLO keeps for a password: blank for none, else a hash of the password salted with the PESEL, cut to
// the field's 8 characters.
std::string sou_verifier(std::string_view pesel, std::string_view password);

// Creates the four tables empty after the warning; false when refused or when one could not be created.
bool SOUINIT();
// Asks the symbol and, when the user has one, the password; the user found becomes current.
bool LOGIN();
bool LOGINPASSWD();
// The password typed in a masked box of 8 characters; NIL on Esc.
Value PASSWORD(const std::string& prompt);
// Changes the current user's password (an empty new one removes it).
bool NEWPASSWD();

// The groups a function belongs to, and whether the current user is in one of them.
std::vector<std::string> GETGROUPS(std::string_view function);
bool CHECKUSER(const std::vector<std::string>& groups);
// Registers the function (with its group when it has none) and tells whether the current user may run it.
bool CHECKIDFUN(const std::string& function, const std::string& group, const std::string& function_name,
                const std::string& group_name);

// Whose links a list shows: a user's groups, a function's groups, a group's functions.
enum class LinkOwner { User, Function, Group };
// The symbols linked to the owner's key.
std::vector<std::string> linked(LinkOwner owner, std::string_view key);
// Makes the links of the owner's key those chosen: adds the missing link records and removes those not
// chosen. False (with the message) when a link could not be added.
bool UPDSOU(LinkOwner owner, std::string_view key, std::string_view symbol,
            const std::vector<std::string>& chosen);
// The multi-select of the owner's groups or functions, written back on Enter; false on Esc.
bool UZGR(LinkOwner owner, std::string_view key, std::string_view symbol, std::string_view name);
// The same list to read only.
void UZINGR(LinkOwner owner, std::string_view key, std::string_view symbol, std::string_view name);
// The functions of a group, marked among all functions.
void FUNCINGROUP(std::string_view group);

// The sample checks of two functions.
bool TESTUZ();
bool TESTUZ0();

// The block-letter banner of a name ("FK", "DiDUZA"); nothing for other names.
void VEKLABEL(std::string_view name);
// The banner of the module's short name, and the contact line: program name and version.
std::string WIZYTOWKA();

// The administration screens: users over their groups; functions and groups (1) or groups alone (0) over the
// groups of a function; the register tabs of the three.
void SOUEWID();
void FGEWID(int with_functions);
void USTEWSOU();

void register_suite_user_functions();
void register_suite_user_screen_functions();

}  // namespace vk::assets
