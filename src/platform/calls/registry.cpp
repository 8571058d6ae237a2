/*
 * Holds the process-wide function table and the call stack. Names are upper-cased on add, remove
 * and lookup, so case never matters. Adding a name that is already present replaces its entry.
 * Each add or remove bumps a generation counter. call looks the name up and keeps a CallScope
 * frame on the stack while the function runs. For an unknown name, call raises an error and
 * returns the value of the handler's answer.
 */
#include "platform/calls/registry.h"

#include <unordered_map>

#include "platform/calls/error.h"
#include "platform/text/cp852.h"

namespace vk {

namespace {

class FnBlock final : public Block {
  public:
    explicit FnBlock(NativeFunction fn) : fn_(std::move(fn)) {}
    Value call(Args args) override { return fn_(args); }

  private:
    NativeFunction fn_;
};

}  // namespace

Value block_of(NativeFunction fn) {
    return Value(BlockRef(std::make_shared<FnBlock>(std::move(fn))));
}

struct Registry::Impl {
    std::unordered_map<std::string, FunctionEntry> entries;
    uint64_t generation = 0;
};

Registry::Impl& Registry::impl() const {
    static Impl instance;
    return instance;
}

Registry& registry() {
    static Registry instance;
    return instance;
}

void Registry::add(std::string_view name, NativeFunction fn, Trust trust) {
    std::string key = text::upper(name);
    // The stored name is the upper-cased key, so FunctionEntry::name always matches its map key.
    impl().entries[key] = FunctionEntry{key, std::move(fn), trust};
    ++impl().generation;
}

void Registry::remove(std::string_view name) {
    impl().entries.erase(text::upper(name));
    ++impl().generation;
}

uint64_t Registry::generation() const { return impl().generation; }

const FunctionEntry* Registry::find(std::string_view name) const {
    auto& entries = impl().entries;
    auto it = entries.find(text::upper(name));
    return it == entries.end() ? nullptr : &it->second;
}

Value Registry::call(std::string_view name, Args args) const {
    const FunctionEntry* entry = find(name);
    if (!entry) {
        ErrorInfo e;
        e.gen_code = gen::kNoFunc;
        e.sub_code = 1001;
        e.description = "Undefined function";
        e.operation = text::upper(name);
        e.can_default = true;
        return raise_error(std::move(e)).value;
    }
    CallScope scope(entry->name, std::source_location());
    return entry->fn(args);
}

namespace {
std::vector<CallFrame>& frames() {
    static std::vector<CallFrame> stack;
    return stack;
}
}  // namespace

CallScope::CallScope(std::string_view name, std::source_location where) {
    // The frame keeps a string_view, so the name must outlive the scope. Registry calls pass the
    // map entry's own string.
    frames().push_back({name, where.line()});
}

CallScope::~CallScope() { frames().pop_back(); }

std::string_view proc_name(size_t level) {
    const auto& f = frames();
    // Level counts down from the top. With three frames, level 0 is frames[2] and level 2 is
    // frames[0]. Level 3 gives an empty name.
    return level < f.size() ? f[f.size() - 1 - level].name : std::string_view();
}

uint32_t proc_line(size_t level) {
    const auto& f = frames();
    return level < f.size() ? f[f.size() - 1 - level].line : 0;
}

size_t call_depth() { return frames().size(); }

}  // namespace vk
