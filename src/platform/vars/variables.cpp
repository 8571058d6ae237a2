/*
 * Keeps memory variables in one table keyed by trimmed upper-case name, each entry a stack of
 * bindings whose last element is the visible one. Frames list the names declared at their depth.
 * Frame objects drive push_frame and pop_frame on the single vars() instance, so the calls must
 * nest; pop_frame drops only bindings at its own depth. release and release_all pop bindings
 * directly and keep the frame lists in step.
 */
#include "platform/vars/variables.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/text/cp852.h"

namespace vk {

// Each name has a stack of bindings: a public at depth 0 (at most one, at the bottom) and privates above it,
// innermost last. Each frame remembers the names it declared, to drop them when it ends.
struct Variables::Impl {
    struct Binding {
        int depth;  // 0: public; n: private of frame n
        Value value;
    };
    std::unordered_map<std::string, std::vector<Binding>> table;
    std::vector<std::vector<std::string>> frames;  // frames[0] is the outermost (run-level) private frame

    // The run-level frame makes this at least 1 while frames are balanced, so a private never gets
    // depth 0, the public's depth.
    int depth() const { return static_cast<int>(frames.size()); }
    // " name " and "NAME" reach the same binding.
    static std::string key(std::string_view name) { return text::upper(text::alltrim(name)); }
};

// The run-level frame lets privates be declared before any Frame exists.
Variables::Variables() : impl_(new Impl) { impl_->frames.emplace_back(); }

Variables::~Variables() { delete impl_; }

Variables& vars() {
    static Variables instance;
    return instance;
}

Value* Variables::find(std::string_view name) {
    auto it = impl_->table.find(Impl::key(name));
    if (it == impl_->table.end() || it->second.empty()) return nullptr;
    // The last binding is the innermost private, or the public when no private of that name is
    // left.
    return &it->second.back().value;
}

char Variables::type_of(std::string_view name) {
    const Value* v = find(name);
    return v ? v->type_letter() : 'U';
}

Value Variables::get(std::string_view name) {
    const Value* v = find(name);
    return v ? *v : Value();
}

Value& Variables::set(std::string_view name, Value value) {
    // Assigning never creates a public; an unknown name lands in the current frame.
    if (Value* v = find(name)) return *v = std::move(value);
    return declare_private(name, std::move(value));
}

Value& Variables::declare_private(std::string_view name, Value value) {
    std::string key = Impl::key(name);
    auto& bindings = impl_->table[key];
    const int depth = impl_->depth();
    // Redeclaring in the same frame only replaces the value, so the name is never listed twice in
    // that frame.
    if (!bindings.empty() && bindings.back().depth == depth) return bindings.back().value = std::move(value);
    impl_->frames.back().push_back(key);
    bindings.push_back({depth, std::move(value)});
    return bindings.back().value;
}

Value& Variables::declare_public(std::string_view name, Value value) {
    auto& bindings = impl_->table[Impl::key(name)];
    // An existing public is returned as it stands, and the given value is ignored.
    if (!bindings.empty() && bindings.front().depth == 0) return bindings.front().value;
    // A new public goes to the bottom, under any privates, so they still hide it.
    bindings.insert(bindings.begin(), {0, std::move(value)});
    return bindings.front().value;
}

void Variables::release(std::string_view name) {
    std::string key = Impl::key(name);
    auto it = impl_->table.find(key);
    if (it == impl_->table.end() || it->second.empty()) return;
    const int depth = it->second.back().depth;
    it->second.pop_back();
    // Removing the name's last occurrence from its frame's list keeps pop_frame from acting on it
    // later.
    if (depth > 0) {
        auto& names = impl_->frames[depth - 1];
        if (auto n = std::find(names.rbegin(), names.rend(), key); n != names.rend()) names.erase(std::next(n).base());
    }
    // Empty stacks are erased, so the table holds only names that still have a binding.
    if (it->second.empty()) impl_->table.erase(it);
}

void Variables::release_all(const std::vector<std::string>& keep) {
    // Names are gathered first because release erases table entries, which would break a loop over
    // the table.
    std::vector<std::string> names;
    for (const auto& [name, bindings] : impl_->table) {
        const bool kept = std::any_of(keep.begin(), keep.end(),
                                      [&](const std::string& k) { return Impl::key(k) == name; });
        if (!kept) names.push_back(name);
    }
    for (const auto& name : names) {
        while (find(name)) release(name);
    }
}

std::vector<Variables::Visible> Variables::visible(std::string_view mask, bool include) {
    std::map<std::string, Visible> sorted;  // a stable order: by name
    for (auto& [name, bindings] : impl_->table) {
        if (bindings.empty()) continue;
        if (text::wildcard_match(mask, name) != include) continue;
        // The pointers point into the binding stacks and hold only until that name's bindings
        // change.
        sorted.emplace(name, Visible{name, &bindings.back().value, bindings.back().depth == 0});
    }
    std::vector<Visible> out;
    out.reserve(sorted.size());
    for (auto& [name, v] : sorted) out.push_back(v);
    return out;
}

void Variables::push_frame() { impl_->frames.emplace_back(); }

void Variables::pop_frame() {
    const int depth = impl_->depth();
    for (const auto& name : impl_->frames.back()) {
        auto it = impl_->table.find(name);
        if (it == impl_->table.end()) continue;
        auto& bindings = it->second;
        // The depth check leaves any binding of another frame alone.
        if (!bindings.empty() && bindings.back().depth == depth) bindings.pop_back();
        if (bindings.empty()) impl_->table.erase(it);
    }
    // Popping the run-level frame as well would leave no frame for later declarations.
    impl_->frames.pop_back();
}

// Both ends act on vars(), so Frames must end in the reverse order of their creation, as nested
// scopes give.
Variables::Frame::Frame() { vars().push_frame(); }
Variables::Frame::~Frame() { vars().pop_frame(); }

}  // namespace vk
