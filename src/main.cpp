// The program: sets up its platform, then runs the module's entry procedure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app_init.h"
#include "assets/menus.h"
#include "platform/calls/error.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/temp_files.h"
#include "platform/term/backend.h"
#include "platform/vars/variables.h"
#include "printing/printer_config.h"
#include "screen/stores.h"
#include "startup/error_handler.h"
#include "startup/shell.h"
#include "startup/starter.h"

namespace {

// Prints to stderr, and is used both by --help, which then exits with 0, and after an unknown
// argument, which then exits with 2.
void usage() {
    std::fprintf(stderr, "usage: vekst [--root DIR] [--shell] [--keys FILE [--screens FILE]]\n"
                         "  --root DIR      the directory that stands for the current drive's root\n"
                         "  --shell         the suite's menu shell (menu script wmenu.scr) instead of the module\n"
                         "  --keys FILE     input from a key script instead of the terminal (see README)\n"
                         "  --screens FILE  with --keys: the screen at every wait for input, appended to FILE\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = ".";
    vk::term::StartOptions terminal;
    bool shell = false;
    // An option that takes a value uses the next argument only when there is one. A trailing
    // "--root" with nothing after it falls through to the unknown-argument branch and exits with
    // 2. A repeated option keeps its last value. --screens is stored even without --keys.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            root = argv[++i];
        } else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            terminal.keys_file = argv[++i];
        } else if (std::strcmp(argv[i], "--screens") == 0 && i + 1 < argc) {
            terminal.screens_file = argv[++i];
        } else if (std::strcmp(argv[i], "--shell") == 0) {
            shell = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "vekst: unknown argument %s\n", argv[i]);
            usage();
            return 2;
        }
    }
    // A directory that cannot be created is not reported here: the error code is dropped and the
    // root is set anyway.
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    // The root is set before stale temporary directories are removed, because that removal works
    // inside the root.
    vk::os::set_root(root);
    // What programs killed before left in the root goes; those still running hold theirs.
    vk::os::remove_abandoned_temp_dirs();
    // Tests replaying a key script fix the day their expected screens were worked out for, so a replay across a
    // midnight sees one day throughout.
    if (!terminal.keys_file.empty()) {
        // An unset or empty variable leaves the clock alone, and so does a value that from_dtos
        // cannot read as a date (an empty Date). For example, "20240131" would fix every day read
        // during the replay.
        if (const char* day = std::getenv("VEKST_REPLAY_DATE"); day && *day) {
            const vk::Date date = vk::Date::from_dtos(day);
            if (!date.empty()) vk::os::fix_date(date);
        }
    }
    vk::os::fail_writes_past_file_size_limit();

    std::string error;
    // When the terminal cannot start, the program stops with status 2 before any function is
    // registered or any handler is installed.
    if (!vk::term::start(terminal, error)) {
        std::fprintf(stderr, "vekst: %s\n", error.c_str());
        return 2;
    }

    // Every by-name function is registered, and GETLIST is declared as a public empty array,
    // before the shell or module runs.
    vk::register_all_functions();
    vk::vars().declare_public("GETLIST", vk::Value::make_array());
    vk::screen::trace_init();
    int status = 0;
    {
        // The handler stays installed only inside this block. The cleanup calls after it run with
        // whatever handler stack is left outside.
        vk::ErrorHandlerScope handler(vk::startup::DEFERROR);
        try {
            if (shell) {
                status = vk::startup::run_shell();
            } else {
                vk::assets::ST();
            }
        } catch (const vk::startup::ProgramExit& end) {
            status = end.status;
        } catch (const vk::RuntimeError& e) {
            // After an unresolved error, cleanup runs and the terminal is stopped before the
            // message goes to stderr. The run then ends with status 1.
            vk::startup::leave_cleanup();
            vk::term::stop();
            std::fprintf(stderr, "vekst: %s\n", e.what());
            status = 1;
        }
    }
    // Runs on every path, including after the error branch has already called it once.
    vk::startup::leave_cleanup();
    vk::startup::CLEARSHELL();
    vk::printing::SETONEDOCUMENT(false);  // a document kept open for further jobs goes to the printer now
    // The trace is written last, after the printer document has been closed.
    vk::screen::write_trace_file();
    return status;
}
