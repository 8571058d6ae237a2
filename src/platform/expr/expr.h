// The expression compiler: text in the table engine's expression syntax becomes code compiled once and evaluated
// many times (index keys, FOR conditions, filters, user conditions, code blocks built from text, menu actions).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/calls/registry.h"
#include "platform/value/value.h"

namespace vk::expr {

class Compiled;  // the compiled tree
using Code = std::shared_ptr<const Compiled>;

struct CompileResult {
    Code code;          // null on a compile error
    std::string error;  // the message of a compile error
    size_t position = 0;
    explicit operator bool() const { return code != nullptr; }
};

// Compiles an expression (or a code block "{|a, b| ...}", which evaluates to a block). With Trust::User only
// functions registered as safe for user texts may be called; any other call is a compile error.
CompileResult compile(std::string_view text, Trust trust = Trust::Program);

// Evaluates compiled code; run-time errors go to the installed error handler, whose answer becomes the value.
Value eval(const Code& code);

// The source text of compiled code.
const std::string& text_of(const Code& code);

}  // namespace vk::expr
