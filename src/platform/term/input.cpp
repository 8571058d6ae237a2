// The event queue: stuffed keys, the back end's events, the event mask, double clicks and key bindings.
#include <deque>
#include <map>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

constexpr int64_t kDoubleClickMs = 400;

struct Input {
    std::deque<Event> queue;  // stuffed keys, and events looked at but not taken (screen positions)
    int mask = kMaskKeyboard;
    Event last;
    int last_mouse_row = 0, last_mouse_col = 0;  // screen positions
    struct Click {
        int64_t time = -1;
        int row = -1, col = -1;
    } left, right;
    std::map<int, Value> bindings;
    // The bottom row under the word about a character that cannot be kept, shown until the next event.
    bool unkept_noted = false;
    Region under_note;
};

Input& in() {
    static Input i;
    return i;
}

int mask_bit(int code) {
    switch (code) {
        case key::MouseMove:
        case key::LeftDrag:
        case key::RightDrag:
        case key::MiddleDrag: return kMaskMove;
        case key::LeftDown:
        case key::LeftDouble: return kMaskLeftDown;
        case key::LeftUp: return kMaskLeftUp;
        case key::RightDown:
        case key::RightDouble: return kMaskRightDown;
        case key::RightUp: return kMaskRightUp;
        case key::MiddleDown:
        case key::MiddleUp:
        case key::MiddleDouble: return kMaskMiddle;
        case key::WheelForward:
        case key::WheelBack: return kMaskWheel;
        default: return kMaskKeyboard;
    }
}

// A second press of a button on the same cell soon after the first is a double click.
void synthesise_double(Event& ev) {
    Input& i = in();
    Input::Click* click = ev.code == key::LeftDown ? &i.left : ev.code == key::RightDown ? &i.right : nullptr;
    if (!click) return;
    const int64_t t = ev.time >= 0 ? ev.time : backend().now_ms();
    if (click->time >= 0 && t - click->time <= kDoubleClickMs && click->row == ev.row && click->col == ev.col) {
        ev.code = ev.code == key::LeftDown ? key::LeftDouble : key::RightDouble;
        click->time = -1;
    } else {
        *click = {t, ev.row, ev.col};
    }
}

// A character the code page cannot hold types nothing: the bell, and a word on the bottom row of the screen
// until the next event puts the row back.
void note_unkept() {
    bell();
    Input& i = in();
    if (i.unkept_noted) return;
    i.under_note = save_region(kRows - 1, 0, kRows - 1, kCols - 1);
    Region note = i.under_note;
    const std::string_view line = "Tego znaku nie można wpisać: nie ma go w zestawie znaków programu.";
    const size_t left = (kCols - line.size()) / 2;
    for (size_t c = 0; c < note.cells.size(); ++c) {
        note.cells[c].ch = c >= left && c - left < line.size() ? static_cast<uint8_t>(line[c - left]) : ' ';
        note.cells[c].attr = enhanced();
    }
    restore_region(note);
    i.unkept_noted = true;
    flush();
}

void take_note_away() {
    Input& i = in();
    if (!i.unkept_noted) return;
    i.unkept_noted = false;
    restore_region(i.under_note);
}

// Reads the back end until an event the mask lets through comes, or the time is up.
bool read_backend(Event& ev, int timeout_ms) {
    const int64_t start = backend().now_ms();
    for (;;) {
        int wait = timeout_ms;
        if (timeout_ms > 0) wait = static_cast<int>(std::max<int64_t>(0, timeout_ms - (backend().now_ms() - start)));
        if (!backend().read(ev, wait)) return false;
        if (ev.code == key::Unkept) {
            note_unkept();
            continue;
        }
        synthesise_double(ev);
        if (mask_bit(ev.code) & in().mask) return true;
        if (timeout_ms == 0) continue;
    }
}

}  // namespace

int set_event_mask(int mask) {
    const int previous = in().mask;
    in().mask = mask;
    return previous;
}
int event_mask() { return in().mask; }

Event next_event(int timeout_ms) {
    Input& i = in();
    Event ev;
    if (!i.queue.empty()) {
        ev = i.queue.front();
        i.queue.pop_front();
    } else {
        flush();
        if (!read_backend(ev, timeout_ms)) return Event{};
    }
    take_note_away();
    if (is_mouse(ev.code)) {
        i.last_mouse_row = ev.row;
        i.last_mouse_col = ev.col;
        ev.row -= window_top();
        ev.col -= window_left();
    }
    i.last = ev;
    return ev;
}

int peek_key() {
    flush_due();
    Input& i = in();
    if (i.queue.empty()) {
        Event ev;
        if (read_backend(ev, 0)) i.queue.push_back(ev);
    }
    return i.queue.empty() ? 0 : i.queue.front().code;
}

bool key_waiting() { return peek_key() != 0; }

const Event& last_event() { return in().last; }
int last_key() { return in().last.code; }
void set_last_key(int code) { in().last = Event{code}; }
int mouse_row() { return in().last_mouse_row - window_top(); }
int mouse_col() { return in().last_mouse_col - window_left(); }

void stuff(std::string_view text) {
    for (char c : text) in().queue.push_back(Event{static_cast<uint8_t>(c)});
}

void stuff_key(int code, uint8_t mods) { in().queue.push_back(Event{code, mods}); }

void drain() {
    in().queue.clear();
    Event ev;
    while (backend().read(ev, 0)) {
    }
}

Value bind_key(int code, Value action) {
    Input& i = in();
    auto it = i.bindings.find(code);
    Value previous = it == i.bindings.end() ? Value() : it->second;
    if (action.is_nil()) i.bindings.erase(code);
    else i.bindings[code] = std::move(action);
    return previous;
}

Value key_binding(int code) {
    auto it = in().bindings.find(code);
    return it == in().bindings.end() ? Value() : it->second;
}

std::vector<Binding> save_bindings(const std::vector<int>& codes) {
    std::vector<Binding> saved;
    saved.reserve(codes.size());
    for (int code : codes) saved.push_back({code, key_binding(code)});
    return saved;
}

void restore_bindings(const std::vector<Binding>& saved) {
    for (const Binding& b : saved) bind_key(b.code, b.action);
}

void clear_bindings() { in().bindings.clear(); }

BindingsSuspended::BindingsSuspended(const std::vector<int>& codes) : saved_(save_bindings(codes)) {
    for (const Binding& b : saved_)
        if (!b.action.is_nil()) bind_key(b.code, Value());
}

BindingsSuspended::~BindingsSuspended() { restore_bindings(saved_); }

}  // namespace vk::term
