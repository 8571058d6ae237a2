/*
 * Stands in for the alert dialog while it lives: each answer call records the text argument, runs
 * on_call and takes the next queued answer, or otherwise once the queue is empty.
 */
#include "support/dialog_capture.h"

namespace vk::test {

AlertCapture::AlertCapture(std::deque<int> a, int o) : answers(std::move(a)), otherwise(o) {
    previous_ = term::set_alert_stand_in(this);
}

AlertCapture::~AlertCapture() {
    term::set_alert_stand_in(previous_);
}

std::optional<Value> AlertCapture::answer(Args args) {
    const Value& items = arg(args, 1);
    // Returning nullopt hands a form on to the real dialog, neither recorded nor answered from the
    // queue.
    if (forms && items.is_array() && items.size() > 0 && items.at(1).is_object()) return std::nullopt;
    texts.push_back(arg(args, 0).text_or());
    if (on_call) on_call(args);
    if (answers.empty()) return Value(otherwise);
    const int n = answers.front();
    answers.pop_front();
    return Value(n);
}

}  // namespace vk::test
