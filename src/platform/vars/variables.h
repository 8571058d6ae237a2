// Memory variables: publics that live for the run, and privates that belong to the frame of the function that
// declared them and vanish when it returns. Lookup is by name, case-insensitive, innermost private first, then
// public.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk {

class Variables {
public:
    Variables();
    ~Variables();
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    // The visible variable of that name, or nullptr.
    Value* find(std::string_view name);
    bool exists(std::string_view name) { return find(name) != nullptr; }
    // Type letter of the visible variable, "U" when there is none.
    char type_of(std::string_view name);
    // Assigns to the visible variable; an undeclared name becomes a private of the current frame.
    Value& set(std::string_view name, Value value);
    // Reads the visible variable, NIL when there is none.
    Value get(std::string_view name);

    // Declares a private in the current frame (hiding outer ones of that name) with an initial value.
    Value& declare_private(std::string_view name, Value value = {});
    // Declares a public unless one exists; a new public starts as false, as the runtime does.
    Value& declare_public(std::string_view name, Value value = Value(false));

    // Releases the visible variable: it is removed.
    void release(std::string_view name);
    // Releases every private and public variable except those named in keep.
    void release_all(const std::vector<std::string>& keep = {});

    struct Visible {
        std::string name;  // upper case
        Value* value;
        bool is_public;
    };
    // The visible variables (one per name) whose names match the mask ("*", "?", case-insensitive) when include
    // is true, or do not match it when include is false.
    std::vector<Visible> visible(std::string_view mask = "*", bool include = true);

    // A private frame: variables declared while it is the innermost frame vanish with it.
    class Frame {
    public:
        Frame();
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    };

private:
    friend class Frame;
    void push_frame();
    void pop_frame();
    struct Impl;
    Impl* impl_;
};

Variables& vars();

}  // namespace vk
