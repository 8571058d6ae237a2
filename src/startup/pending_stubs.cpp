// Stand-ins for by-name functions whose subsystems have not been written yet. Each is entered only when no
// real function of that name is registered, and answers the neutral value its owner names; each owner removes
// its lines here when it lands.
#include "startup/pending_stubs.h"

#include <set>
#include <vector>
#include <string>

#include "platform/calls/registry.h"
#include "platform/text/cp852.h"

namespace vk::startup {

namespace {

// A stand-in: what is registered in the registry, so that a stand-in is told from a function built since.
struct StandIn {
    NativeFunction fn;
    Value operator()(Args args) const { return fn(args); }
};

// The names entered here, upper case.
std::set<std::string>& stand_ins() {
    static std::set<std::string> names;
    return names;
}

void enter(std::string_view name, NativeFunction fn) {
    if (registry().exists(name)) return;
    registry().add(name, StandIn{std::move(fn)});
    stand_ins().insert(text::upper(name));
}

void stub(std::string_view name, Value answer) {
    enter(name, [answer](Args) { return answer; });
}

}  // namespace

void register_pending_stubs() {
    // Typed value text and array files.
    stub("WRITEARRAY", Value(false));
    stub("A2S", Value(""));
    stub("S2A", Value());
    // Table catalogue and data sets.
    // Change register journalling around register edits.
}

bool is_pending(std::string_view name) {
    const FunctionEntry* entry = registry().find(name);
    return !entry || entry->fn.target<StandIn>();
}

std::vector<std::string> pending_names() {
    std::vector<std::string> names;
    for (const std::string& name : stand_ins())
        if (registry().exists(name) && is_pending(name)) names.push_back(name);
    return names;
}

}  // namespace vk::startup
