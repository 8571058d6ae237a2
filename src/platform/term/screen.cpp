// The screen grid, colours and the window stack.
#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <cstdlib>

#include "platform/term/backend.h"
#include "platform/text/cp852.h"

namespace vk::term {
namespace {

// Indexed by the three low colour bits, with B as 1, G as 2 and R as 4, matching parse_part: 6
// gives "GR" and 7 gives "W".
constexpr std::array<std::string_view, 8> kColourLetters = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
// Colour slots per window: standard() reads slot 0, enhanced() reads slot 1 and unselected() reads
// slot 4.
constexpr int kSlots = 5;

// top and left are the window's origin in screen cells. The default is the whole screen. under
// holds the cells the window covered when it was pushed, which pop_window puts back.
struct Window {
    int top = 0, left = 0, rows = kRows, cols = kCols;
    bool modal = false;
    std::string tag;
    std::string colour;
    // Matches the text that Screen() sets: with background in the high nibble, 0x07 is W/N, 0x70
    // is N/W and 0x00 is N/N.
    std::array<Attr, kSlots> attrs{0x07, 0x70, 0x00, 0x00, 0x70};
    int cur_row = 0, cur_col = 0;
    Region under;
};

// cells is the whole grid, row by row. windows is never empty, and its back is the current window.
// batch counts open begin_update calls.
struct Screen {
    std::array<Cell, kRows * kCols> cells{};
    std::vector<Window> windows{Window{}};
    Cursor shape = Cursor::Normal;
    int batch = 0;
    bool dirty = true;
    // Far in the past, so the first flush_due presents at once.
    int64_t last_present = -1000;
    std::string title;
    std::unique_ptr<Backend> backend = std::make_unique<ScriptedBackend>();

