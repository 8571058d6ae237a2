// Back ends of the terminal: what shows the screen and gives the input events. One is installed at a time; until
// one is, a scripted back end without events stands in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/term.h"

namespace vk::term {

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the whole grid (kRows x kCols cells, row by row) and the cursor.
    virtual void present(const Cell* cells, int cursor_row, int cursor_col, Cursor shape) = 0;
    // The next input event within timeout_ms (kForever: wait); false when none came. Mouse positions are screen
    // cells of the grid.
    virtual bool read(Event& out, int timeout_ms) = 0;
    virtual void bell() {}
    virtual void set_title(std::string_view /*utf8*/) {}
    virtual void send_clipboard(std::string_view /*utf8*/) {}
    // Long work's progress line moved on (progress_drawn); the screen was shown when it was due.
    virtual void progress() {}
    // Milliseconds of a steady clock.
    virtual int64_t now_ms();
};

// Installs a back end (the screen is shown on it at once) and returns the one it replaces.
std::unique_ptr<Backend> set_backend(std::unique_ptr<Backend> backend);
Backend& backend();

// Raised by the scripted back end when the program waits and no event is left (unless a handler is given).
struct InputExhausted {};

// Events from a list; the screen can be read back at any time (screen_text()).
class ScriptedBackend : public Backend {
public:
    explicit ScriptedBackend(std::vector<Event> events = {});
    void add(const Event& ev) { events_.push_back(ev); }
    void add_keys(std::string_view script);  // a key script (keys.h); a bad line raises std::invalid_argument
    size_t left() const { return events_.size() - next_; }
    // Each wait for input, and each move of long work's progress line, appends the screen (25 lines and a line
    // holding a form feed) to this file.
    void record_screens(const std::string& host_path);
    // Called when the program waits and nothing is left; the default raises InputExhausted.
    void on_exhausted(std::function<void()> handler) { exhausted_ = std::move(handler); }
    // Ends the replay: the screen is written once more.
    void write_final_screen();
    int waits() const { return waits_; }

    void present(const Cell*, int, int, Cursor) override {}
    bool read(Event& out, int timeout_ms) override;
    void bell() override { ++bells_; }
    void progress() override { append_screen(); }
    int bells() const { return bells_; }
    int64_t now_ms() override { return clock_; }

private:
    void append_screen();
    std::vector<Event> events_;
    size_t next_ = 0;
    std::string screens_path_;
    std::function<void()> exhausted_;
    int waits_ = 0;
    int idle_polls_ = 0;
    int bells_ = 0;
    int64_t clock_ = 0;
};

// The back end for people: ncurses on the controlling terminal. Null, with a message, when the terminal cannot
// serve (not a terminal, smaller than 80 x 25).
std::unique_ptr<Backend> make_ncurses_backend(std::string& error);

// Starts the terminal for the program: a replay from a key script (with its screens file) or the terminal for
// people. When the replay's events run out the program ends with exit status 3. False with a message.
struct StartOptions {
    std::string keys_file;     // host path; empty: the terminal for people
    std::string screens_file;  // host path; only with keys_file
};
bool start(const StartOptions& options, std::string& error);
// Puts the terminal back as it was before start (ncurses ended).
void stop();
// Hands the terminal for people over to another program in the foreground (ncurses ended), and takes it back,
// the screen shown again. Without the terminal for people (a replay) both do nothing.
void suspend();
bool resume(std::string& error);
// While the terminal is handed over: writes the text (UTF-8) below what the other program left on the terminal and
// waits there for one key, so that its output stays readable until then. False, with nothing done, when the
// terminal is not handed over (a replay, or no terminal device).
bool key_while_handed_over(std::string_view text);

}  // namespace vk::term
