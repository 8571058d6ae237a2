// Turns a typed C++ function into a registry entry: each parameter is taken from its argument slot (a missing or
// NIL argument gives the type's empty value, std::optional gives nullopt), Value& binds to the slot itself so the
// callee's change reaches a caller that passed by reference, and the result becomes a Value.
// Include only where functions are registered.
#pragma once

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/calls/registry.h"

namespace vk::detail {

template <class T>
struct ArgOf {
    static T get(Value& slot) {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<D, Value>) {
            return slot;
        } else if constexpr (std::is_same_v<D, bool>) {
            return slot.logical_or(false);
        } else if constexpr (std::is_arithmetic_v<D>) {
            return static_cast<D>(slot.num_or(0));
        } else if constexpr (std::is_same_v<D, std::string>) {
            return slot.text_or();
        } else if constexpr (std::is_same_v<D, Date>) {
            return slot.date_or();
        } else {
            static_assert(sizeof(D) == 0, "unsupported parameter type");
        }
    }
};

template <>
struct ArgOf<Value&> {
    static Value& get(Value& slot) { return slot; }
};

template <class T>
struct ArgOf<std::optional<T>> {
    static std::optional<T> get(Value& slot) {
        if (slot.is_nil()) return std::nullopt;
        return ArgOf<T>::get(slot);
    }
};

template <class R, class... P, size_t... I>
Value invoke(R (*fn)(P...), Args slots, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(ArgOf<P>::get(slots[I])...);
        return Value();
    } else {
        return Value(fn(ArgOf<P>::get(slots[I])...));
    }
}

}  // namespace vk::detail

namespace vk {

template <class R, class... P>
NativeFunction adapt(R (*fn)(P...)) {
    return [fn](Args args) -> Value {
        constexpr size_t n = sizeof...(P);
        if (args.size() >= n) return detail::invoke(fn, args, std::index_sequence_for<P...>{});
        std::vector<Value> slots(args.begin(), args.end());
        slots.resize(n);
        Value result = detail::invoke(fn, Args(slots), std::index_sequence_for<P...>{});
        for (size_t i = 0; i < args.size(); ++i) args[i] = std::move(slots[i]);
        return result;
    };
}

// Registers a typed function under a name.
template <class R, class... P>
void register_function(std::string_view name, R (*fn)(P...), Trust trust = Trust::Program) {
    registry().add(name, adapt(fn), trust);
}

}  // namespace vk
