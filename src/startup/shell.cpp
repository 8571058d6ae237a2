// The shell's run and the registration of the shell's functions.
#include "startup/shell.h"

#include <cstdio>

#include "startup/helpers.h"
#include "startup/internal/shell_parts.h"
#include "startup/starter.h"
#include "startup/users.h"

namespace vk::startup {

namespace {

constexpr int kShellSystem = 0;

}  // namespace

int run_shell() {
    if (!SETSHELL()) {
        std::fprintf(stderr, "vekst: another menu shell of this user runs already\n");
        return 2;
    }
    // The module's short name keeps the help table shared; the frame shows the suite's name.
    set_holder(Holder::Ns, "DeZIR");
    set_holder(Holder::Nss, "Win KORA");
    set_holder(Holder::Nsss, "Win KORA");
    USER_SYSTEM(kShellSystem);
    STARTER(Value(kShellSystem), Value("M"), Value());
    CLEARSHELL();
    return 0;
}

void reset_shell() {
    reset_session();
    reset_children();
    reset_menu();
    reset_console();
}

void register_shell_functions() {
    register_session_functions();
    register_children_functions();
    register_message_functions();
    register_menu_functions();
    register_console_functions();
}

}  // namespace vk::startup
