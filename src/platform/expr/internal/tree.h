// The compiled form of an expression: a tree of nodes, each evaluating itself. Internal to the compiler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/expr/expr.h"

namespace vk::expr {

namespace detail {

// The parameters of one call of a block; a block made inside another keeps its maker's frame.
struct Frame {
    std::vector<Value> slots;
    std::shared_ptr<Frame> parent;
};

struct Env {
    std::shared_ptr<Frame> frame;  // innermost block's parameters, null outside blocks
    const Code* owner;             // the compiled code the tree belongs to (blocks keep it alive)
};

class Node {
public:
    explicit Node(size_t pos) : pos(pos) {}
    virtual ~Node() = default;
    virtual Value eval(Env& env) const = 0;
    // Assignable nodes (names, fields, parameters, subscripts) store a value.
    virtual bool assignable() const { return false; }
    virtual void store(Env&, Value) const {}
    // Nodes that a call may pass by reference (parameters and memory variables), read and written back.
    virtual bool referable() const { return false; }
    virtual Value eval_ref(Env& env) const { return eval(env); }
    virtual void store_ref(Env& env, Value v) const { store(env, std::move(v)); }
    // A literal's value, read without copying.
    virtual const Value* constant() const { return nullptr; }

    size_t pos;
    int height = 1;
};
using NodePtr = std::unique_ptr<Node>;

// Run-time error of an operator or function, answered by the installed handler.
Value fail(int gen_code, int sub_code, std::string_view operation, std::string_view description,
           std::vector<Value> args = {});
Value arg_error(int sub_code, std::string_view operation, std::vector<Value> args);

// The operators (each raises its own errors).
Value op_add(Value a, const Value& b);
Value op_sub(Value a, const Value& b);
Value op_mul(const Value& a, const Value& b);
Value op_div(const Value& a, const Value& b);
Value op_mod(const Value& a, const Value& b);
Value op_pow(const Value& a, const Value& b);
Value op_neg(const Value& a);
Value op_contains(const Value& a, const Value& b);
enum class Rel { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };
Value op_rel(Rel rel, const Value& a, const Value& b);

// Whole numbers taken from doubles without undefined conversions (NaN gives 0; out of range is clamped).
long long to_ll(double d);
int to_int(double d);

// The evaluation guard: too deep a nesting of block calls raises a limit error instead of overflowing the stack.
class DepthGuard {
public:
    DepthGuard();
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool exceeded() const { return exceeded_; }

private:
    bool exceeded_ = false;
};

// Sets the evaluation trust for a scope (User stays User inside).
class TrustScope {
public:
    explicit TrustScope(Trust trust);
    ~TrustScope();
    TrustScope(const TrustScope&) = delete;
    TrustScope& operator=(const TrustScope&) = delete;

private:
    Trust saved_;
};

}  // namespace detail

class Compiled {
public:
    std::string text;
    Trust trust = Trust::Program;
    detail::NodePtr root;
    bool calls_outside = false;  // calls a function outside the standard library (TYPE gives "UI")
};

// Names of the standard library's functions (TYPE evaluates only texts that call nothing else).
bool is_standard_function(std::string_view upper_name);
// Whether a library function's result depends on its arguments alone (no settings, variables, clock or tables).
bool is_pure_function(Value (*fn)(Args));

}  // namespace vk::expr
