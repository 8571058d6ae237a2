// The text-mode terminal: a 25 x 80 screen of CP852 cells with colours, a stack of windows, and the input events
// (keys and mouse) with the program's numeric codes, key bindings and keyboard stuffing. What is drawn here is
// shown by a back end (backend.h): the terminal for people, or a script for tests and replays.
// Row and column arguments are relative to the current window and output is clipped to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/keys.h"
#include "platform/value/value.h"

namespace vk::term {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// A colour attribute: foreground in the low four bits, background in the high four (bit 3 bright foreground,
// bit 7 bright background).
using Attr = uint8_t;

struct Cell {
    uint8_t ch = ' ';
    Attr attr = 0x07;
};

// ---- Colours ----
// A pair "W+/N", "N/BG*", "15/1" ("+" bright foreground, "*" bright background); false when it is not one.
bool parse_pair(std::string_view text, Attr& out);
// The attribute of a pair, or the fallback when the text is no colour.
Attr attr_of(std::string_view pair, Attr fallback = 0x07);
// "W+/N" form of an attribute.
std::string pair_text(Attr attr);

// The colour of the current window, a list of up to five pairs (standard, enhanced, border,
// background, unselected). Missing or unreadable entries keep the ones in force. Returns the previous text.
std::string set_color(std::string_view layout);
const std::string& color();
Attr standard();
Attr enhanced();
Attr unselected();

// ---- Output ----
// Writes CP852 text at a position in the standard colour (or in attr) and leaves the cursor after it.
void write_at(int row, int col, std::string_view text);
void write_at(int row, int col, std::string_view text, Attr attr);
// Fills a rectangle with a character; clear() fills the whole window with blanks in the standard colour.
void fill(int top, int left, int bottom, int right, uint8_t ch, Attr attr);
void clear_region(int top, int left, int bottom, int right);
void clear();
// A frame of nine characters: corners and sides clockwise from the top-left corner, then the fill (eight
// characters leave the inside as it is).
void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr);
inline constexpr std::string_view kSingleFrame = "┌─┐│┘─└│ ";
inline constexpr std::string_view kDoubleFrame = "╔═╗║╝═╚║ ";
// Scrolls a rectangle up (lines > 0) or down (lines < 0); 0 clears it. Freed rows are blanks in attr.
void scroll(int top, int left, int bottom, int right, int lines, Attr attr);

// Saved contents of a rectangle, with its place on the screen.
struct Region {
    int top = 0, left = 0, bottom = -1, right = -1;  // screen coordinates
    std::vector<Cell> cells;
};
Region save_region(int top, int left, int bottom, int right);
void restore_region(const Region& region);

// Cursor position in the current window, and its shape (shared by all windows).
enum class Cursor { Hidden = 0, Normal = 1, Insert = 2 };
void set_cursor(int row, int col);
int cursor_row();
int cursor_col();
Cursor set_cursor_shape(Cursor shape);  // returns the previous one
Cursor cursor_shape();

// Batched updates: nothing is shown until the outermost end_update().
void begin_update();
void end_update();
// Shows what has been drawn (done by every wait for input).
void flush();
// Shows what has been drawn and not shown yet, when the screen was last shown long enough ago: drawing outside a
// batch is shown at that pace, and each poll for a key shows what the last drawing left, so long work that
// polls for Esc is seen as it goes.
void flush_due();
// Long work's progress line moved on: shown when due (flush_due), and a replay records the screen.
void progress_drawn();

// The whole screen as it stands: cells, and 25 lines of UTF-8 text (bytes 1-31 as their classic glyphs).
Cell cell_at(int screen_row, int screen_col);
std::string screen_line(int screen_row);
std::string screen_text();  // 25 lines, each followed by "\n"
char32_t glyph(uint8_t byte);

// ---- Windows ----
// Opens a window over the given screen rectangle (moved to fit the screen, shrunk when larger). It starts with
// the colour of the window below it, its cursor at (0, 0), and saves what lies under it.
struct WindowOptions {
    bool modal = true;
    std::string tag;
};
int push_window(int top, int left, int bottom, int right, const WindowOptions& options = {});
// Closes the innermost window (never the screen itself): puts back what was under it and the colour and cursor
// of the window below. Returns false when only the screen is left.
bool pop_window();
int window_depth();  // 0: only the screen
const std::string& window_tag();
bool window_modal();
// Size of the current window, and its place on the screen.
int max_row();
int max_col();
int window_top();
int window_left();
// Closes every window and clears the screen: the terminal as at start.
void reset();

// ---- Input ----
// Event mask bits: only events whose kind is in the mask are delivered, others are dropped.
inline constexpr int kMaskMove = 1, kMaskLeftDown = 2, kMaskLeftUp = 4, kMaskRightDown = 8, kMaskRightUp = 16,
                     kMaskMiddle = 32, kMaskWheel = 64, kMaskKeyboard = 128, kMaskAll = 255;
int set_event_mask(int mask);  // returns the previous one
int event_mask();

inline constexpr int kForever = -1;
// The next event within timeout_ms (kForever: wait as long as it takes; 0: only what is already there). An event
// with code 0 means none came. Mouse positions are relative to the current window.
Event next_event(int timeout_ms = kForever);
// The next event's code without taking it (0 when none is waiting).
int peek_key();
bool key_waiting();
// The last event taken; its code, and mouse position relative to the current window.
const Event& last_event();
int last_key();
void set_last_key(int code);
int mouse_row();
int mouse_col();
// Adds keys to the queue, ahead of anything the back end still holds: each byte of text is one key, or one code
// with its modifiers.
void stuff(std::string_view text);
void stuff_key(int code, uint8_t mods = 0);
// Empties the queue and whatever the back end holds.
void drain();

// Key bindings: a key code to an action (a code block or a name), consulted by every reading loop.
Value bind_key(int code, Value action);  // returns the previous binding (NIL when none)
Value key_binding(int code);
struct Binding {
    int code = 0;
    Value action;
};
// The bindings of the given keys, to put back later; restore_bindings binds each back (NIL unbinds).
std::vector<Binding> save_bindings(const std::vector<int>& codes);
void restore_bindings(const std::vector<Binding>& saved);
void clear_bindings();
// Unbinds the given keys for its lifetime and binds them back as they were at its end.
class BindingsSuspended {
  public:
    explicit BindingsSuspended(const std::vector<int>& codes);
    ~BindingsSuspended();
    BindingsSuspended(const BindingsSuspended&) = delete;
    BindingsSuspended& operator=(const BindingsSuspended&) = delete;

  private:
    std::vector<Binding> saved_;
};

// ---- Other services of the terminal ----
void set_title(std::string_view cp852_title);
const std::string& title();
void bell();
// The text clipboard of the run (CP852), shared by form fields and the text editor; setting it also hands the
// text to the terminal's own clipboard where the terminal offers one.
void set_clipboard(std::string_view cp852_text);
const std::string& clipboard();

}  // namespace vk::term
