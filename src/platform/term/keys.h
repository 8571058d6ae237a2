// Input events and the program's numeric key codes; key names as the key script files write them; the decoder
// of terminal input bytes (key sequences, UTF-8 text, SGR mouse reports).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::term {

// Modifier flags carried by every event, so that keys sharing a code tell themselves apart (Ctrl+C and PgDn are
// both 3, Ctrl+V and Ins both 22).
inline constexpr uint8_t kShift = 1, kCtrl = 2, kAlt = 4;

struct Event {
    int code = 0;       // 0: no event
    uint8_t mods = 0;   // kShift | kCtrl | kAlt
    int row = 0;        // mouse position
    int col = 0;
    int64_t time = -1;  // milliseconds, for double clicks (-1: when it is read)
    // A cursor or editing key (arrows, Home, End, PgUp, PgDn, Ins, Del), told apart from the Ctrl+letter key
    // sharing its code (Ctrl+Right and Ctrl+B are both 2 with Ctrl, Ctrl+End and Ctrl+W both 23).
    bool cursor_key = false;
};

namespace key {
inline constexpr int Enter = 13, Esc = 27, Up = 5, Down = 24, Left = 19, Right = 4, Home = 1, End = 6, PgUp = 18,
                     PgDn = 3, CtrlLeft = 26, CtrlRight = 2, CtrlHome = 29, CtrlEnd = 23, CtrlPgUp = 31,
                     CtrlPgDn = 30, Ins = 22, Del = 7, Backspace = 8, Tab = 9, ShiftTab = 271, Space = 32,
                     CtrlEnter = 10, CtrlBackspace = 127, CtrlUp = 397, CtrlDown = 401, CtrlIns = 402,
                     CtrlDel = 403, F1 = 28, F2 = -1, F10 = -9, F11 = -40, F12 = -41, ShiftF1 = -10,
                     CtrlF1 = -20, AltF1 = -30;
// Control letters that share their codes with the keys above (told apart by kCtrl in the event's modifiers).
inline constexpr int CtrlC = 3, CtrlU = 21, CtrlV = 22, CtrlY = 25;
// Mouse events.
inline constexpr int MouseMove = 1001, LeftDown = 1002, LeftUp = 1003, RightDown = 1004, RightUp = 1005,
                     LeftDouble = 1006, RightDouble = 1007, MiddleDown = 1008, MiddleUp = 1009,
                     MiddleDouble = 1010, LeftDrag = 1011, RightDrag = 1012, MiddleDrag = 1013, WheelForward = 1014,
                     WheelBack = 1015;
}  // namespace key

// A character typed (or in a key script's text) that the program's code page cannot hold: it types nothing, and
// the input says so (term.h).
namespace key {
inline constexpr int Unkept = 1100;
}

inline bool is_mouse(int code) { return code >= 1001 && code <= 1015; }

// The keys that have names, before modifiers are applied.
enum class Base : uint8_t {
    None, Char, Enter, Esc, Tab, Backspace, Space, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F
};

// The event of a key with modifiers: ch is the CP852 character for Base::Char, the number 1-12 for Base::F.
Event key_event(Base base, uint8_t mods, int ch = 0);
// Code of Alt with a letter (272-306), 0 for other characters.
int alt_letter_code(uint8_t letter);

// One line of a key script: a key name ("Enter", "F5", "Shift+F1", "Ctrl+X", "Alt+X", "Ctrl+Up" ...) or a text
// in double quotes (UTF-8; each character one key). Empty lines and lines starting with "#" give nothing. False
// with a message for a name that is not a key.
bool parse_script_line(std::string_view line, std::vector<Event>& out, std::string& error);
// A whole script; the error names the line.
bool parse_script(std::string_view text, std::vector<Event>& out, std::string& error);

// A key sequence a terminal's description declares, and the key it stands for.
struct KeySequence {
    std::string bytes;
    Event event;
};
// The key sequences of a terminal's description: capability(name) gives the string the description declares
// under a capability name ("kf1", "kcuu1", "kbs" ...), empty when it declares none. Function keys past F12 are
// the shifted ones: kf13-kf24 Shift+F1-F12, then Ctrl, Ctrl+Shift, Alt and Alt+Shift; a description declaring
// every one of exactly twenty function keys follows the PC console's ten-key layout, kf11-kf20 being
// Shift+F1-F10. Only sequences that begin with a control character are taken (a declared printable character
// would be typed).
std::vector<KeySequence> declared_keys(const std::function<std::string(const char* name)>& capability);

// Decodes the bytes a terminal sends. Mouse positions come as screen cells counted from 0 (before any offset of
// the grid in a larger terminal). A sequence the decoder does not know is dropped whole, never typed.
class InputDecoder {
public:
    // The terminal's own key sequences: they take precedence over the sequences known without them.
    void set_keys(std::vector<KeySequence> keys) { keys_ = std::move(keys); }
    void feed(std::string_view bytes);
    // The next complete event; with flush, a lone Escape or an unfinished sequence left at the end counts too
    // (call it when no more bytes came for a moment).
    bool next(Event& out, bool flush = false);
    bool pending() const { return pos_ < buf_.size(); }

private:
    // Returns bytes used (0: need more input); out.code 0 when the bytes are dropped.
    size_t decode(std::string_view s, bool flush, Event& out);
    // The same for a declared key sequence at the start of s: bytes used, 0 when s starts none (or, without
    // flush, when it may yet become one).
    size_t declared(std::string_view s, bool flush, Event& out, bool& wait) const;
    // The event of a classic mouse report's three bytes (button, column, row).
    Event classic_mouse(std::string_view report);
    std::vector<KeySequence> keys_;
    std::string buf_;
    size_t pos_ = 0;
    int last_button_ = 0;  // the button a classic mouse report's release lets go
};

}  // namespace vk::term
