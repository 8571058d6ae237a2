// The back end for people: the 25 x 80 grid on the user's terminal through ncursesw. Input bytes are decoded here
// (keys.h) rather than by ncurses, so that every modifier combination reaches the program with its own code.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#define NCURSES_NOMACROS
#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

// Escape sequences written straight to the terminal: button-event mouse tracking in SGR form.
constexpr const char* kMouseOn = "\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l";
// Shown while the window is smaller than the screen (UTF-8, as the terminal takes it).
constexpr const char8_t* kTooSmall =
    u8"Okno terminala jest za małe. Program potrzebuje co najmniej 80 kolumn i 25 wierszy.";
// How long the rest of an escape sequence may take to arrive before a lone Escape counts.
constexpr int kEscapeWaitMs = 40;

// The PC's colour order (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What puts the user's terminal back when a signal ends the program: written by the handler, so kept in plain
// storage. Armed while the screen is shown.
struct Restore {
    volatile sig_atomic_t armed = 0;
    int in_fd = -1, out_fd = -1;
    bool have_mode = false;
    termios mode{};  // the terminal's mode before the program took it
    char bytes[512] = {};
    size_t size = 0;
} g_restore;

// Signals that end the program and may be caught; an ignored one stays ignored (a hang-up under a launcher that
// ignores it).
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGABRT};

extern "C" void restore_and_end(int sig) {
    if (g_restore.armed) {
        g_restore.armed = 0;
        if (g_restore.size > 0) {
            const ssize_t n = ::write(g_restore.out_fd, g_restore.bytes, g_restore.size);
            (void)n;
        }
        if (g_restore.have_mode) ::tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.mode);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void catch_ending_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = restore_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(sig, &action, nullptr);
    }
}

// The string a capability of the terminal's description declares ("" when none).
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    return value && value != reinterpret_cast<const char*>(-1) ? std::string(value) : std::string();
}

// The terminal went away while its hang-up is ignored: the program ends as a hang-up ends it.
[[noreturn]] void end_as_hung_up() {
    g_restore.armed = 0;
    ::signal(SIGHUP, SIG_DFL);
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ::sigprocmask(SIG_UNBLOCK, &hup, nullptr);
    ::raise(SIGHUP);
    ::_exit(128 + SIGHUP);
}

