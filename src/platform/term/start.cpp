// Starting the terminal for the program: a replay of a key script, or the user's terminal.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

bool g_started = false;
bool g_for_people = false;  // the terminal for people is in use
bool g_suspended = false;

}  // namespace

bool start(const StartOptions& options, std::string& error) {
    if (options.keys_file.empty()) {
        if (!options.screens_file.empty()) {
            error = "--screens needs --keys";
            return false;
        }
        auto ncurses = make_ncurses_backend(error);
        if (!ncurses) return false;
        set_backend(std::move(ncurses));
        g_for_people = true;
    } else {
        std::ifstream in(options.keys_file, std::ios::binary);
        if (!in) {
            error = "cannot read the key file " + options.keys_file;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<Event> events;
        std::string message;
        if (!parse_script(text.str(), events, message)) {
            error = options.keys_file + ": " + message;
            return false;
        }
        auto script = std::make_unique<ScriptedBackend>(std::move(events));
        if (!options.screens_file.empty()) {
            script->record_screens(options.screens_file);
            if (!std::ofstream(options.screens_file, std::ios::app)) {
                error = "cannot write the screens file " + options.screens_file;
                return false;
            }
        }
        // The wait that found the script empty has already recorded the screen once more.
        script->on_exhausted([] { std::exit(3); });
        set_backend(std::move(script));
    }
    if (!g_started) std::atexit(stop);
    g_started = true;
    return true;
}

void stop() {
    set_backend(std::make_unique<ScriptedBackend>());
    g_for_people = false;
}

void suspend() {
    if (!g_for_people || g_suspended) return;
    set_backend(std::make_unique<ScriptedBackend>());
    g_suspended = true;
}

bool resume(std::string& error) {
    if (!g_suspended) return true;
    auto ncurses = make_ncurses_backend(error);
    if (!ncurses) return false;
    set_backend(std::move(ncurses));
    g_suspended = false;
    return true;
}

bool key_while_handed_over(std::string_view text) {
    if (!g_suspended) return false;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios before{};
    const bool settable = ::tcgetattr(fd, &before) == 0;
    if (settable) {
        // One key, not a line: no echo, no signals from Ctrl+C, no flow control.
        termios raw = before;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    const std::string line = "\r\n" + std::string(text);
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    char c = 0;
    while (::read(fd, &c, 1) < 0 && errno == EINTR) {
    }
    if (settable) {
        ::tcflush(fd, TCIFLUSH);  // the rest of a function key's sequence belongs to the same key
        ::tcsetattr(fd, TCSANOW, &before);
    }
    ::close(fd);
    return true;
}

}  // namespace vk::term
