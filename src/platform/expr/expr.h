// The expression compiler: text in the table engine's expression syntax becomes code compiled once and evaluated
// many times (index keys, FOR conditions, filters, user conditions, code blocks built from text, menu actions).
//
// Grammar, loosest binding first: ":=" (and "+=" "-=" "*=" "/="), ".OR.", ".AND.", ".NOT." / "!", the comparisons
// "=" "==" "!=" "<>" "#" "<" "<=" ">" ">=" "$", "+" "-", "*" "/" "%", "**" / "^", unary "-" "+" "++" "--", then
// subscripts a[i] / a[i, j] and postfix "++" "--". Operands: numbers, texts in "..." '...' or [...], .T. .F. (also
// .Y. .N.), NIL, arrays {1, "a"}, blocks {|a, b| e1, e2}, calls F(x, @y), parentheses (e1, e2), names. A name is a
// block parameter, else a field of the current work area, else a memory variable; FIELD->X (also _FIELD->X) is a
// field of the current area, ALIAS->X a field of the area with that alias, M->X (also MEMVAR->X) a memory variable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calls/error.h"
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

// Limits that keep any text, however malformed, from exhausting the stack or the memory.
inline constexpr size_t kMaxTextLength = 65535;   // of an expression's source
inline constexpr int kMaxNesting = 200;           // of parentheses, calls, arrays and unary operators
inline constexpr size_t kMaxValueLength = 16u << 20;  // of a text or array a function or operator builds

// Compiles an expression (or a code block "{|a, b| ...}", which evaluates to a block). With Trust::User only
// functions registered as safe for user texts may be called, and fields may not be assigned; anything else is a
// compile error.
CompileResult compile(std::string_view text, Trust trust = Trust::Program);

// Evaluates compiled code; run-time errors go to the installed error handler, whose answer becomes the value of
// the failed operation. Null code raises a syntax error.
Value eval(const Code& code);

// The source text of compiled code.
const std::string& text_of(const Code& code);

// The parts of a key that joins fields of the current work area with "+", each a field (a bare name or FIELD->NAME)
// or DTOS of one: the names in upper case, in order, and whether DTOS is applied; no value for any other code. Lets
// the table engine build such a key from the record's bytes (the caller checks the fields' types).
struct KeyPart {
    std::string name;
    bool dtos = false;
};
std::optional<std::vector<KeyPart>> key_parts(const Code& code);

// The fields compiled code reads (upper case, as written), when its value depends on nothing else: it holds only
// literals, fields of the current area (bare names, FIELD->X), operators, comparisons, conditions and calls of the
// library's pure functions (their result a matter of their arguments alone). A bare name is listed as a field; the
// caller, who knows the table, must count one that is no field of it as a memory variable. No value: the code may
// depend on anything else (variables, other areas, settings, other functions).
std::optional<std::vector<std::string>> fields_read(const Code& code);

// Calls a block value with the arguments (slots the block may change, for callers that pass by reference); a
// value that is not a block raises an argument error.
Value eval_block(const Value& block, Args args);

// Protected evaluation: compile errors and run-time errors come back as an error object instead of reaching the
// installed handler.
struct Outcome {
    Value value;      // NIL on failure
    ErrorInfo error;  // filled on failure
    bool ok = false;
    explicit operator bool() const { return ok; }
};
Outcome eval_protected(const Code& code);
Outcome eval_protected(std::string_view text, Trust trust);
// The error object of a failed compilation (genCode 7, the message as description, the text as operation).
ErrorInfo compile_error_info(std::string_view text, const CompileResult& result);

// The trust of the code being evaluated: User while any user text (or a block compiled from one) runs. Functions
// that compile text themselves (TYPE) compile at this level.
Trust current_trust();

// Settings of the language.
struct Settings {
    bool exact = false;  // exact comparison: "=" and the orderings compare whole texts (trailing blanks ignored)
    int decimals = 2;    // decimals of a division or power result
};
Settings& settings();

// The comparisons of the language, for code that compares values as expressions do. equal() is "=" (the prefix
// rule for texts while exact comparison is off); order() is the sign of a <=> b for two values of the same type
// (texts by the program's one text order, the prefix rule applied likewise). Values of different types are
// unequal and order by type.
bool equal(const Value& a, const Value& b);
int order(const Value& a, const Value& b);

}  // namespace vk::expr
