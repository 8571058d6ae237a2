/*
 * Reaches the dialog and form functions through the registry by name and builds their arguments.
 * HeldMessages objects form a stack through held_messages and outer_. While any holder lives,
 * alert stores texts that have no buttons on the innermost holder instead of showing them. A
 * holder shows its texts when show is called, or when it is destroyed outside exception unwinding.
 * ask falls back to the error output while MYALERT is not registered.
 */
#include "startup/alert_by_name.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "platform/calls/registry.h"
#include "platform/text/cp852.h"

namespace vk::startup {

namespace {

// The BUTTONNEW kinds for a check box and a label.
constexpr int kCheckBox = 3, kLabel = 7;

}  // namespace

namespace {
// The innermost live holder, or null when none lives.
HeldMessages* held_messages = nullptr;
}  // namespace

HeldMessages::HeldMessages() : outer_(held_messages) {
    held_messages = this;
}

// Unlinks itself before showing, so later messages go to the outer holder.
HeldMessages::~HeldMessages() {
    held_messages = outer_;
    if (std::uncaught_exceptions() == 0) show();  // a program ending by an exception shows nothing more
}

void HeldMessages::show() {
    // The texts are taken out first, and holding stays off while they are shown. Messages raised
    // during showing appear at once instead of joining the list.
    std::vector<std::string> texts = std::move(texts_);
    texts_.clear();
    HeldMessages* const current = std::exchange(held_messages, nullptr);  // shown now, not held again
    for (const std::string& text : texts) alert(text);
    held_messages = current;
}

int alert(std::string_view text, const std::vector<std::string>& buttons) {
    if (held_messages && buttons.empty()) {
        held_messages->texts_.emplace_back(text);
        // A held message answers 1, as if it had been confirmed.
        return 1;
    }
    return ask(text, buttons, {});
}

int ask(std::string_view text, const std::vector<std::string>& buttons, std::string_view help) {
    if (!registry().exists("MYALERT")) {
        // Without the dialog, the CP852 text is converted to UTF-8 for the error output.
        std::fprintf(stderr, "%s\n", text::cp852_to_utf8(text).c_str());
        return 0;
    }
    Value items = Value::make_array();
    for (const auto& b : buttons) items.push(Value(b));
    std::vector<Value> args{Value(text), buttons.empty() ? Value() : items};
    // The help is the sixth argument, after three NILs.
    if (!help.empty()) args.insert(args.end(), {Value(), Value(), Value(), Value(std::string(help))});
    return static_cast<int>(registry().call("MYALERT", Args(args)).num_or(0));
}

Value holder_block(const std::shared_ptr<Value>& held) {
    return block_of([held](Args a) {
        // NIL and a missing argument both read the value without writing it, so the block can
        // never store NIL.
        if (!a.empty() && !a[0].is_nil()) *held = a[0];
        return *held;
    });
}

Value alert_get(const std::shared_ptr<Value>& held, const FieldLayout& layout) {
    std::vector<Value> a{holder_block(held),
                         Value("POLE"),
                         Value(layout.picture),
                         Value(),
                         layout.post_block,
                         Value(layout.prompt),
                         Value(layout.description),
                         layout.help.empty() ? Value() : Value(layout.help),
                         Value(),
                         Value(layout.row),
                         Value(layout.col)};
    return registry().call("ALERTGET", Args(a));
}

Value label_field(const std::string& text, int row, int col) {
    std::vector<Value> a{block_of([text](Args) { return Value(text); }),
                         Value(),
                         Value(),
                         Value(row),
                         Value(col),
                         Value(kLabel)};
    return registry().call("BUTTONNEW", Args(a));
}

Value check_box(const std::shared_ptr<Value>& held, int row, int col, bool numeric, Value pre) {
    // A numeric box counts as checked only at exactly 1.
    auto on = [held, numeric] { return numeric ? held->num_or(0) == 1 : held->logical_or(false); };
    Value face = block_of([on](Args) { return Value(on() ? "[X]" : "[ ]"); });
    Value toggle = block_of([held, numeric, on](Args) {
        const bool now = !on();
        *held = numeric ? Value(now ? 1 : 0) : Value(now);
        return Value();
    });
    std::vector<Value> a{face, toggle, Value(), Value(row), Value(col), Value(kCheckBox), std::move(pre)};
    return registry().call("BUTTONNEW", Args(a));
}

int alert_form(std::string_view text, const Value& fields) {
    std::vector<Value> args{Value(text), fields};
    return static_cast<int>(registry().call("MYALERT", Args(args)).num_or(0));
}

bool read_form(const Value& fields) {
    std::vector<Value> args{fields};
    return registry().call("READMODAL", Args(args)).logical_or(false);
}

}  // namespace vk::startup