    Screen() { windows[0].colour = "W/N,N/W,N/N,N/N,N/W"; }
    Window& win() { return windows.back(); }
    // Takes screen coordinates, not window ones, and does no bounds check; callers clip first.
    Cell& at(int r, int c) { return cells[static_cast<size_t>(r * kCols + c)]; }
};

Screen& scr() {
    static Screen s;
    return s;
}

// One colour part: letters or a number, with "+" (bright) and "*" (bright background) anywhere.
bool parse_part(std::string_view part, int& colour, bool& plus, bool& star) {
    std::string letters;
    for (char c : part) {
        if (c == '+') plus = true;
        else if (c == '*') star = true;
        else if (c != ' ') letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (letters.empty()) {
        colour = 0;
        return true;
    }
    if (std::all_of(letters.begin(), letters.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (letters.size() > 2) return false;
        colour = std::stoi(letters);
        return colour <= 15;
    }
    int bits = 0;
    for (char c : letters) {
        switch (c) {
            case 'N': break;
            case 'B': bits |= 1; break;
            case 'G': bits |= 2; break;
            case 'R': bits |= 4; break;
            case 'W': bits |= 7; break;
            default: return false;
        }
    }
    colour = bits;
    return true;
}

void mark_dirty() {
    scr().dirty = true;
    // Drawing outside a batch shows up now and then, so long work without waits is still seen.
    flush_due();
}

// Row and column are relative to the current window, and anything outside it is dropped, so all
// drawing clips to the window.
void put(int r, int c, uint8_t ch, Attr attr) {
    Window& w = scr().win();
    if (r < 0 || c < 0 || r >= w.rows || c >= w.cols) return;
    scr().at(w.top + r, w.left + c) = Cell{ch, attr};
}

}  // namespace

// Milliseconds of the monotonic clock: 2 s and 500000000 ns give 2500.
int64_t Backend::now_ms() {
    // <chrono> cannot be compiled with the program's execution character set.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Returns the old back end. dirty and flush() show the whole grid on the new one at once, and a
// title set earlier is sent again.
std::unique_ptr<Backend> set_backend(std::unique_ptr<Backend> backend) {
    Screen& s = scr();
    std::swap(s.backend, backend);
    s.dirty = true;
    flush();
    if (!s.title.empty()) s.backend->set_title(text::cp852_to_utf8(s.title));
    return backend;
}

Backend& backend() { return *scr().backend; }

// ---- Colours ----

bool parse_pair(std::string_view text, Attr& out) {
    // "W+/B" gives 15 on 1, so 0x1F. A "*" in either part brightens the background: "R*" gives
    // 0x84. With no slash the background is 0.
    text = text::alltrim(text);
    if (text.empty()) return false;
    const size_t slash = text.find('/');
    const std::string_view fg_part = text.substr(0, slash);
    const std::string_view bg_part = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    int fg = 0, bg = 0;
    bool fg_plus = false, star = false, bg_plus = false;
    if (!parse_part(fg_part, fg, fg_plus, star) || !parse_part(bg_part, bg, bg_plus, star)) return false;
    if (fg_plus) fg |= 8;
    if (star || bg_plus) bg |= 8;
    out = static_cast<Attr>((bg << 4) | fg);
    return true;
}

Attr attr_of(std::string_view pair, Attr fallback) {
    Attr a = fallback;
    return parse_pair(pair, a) ? a : fallback;
}

// Bit 3 becomes "+" and bit 7 becomes "*": 0x1F gives "W+/B" and 0x84 gives "R/N*".
std::string pair_text(Attr attr) {
    std::string s(kColourLetters[attr & 7]);
    if (attr & 0x08) s += '+';
    s += '/';
    s += kColourLetters[(attr >> 4) & 7];
    if (attr & 0x80) s += '*';
    return s;
}

// An empty or invalid part leaves its slot as it was, and a missing part does too. "GR+/B,,R" sets
// slot 0 to 0x1E and slot 2 to 0x04. The colour text is then rebuilt from all five slots, and the
// old text is returned.
std::string set_color(std::string_view layout) {
    Window& w = scr().win();
    std::string previous = w.colour;
    size_t start = 0;
    // The <= lets a trailing comma yield one more, empty, part.
    for (int slot = 0; slot < kSlots && start <= layout.size(); ++slot) {
        size_t comma = layout.find(',', start);
        if (comma == std::string_view::npos) comma = layout.size();
        Attr a;
        if (parse_pair(layout.substr(start, comma - start), a)) w.attrs[static_cast<size_t>(slot)] = a;
        start = comma + 1;
    }
    w.colour.clear();
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slot) w.colour += ',';
        w.colour += pair_text(w.attrs[static_cast<size_t>(slot)]);
    }
    return previous;
}

const std::string& color() { return scr().win().colour; }
Attr standard() { return scr().win().attrs[0]; }
Attr enhanced() { return scr().win().attrs[1]; }
Attr unselected() { return scr().win().attrs[4]; }

// ---- Output ----

void write_at(int row, int col, std::string_view text) { write_at(row, col, text, standard()); }

void write_at(int row, int col, std::string_view text, Attr attr) {
    for (size_t i = 0; i < text.size(); ++i) put(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
    // The cursor moves to the end of the text even where the text was clipped.
    scr().win().cur_row = row;
    scr().win().cur_col = col + static_cast<int>(text.size());
    mark_dirty();
}

// Bounds are inclusive and window-relative; put clips each cell.
void fill(int top, int left, int bottom, int right, uint8_t ch, Attr attr) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) put(r, c, ch, attr);
    mark_dirty();
}

void clear_region(int top, int left, int bottom, int right) { fill(top, left, bottom, right, ' ', standard()); }

void clear() {
    Window& w = scr().win();
    fill(0, 0, w.rows - 1, w.cols - 1, ' ', w.attrs[0]);
    set_cursor(0, 0);
}

void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr) {
    // Frame indices: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6
    // bottom-left, 7 left, and 8 the inside. A missing index draws a blank, and the inside is
    // filled only when index 8 exists.
    auto part = [&](size_t i) { return i < frame.size() ? static_cast<uint8_t>(frame[i]) : uint8_t(' '); };
    if (bottom < top || right < left) return;
    if (frame.size() >= 9) fill(top + 1, left + 1, bottom - 1, right - 1, part(8), attr);
    for (int c = left + 1; c < right; ++c) put(top, c, part(1), attr), put(bottom, c, part(5), attr);
    for (int r = top + 1; r < bottom; ++r) put(r, right, part(3), attr), put(r, left, part(7), attr);
    put(top, left, part(0), attr);
    put(top, right, part(2), attr);
    put(bottom, right, part(4), attr);
    put(bottom, left, part(6), attr);
    mark_dirty();
}

