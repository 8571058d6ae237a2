// The by-name function registry and the call stack. Names are case-insensitive. A function is entered once, with
// a flag that tells whether texts typed by users or read from shared files may call it.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk {

using NativeFunction = std::function<Value(Args)>;

// A code block running a C++ function.
Value block_of(NativeFunction fn);

enum class Trust : uint8_t {
    Program,  // only the program's own texts may call it
    User,     // safe for user texts: no file, process, mail or table-writing side effects
};

struct FunctionEntry {
    std::string name;  // upper case
    NativeFunction fn;
    Trust trust = Trust::Program;
};

class Registry {
public:
    // Enters or replaces a function.
    void add(std::string_view name, NativeFunction fn, Trust trust = Trust::Program);
    void remove(std::string_view name);
    const FunctionEntry* find(std::string_view name) const;
    bool exists(std::string_view name) const { return find(name) != nullptr; }
    // Calls a function by name; a missing name raises a run-time error (genCode 12) whose default is NIL.
    Value call(std::string_view name, Args args) const;
    // Changes with every add or remove, so that a caller keeping a function found by name knows to look again.
    uint64_t generation() const;

private:
    struct Impl;
    Impl& impl() const;
};

Registry& registry();

// Convenience: call by name with values (all by value).
template <class... A>
Value call_by_name(std::string_view name, A&&... a) {
    std::vector<Value> args{Value(std::forward<A>(a))...};
    return registry().call(name, Args(args));
}

// The call stack: function names with the line where their scope was entered.
struct CallFrame {
    std::string_view name;
    uint32_t line = 0;
};

class CallScope {
public:
    explicit CallScope(std::string_view name, std::source_location where = std::source_location::current());
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

// Level 0 is the innermost function; beyond the stack an empty name and line 0.
std::string_view proc_name(size_t level = 0);
uint32_t proc_line(size_t level = 0);
size_t call_depth();

}  // namespace vk
