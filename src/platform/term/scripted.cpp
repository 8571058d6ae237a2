// The scripted back end: events from a list, each wait for input recorded as a screen.
#include <fstream>
#include <stdexcept>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

// Polls without any wait in between: after this many the script's next event is handed out anyway, so a loop
// that only polls still moves on.
constexpr int kPollsBeforeDelivery = 100000;

}  // namespace

ScriptedBackend::ScriptedBackend(std::vector<Event> events) : events_(std::move(events)) {}

void ScriptedBackend::add_keys(std::string_view script) {
    std::string error;
    if (!parse_script(script, events_, error)) throw std::invalid_argument(error);
}

void ScriptedBackend::record_screens(const std::string& host_path) {
    screens_path_ = host_path;
    std::ofstream(host_path, std::ios::binary | std::ios::trunc);
}

void ScriptedBackend::append_screen() {
    if (screens_path_.empty()) return;
    std::ofstream out(screens_path_, std::ios::binary | std::ios::app);
    out << screen_text() << "\f\n";
}

void ScriptedBackend::write_final_screen() { append_screen(); }

bool ScriptedBackend::read(Event& out, int timeout_ms) {
    // Script events answer waits; a poll sees nothing, as a user types only when asked.
    if (timeout_ms == 0 && ++idle_polls_ < kPollsBeforeDelivery) return false;
    idle_polls_ = 0;
    ++waits_;
    append_screen();
    if (next_ >= events_.size()) {
        if (!exhausted_) throw InputExhausted{};
        exhausted_();
        return false;
    }
    out = events_[next_++];
    clock_ = out.time >= 0 ? std::max(clock_, out.time) : clock_ + 1000;
    if (out.time < 0) out.time = clock_;
    return true;
}

}  // namespace vk::term
