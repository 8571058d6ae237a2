#include "scripted.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_init.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/colors.h"

namespace vk::test {

std::string u8(const std::string& cp852) {
    return text::cp852_to_utf8(cp852);
}

Screens with_keys(const std::string& keys, const std::function<void()>& fn) {
    static bool registered = false;
    if (!registered) register_all_functions();
    registered = true;
    term::reset();
    term::clear_bindings();
    screen::roles() = screen::default_roles();
    screen::build_color_variables();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vk_screens_" + std::to_string(::getpid()) + ".txt");
    auto script = std::make_unique<term::ScriptedBackend>();
    script->add_keys(keys);
    script->record_screens(file.string());
    const term::ScriptedBackend* raw = script.get();
    term::set_backend(std::move(script));
    Screens out;
    try {
        fn();
    } catch (const term::InputExhausted&) {
        out.keys_ran_out = true;
    }
    // A test may put a backend of its own in place of the script's, which then is gone.
    if (&term::backend() == raw) out.bells = raw->bells();
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    size_t pos = 0, end;
    while ((end = all.find("\f\n", pos)) != std::string::npos) {
        out.shown.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    std::filesystem::remove(file);
    return out;
}

}  // namespace vk::test
