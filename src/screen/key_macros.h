// Function-key macros: F2-F12 type a text of the user's (or what a small callback returns) wherever no screen has
// taken the key for itself; and the editor of a menu-shell user's personal menu.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::screen {

// The key code of macro slot n (2-12): F2-F10 are -1 … -9, F11 -40, F12 -41.
int macro_key(int slot);

// The module's macro file name ("DeZIRDEF.MEM"), and the host file of the user's macros: that name in the
// user's configuration directory.
std::string macro_file_name();
std::filesystem::path macro_file();

// Reads the macro texts (empty file name: the user's macro file) into TKLAWSTRING and compiles every slot. A
// missing file leaves every macro empty; a damaged one gives the definitions before the damage. A foreign
// file (owned by someone else, writable by group or others, or no plain file) or one that cannot be read is
// not read: the user is told why and every macro stays empty.
void READTKLAW(std::string_view file = {});
// Writes slots 2-12 of TKLAWSTRING to the macro file (owner-only, replacing it whole); false when not
// written. A file that is there is written over only while it holds what this run read from it (or wrote to
// it): never one whose definitions were not read; *refusal then says why.
bool SAVETKLAW(std::string_view file = {}, std::string* refusal = nullptr);
// Compiles macro slot n into TKLAWBLOCK: empty types nothing; a "{…}" callback compiling at user trust types its
// result; any other text types the slot's text as it stands when the key is pressed.
void compile_macro(int slot);
// Binds F2-F12 to the macros, and takes the bindings off (screens that use the keys for themselves).
void CZYT_DEF_KLAW();
void ZER_DEF_KLAW();
// The definition dialog: confirmed, the macros are compiled and saved; cancelled, nothing changes.
void DEFF();

// One entry of a menu-shell user's menu, as the shell passes it (an 11-slot array).
struct UserMenuEntry {
    int kind = 2;  // 2 "Uruchomienie normalne", 3 "Szybkie wywołanie"
    std::string label;
    std::string hot_key;
    std::string directory;
    std::string program;
    bool polish = true;
    bool clear_screen = true;
    bool pause = true;
    // Slots 2, 5 and 11, kept as they came.
    Value carried = Value::make_array({Value::number(0, 0), Value(std::string()), Value::number(0, 0)});

    static UserMenuEntry from_value(const Value& entry);
    Value to_value() const;
};

// The menu's script: two lines an entry (all but the list's closing element), CR LF ended.
std::string user_menu_script(const Value& menu);
// Edits one entry in place: true when confirmed.
bool ED_MENU(Value& entry, int position);
// Edits the user's menu list in place and, when asked, writes it to the file.
void DEF_MENU(Value& menu, std::string_view file);

void register_key_macro_functions();

}  // namespace vk::screen