void write_raw(const std::string& bytes) {
    std::fflush(stdout);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

std::string base64(std::string_view in) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

class NcursesBackend : public Backend {
public:
    NcursesBackend(SCREEN* screen, FILE* input)
        : screen_(screen), input_(input), in_fd_(input ? ::fileno(input) : STDIN_FILENO) {
        decoder_.set_keys(declared_keys(capability));
        const std::string restore = kMouseOff + capability("sgr0") + capability("cnorm") + capability("rmcup");
        g_restore.size = std::min(restore.size(), sizeof g_restore.bytes);
        std::memcpy(g_restore.bytes, restore.data(), g_restore.size);
        g_restore.out_fd = STDOUT_FILENO;
        g_restore.in_fd = in_fd_;
        raw();
        noecho();
        nonl();
        keypad(stdscr, FALSE);
        meta(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        if (has_colors()) {
            start_color();
            many_colours_ = COLORS >= 16;
        }
        // Armed first: a signal that comes as soon as mouse reports are on must find the way to turn them off.
        g_restore.armed = 1;
        write_raw(kMouseOn);
    }

    ~NcursesBackend() override {
        g_restore.armed = 0;
        write_raw(kMouseOff);
        endwin();
        delscreen(screen_);
        if (input_) std::fclose(input_);
    }

    void present(const Cell* cells, int cursor_row, int cursor_col, Cursor shape) override {
        std::copy(cells, cells + kRows * kCols, shown_);
        cursor_row_ = cursor_row, cursor_col_ = cursor_col, shape_ = shape;
        draw();
    }

    bool read(Event& out, int timeout_ms) override {
        const int64_t start = now_ms();
        for (;;) {
            if (decoder_.next(out)) {
                if (deliver(out)) return true;
                continue;
            }
            int wait = timeout_ms;
            if (timeout_ms >= 0) wait = static_cast<int>(std::max<int64_t>(0, timeout_ms - (now_ms() - start)));
            const bool partial = decoder_.pending();
            if (partial && (wait < 0 || wait > kEscapeWaitMs)) wait = kEscapeWaitMs;
            wtimeout(stdscr, wait);
            const int ch = wgetch(stdscr);
            if (ch == KEY_RESIZE) {
                wclear(stdscr);
                draw();
                continue;
            }
            if (ch == ERR) {
                if (terminal_gone()) end_as_hung_up();
                if (partial && decoder_.next(out, true)) {
                    if (deliver(out)) return true;
                    continue;
                }
                if (timeout_ms >= 0 && now_ms() - start >= timeout_ms) return false;
                continue;
            }
            std::string bytes(1, static_cast<char>(ch));
            // Take the rest of what the terminal sent at once.
            wtimeout(stdscr, 0);
            for (int more; bytes.size() < 4096 && (more = wgetch(stdscr)) != ERR;) {
                if (more == KEY_RESIZE) {
                    wclear(stdscr);
                    draw();
                    continue;
                }
                bytes += static_cast<char>(more);
            }
            decoder_.feed(bytes);
        }
    }

    void bell() override { beep(); }
    void set_title(std::string_view utf8) override { write_raw("\x1b]2;" + std::string(utf8) + "\x07"); }
    void send_clipboard(std::string_view utf8) override {
        write_raw("\x1b]52;c;" + base64(utf8) + "\x07");
    }

private:
    // Whether the terminal is gone, asked when a read gave nothing: a hang-up or an error on the device, or
    // its end. A byte that came just after the read is kept.
    bool terminal_gone() {
        pollfd p{in_fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;  // nothing there: the time was up
        if (p.revents & (POLLERR | POLLNVAL)) return true;
        if (!(p.revents & POLLIN)) return (p.revents & POLLHUP) != 0;
        char c = 0;
        const ssize_t n = ::read(in_fd_, &c, 1);
        if (n == 1) {
            decoder_.feed(std::string_view(&c, 1));
            return false;
        }
        return n == 0 || (errno != EINTR && errno != EAGAIN);
    }

    // Mouse positions to grid cells; events outside the grid are dropped, and every event while the window is
    // too small to show the screen (the user cannot see what a key would do).
    bool deliver(Event& ev) {
        if (too_small_) return false;
        if (!is_mouse(ev.code)) return true;
        ev.row -= top_, ev.col -= left_;
        return ev.row >= 0 && ev.col >= 0 && ev.row < kRows && ev.col < kCols;
    }

    short pair_of(Attr attr) {
        auto it = pairs_.find(attr);
        if (it != pairs_.end()) return it->second;
        if (static_cast<int>(pairs_.size()) + 1 >= COLOR_PAIRS) return 0;
        const short n = static_cast<short>(pairs_.size() + 1);
        short fg = kAnsi[attr & 7], bg = kAnsi[(attr >> 4) & 7];
        if (many_colours_) {
            if (attr & 0x08) fg = static_cast<short>(fg + 8);
            if (attr & 0x80) bg = static_cast<short>(bg + 8);
        }
        init_pair(n, fg, bg);
        pairs_.emplace(attr, n);
        return n;
    }

    void draw() {
        too_small_ = LINES < kRows || COLS < kCols;
        if (too_small_) {
            // Said instead of a screen cut off; drawn whole again once the window is large enough.
            werase(stdscr);
            mvwaddstr(stdscr, 0, 0, reinterpret_cast<const char*>(kTooSmall));
            curs_set(0);
            wrefresh(stdscr);
            return;
        }
        // The grid stays 25 x 80, centred in a larger terminal.
        top_ = LINES > kRows ? (LINES - kRows) / 2 : 0;
        left_ = COLS > kCols ? (COLS - kCols) / 2 : 0;
        for (int r = 0; r < kRows && top_ + r < LINES; ++r) {
            for (int c = 0; c < kCols && left_ + c < COLS; ++c) {
                const Cell& cell = shown_[r * kCols + c];
                wchar_t text[2] = {static_cast<wchar_t>(glyph(cell.ch)), 0};
                attr_t attrs = A_NORMAL;
                if (!many_colours_ && (cell.attr & 0x08)) attrs |= A_BOLD;
                cchar_t cc;
                setcchar(&cc, text, attrs, has_colors() ? pair_of(cell.attr) : 0, nullptr);
                mvwadd_wch(stdscr, top_ + r, left_ + c, &cc);
            }
        }
        const bool visible = shape_ != Cursor::Hidden && cursor_row_ >= 0 && cursor_row_ < kRows &&
                             cursor_col_ >= 0 && cursor_col_ < kCols;
        curs_set(visible ? (shape_ == Cursor::Insert ? 2 : 1) : 0);
        if (visible) wmove(stdscr, top_ + cursor_row_, left_ + cursor_col_);
        wrefresh(stdscr);
    }

    SCREEN* screen_;
    FILE* input_;  // the terminal device, when the standard input is not the terminal
    int in_fd_;
    bool too_small_ = false;
    bool many_colours_ = false;
    Cell shown_[kRows * kCols];
    int cursor_row_ = 0, cursor_col_ = 0;
    Cursor shape_ = Cursor::Normal;
    int top_ = 0, left_ = 0;
    std::map<Attr, short> pairs_;
    InputDecoder decoder_;
};

}  // namespace

std::unique_ptr<Backend> make_ncurses_backend(std::string& error) {
    // A program started by the menu shell reads the shell's handshake from its standard input (a pipe): its keys
    // then come from the terminal device.
    FILE* input = nullptr;
    if (!::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) input = std::fopen("/dev/tty", "re");
    if (!::isatty(STDOUT_FILENO) || (!::isatty(STDIN_FILENO) && !input)) {
        error = "the program needs a terminal (or a key script: --keys FILE)";
        return nullptr;
    }
    auto give_up = [&](const char* message) {
        error = message;
        if (input) std::fclose(input);
        return nullptr;
    };
    // Wide characters need a UTF-8 locale; take the user's, else the C one with UTF-8.
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (!locale || !std::strstr(locale, "UTF-8")) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) return give_up("no UTF-8 locale is available for the terminal");
    }
    const char* term_name = std::getenv("TERM");
    const std::string named = "TERM=" + std::string(term_name ? term_name : "");
    // Before the screen starts, so that the library leaves these signals to the program.
    catch_ending_signals();
    if (input) g_restore.have_mode = ::tcgetattr(::fileno(input), &g_restore.mode) == 0;
    else g_restore.have_mode = ::tcgetattr(STDIN_FILENO, &g_restore.mode) == 0;
    SCREEN* screen = newterm(nullptr, stdout, input ? input : stdin);
    if (!screen) return give_up(("the terminal type is not known (" + named + ")").c_str());
    auto refuse = [&](const std::string& message) {
        endwin();
        delscreen(screen);
        return give_up(message.c_str());
    };
    if (capability("cup").empty())
        return refuse("the terminal cannot place its cursor, the screen cannot be shown (" + named + ")");
    if (LINES < kRows || COLS < kCols) return refuse("the terminal must have at least 80 columns and 25 rows");
    return std::make_unique<NcursesBackend>(screen, input);
}

}  // namespace vk::term