void scroll(int top, int left, int bottom, int right, int lines, Attr attr) {
    Window& w = scr().win();
    top = std::max(top, 0), left = std::max(left, 0);
    bottom = std::min(bottom, w.rows - 1), right = std::min(right, w.cols - 1);
    if (bottom < top || right < left) return;
    const int height = bottom - top + 1;
    // A shift of zero, or one as tall as the area, just blanks it.
    if (lines == 0 || std::abs(lines) >= height) {
        fill(top, left, bottom, right, ' ', attr);
        return;
    }
    auto copy_row = [&](int to, int from) {
        for (int c = left; c <= right; ++c) scr().at(w.top + to, w.left + c) = scr().at(w.top + from, w.left + c);
    };
    if (lines > 0) {
        for (int r = top; r <= bottom - lines; ++r) copy_row(r, r + lines);
        fill(bottom - lines + 1, left, bottom, right, ' ', attr);
    } else {
        // Copies bottom-up for a downward shift. With lines -2, rows 4-2 take rows 2-0, and rows
        // 0-1 are blanked.
        for (int r = bottom; r >= top - lines; --r) copy_row(r, r + lines);
        fill(top, left, top - lines - 1, right, ' ', attr);
    }
}

Region save_region(int top, int left, int bottom, int right) {
    const Window& w = scr().win();
    Region region;
    // Stores screen coordinates clipped to the grid, so restore_region does not depend on which
    // window is current.
    region.top = std::clamp(w.top + top, 0, kRows - 1);
    region.left = std::clamp(w.left + left, 0, kCols - 1);
    region.bottom = std::min(w.top + bottom, kRows - 1);
    region.right = std::min(w.left + right, kCols - 1);
    for (int r = region.top; r <= region.bottom; ++r)
        for (int c = region.left; c <= region.right; ++c) region.cells.push_back(scr().at(r, c));
    return region;
}

void restore_region(const Region& region) {
    const int width = region.right - region.left + 1;
    if (width <= 0 || region.bottom < region.top) return;
    // A region whose cell count does not match its bounds is ignored.
    if (region.cells.size() != static_cast<size_t>(width * (region.bottom - region.top + 1))) return;
    size_t i = 0;
    for (int r = region.top; r <= region.bottom; ++r)
        for (int c = region.left; c <= region.right; ++c) scr().at(r, c) = region.cells[i++];
    mark_dirty();
}

void set_cursor(int row, int col) {
    scr().win().cur_row = row;
    scr().win().cur_col = col;
}
int cursor_row() { return scr().win().cur_row; }
int cursor_col() { return scr().win().cur_col; }

Cursor set_cursor_shape(Cursor shape) {
    const Cursor previous = scr().shape;
    scr().shape = shape;
    return previous;
}
Cursor cursor_shape() { return scr().shape; }

void begin_update() { ++scr().batch; }

void end_update() {
    Screen& s = scr();
    // Nested batches flush only when the outermost one ends; an end with no begin does nothing.
    if (s.batch > 0 && --s.batch == 0) flush();
}

void flush() {
    Screen& s = scr();
    const Window& w = s.win();
    // The cursor is sent in screen coordinates of the current window.
    s.backend->present(s.cells.data(), w.top + w.cur_row, w.left + w.cur_col, s.shape);
    s.dirty = false;
    s.last_present = s.backend->now_ms();
}

void flush_due() {
    Screen& s = scr();
    if (!s.dirty || s.batch > 0) return;
    // Outside a batch, the screen is presented at most once per 40 ms.
    if (s.backend->now_ms() - s.last_present >= 40) flush();
}

void progress_drawn() {
    flush_due();
    scr().backend->progress();
}

