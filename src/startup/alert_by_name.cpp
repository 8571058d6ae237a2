#include "startup/alert_by_name.h"

#include <cstdio>

#include "platform/calls/registry.h"
#include "platform/text/cp852.h"

namespace vk::startup {

int alert(std::string_view text, const std::vector<std::string>& buttons) {
    if (!registry().exists("MYALERT")) {
        std::fprintf(stderr, "%s\n", text::cp852_to_utf8(text).c_str());
        return 0;
    }
    Value items = Value::make_array();
    for (const auto& b : buttons) items.push(Value(b));
    std::vector<Value> args{Value(text), buttons.empty() ? Value() : items};
    return static_cast<int>(registry().call("MYALERT", Args(args)).num_or(0));
}

}  // namespace vk::startup
