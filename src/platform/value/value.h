// The dynamic value of the program's by-name world: memory variables, by-name calls, compiled expressions, code
// blocks, typed value text and .MEM files. Plain C++ code uses plain types; Value appears only at those edges.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/value/date.h"

namespace vk {

class Value;
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;

// Arguments of a call: the callee may change any slot; a caller that passed a slot by reference copies it back.
using Args = std::span<Value>;

// A code block: compiled code with parameters, called with arguments.
class Block {
public:
    virtual ~Block() = default;
    virtual Value call(Args args) = 0;
    // The source text the block was compiled from, when known.
    virtual std::string text() const { return {}; }
};
using BlockRef = std::shared_ptr<Block>;

// An object of one of the program's few classes (form field, printer, editor ...).
class Object {
public:
    virtual ~Object() = default;
    virtual std::string class_name() const = 0;
};
using ObjectRef = std::shared_ptr<Object>;

enum class Type : uint8_t { Nil, Text, Number, Date, Logical, Array, Block, Object };

// One-letter type as the program names it: U C N D L A B O.
char type_letter(Type type);

// A number remembers its decimals and, when it was read from a table field, the field's width.
struct Number {
    double value = 0;
    int16_t decimals = 0;
    int16_t width = -1;  // -1: computed, no field width
};

// Decimals given to a non-integral number made in C++ without saying how many.
inline constexpr int kDefaultDecimals = 2;

class Value {
public:
    Value() = default;
    Value(std::string text) : v_(std::move(text)) {}
    Value(std::string_view text) : v_(std::string(text)) {}
    Value(const char* text) : v_(std::string(text)) {}
    Value(bool logical) : v_(logical) {}
    Value(int number) : v_(Number{static_cast<double>(number), 0, -1}) {}
    Value(long number) : v_(Number{static_cast<double>(number), 0, -1}) {}
    Value(long long number) : v_(Number{static_cast<double>(number), 0, -1}) {}
    Value(unsigned number) : v_(Number{static_cast<double>(number), 0, -1}) {}
    Value(unsigned long number) : v_(Number{static_cast<double>(number), 0, -1}) {}
    // A double keeps 0 decimals when integral, else the default decimals.
    Value(double number);
    Value(Number number) : v_(number) {}
    Value(Date date) : v_(date) {}
    Value(ArrayRef array) : v_(std::move(array)) {}
    Value(BlockRef block) : v_(std::move(block)) {}
    Value(ObjectRef object) : v_(std::move(object)) {}

    static Value number(double value, int decimals, int width = -1) {
        return Value(Number{value, static_cast<int16_t>(decimals), static_cast<int16_t>(width)});
    }
    // A new array of the given values (or of n NIL slots).
    static Value make_array(std::vector<Value> items = {});
    static Value make_array(size_t n);

    Type type() const { return static_cast<Type>(v_.index()); }
    char type_letter() const { return vk::type_letter(type()); }
    bool is_nil() const { return type() == Type::Nil; }
    bool is_text() const { return type() == Type::Text; }
    bool is_number() const { return type() == Type::Number; }
    bool is_date() const { return type() == Type::Date; }
    bool is_logical() const { return type() == Type::Logical; }
    bool is_array() const { return type() == Type::Array; }
    bool is_block() const { return type() == Type::Block; }
    bool is_object() const { return type() == Type::Object; }

    // Accessors of the held type; asking for another type throws std::bad_variant_access.
    const std::string& text() const { return std::get<std::string>(v_); }
    std::string& text() { return std::get<std::string>(v_); }
    double num() const { return std::get<Number>(v_).value; }
    const Number& number_info() const { return std::get<Number>(v_); }
    Date date() const { return std::get<Date>(v_); }
    bool logical() const { return std::get<bool>(v_); }
    const ArrayRef& array() const { return std::get<ArrayRef>(v_); }
    const BlockRef& block() const { return std::get<BlockRef>(v_); }
    const ObjectRef& object() const { return std::get<ObjectRef>(v_); }

    // Lenient readers: the held value when of that type, else the fallback.
    std::string text_or(std::string_view fallback = {}) const;
    double num_or(double fallback = 0) const { return is_number() ? num() : fallback; }
    Date date_or(Date fallback = {}) const { return is_date() ? date() : fallback; }
    bool logical_or(bool fallback = false) const { return is_logical() ? logical() : fallback; }

    // The value with every nested array copied; blocks and objects stay shared.
    Value deep_copy() const;

    // Empty as the program's EMPTY() says: NIL, blank text, 0, empty date, false, empty array.
    bool empty() const;

    // Array helpers (precondition: is_array()). Index is 1-based as the program counts.
    size_t size() const { return array()->size(); }
    Value& at(size_t one_based) const { return (*array())[one_based - 1]; }
    void push(Value item) const { array()->push_back(std::move(item)); }

private:
    std::variant<std::monostate, std::string, Number, Date, bool, ArrayRef, BlockRef, ObjectRef> v_;
};

// Exact equality as the program's "==": texts byte for byte, numbers by value, dates, logicals, NIL with NIL;
// arrays, blocks and objects by identity.
bool exact_equal(const Value& a, const Value& b);

// The argument slot i (0-based), or a shared NIL when fewer were passed.
const Value& arg(Args args, size_t i);

}  // namespace vk
