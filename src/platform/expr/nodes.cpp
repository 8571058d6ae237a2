// The nodes of the compiled tree and their evaluation; blocks; the public evaluation entry points.
#include "platform/expr/internal/nodes.h"

#include <cmath>
#include <cstring>

#include "platform/expr/fields.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"

namespace vk::expr {
namespace detail {

namespace {
// Each of these is thread_local, so evaluations on different threads keep separate depth, stack
// anchor, call count and trust.
thread_local int call_depth_now = 0;
thread_local const char* stack_anchor = nullptr;
thread_local uint64_t block_calls = 0;  // within the outermost evaluation
thread_local Trust trust_now = Trust::Program;

// Block calls nest at most this deep, use at most this much stack below the outermost evaluation, and number at
// most this many within it (so nested loops over large arrays end with an error instead of running for hours).
constexpr int kMaxCallDepth = 2000;
// 2L << 20 is 2 MiB of stack below the anchor.
constexpr long kMaxStack = 2L << 20;
constexpr uint64_t kMaxBlockCalls = 10'000'000;

Value not_logical(int sub, std::string_view op, const Value& a) {
    // arg_error may return a value to use in place of the failed one. When that value is not
    // logical, false is used so the caller can still read a logical.
    Value answer = arg_error(sub, op, {a});
    return answer.is_logical() ? answer : Value(false);
}

Value no_variable(const std::string& name) {
    return fail(gen::kNoVar, 1003, name, "Variable does not exist");
}

}  // namespace

DepthGuard::DepthGuard() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    // Only the outermost guard (depth 0) records the stack anchor and resets the call count, so
    // the limits are measured per outermost evaluation.
    if (call_depth_now == 0) {
        stack_anchor = here;
        block_calls = 0;
    }
    ++call_depth_now;
    // Stack use is the anchor's address minus the current frame's address. Because || stops early,
    // the call count is not increased once the depth or stack limit is already exceeded.
    exceeded_ = call_depth_now > kMaxCallDepth || stack_anchor - here > kMaxStack || ++block_calls > kMaxBlockCalls;
}

// The depth is decreased even when the guard was exceeded, so depth stays balanced with the
// constructor.
DepthGuard::~DepthGuard() { --call_depth_now; }

TrustScope::TrustScope(Trust trust) : saved_(trust_now) {
    // Trust can only be lowered here: a block from program code called inside a user evaluation
    // still runs at User. The destructor restores the trust that was saved.
    if (trust == Trust::User) trust_now = Trust::User;
}

TrustScope::~TrustScope() { trust_now = saved_; }

static Value too_deep() { return fail(gen::kLimit, 1100, "EVAL", "Evaluation nested too deeply or too long"); }

// ---- operands

Value ArrayLit::eval(Env& env) const {
    auto array = std::make_shared<Array>();
    array->reserve(items.size());
    // An empty item slot becomes NIL.
    for (const auto& item : items) array->push_back(item ? item->eval(env) : Value());
    return Value(std::move(array));
}

Value ListNode::eval(Env& env) const {
    // Every item but the last is evaluated only for its side effects, and the last gives the
    // value; items must not be empty.
    for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval(env);
    return items.back()->eval(env);
}

namespace {
// A block created by evaluating a block literal. It holds the owning Code, which keeps the tree
// that node_ points into alive, and the frame of the enclosing locals.
class CodeBlock final : public Block {
public:
    CodeBlock(Code owner, const BlockLit* node, std::shared_ptr<Frame> captured)
        : owner_(std::move(owner)), node_(node), captured_(std::move(captured)) {}

    Value call(Args args) override {
        DepthGuard guard;
        if (guard.exceeded()) return too_deep();
        TrustScope trust(owner_->trust);
        auto frame = std::make_shared<Frame>();
        frame->slots.resize(node_->params);
        // Parameters with no argument stay NIL, and arguments beyond the parameters are ignored.
        const size_t n = std::min(args.size(), node_->params);
        for (size_t i = 0; i < n; ++i) frame->slots[i] = args[i];
        // The parent link lets a Local with up > 0 reach the locals of enclosing blocks.
        frame->parent = captured_;
        Env env{frame, &owner_};
        Value result = node_->body->eval(env);
        // Parameter values are written back into the argument slots, so Call::eval can store them
        // into by-reference variables.
        for (size_t i = 0; i < n; ++i) args[i] = frame->slots[i];
        return result;
    }

