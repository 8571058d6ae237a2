// The suite's menu shell: the session it keeps in the registry (every module records its login there), the
// marker that tells a running shell, the handshake a shell hands its children, the child programs it starts, the
// messages between users, the menu script engine and the small console helpers of the same library.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

// ---- Session and login records in the registry ----
// "HKCU\Software\ZIVIZED\SHELL" + instance flag + "\".
std::string KEYZIVIZED();
bool REGADDUSER(const Value& data);
std::string REGREADUSER();
bool REGADDLOGGEDUSER(const std::string& ident, int module);
// True only while this session's shell runs (it holds the marker) and the user's key is in its session.
bool ISUSERLOGGED(const std::string& ident);
bool REGCLEARLOGGEDUSER(const Value& ident, const Value& module);
bool CHNGUSER(const std::string& ident);
bool REGADDKEY(const std::string& name, const Value& value);
Value REGREADKEY(const std::string& name);
bool REGCLEARKEY(const std::string& name);
void SETLOGGEDTIME();
std::string GETLOGGEDTIME();
void SETRUNTIME();
std::string GETRUNTIME();

// ---- The shell's marker and the handshake ----
// The marker: a file in the user's configuration directory holding the shell's pid and instance flag, locked
// while the shell runs.
struct ShellMarker {
    int pid = 0;
    std::string flag;
};
// The running shell's marker; false when no shell holds it.
bool running_shell(ShellMarker& out);
bool IS_SHELL();
bool IAMSHELL();
std::string GETINSTANCEFLAG();
// Takes the marker and opens the session; false when another shell holds the marker.
bool SETSHELL();
void CLEARSHELL();
bool PARENTCALL(Value& code);
// Reads the handshake from the standard input when the parent is the shell; 0 or an error code.
int READMSGFROMPRNT();
// The handshake "WIN_KORA_IF" + flag read from a descriptor: the flag, or empty when it is short or foreign.
std::string read_handshake(int fd, int& error);
inline constexpr int kHandshakeSize = 27;
int GETPID(const std::string& exe);
std::vector<int> GETPIDS(const std::string& exe);
std::string GETEXENAMEBYPID(int pid);

// ---- Child programs ----
// Splits a command line into its program and arguments: blanks separate, double quotes group.
std::vector<std::string> split_command(const std::string& line);
// 0 started (and ended: the child runs in the foreground), 1 already running, 2 could not be started.
int CTRLRUNPRG(int module, const std::string& ident, const std::string& command, const std::string& args);
// Names of the modules of this shell's children still running, joined by ";".
std::string ISACTIVEWINDOW();

// ---- Messages between users ----
// The file name of a message, or empty when a part is empty.
std::string message_file_name(const std::string& recipient, const std::string& text, const std::string& sender);
bool SENDMSGTOUSERS(const Value& text);
void READMSGSFROMUSERS();
void CLEARMSGSTOME();

// ---- Menu script ----
struct MenuItem {
    enum Kind { Submenu, Action, Shell, Function };
    Kind kind = Function;
    std::string label;
    std::string hot_key;
    int module = 0;
    std::string description;
    int line = 0;  // of the script
    // ACTION and SHELL: the second line.
    std::string directory, command;
    bool keep_settings = false, clear_screen = false, wait_key = false;
    int code = -1;  // FUNCTION: the function's code
    std::vector<MenuItem> items;  // SUBMENU
};
struct MenuTree {
    MenuItem root;  // a submenu holding the main level
    int row = -1, col = -1;
    int row_offset = 1, col_offset = 2;
};
// Reads a script; false when the file cannot be read. user_number gives the user's own script for USERMENU.
bool parse_menu_script(const std::string& host_text, MenuTree& out, const std::string& user_script_text = {});
// Drops the items of modules the user may not use and the submenus left empty.
void PRZESZUKAJ(MenuItem& level);
MenuTree& menu_tree();

// The shell's run: takes the marker, logs in, runs the menu, ends the session. The program's exit status.
int run_shell();

void register_shell_functions();
void reset_shell();

}  // namespace vk::startup
