// What the shell's files share among themselves.
#pragma once

#include <string>
#include <vector>

#include "startup/shell.h"

namespace vk::startup {

// Runs a program with its arguments (program form) in the foreground of the terminal, never through a shell, in
// the directory given (program form, empty: the current one); with_pipe gives it the bytes on a pipe as its
// standard input. The child's pid once it has ended, -1 when it could not be started; exit_status receives its
// exit status (-1 when it did not exit by itself); a notice is written on the terminal before it starts. With
// wait_key the shell asks for a key once the program ended, its output still on the terminal.
int run_foreground(const std::vector<std::string>& words, const std::string& directory, const std::string& stdin_bytes,
                   bool with_pipe, int* exit_status, const std::string& notice = {}, bool wait_key = false);
// "Aby powrócić ..." on the shell's cleared screen, and the shell's key wait.
void wait_after_command();
void SETPROGRAM(const MenuItem& item);
void DISPMOD();
void WININTERVAL();
// The shell's key wait: messages of other users are shown while it waits.
int SHELLINKEY();

void register_session_functions();
void register_children_functions();
void register_message_functions();
void register_menu_functions();
void register_console_functions();
void reset_session();
void reset_children();
void reset_menu();
void reset_console();

}  // namespace vk::startup
