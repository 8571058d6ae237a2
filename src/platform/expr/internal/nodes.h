// The node classes of the compiled tree. Internal to the compiler.
#pragma once

#include <optional>

#include "platform/expr/fields.h"
#include "platform/expr/internal/tree.h"

namespace vk::expr::detail {

class Literal final : public Node {
public:
    Literal(size_t pos, Value v) : Node(pos), value(std::move(v)) {}
    Value eval(Env&) const override { return value; }
    const Value* constant() const override { return &value; }
    Value value;
};

class ArrayLit final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    std::vector<NodePtr> items;  // null: an empty element
};

class ListNode final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    std::vector<NodePtr> items;  // at least one
};

class BlockLit final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    size_t params = 0;
    NodePtr body;
    std::string text;
};

// A parameter of this block (up = 0) or of an enclosing one.
class Local final : public Node {
public:
    Local(size_t pos, int up, size_t index) : Node(pos), up(up), index(index) {}
    Value eval(Env& env) const override;
    bool assignable() const override { return true; }
    bool referable() const override { return true; }
    void store(Env& env, Value v) const override;
    Value& slot(Env& env) const;
    int up;
    size_t index;
};

class MemVar final : public Node {
public:
    MemVar(size_t pos, std::string n) : Node(pos), name(std::move(n)) {}
    Value eval(Env& env) const override;
    bool assignable() const override { return true; }
    bool referable() const override { return true; }
    void store(Env& env, Value v) const override;
    std::string name;  // upper case
};

// Where a field name was found the last time: valid while the area's generation stays the same.
class FieldCache {
public:
    int current_pos(FieldSource& fs, int area, std::string_view name) const;
    bool alias_pos(FieldSource& fs, std::string_view alias, std::string_view name, int* area, int* pos) const;

private:
    mutable bool valid_ = false;
    mutable int area_ = 0;
    mutable int pos_ = 0;
    mutable uint64_t gen_ = 0;
};

// FIELD->X (alias empty) or ALIAS->X.
class FieldRef final : public Node {
public:
    FieldRef(size_t pos, std::string a, std::string n) : Node(pos), alias(std::move(a)), name(std::move(n)) {}
    Value eval(Env& env) const override;
    bool assignable() const override { return true; }
    void store(Env& env, Value v) const override;
    bool locate(int* area, int* pos) const;
    std::string alias;
    std::string name;
    FieldCache cache;
};

// A bare name: a field of the current area, else a memory variable.
class Name final : public Node {
public:
    Name(size_t pos, std::string n, bool user) : Node(pos), name(std::move(n)), user(user) {}
    Value eval(Env& env) const override;
    bool assignable() const override { return true; }
    bool referable() const override { return true; }
    void store(Env& env, Value v) const override;
    Value eval_ref(Env& env) const override;
    void store_ref(Env& env, Value v) const override;
    int field(FieldSource& fs, int* area) const;
    std::string name;
    bool user;
    FieldCache cache;
};

class Index final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    bool assignable() const override { return true; }
    void store(Env& env, Value v) const override;
    Value* element(Env& env, Value* base_out, bool assigning) const;
    NodePtr base;
    NodePtr index;
};

class Call final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    std::string name;           // upper case
    std::vector<NodePtr> args;  // null: an omitted argument
    std::vector<bool> by_ref;
    // The function as entered when the text was compiled (its trust checked then); a name not yet entered is
    // looked up at each call.
    NativeFunction fn;
    Value (*direct)(Args) = nullptr;  // the plain function behind fn, when it is one
};

class IfNode final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    NodePtr cond, yes, no;
};

enum class Op { Add, Sub, Mul, Div, Mod, Pow, Contains, Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

class Binary final : public Node {
public:
    Binary(size_t pos, Op op) : Node(pos), op(op) {}
    Value eval(Env& env) const override;
    Op op;
    NodePtr left, right;
};

// The operators of Binary on two values.
Value binary_value(Op op, Value a, const Value& b);

// A comparison of a field of the current area (FIELD->X) with a literal text or number, the usual condition of
// filters: the field is compared where the record holds it, without building its value, whenever the field source
// offers that; anything else takes the general path of Binary.
class FieldCompare final : public Node {
public:
    FieldCompare(size_t pos, Op op, std::unique_ptr<FieldRef> f, Value c)
        : Node(pos), op(op), field(std::move(f)), constant(std::move(c)) {
        slot.name = field->name;
        if (constant.is_number()) number = constant.num();
        if (constant.is_text()) text = constant.text();
    }
    Value eval(Env& env) const override;
    // The comparison read from the record into `result`; false when it takes the general path (eval()).
    bool quick(bool& result) const;
    Op op;
    std::unique_ptr<FieldRef> field;
    Value constant;
    mutable FieldSlot slot;

private:
    // The constant as the quick comparison reads it.
    std::optional<double> number;
    std::optional<std::string> text;
};

class Logic final : public Node {
public:
    Logic(size_t pos, bool is_and) : Node(pos), is_and(is_and) {}
    Value eval(Env& env) const override;
    // Sets the operands; a field comparison among them is asked for its truth without building a value.
    void set(NodePtr l, NodePtr r);
    bool is_and;
    NodePtr left, right;

private:
    bool side(const Node& n, const FieldCompare* compare, Env& env) const;
    const FieldCompare* left_compare = nullptr;
    const FieldCompare* right_compare = nullptr;
};

class Not final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    NodePtr operand;
};

class Unary final : public Node {
public:
    Unary(size_t pos, bool negate) : Node(pos), negate(negate) {}
    Value eval(Env& env) const override;
    bool negate;
    NodePtr operand;
};

class Assign final : public Node {
public:
    using Node::Node;
    Value eval(Env& env) const override;
    NodePtr target, value;
    std::optional<Op> op;  // compound assignment
};

class IncDec final : public Node {
public:
    IncDec(size_t pos, int delta, bool prefix) : Node(pos), delta(delta), prefix(prefix) {}
    Value eval(Env& env) const override;
    NodePtr target;
    int delta;
    bool prefix;
};

}  // namespace vk::expr::detail