Cell cell_at(int screen_row, int screen_col) {
    if (screen_row < 0 || screen_col < 0 || screen_row >= kRows || screen_col >= kCols) return {};
    return scr().at(screen_row, screen_col);
}

char32_t glyph(uint8_t byte) {
    // The characters the PC showed for the control bytes, which the program draws as arrows and marks.
    static constexpr char32_t kLow[32] = {
        U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
        U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
        U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
        U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
    // Bytes below 32 and 0x7F use their own table and code; the rest go through CP852, and an
    // unmapped byte shows as a space.
    if (byte < 32) return kLow[byte];
    if (byte == 0x7F) return U'\u2302';
    const char32_t cp = text::cp852_to_unicode(byte);
    return cp == 0 ? U' ' : cp;
}

std::string screen_line(int screen_row) {
    std::string out;
    for (int c = 0; c < kCols; ++c) text::append_utf8(out, glyph(cell_at(screen_row, c).ch));
    return out;
}

std::string screen_text() {
    std::string out;
    // Each row ends in "\n"; the scripted back end records this text for each wait.
    for (int r = 0; r < kRows; ++r) out += screen_line(r) + "\n";
    return out;
}

// ---- Windows ----

int push_window(int top, int left, int bottom, int right, const WindowOptions& options) {
    Screen& s = scr();
    Window w;
    // The size is clamped to between 1 cell and the whole screen, and the origin is moved so the
    // window fits: a 10-row window asked at top kRows-5 starts at kRows-10.
    w.rows = std::clamp(bottom - top + 1, 1, kRows);
    w.cols = std::clamp(right - left + 1, 1, kCols);
    w.top = std::clamp(top, 0, kRows - w.rows);
    w.left = std::clamp(left, 0, kCols - w.cols);
    w.modal = options.modal;
    w.tag = options.tag;
    // A new window inherits the current colours.
    w.colour = s.win().colour;
    w.attrs = s.win().attrs;
    w.under.top = w.top;
    w.under.left = w.left;
    w.under.bottom = w.top + w.rows - 1;
    w.under.right = w.left + w.cols - 1;
    for (int r = w.under.top; r <= w.under.bottom; ++r)
        for (int c = w.under.left; c <= w.under.right; ++c) w.under.cells.push_back(s.at(r, c));
    s.windows.push_back(std::move(w));
    // The index of the new window, equal to window_depth() right after the push.
    return static_cast<int>(s.windows.size()) - 1;
}

bool pop_window() {
    Screen& s = scr();
    // The base window is never popped.
    if (s.windows.size() <= 1) return false;
    // under is moved out before pop_back destroys the window.
    const Region under = std::move(s.win().under);
    s.windows.pop_back();
    restore_region(under);
    return true;
}

int window_depth() { return static_cast<int>(scr().windows.size()) - 1; }
const std::string& window_tag() { return scr().win().tag; }
bool window_modal() { return scr().win().modal; }
int max_row() { return scr().win().rows - 1; }
int max_col() { return scr().win().cols - 1; }
int window_top() { return scr().win().top; }
int window_left() { return scr().win().left; }

void reset() {
    Screen& s = scr();
    s.windows.resize(1);
    s.windows[0] = Window{};
    s.windows[0].colour = "W/N,N/W,N/N,N/N,N/W";
    s.cells.fill(Cell{});
    s.shape = Cursor::Normal;
    s.batch = 0;
    mark_dirty();
}

// ---- Other services ----

void set_title(std::string_view cp852_title) {
    // Kept in CP852 so set_backend can send it again to a new back end.
    scr().title = std::string(cp852_title);
    scr().backend->set_title(text::cp852_to_utf8(cp852_title));
}
const std::string& title() { return scr().title; }
void bell() { scr().backend->bell(); }
namespace {
std::string& clipboard_store() {
    // clipboard() gives back the text set last; nothing is read back from the back end.
    static std::string text;
    return text;
}
}  // namespace

void set_clipboard(std::string_view cp852_text) {
    clipboard_store() = std::string(cp852_text);
    scr().backend->send_clipboard(text::cp852_to_utf8(cp852_text));
}
const std::string& clipboard() { return clipboard_store(); }

}  // namespace vk::term
