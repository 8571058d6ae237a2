/*
 * Runs test code against a scripted terminal: run_on_keys installs a backend loaded with the keys
 * that records each screen into a temporary file, runs the code, then installs a fresh backend and
 * splits the file into screens. cp852_screens_of_keys wraps it, failing the case when the input
 * ran out and converting each screen to the program's code page.
 */
#include "support/key_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"

namespace vk::test {

KeyRun run_on_keys(const std::string& keys, const std::function<void()>& fn) {
    static std::atomic<int> runs{0};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vk-keys-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".txt");
    auto script = std::make_unique<term::ScriptedBackend>();
    script->add_keys(keys);
    script->record_screens(file.string());
    // Kept to recognise the script's backend after ownership has moved into set_backend.
    const term::ScriptedBackend* raw = script.get();
    term::set_backend(std::move(script));
    KeyRun out;
    try {
        fn();
    } catch (const term::InputExhausted&) {
        out.keys_ran_out = true;
    }
    // A case may put a backend of its own in place of the script's, which then is gone.
    if (&term::backend() == raw) out.bells = raw->bells();
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    std::stringstream all;
    all << std::ifstream(file, std::ios::binary).rdbuf();
    std::filesystem::remove(file);
    const std::string text = all.str();
    // Each screen ends with a form feed and a newline; text after the last such pair is not taken.
    for (size_t pos = 0, end; (end = text.find("\f\n", pos)) != std::string::npos; pos = end + 2)
        out.screens.push_back(text.substr(pos, end - pos));
    if (std::getenv("VK_DUMP"))
        for (const std::string& shown : out.screens) std::fprintf(stderr, "%s\n=====\n", shown.c_str());
    return out;
}

std::vector<std::string> cp852_screens_of_keys(const std::string& keys, const std::function<void()>& fn) {
    KeyRun run = run_on_keys(keys, fn);
    if (run.keys_ran_out) ADD_FAILURE() << "the keys ran out";
    for (std::string& shown : run.screens) shown = text::utf8_to_cp852(shown);
    return std::move(run.screens);
}

}  // namespace vk::test