    std::string text() const override { return node_->text; }

private:
    Code owner_;
    const BlockLit* node_;
    std::shared_ptr<Frame> captured_;
};
}  // namespace

Value BlockLit::eval(Env& env) const {
    // Each evaluation makes a new block that captures the current frame, so blocks made in
    // different calls see different locals.
    return Value(BlockRef(std::make_shared<CodeBlock>(*env.owner, this, env.frame)));
}

Value& Local::slot(Env& env) const {
    Frame* f = env.frame.get();
    // Walks up the frame chain up times to reach the frame that declared the local.
    for (int i = 0; i < up; ++i) f = f->parent.get();
    return f->slots[index];
}

Value Local::eval(Env& env) const { return slot(env); }

void Local::store(Env& env, Value v) const { slot(env) = std::move(v); }

Value MemVar::eval(Env&) const {
    if (const Value* v = vars().find(name)) return *v;
    return no_variable(name);
}

void MemVar::store(Env&, Value v) const { vars().set(name, std::move(v)); }

int FieldCache::current_pos(FieldSource& fs, int area, std::string_view name) const {
    const uint64_t g = fs.generation(area);
    // The field position is looked up again only when the area or the area's generation changes;
    // otherwise the cached position is reused. A position of 0 means the field does not exist.
    if (area != area_ || g != gen_ || !valid_) {
        area_ = area;
        gen_ = g;
        pos_ = fs.field_pos(area, name);
        valid_ = true;
    }
    return pos_;
}

bool FieldCache::alias_pos(FieldSource& fs, std::string_view alias, std::string_view name, int* area,
                           int* pos) const {
    if (!valid_ || area_ == 0 || fs.generation(area_) != gen_) {
        const int a = fs.area_of_alias(alias);
        // An unknown alias (area 0) returns false and leaves the cache as it was.
        if (a == 0) return false;
        area_ = a;
        gen_ = fs.generation(a);
        pos_ = fs.field_pos(a, name);
        valid_ = true;
    }
    *area = area_;
    *pos = pos_;
    return true;
}

// When the error is raised, false is returned, so eval gives NIL and store writes nothing.
bool FieldRef::locate(int* area, int* pos) const {
    FieldSource& fs = field_source();
    if (alias.empty()) {
        *area = fs.current_area();
        if (*area == 0) {
            fail(gen::kNoTable, 1002, name, "Work area not in use");
            return false;
        }
        *pos = cache.current_pos(fs, *area, name);
    } else if (!cache.alias_pos(fs, alias, name, area, pos)) {
        fail(gen::kNoTable, 1002, alias, "Alias does not exist");
        return false;
    }
    if (*pos == 0) {
        // The message names the field as ALIAS->NAME, or as FIELD->NAME when there is no alias.
        fail(gen::kNoVar, 1003, (alias.empty() ? "FIELD" : alias) + "->" + name, "Field does not exist");
        return false;
    }
    return true;
}

Value FieldRef::eval(Env&) const {
    int area = 0, pos = 0;
    if (!locate(&area, &pos)) return Value();
    return field_source().field_get(area, pos);
}

void FieldRef::store(Env&, Value v) const {
    int area = 0, pos = 0;
    if (locate(&area, &pos)) field_source().field_put(area, pos, v);
}

int Name::field(FieldSource& fs, int* area) const {
    *area = fs.current_area();
    // Gives 0 both when no work area is in use and when the current area has no such field.
    return *area ? cache.current_pos(fs, *area, name) : 0;
}

Value Name::eval(Env&) const {
    FieldSource& fs = field_source();
    int area = 0;
    // A field of the current area takes precedence over a memory variable of the same name.
    if (const int pos = field(fs, &area)) return fs.field_get(area, pos);
    if (const Value* v = vars().find(name)) return *v;
    return no_variable(name);
}

void Name::store(Env&, Value v) const {
    FieldSource& fs = field_source();
    int area = 0;
    if (const int pos = field(fs, &area)) {
        // In user expressions a name that resolves to a field cannot be assigned; the read-only
        // error is raised and nothing is written.
        if (user) {
            fail(gen::kReadOnly, 1005, name, "Fields may not be assigned in user expressions");
            return;
        }
        fs.field_put(area, pos, v);
        return;
    }
    // A name that is not a field is set as a memory variable.
    vars().set(name, std::move(v));
}

// A memory variable passed by reference: the variable itself, never a field of that name.
Value Name::eval_ref(Env&) const {
    if (const Value* v = vars().find(name)) return *v;
    return no_variable(name);
}

void Name::store_ref(Env&, Value v) const { vars().set(name, std::move(v)); }

Value* Index::element(Env& env, Value* base_out, bool assigning) const {
    *base_out = base->eval(env);
    const Value i = index->eval(env);
    const char* op = assigning ? "array assign" : "array access";
    if (!base_out->is_array() || !i.is_number()) {
        *base_out = arg_error(assigning ? 1069 : 1068, op, {*base_out, i});
        return nullptr;
    }
    const double n = i.num();
    // Indexes are 1-based and range-checked as doubles; 1.5 passes the check and the cast
    // truncates it to 1.
    if (n < 1 || n > static_cast<double>(base_out->size())) {
        *base_out = fail(gen::kBound, assigning ? 1133 : 1132, op, "Bound error", {*base_out, i});
        return nullptr;
    }
    return &base_out->at(static_cast<size_t>(n));
}

Value Index::eval(Env& env) const {
    Value holder;
    if (Value* e = element(env, &holder, false)) return *e;
    // On failure the error value itself becomes the result of the access.
    return holder;
}

void Index::store(Env& env, Value v) const {
    Value holder;
    // A failed assignment has already raised its error and discards v.
    if (Value* e = element(env, &holder, true)) *e = std::move(v);
}

// ---- calls

namespace {
// Argument slots: on the stack for the usual few, constructed only as far as they are filled.
class Slots {
public:
    // Up to eight arguments are constructed in place in the inline buffer. More go into a vector
    // reserved in advance, so its storage never moves while it is being filled.
    explicit Slots(size_t n) : n_(n) {
        if (n > kInline) heap_.reserve(n);
    }
    ~Slots() {
        // Only the inline slots actually constructed (count_) are destroyed by hand; the vector
        // destroys its own.
        if (n_ <= kInline)
            for (size_t i = 0; i < count_; ++i) data()[i].~Value();
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    void push(Value v) {
        if (n_ <= kInline) new (data() + count_) Value(std::move(v));
        else heap_.push_back(std::move(v));
        ++count_;
    }
    void push_nil() {
        if (n_ <= kInline) new (data() + count_) Value();
        else heap_.emplace_back();
        ++count_;
    }
    Value* data() { return n_ <= kInline ? reinterpret_cast<Value*>(inline_) : heap_.data(); }
    Args args() { return Args(data(), count_); }

private:
    static constexpr size_t kInline = 8;
    alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
    std::vector<Value> heap_;
    size_t n_, count_ = 0;
};
}  // namespace

Value Call::eval(Env& env) const {
    Slots slots(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        // A missing argument becomes NIL. A by-reference argument is read through eval_ref, so it
        // names the memory variable, never a field.
        if (!args[i]) slots.push_nil();
        else slots.push(by_ref[i] ? args[i]->eval_ref(env) : args[i]->eval(env));
    }
    Value result;
    if (fn) {
        CallScope scope(name, std::source_location());
        // The direct pointer is preferred over fn when both are set.
        result = direct ? direct(slots.args()) : fn(slots.args());
    } else {
        // Not entered when compiled (only program texts may do that): found now, or the registry raises.
        result = registry().call(name, slots.args());
    }
    for (size_t i = 0; i < args.size(); ++i)
        if (by_ref[i]) args[i]->store_ref(env, std::move(slots.data()[i]));
    return result;
}

Value IfNode::eval(Env& env) const {
    Value c = cond->eval(env);
    // A non-logical condition raises error 1066, and the substitute value decides the branch.
    if (!c.is_logical()) c = not_logical(1066, "IIF", c);
    // Only the chosen branch is evaluated, and a missing branch gives NIL.
    if (c.logical()) return yes ? yes->eval(env) : Value();
    return no ? no->eval(env) : Value();
}

// ---- operators

Value Binary::eval(Env& env) const {
    Value a = left->eval(env);
    Value right_value;
    const Value* constant = right->constant();
    // A constant right operand is used where it lies, without evaluating or copying it.
    const Value& b = constant ? *constant : (right_value = right->eval(env));
    return binary_value(op, std::move(a), b);
}

namespace {

bool compare_numbers(Op op, double x, double y) {
    switch (op) {
        case Op::Eq:
        case Op::ExactEq: return x == y;
        case Op::Ne: return x != y;
        case Op::Lt: return x < y;
        case Op::Le: return x <= y;
        case Op::Gt: return x > y;
        // The default case stands for Ge; callers only pass comparison operators.
        default: return x >= y;
    }
}

}  // namespace

Value binary_value(Op op, Value a, const Value& b) {
    // The frequent comparisons of filters and conditions, without the general operator's dispatch.
    if (a.is_number() && b.is_number() && op >= Op::Eq) return Value(compare_numbers(op, a.num(), b.num()));
    if (op == Op::Eq && a.is_text() && b.is_text() && !settings().exact) {
        const std::string &x = a.text(), &y = b.text();
        // Non-exact text equality is a prefix test: "abc" = "ab" is true, "ab" = "abc" is false,
        // and an empty right side matches any text.
        return Value(x.size() >= y.size() && x.compare(0, y.size(), y) == 0);
    }
    switch (op) {
        case Op::Add: return op_add(std::move(a), b);
        case Op::Sub: return op_sub(std::move(a), b);
        case Op::Mul: return op_mul(a, b);
        case Op::Div: return op_div(a, b);
        case Op::Mod: return op_mod(a, b);
        case Op::Pow: return op_pow(a, b);
        case Op::Contains: return op_contains(a, b);
        case Op::Eq: return op_rel(Rel::Eq, a, b);
        case Op::ExactEq: return op_rel(Rel::ExactEq, a, b);
        case Op::Ne: return op_rel(Rel::Ne, a, b);
        case Op::Lt: return op_rel(Rel::Lt, a, b);
        case Op::Le: return op_rel(Rel::Le, a, b);
        case Op::Gt: return op_rel(Rel::Gt, a, b);
        case Op::Ge: return op_rel(Rel::Ge, a, b);
    }
    // Reached only for an operator value not listed above.
    return Value();
}

// Compares the current record's field view directly, without building a Value. It handles a
// numeric field against a number, or a character field in non-exact equality against a text;
// otherwise it returns false so the caller takes the general path.
bool FieldCompare::quick(bool& result) const {
    FieldView v;
    if (!field_source().current_field_view(slot, v)) return false;
    if (v.type == 'N' && number) {
        result = compare_numbers(op, v.number, *number);
        return true;
    }
    if (v.type == 'C' && op == Op::Eq && text && !settings().exact) {
        // The stored field "SMITH     " equals "SMITH", because only the constant's length is
        // compared.
        result = v.text.size() >= text->size() && std::memcmp(v.text.data(), text->data(), text->size()) == 0;
        return true;
    }
    return false;
}

Value FieldCompare::eval(Env& env) const {
    bool result = false;
    if (quick(result)) return Value(result);
    return binary_value(op, field->eval(env), constant);
}

void Logic::set(NodePtr l, NodePtr r) {
    left = std::move(l);
    right = std::move(r);
    // The FieldCompare casts are done once here, so evaluation does not repeat dynamic_cast on
    // each row.
    left_compare = dynamic_cast<const FieldCompare*>(left.get());
    right_compare = dynamic_cast<const FieldCompare*>(right.get());
}

bool Logic::side(const Node& n, const FieldCompare* compare, Env& env) const {
    bool result = false;
    if (compare && compare->quick(result)) return result;
    Value v = n.eval(env);
    // A non-logical operand raises 1078 for .AND. or 1079 for .OR., and the substitute value is
    // used.
    if (!v.is_logical()) v = not_logical(is_and ? 1078 : 1079, is_and ? ".AND." : ".OR.", v);
    return v.logical();
}

Value Logic::eval(Env& env) const {
    // Short circuit: a false left side of .AND. gives false, and a true left side of .OR. gives
    // true, without evaluating the right side.
    if (side(*left, left_compare, env) != is_and) return Value(!is_and);  // decided by the left operand
    return Value(side(*right, right_compare, env));
}

Value Not::eval(Env& env) const {
    Value a = operand->eval(env);
    if (!a.is_logical()) a = not_logical(1077, ".NOT.", a);
    return Value(!a.logical());
}

Value Unary::eval(Env& env) const {
    Value a = operand->eval(env);
    if (negate) return op_neg(a);
    if (a.is_number()) return a;
    // Unary plus accepts only numbers and returns them unchanged.
    return arg_error(1080, "+", {a});
}

Value Assign::eval(Env& env) const {
    Value v = value->eval(env);
    if (op) {
        // A compound assignment reads the target first: x += 2 with x = 3 stores and returns 5.
        Value current = target->eval(env);
        switch (*op) {
            case Op::Add: v = op_add(std::move(current), v); break;
            case Op::Sub: v = op_sub(std::move(current), v); break;
            case Op::Mul: v = op_mul(current, v); break;
            case Op::Div: v = op_div(current, v); break;
            case Op::Mod: v = op_mod(current, v); break;
            case Op::Pow: v = op_pow(current, v); break;
            default: break;
        }
    }
    target->store(env, v);
    return v;
}

Value IncDec::eval(Env& env) const {
    Value old = target->eval(env);
    Value now;
    if (old.is_number()) {
        // A number keeps its decimals when it is increased or decreased.
        now = Value::number(old.num() + delta, old.number_info().decimals);
    } else if (old.is_date()) {
        now = op_add(old, Value(delta));
    } else {
        // Other types get the argument error's value, which is stored into the target like a
        // result.
        now = arg_error(delta > 0 ? 1086 : 1087, delta > 0 ? "++" : "--", {old});
    }
    target->store(env, now);
    // The prefix form gives the new value, the postfix form the old one.
    return prefix ? now : old;
}

}  // namespace detail

// ---- entry points

Trust current_trust() { return detail::trust_now; }

Value eval(const Code& code) {
    // A null Code gives syntax error 1449 instead of being evaluated.
    if (!code) return detail::fail(gen::kSyntax, 1449, "", "Expression not compiled");
    detail::DepthGuard guard;
    if (guard.exceeded()) return detail::too_deep();
    detail::TrustScope trust(code->trust);
    // Top-level code runs with no frame; only blocks create frames for their parameters.
    detail::Env env{nullptr, &code};
    return code->root->eval(env);
}

namespace {

// The field a node names on its own (a bare name or FIELD->NAME), empty when it is anything else.
std::string_view named_field(const detail::Node* n) {
    if (const auto* x = dynamic_cast<const detail::Name*>(n)) return x->name;
    const auto* f = dynamic_cast<const detail::FieldRef*>(n);
    return f && f->alias.empty() ? std::string_view(f->name) : std::string_view();
}

// Accepts only a sum of plain fields and DTOS(field) parts: NAME + DTOS(BIRTH) gives {NAME, false}
// and {BIRTH, true}. Anything else makes the whole expression unusable as a key.
bool collect_key_parts(const detail::Node* n, std::vector<KeyPart>& out) {
    using namespace detail;
    if (!n) return false;
    if (const auto* x = dynamic_cast<const Binary*>(n)) {
        return x->op == Op::Add && collect_key_parts(x->left.get(), out) && collect_key_parts(x->right.get(), out);
    }
    if (const auto* x = dynamic_cast<const Call*>(n)) {
        // DTOS must be the pure library function, with exactly one argument that is not by
        // reference.
        if (x->name != "DTOS" || x->args.size() != 1 || x->by_ref[0] || !is_pure_function(x->direct)) return false;
        const std::string_view name = named_field(x->args[0].get());
        if (name.empty()) return false;
        out.push_back(KeyPart{std::string(name), true});
        return true;
    }
    const std::string_view name = named_field(n);
    if (name.empty()) return false;
    out.push_back(KeyPart{std::string(name), false});
    return true;
}

// Adds the fields a node reads to `out`; false when its value may depend on anything else.
bool collect_fields(const detail::Node* n, std::vector<std::string>& out) {
    using namespace detail;
    if (!n) return true;
    if (dynamic_cast<const Literal*>(n)) return true;
    if (const auto* x = dynamic_cast<const Name*>(n)) {
        out.push_back(x->name);
        return true;
    }
    if (const auto* x = dynamic_cast<const FieldRef*>(n)) {
        if (!x->alias.empty()) return false;
        out.push_back(x->name);
        return true;
    }
    if (const auto* x = dynamic_cast<const FieldCompare*>(n)) return collect_fields(x->field.get(), out);
    if (const auto* x = dynamic_cast<const Binary*>(n)) return collect_fields(x->left.get(), out) && collect_fields(x->right.get(), out);
    if (const auto* x = dynamic_cast<const Logic*>(n)) return collect_fields(x->left.get(), out) && collect_fields(x->right.get(), out);
    if (const auto* x = dynamic_cast<const Not*>(n)) return collect_fields(x->operand.get(), out);
    if (const auto* x = dynamic_cast<const Unary*>(n)) return collect_fields(x->operand.get(), out);
    if (const auto* x = dynamic_cast<const IfNode*>(n)) {
        return collect_fields(x->cond.get(), out) && collect_fields(x->yes.get(), out) && collect_fields(x->no.get(), out);
    }
    if (const auto* x = dynamic_cast<const Call*>(n)) {
        if (!is_pure_function(x->direct)) return false;
        for (size_t i = 0; i < x->args.size(); ++i) {
            if (x->by_ref[i] || !collect_fields(x->args[i].get(), out)) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<KeyPart>> key_parts(const Code& code) {
    // Null code or a missing tree gives nullopt, the same as an expression that is not a key.
    if (!code || !code->root) return std::nullopt;
    std::vector<KeyPart> out;
    if (!collect_key_parts(code->root.get(), out)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> fields_read(const Code& code) {
    if (!code || !code->root) return std::nullopt;
    std::vector<std::string> out;
    if (!collect_fields(code->root.get(), out)) return std::nullopt;
    return out;
}

const std::string& text_of(const Code& code) {
    // A static empty text, so the returned reference stays valid for null code.
    static const std::string none;
    return code ? code->text : none;
}

Value eval_block(const Value& block, Args args) {
    // A value that is not a block, or a block value holding nothing, gives error 2017.
    if (!block.is_block() || !block.block()) return detail::arg_error(2017, "EVAL", {block});
    return block.block()->call(args);
}

Outcome eval_protected(const Code& code) {
    Outcome out;
    out.ok = run_protected([&] { out.value = eval(code); }, &out.error);
    // After a caught error the value is reset to NIL, so callers must read ok or error rather than
    // the value.
    if (!out.ok) out.value = Value();
    return out;
}

ErrorInfo compile_error_info(std::string_view text, const CompileResult& result) {
    ErrorInfo e;
    e.gen_code = gen::kSyntax;
    e.sub_code = 1449;
    e.description = result.error;
    e.operation = std::string(text);
    // The compile position is reported 1-based.
    e.args = {Value(text), Value(static_cast<double>(result.position + 1))};
    return e;
}

Outcome eval_protected(std::string_view text, Trust trust) {
    CompileResult compiled = compile(text, trust);
    // A text that does not compile comes back as an Outcome carrying the syntax error, without
    // being run.
    if (!compiled) {
        Outcome out;
        out.error = compile_error_info(text, compiled);
        return out;
    }
    return eval_protected(compiled.code);
}

}  // namespace vk::expr
