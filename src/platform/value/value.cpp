/*
 * Implements the parts of Value that live out of line: type letters, the decimals chosen for a
 * double, array creation and deep copy, and the program's EMPTY() and "==" tests.
 */
#include "platform/value/value.h"

#include <cmath>

#include "platform/text/cp852.h"

namespace vk {

char type_letter(Type type) {
    switch (type) {
        case Type::Nil: return 'U';
        case Type::Text: return 'C';
        case Type::Number: return 'N';
        case Type::Date: return 'D';
        case Type::Logical: return 'L';
        case Type::Array: return 'A';
        case Type::Block: return 'B';
        case Type::Object: return 'O';
    }
    // Reached only by a Type value outside the enumerators.
    return 'U';
}

// 3.0 gets 0 decimals and 3.5 gets kDefaultDecimals, while NaN and infinities count as
// non-integral. Width -1 marks the number as computed.
Value::Value(double number)
    : v_(Number{number, static_cast<int16_t>(std::isfinite(number) && number == std::trunc(number) ? 0 : kDefaultDecimals),
                -1}) {}

Value Value::make_array(std::vector<Value> items) { return Value(std::make_shared<Array>(std::move(items))); }

Value Value::make_array(size_t n) { return Value(std::make_shared<Array>(n)); }

std::string Value::text_or(std::string_view fallback) const {
    return is_text() ? text() : std::string(fallback);
}

// Arrays nested at any depth are copied recursively into new shared arrays, so changing the copy
// leaves the source untouched.
Value Value::deep_copy() const {
    if (!is_array()) return *this;
    auto copy = std::make_shared<Array>();
    copy->reserve(array()->size());
    for (const Value& item : *array()) copy->push_back(item.deep_copy());
    return Value(std::move(copy));
}

bool Value::empty() const {
    switch (type()) {
        case Type::Nil: return true;
        // Blank means only spaces, tabs, CR and LF, so an empty string is blank too.
        case Type::Text: return text().find_first_not_of(" \t\r\n") == std::string::npos;
        case Type::Number: return num() == 0;
        case Type::Date: return date().empty();
        case Type::Logical: return !logical();
        case Type::Array: return array()->empty();
        case Type::Block:
        case Type::Object: return false;
    }
    return true;
}

bool exact_equal(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Type::Nil: return true;
        case Type::Text: return a.text() == b.text();
        // Numbers are compared with ==, so decimals and width do not matter and a NaN never equals
        // itself.
        case Type::Number: return a.num() == b.num();
        case Type::Date: return a.date() == b.date();
        case Type::Logical: return a.logical() == b.logical();
        case Type::Array: return a.array() == b.array();
        case Type::Block: return a.block() == b.block();
        case Type::Object: return a.object() == b.object();
    }
    return false;
}

const Value& arg(Args args, size_t i) {
    // Callers past the end all get a reference to one static NIL.
    static const Value nil;
    return i < args.size() ? args[i] : nil;
}

}  // namespace vk
