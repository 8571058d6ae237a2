// Start-up and shut-down of the module: the environment, the login wrapper, the start register, the module
// frame and the end of work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

// Thrown to end the program with an exit status; main() catches it, tidies up and returns the status.
struct ProgramExit {
    int status = 0;
};

// Module number of the fixed-asset module in the suite's rights string.
inline constexpr int kModuleNumber = 14;

// The processor architecture the suite runs on: 2 (64 bits) unless CHECKREG found otherwise.
int GETARCHOS();
// The user record the module keeps for the suite (the 10-slot array): sets it when user is an array, and gives
// the one before.
Value SETUSERH(Value user = {});

// The installation directory as a program path ("\TQ\INSTAL\", or the trimmed DIRINST when that is text).
std::string install_dir();

bool STARTER(Value system, Value mode, Value keyb);
void SAMBA(Value flags);
void DASTA(Value flags);
bool KONIECPRACY();
[[noreturn]] void QUITPROGRAM();
void RAMA0(Value title, Value suffix);
void VEKINFO();
// The information box of INFO without saving the screen: a frame in C_I, lines trimmed and centred (align 0),
// right-aligned (1) or left-aligned (2) in width; the cursor is hidden.
void draw_info_box(const std::vector<std::string>& lines, int col, int row, int width, int align);

// Start position of a menu: level -1 gives row 3, column 2; another number adds 1 + level rows and 10
// columns.
void menu_data(int& row, int& col, const Value& level);
// Pulls a menu back so that it fits the 25 x 80 screen; blank (empty) items are counted.
void check_menu_pos(int& row, int& col, const std::vector<std::string>& items);

// Start register "\TQ\INSTAL\RejStart.ini": this run's entry is written by STARTREJMOD and removed by
// ENDREJMOD; the removal runs on every way out (it does nothing when there is no entry).
bool STARTREJMOD();
bool ENDREJMOD();
// Removes the login record and the start-register entry; called on every way out of the program.
void leave_cleanup();

// Additional parameters "DODPAR.MEM".
void CZYT_DOD_PAR();
bool SAVEDODPAR();
// The dialog "Podaj parametry dodatkowe": on accept the values become current and are saved.
void SETUPN();

// The descriptor of a module's help table: the installation's help table under the names "BH<ns>.DBF" and
// "H<ns><n>.NTX" (cut to eight and seven characters); NIL when the catalogue is not registered.
Value module_help_descriptor(std::string_view ns);

// Puts the start-up back to the state of a fresh run (the first STARTER call still to come).
void reset_startup();

void register_startup_functions();

}  // namespace vk::startup
