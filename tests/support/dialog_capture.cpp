#include "support/dialog_capture.h"

namespace vk::test {

AlertCapture::AlertCapture(std::deque<int> a, int o) : answers(std::move(a)), otherwise(o) {
    if (const FunctionEntry* e = registry().find("MYALERT")) saved_ = *e;
    registry().add("MYALERT", [this](Args args) {
        const Value& items = arg(args, 1);
        if (forms && saved_ && items.is_array() && items.size() > 0 && items.at(1).is_object())
            return saved_->fn(args);
        texts.push_back(arg(args, 0).text_or());
        if (answers.empty()) return Value(otherwise);
        const int n = answers.front();
        answers.pop_front();
        return Value(n);
    });
}

AlertCapture::~AlertCapture() {
    registry().remove("MYALERT");
    if (saved_) registry().add(saved_->name, saved_->fn, saved_->trust);
}

}  // namespace vk::test
