/*
 * Helpers for the screen tests. Texts written in CP852 are converted to UTF-8 before they are
 * searched for in the screens a key run kept. with_keys resets the terminal, its key bindings, the
 * color roles and the color variables before each run, so a run never sees what an earlier one
 * left behind.
 */
#include "scripted.h"

#include <utility>

#include "app_init.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/colors.h"
#include "screen/dialog.h"

namespace vk::test {

std::string u8(const std::string& cp852) {
    return text::cp852_to_utf8(cp852);
}

bool shown(const KeyRun& run, const std::string& text) {
    for (const std::string& screen : run.screens)
        if (screen.find(u8(text)) != std::string::npos) return true;
    return false;
}

Value arr(std::vector<Value> items) {
    return Value::make_array(std::move(items));
}

int myalert(std::vector<Value> args) {
    return static_cast<int>(screen::MYALERT(Args(args)).num_or(-1));
}

KeyRun with_keys(const std::string& keys, const std::function<void()>& fn) {
    // The program's functions are registered on the first call only. Every later call reuses them.
    static bool registered = false;
    if (!registered) register_all_functions();
    registered = true;
    term::reset();
    term::clear_bindings();
    screen::roles() = screen::default_roles();
    screen::build_color_variables();
    return run_on_keys(keys, fn);
}

}  // namespace vk::test
