/*
 * Turns keyboard and mouse input into events with numeric key codes and modifier flags, from three
 * sources: key script lines, a terminal description's declared key strings, and raw terminal
 * bytes. key_event is the single place where a base key plus modifiers becomes a code, and the
 * script parser, declared_keys and InputDecoder all go through it. InputDecoder::feed appends
 * bytes, and next calls decode repeatedly from pos_. A decode result of 0 means more bytes are
 * needed, and a used count whose event code is 0 means those bytes are dropped. Declared sequences
 * are tried before the built-in CSI, SS3, mouse and UTF-8 handling.
 */
#include "platform/term/keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/text/cp852.h"

namespace vk::term {
namespace {

// Alt with a letter: the letter's keyboard scan code + 256.
constexpr std::string_view kAltRow1 = "QWERTYUIOP";  // 272-281
constexpr std::string_view kAltRow2 = "ASDFGHJKL";   // 286-294
constexpr std::string_view kAltRow3 = "ZXCVBNM";     // 300-306

// Worked codes: plain F1 is key::F1 (28) and plain F2 is -1. Shift+F1 is -10, Ctrl+F1 is -20 and
// Alt+F1 is -30. Plain F11 and F12 give -40 and -41, and Ctrl+F11 gives -44. Alt is tested first,
// so a combination of modifiers takes the code of the highest of Alt, then Ctrl, then Shift.
int function_key(int n, uint8_t mods) {
    // F1-F10 and F11-F12, plain, with Shift, with Ctrl, with Alt.
    if (n <= 10) {
        if (mods & kAlt) return -29 - n;
        if (mods & kCtrl) return -19 - n;
        if (mods & kShift) return -9 - n;
        return n == 1 ? key::F1 : -(n - 1);
    }
    const int k = n - 11;  // 0 or 1
    if (mods & kAlt) return -46 - k;
    if (mods & kCtrl) return -44 - k;
    if (mods & kShift) return -42 - k;
    return -40 - k;
}

// Compares byte by byte, ignoring ASCII case, so "ctrl" matches "Ctrl" and "ESC" matches "Esc".
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct NamedKey {
    std::string_view name;
    Base base;
};
// Looked up case-insensitively by parse_script_line after any modifier prefixes are removed.
// Several spellings map to one Base (Esc/Escape, Ins/Insert, Del/Delete).
constexpr NamedKey kNamedKeys[] = {
    {"Enter", Base::Enter}, {"Esc", Base::Esc},         {"Escape", Base::Esc}, {"Tab", Base::Tab},
    {"Up", Base::Up},       {"Down", Base::Down},       {"Left", Base::Left},  {"Right", Base::Right},
    {"Home", Base::Home},   {"End", Base::End},         {"PgUp", Base::PgUp},  {"PgDn", Base::PgDn},
    {"Ins", Base::Ins},     {"Del", Base::Del},         {"Space", Base::Space}, {"Backspace", Base::Backspace},
    {"Insert", Base::Ins},  {"Delete", Base::Del},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Parameters of a CSI sequence ("1;5" -> {1, 5}); missing ones are 1.
std::array<int, 3> csi_params(std::string_view p) {
    // Three slots are filled at most, and a fourth parameter is ignored. An empty field keeps its
    // 1, so ";5" gives {1, 5, 1} and "" gives {1, 1, 1}.
    std::array<int, 3> v{1, 1, 1};
    size_t i = 0;
    for (int k = 0; k < 3 && i <= p.size(); ++k) {
        size_t j = p.find(';', i);
        if (j == std::string_view::npos) j = p.size();
        // atoi reads a non-numeric field such as "?" as 0.
        if (j > i) v[k] = std::atoi(std::string(p.substr(i, j - i)).c_str());
        i = j + 1;
    }
    return v;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
uint8_t xterm_mods(int param) {
    // Example: parameter 5 gives m = 4, which is Ctrl. Parameter 4 gives m = 3, which is Shift and
    // Alt. Parameters 0 and 1 give no modifiers.
    const int m = param - 1;
    if (m <= 0) return 0;
    return static_cast<uint8_t>(((m & 1) ? kShift : 0) | ((m & 2) ? kAlt : 0) | ((m & 4) ? kCtrl : 0));
}

// Final bytes of CSI or SS3 cursor keys. Any other final byte returns None, so decode goes on to
// its other cases.
Base letter_key(char c) {
    switch (c) {
        case 'A': return Base::Up;
        case 'B': return Base::Down;
        case 'C': return Base::Right;
        case 'D': return Base::Left;
        case 'H': return Base::Home;
        case 'F': return Base::End;
        default: return Base::None;
    }
}

// Takes the SGR button byte and 1-based cell coordinates and returns 0-based row and column. Bits
// 4, 8 and 16 carry the modifiers, bit 64 marks the wheel and bit 32 marks motion.
Event mouse_event(int b, int x, int y, bool release) {
    Event ev;
    ev.row = y - 1;
    ev.col = x - 1;
    ev.mods = static_cast<uint8_t>(((b & 4) ? kShift : 0) | ((b & 8) ? kAlt : 0) | ((b & 16) ? kCtrl : 0));
    const int button = b & 3;
    if (b & 64) {
        // Only wheel buttons 0 and 1 have codes, and the others leave code 0, so decode drops
        // them.
        ev.code = button == 0 ? key::WheelForward : button == 1 ? key::WheelBack : 0;
    } else if (b & 32) {
        // Motion with button value 3 means no button is held, which is plain movement.
        static constexpr int drag[] = {key::LeftDrag, key::MiddleDrag, key::RightDrag, key::MouseMove};
        ev.code = drag[button];
    } else {
        static constexpr int down[] = {key::LeftDown, key::MiddleDown, key::RightDown, 0};
        static constexpr int up[] = {key::LeftUp, key::MiddleUp, key::RightUp, 0};
        ev.code = release ? up[button] : down[button];
    }
    return ev;
}

}  // namespace

int alt_letter_code(uint8_t letter) {
    // Bytes of 128 and above become 0 and give no code. Example: 'q' is index 0 of the first row,
    // giving 272, and 'm' is index 6 of the third row, giving 306.
    const char c = static_cast<char>(std::toupper(letter < 128 ? letter : 0));
    if (c == 0) return 0;
    if (auto i = kAltRow1.find(c); i != std::string_view::npos) return 272 + static_cast<int>(i);
    if (auto i = kAltRow2.find(c); i != std::string_view::npos) return 286 + static_cast<int>(i);
    if (auto i = kAltRow3.find(c); i != std::string_view::npos) return 300 + static_cast<int>(i);
    return 0;
}

Event key_event(Base base, uint8_t mods, int ch) {
    Event ev;
    ev.mods = mods;
    const bool ctrl = mods & kCtrl;
    switch (base) {
        case Base::None: break;
        case Base::Enter: ev.code = ctrl ? key::CtrlEnter : key::Enter; break;
        case Base::Esc: ev.code = key::Esc; break;
        case Base::Tab: ev.code = (mods & kShift) ? key::ShiftTab : key::Tab; break;
        case Base::Backspace: ev.code = ctrl ? key::CtrlBackspace : key::Backspace; break;
        case Base::Space: ev.code = key::Space; break;
        case Base::Up: ev.code = ctrl ? key::CtrlUp : key::Up; break;
        case Base::Down: ev.code = ctrl ? key::CtrlDown : key::Down; break;
        case Base::Left: ev.code = ctrl ? key::CtrlLeft : key::Left; break;
        case Base::Right: ev.code = ctrl ? key::CtrlRight : key::Right; break;
        case Base::Home: ev.code = ctrl ? key::CtrlHome : key::Home; break;
        case Base::End: ev.code = ctrl ? key::CtrlEnd : key::End; break;
        case Base::PgUp: ev.code = ctrl ? key::CtrlPgUp : key::PgUp; break;
        case Base::PgDn: ev.code = ctrl ? key::CtrlPgDn : key::PgDn; break;
        case Base::Ins: ev.code = ctrl ? key::CtrlIns : key::Ins; break;
        case Base::Del: ev.code = ctrl ? key::CtrlDel : key::Del; break;
        case Base::F: ev.code = (ch >= 1 && ch <= 12) ? function_key(ch, mods) : 0; break;
        case Base::Char: {
            const uint8_t c = static_cast<uint8_t>(ch);
            // Alt wins only for a letter that has a row position. Other characters with Alt fall
            // through to Ctrl or to the plain character.
            if ((mods & kAlt) && alt_letter_code(c)) {
                ev.code = alt_letter_code(c);
            } else if (ctrl && c < 128 && std::isalpha(c)) {
                // Ctrl+letter gives the letter's position in the alphabet: 'c' becomes 'C' (67)
                // minus '@' (64), which is 3, the same code as PgDn. Only kCtrl in mods tells the
                // two apart.
                ev.code = std::toupper(c) - '@';
            } else {
                ev.code = c;
            }
            break;
        }
    }
    // Base declares Up through Del consecutively, so this range covers the arrows, Home, End,
    // PgUp, PgDn, Ins and Del.
    ev.cursor_key = base >= Base::Up && base <= Base::Del;
    return ev;
}

bool parse_script_line(std::string_view line, std::vector<Event>& out, std::string& error) {
    line = trim(line);
    // trim also strips a trailing '\r', so CRLF scripts parse the same as LF ones.
    if (line.empty() || line.front() == '#') return true;
    if (line.front() == '"') {
        if (line.size() < 2 || line.back() != '"') {
            error = "unterminated text: " + std::string(line);
            return false;
        }
        const std::string_view utf8 = line.substr(1, line.size() - 2);
        if (!text::valid_utf8(utf8)) {
            error = "text that is no UTF-8: " + std::string(line);
            return false;
        }
        // A text types characters; keys without one have names.
        if (std::any_of(utf8.begin(), utf8.end(),
                        [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; })) {
            error = "control character in a text: " + std::string(line);
            return false;
        }
        // Characters that CP852 cannot hold come back as '\0' and become key::Unkept events, so
        // every character still produces exactly one event.
        for (char c : text::utf8_to_cp852(utf8, '\0'))
            out.push_back(c ? key_event(Base::Char, 0, static_cast<uint8_t>(c)) : Event{key::Unkept});
        return true;
    }
    uint8_t mods = 0;
    std::string_view name = line;
    for (;;) {
        const size_t plus = name.find('+');
        // A '+' at the very end is not taken as a separator, so "Ctrl+" keeps its whole text as
        // the name and is reported as unknown.
        if (plus == std::string_view::npos || plus + 1 >= name.size()) break;
        const std::string_view m = name.substr(0, plus);
        if (iequal(m, "Shift")) mods |= kShift;
        else if (iequal(m, "Ctrl")) mods |= kCtrl;
        else if (iequal(m, "Alt")) mods |= kAlt;
        else break;
        name.remove_prefix(plus + 1);
    }
    Event ev;
    for (const NamedKey& k : kNamedKeys)
        if (iequal(name, k.name)) ev = key_event(k.base, mods);
    // Only tried when no named key matched. "F0" and "F13" reach key_event with an out-of-range
    // number, get code 0 and are reported as unknown.
    if (ev.code == 0 && name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        const std::string digits(name.substr(1));
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2)
            ev = key_event(Base::F, mods, std::atoi(digits.c_str()));
    }
    // A lone letter or digit is accepted only with a modifier, for example "Ctrl+X" gives 24. A
    // bare "x" is an error because plain characters go in a quoted text.
    if (ev.code == 0 && mods != 0 && name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        ev = key_event(Base::Char, mods, static_cast<uint8_t>(name[0]));
    if (ev.code == 0) {
        error = "unknown key name: " + std::string(line);
        return false;
    }
    out.push_back(ev);
    return true;
}

std::vector<KeySequence> declared_keys(const std::function<std::string(const char* name)>& capability) {
    std::vector<KeySequence> keys;
    // Empty strings and keys without a code are skipped. So is a sequence starting with a
    // printable byte, since matching it would swallow typed text.
    auto add = [&](const std::string& bytes, const Event& ev) {
        if (bytes.empty() || ev.code == 0) return;
        const uint8_t first = static_cast<uint8_t>(bytes[0]);
        if (first >= 0x20 && first != 0x7F) return;
        for (const KeySequence& k : keys)
            if (k.bytes == bytes) return;  // the first name declaring it holds
        keys.push_back({bytes, ev});
    };
    static constexpr struct {
        const char* name;
        Base base;
        uint8_t mods;
    } kNamed[] = {{"kcuu1", Base::Up, 0},   {"kcud1", Base::Down, 0}, {"kcub1", Base::Left, 0},
                  {"kcuf1", Base::Right, 0}, {"khome", Base::Home, 0}, {"kend", Base::End, 0},
                  {"kich1", Base::Ins, 0},   {"kdch1", Base::Del, 0},  {"kpp", Base::PgUp, 0},
                  {"knp", Base::PgDn, 0},    {"kcbt", Base::Tab, kShift}, {"kbs", Base::Backspace, 0},
                  {"kent", Base::Enter, 0}};
    for (const auto& n : kNamed) add(capability(n.name), key_event(n.base, n.mods));
    // The PC console's layout: every one of F1-F20 declared and nothing past. A description with gaps there (a
    // VT220's, whose own keys run F6-F20 with no Shift) names its F11 and F12 as such.
    bool ten_key_layout = capability("kf21").empty();
    for (int n = 1; n <= 20 && ten_key_layout; ++n)
        ten_key_layout = !capability(("kf" + std::to_string(n)).c_str()).empty();
    static constexpr uint8_t kLevels[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    for (int n = 1; n <= 63; ++n) {
        const std::string bytes = capability(("kf" + std::to_string(n)).c_str());
        if (bytes.empty()) continue;
        if (ten_key_layout)
            add(bytes, key_event(Base::F, n > 10 ? kShift : 0, n > 10 ? n - 10 : n));
        else
            add(bytes, key_event(Base::F, kLevels[(n - 1) / 12], (n - 1) % 12 + 1));
    }
    return keys;
}

bool parse_script(std::string_view text, std::vector<Event>& out, std::string& error) {
    int number = 0;
    // A final newline leaves an empty remainder, so it does not count as an extra line. Lines are
    // numbered from 1.
    while (!text.empty()) {
        ++number;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        std::string message;
        if (!parse_script_line(line, out, message)) {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
    }
    return true;
}

void InputDecoder::feed(std::string_view bytes) {
    // The buffer is compacted only when everything in it has been decoded. A partial sequence at
    // pos_ is left where it is, and new bytes are appended after it.
    if (pos_ > 0 && pos_ == buf_.size()) buf_.clear(), pos_ = 0;
    buf_.append(bytes);
}

size_t InputDecoder::declared(std::string_view s, bool flush, Event& out, bool& wait) const {
    wait = false;
    const KeySequence* found = nullptr;
    for (const KeySequence& k : keys_) {
        // The longest declared sequence that s starts with is chosen, so a longer declaration wins
        // over a shorter one that is its prefix.
        if (s.starts_with(k.bytes)) {
            if (!found || k.bytes.size() > found->bytes.size()) found = &k;
        } else if (!flush && k.bytes.size() > s.size() && std::string_view(k.bytes).starts_with(s)) {
            wait = true;  // the rest may still come
        }
    }
    // Without flush, a possible longer match takes priority even over a complete shorter one, so
    // the call waits for more bytes instead.
    if (wait) return 0;
    if (!found) return 0;
    out = found->event;
    return found->bytes.size();
}

Event InputDecoder::classic_mouse(std::string_view report) {
    // Each of the three bytes is a value plus 32. A button value of 3 without motion or wheel bits
    // is a release that names no button, so the last pressed button is put in its place. Example:
    // pressing left then releasing gives b = 3, which becomes 0 with release set, so LeftUp.
    const int b = static_cast<uint8_t>(report[0]) - 32;
    const int x = static_cast<uint8_t>(report[1]) - 32, y = static_cast<uint8_t>(report[2]) - 32;
    const bool motion_or_wheel = (b & (32 | 64)) != 0;
    const bool release = (b & 3) == 3 && !motion_or_wheel;
    if (!motion_or_wheel && !release) last_button_ = b & 3;
    return mouse_event(release ? (b & ~3) | last_button_ : b, x, y, release);
}

bool InputDecoder::next(Event& out, bool flush) {
    while (pos_ < buf_.size()) {
        Event ev;
        const size_t used = decode(std::string_view(buf_).substr(pos_), flush, ev);
        // Returning 0 leaves pos_ in place, so the same bytes are decoded again once more input
        // arrives or flush is set.
        if (used == 0) return false;
        pos_ += used;
        // Dropped bytes (code 0) have been consumed, and the loop goes on to whatever follows
        // them.
        if (ev.code != 0) {
            out = ev;
            return true;
        }
    }
    return false;
}

size_t InputDecoder::decode(std::string_view s, bool flush, Event& out) {
    const uint8_t b = static_cast<uint8_t>(s[0]);
    // Declared sequences only start with control bytes (see declared_keys), so they are tried only
    // here and before any built-in meaning of ESC, CR, BS and so on.
    if (b < 0x20 || b == 0x7F) {
        bool wait = false;
        if (const size_t used = declared(s, flush, out, wait)) return used;
        if (wait) return 0;
    }
    if (b == 0x1B) {
        // A lone ESC may be the start of a sequence, so it is reported as Esc only under flush.
        if (s.size() == 1) {
            if (!flush) return 0;
            out = key_event(Base::Esc, 0);
            return 1;
        }
        const char intro = s[1];
        if (intro == '[' && s.size() >= 3 && (s[2] == 'M' || s[2] == '[')) {
            // A classic mouse report (three bytes after "M", each a value + 32), or the console's "[" and one
            // letter (its function keys, read from its description): dropped whole when not known.
            const size_t length = s[2] == 'M' ? 6 : 4;
            // Under flush a truncated report is dropped along with everything left in the buffer.
            if (s.size() < length) return flush ? s.size() : 0;
            if (s[2] == 'M') out = classic_mouse(s.substr(3, 3));
            return length;
        }
        if (intro == '[' || intro == 'O') {
            // CSI or SS3: parameters and intermediates up to a final byte.
            size_t i = 2;
            while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 && static_cast<uint8_t>(s[i]) <= 0x3F) ++i;
            if (i >= s.size()) {
                if (!flush) return 0;
                return s.size();  // an unfinished sequence is dropped
            }
            const char final = s[i];
            const std::string_view params = s.substr(2, i - 2);
            const size_t used = i + 1;
            // The scan stopped at a byte outside 0x20-0x3F. If that byte is not a valid final
            // byte, only ESC and the introducer are dropped, and the following bytes are decoded
            // on their own.
            if (static_cast<uint8_t>(final) < 0x40 || static_cast<uint8_t>(final) > 0x7E) return 2;
            // SGR mouse report "ESC [ < b ; x ; y M" for a press or motion, and final 'm' for a
            // release.
            if (intro == '[' && !params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
                const auto p = csi_params(params.substr(1));
                out = mouse_event(p[0], p[1], p[2], final == 'm');
                return used;
            }
            const auto p = csi_params(params);
            const uint8_t mods = xterm_mods(p[1]);
            if (Base k = letter_key(final); k != Base::None) {
                out = key_event(k, mods);
            } else if (final >= 'P' && final <= 'S') {
                // Final bytes P-S are F1-F4, for example the SS3 form ESC O P, or CSI 1;2P for
                // Shift+F1.
                out = key_event(Base::F, mods, final - 'P' + 1);
            } else if (final == 'Z') {
                // Back-tab always counts as Shift+Tab, whatever the modifier parameter says.
                out = key_event(Base::Tab, kShift);
            } else if (final == 'u' && intro == '[') {
                // Keys reported with their character and modifiers (SS3 "u" is the keypad's centre: dropped).
                if (p[0] == 13) out = key_event(Base::Enter, mods);
                else if (p[0] == 9) out = key_event(Base::Tab, mods);
                else if (p[0] == 27) out = key_event(Base::Esc, mods);
                else if (p[0] == 127 || p[0] == 8) out = key_event(Base::Backspace, mods);
                else if (p[0] > 0 && p[0] < 0x110000) {
                    // A code point with no CP852 byte becomes key::Unkept instead of being
                    // dropped.
                    const uint8_t c = text::unicode_to_cp852(static_cast<char32_t>(p[0]));
                    out = c ? key_event(Base::Char, mods, c) : Event{key::Unkept};
                }
            } else if (final == '~') {
                static constexpr struct {
                    int n;
                    Base base;
                    int f;
                } tilde[] = {{1, Base::Home, 0},  {2, Base::Ins, 0},  {3, Base::Del, 0},   {4, Base::End, 0},
                             {5, Base::PgUp, 0},  {6, Base::PgDn, 0}, {7, Base::Home, 0},  {8, Base::End, 0},
                             {11, Base::F, 1},    {12, Base::F, 2},   {13, Base::F, 3},    {14, Base::F, 4},
                             {15, Base::F, 5},    {17, Base::F, 6},   {18, Base::F, 7},    {19, Base::F, 8},
                             {20, Base::F, 9},    {21, Base::F, 10},  {23, Base::F, 11},   {24, Base::F, 12}};
                // Example: ESC [ 27 ; 5 ; 13 ~ gives Ctrl+Enter through the second parameter.
                if (p[0] == 27 && p[2] == 13) {
                    out = key_event(Base::Enter, xterm_mods(p[1]));  // xterm's other-keys form
                } else {
                    // A number not in the table leaves code 0, so the whole sequence is dropped.
                    for (const auto& t : tilde)
                        if (t.n == p[0]) out = key_event(t.base, mods, t.f);
                }
            }
            return used;
        }
        if (intro == 0x1B) {
            // Only the first ESC of a pair is consumed. The second is decoded on its own, possibly
            // as the start of a sequence.
            out = key_event(Base::Esc, 0);
            return 1;
        }
        // Escape before a key: the key with Alt.
        Event inner;
        // The rest is decoded as an ordinary key, and 0 from it means the whole Alt prefix also
        // waits.
        const size_t used = decode(s.substr(1), flush, inner);
        if (used == 0) return 0;
        if (inner.code != 0 && !is_mouse(inner.code)) {
            Base base = Base::Char;
            int ch = inner.code;
            if (inner.code == key::Enter) base = Base::Enter, ch = 0;
            // Characters are rebuilt with Alt so that letters get their Alt code: ESC x gives 'x',
            // and key_event turns it into 'X' at index 1 of the third row, which is 301. Keys with
            // Ctrl, Enter and codes outside 1-255 keep their own code and only gain kAlt.
            if (ch > 0 && ch < 256 && base == Base::Char && (inner.mods & kCtrl) == 0) {
                out = key_event(Base::Char, static_cast<uint8_t>(inner.mods | kAlt), ch);
            } else {
                out = inner;
                out.mods |= kAlt;
            }
        }
        return 1 + used;
    }
    switch (b) {
        case 0x0D: out = key_event(Base::Enter, 0); return 1;
        // LF is taken as Ctrl+Enter and BS as Ctrl+Backspace, while CR and DEL are the plain keys.
        case 0x0A: out = key_event(Base::Enter, kCtrl); return 1;
        case 0x09: out = key_event(Base::Tab, 0); return 1;
        case 0x7F: out = key_event(Base::Backspace, 0); return 1;
        case 0x08: out = key_event(Base::Backspace, kCtrl); return 1;
        case 0x00: return 1;
        default: break;
    }
    if (b < 0x20) {
        // Bytes 1-26 become Ctrl+letter: 0x03 gives 'C', and key_event turns that into 3 with
        // kCtrl. Bytes 28-31 are consumed with no event.
        if (b <= 26) out = key_event(Base::Char, kCtrl, 'A' + b - 1);
        return 1;
    }
    if (b < 0x80) {
        out = key_event(b == ' ' ? Base::Space : Base::Char, 0, b);
        return 1;
    }
    // UTF-8 character.
    const int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // A stray continuation byte or an invalid lead byte is dropped on its own.
    if (extra < 0) return 1;
    if (s.size() < static_cast<size_t>(1 + extra)) return flush ? s.size() : 0;
    // Keeps the payload bits of the lead byte: 5 bits for two-byte forms, 4 for three-byte and 3
    // for four-byte.
    char32_t cp = b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        // A bad continuation byte ends the character: the bytes before it are dropped and decoding
        // resumes at that byte.
        if ((c & 0xC0) != 0x80) return i;
        cp = (cp << 6) | (c & 0x3F);
    }
    const uint8_t c = text::unicode_to_cp852(cp);
    // Only results of 0x80 and above are typed, and anything else, including no mapping, becomes
    // key::Unkept.
    out = c >= 0x80 ? key_event(Base::Char, 0, c) : Event{key::Unkept};
    return 1 + extra;
}

}  // namespace vk::term
