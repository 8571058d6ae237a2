/*
 * Reads trimmed text from a value, and calls registered functions by name, giving NIL when the
 * name is not registered.
 */
#include "platform/calls/helpers.h"

#include "platform/text/cp852.h"

namespace vk {

std::string trimmed(const Value& v) {
    return std::string(text::alltrim(v.text_or()));
}

Value call_if_registered(std::string_view name, std::vector<Value> args) {
    if (!registry().exists(name)) return Value();
    return registry().call(name, Args(args));
}

}  // namespace vk
