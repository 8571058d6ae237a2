// Turns a typed C++ function into a registry entry: each parameter is taken from its argument slot (a missing or
// NIL argument gives the type's empty value, an integer is truncated and clamped to its type, a std::string_view
// sees the slot's own text, std::optional gives nullopt), Value& binds to the slot itself so the callee's change
// reaches a caller that passed by reference, and the result becomes a Value. std::vector<T> stands for an array
// (anything else gives an empty vector); a struct with `Value to_value() const` and `static T from_value(const
// Value&)` stands for whatever value it declares; an empty std::optional result is NIL. A std::shared_ptr to an
// Object (or a class derived from it) takes the slot's object of that class (null for anything else) and gives the
// object (NIL for null); a std::shared_ptr result to an object with `to_value()` is that value (NIL when empty).
// Include only where functions are registered.
#pragma once

#include <concepts>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/calls/registry.h"

namespace vk::detail {

template <class T>
concept FromValue = requires(const Value& v) {
    { T::from_value(v) } -> std::same_as<T>;
};

template <class T>
concept ToValue = requires(const T& t) {
    { t.to_value() } -> std::same_as<Value>;
};

template <class T>
struct IsObjectRef : std::false_type {};
template <class T>
struct IsObjectRef<std::shared_ptr<T>> : std::is_base_of<Object, T> {};

template <class T>
struct ArgOf {
    using D = std::remove_cvref_t<T>;
    static D get(Value& slot) {
        if constexpr (FromValue<D>) {
            return D::from_value(slot);
        } else if constexpr (std::is_same_v<D, Value>) {
            return slot;
        } else if constexpr (std::is_same_v<D, bool>) {
            return slot.logical_or(false);
        } else if constexpr (std::is_integral_v<D>) {
            // Truncated toward zero and clamped to the type's range; NaN gives 0.
            const double d = slot.num_or(0);
            if (!(d == d)) return 0;
            if (d >= static_cast<double>(std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
            if (d <= static_cast<double>(std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
            return static_cast<D>(d);
        } else if constexpr (std::is_arithmetic_v<D>) {
            return static_cast<D>(slot.num_or(0));
        } else if constexpr (std::is_same_v<D, std::string>) {
            return slot.text_or();
        } else if constexpr (std::is_same_v<D, std::string_view>) {
            return slot.is_text() ? std::string_view(slot.text()) : std::string_view();
        } else if constexpr (std::is_same_v<D, Date>) {
            return slot.date_or();
        } else if constexpr (IsObjectRef<D>::value) {
            return slot.is_object() ? std::dynamic_pointer_cast<typename D::element_type>(slot.object()) : nullptr;
        } else {
            static_assert(sizeof(D) == 0, "unsupported parameter type");
        }
    }
};

template <>
struct ArgOf<Value&> {
    static Value& get(Value& slot) { return slot; }
};

template <>
struct ArgOf<const Value&> {
    static const Value& get(Value& slot) { return slot; }
};

template <class T>
struct ArgOf<std::optional<T>> {
    static std::optional<T> get(Value& slot) {
        if (slot.is_nil()) return std::nullopt;
        return ArgOf<T>::get(slot);
    }
};

template <class T>
struct ArgOf<std::vector<T>> {
    static std::vector<T> get(Value& slot) {
        std::vector<T> items;
        if (!slot.is_array()) return items;
        items.reserve(slot.size());
        for (Value item : *slot.array()) items.push_back(ArgOf<T>::get(item));
        return items;
    }
};

template <class T>
struct ArgOf<const std::vector<T>&> : ArgOf<std::vector<T>> {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
concept SharedToValue = requires(const T& p) {
    typename T::element_type;
    requires std::same_as<T, std::shared_ptr<typename T::element_type>>;
    { p->to_value() } -> std::same_as<Value>;
};

template <class R>
Value result_of(R&& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (ToValue<D>) {
        return r.to_value();
    } else if constexpr (IsOptional<D>::value) {
        return r ? result_of(*std::forward<R>(r)) : Value();
    } else if constexpr (SharedToValue<D>) {
        return r ? r->to_value() : Value();
    } else if constexpr (IsObjectRef<D>::value && !requires(const D& p) { p->to_value(); }) {
        return r ? Value(ObjectRef(std::forward<R>(r))) : Value();
    } else if constexpr (IsVector<D>::value) {
        Array items;
        items.reserve(r.size());
        for (auto&& item : r) items.push_back(result_of(std::forward<decltype(item)>(item)));
        return Value::make_array(std::move(items));
    } else {
        return Value(std::forward<R>(r));
    }
}

template <class R, class... P, size_t... I>
Value invoke(R (*fn)(P...), Args slots, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(ArgOf<P>::get(slots[I])...);
        return Value();
    } else {
        return result_of(fn(ArgOf<P>::get(slots[I])...));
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
