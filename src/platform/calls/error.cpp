/*
 * Keeps a stack of installed error handlers. raise_error hands each error to the innermost handler
 * and checks the answer against the error's can_* flags. It throws RuntimeError when no handler is
 * installed or the answer is not allowed. ErrorHandlerScope pushes and pops handlers, so they nest
 * with C++ scopes.
 */
#include "platform/calls/error.h"

#include <vector>

namespace vk {
namespace {
std::vector<ErrorHandler>& handlers() {
    static std::vector<ErrorHandler> stack;
    return stack;
}
}  // namespace

RuntimeError::RuntimeError(ErrorInfo info) : info_(std::move(info)) {
    what_ = info_.subsystem + "/" + std::to_string(info_.gen_code) + " " + info_.description;
    if (!info_.operation.empty()) what_ += ": " + info_.operation;
    if (!info_.filename.empty()) what_ += " (" + info_.filename + ")";
}

ErrorAnswer raise_error(ErrorInfo info) {
    auto& stack = handlers();
    if (stack.empty()) throw RuntimeError(std::move(info));
    // The handler runs with itself removed, so an error inside it does not loop back into it.
    ErrorHandler handler = stack.back();
    stack.pop_back();
    // Restore pushes the handler back when raise_error leaves, whether it returns or throws, so
    // the stack is the same afterwards.
    struct Restore {
        ErrorHandler h;
        ~Restore() { handlers().push_back(std::move(h)); }
    } restore{handler};
    ++info.tries;
    ErrorAnswer answer = handler(info);
    if (answer.kind == ErrorAnswer::Retry && !info.can_retry) throw RuntimeError(std::move(info));
    // A Substitute answer is accepted when the error allows either substituting or a default.
    if (answer.kind == ErrorAnswer::Substitute && !info.can_substitute && !info.can_default)
        throw RuntimeError(std::move(info));
    return answer;
}

void throw_error(ErrorInfo info) {
    // With every permission cleared, a Retry or Substitute answer throws inside raise_error, and a
    // Default answer falls through to the throw below.
    info.can_default = info.can_retry = info.can_substitute = false;
    raise_error(info);
    throw RuntimeError(std::move(info));
}

ErrorHandlerScope::ErrorHandlerScope(ErrorHandler handler) { handlers().push_back(std::move(handler)); }

ErrorHandlerScope::~ErrorHandlerScope() { handlers().pop_back(); }

}  // namespace vk
