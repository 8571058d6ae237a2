// Run-time errors: an error object, the installed handler that decides what a failed operation yields, and the
// exception that carries an error the handler did not resolve.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk {

// Generic error codes (genCode) of the error object.
namespace gen {
inline constexpr int kArg = 1;       // argument error
inline constexpr int kBound = 2;     // array bound
inline constexpr int kZeroDiv = 5;   // division by zero
inline constexpr int kNumErr = 6;    // numeric error
inline constexpr int kSyntax = 7;    // syntax error (compile)
inline constexpr int kNoFunc = 12;   // function not found
inline constexpr int kNoVar = 14;    // variable does not exist
inline constexpr int kOpen = 21;     // open error
inline constexpr int kCreate = 20;   // create error
inline constexpr int kClose = 22;
inline constexpr int kRead = 23;
inline constexpr int kWrite = 24;
inline constexpr int kPrint = 25;    // printer error
inline constexpr int kUnsupported = 30;
inline constexpr int kLimit = 31;
inline constexpr int kCorruption = 32;
inline constexpr int kDataType = 33;
inline constexpr int kDataWidth = 34;
inline constexpr int kNoTable = 35;  // work area not in use
inline constexpr int kNoOrder = 36;
inline constexpr int kShared = 37;
inline constexpr int kUnlocked = 38;
inline constexpr int kReadOnly = 39;
inline constexpr int kAppendLock = 40;
inline constexpr int kLock = 41;
}  // namespace gen

struct ErrorInfo {
    int severity = 2;  // 0 whocares, 1 warning, 2 error, 3 catastrophic
    std::string subsystem = "BASE";
    int sub_code = 0;
    int gen_code = 0;
    int os_code = 0;  // DOS numbering: 2 not found, 3 path not found, 5 access denied, 32 sharing ...
    std::string filename;
    std::string operation;
    std::string description;
    bool can_default = false;
    bool can_retry = false;
    bool can_substitute = false;
    int tries = 0;
    std::vector<Value> args;
};

// The handler's answer for one error.
struct ErrorAnswer {
    enum Kind { Default, Retry, Substitute } kind = Default;
    Value value;  // the failed operation's result for Substitute (and Default where it has one)
};

class RuntimeError : public std::exception {
public:
    explicit RuntimeError(ErrorInfo info);
    const ErrorInfo& info() const { return info_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ErrorInfo info_;
    std::string what_;
};

using ErrorHandler = std::function<ErrorAnswer(ErrorInfo&)>;

// Hands the error to the innermost installed handler and returns its answer. Without a handler, or when the
// handler gives up, RuntimeError is thrown. A Retry answer is only given where can_retry is set.
ErrorAnswer raise_error(ErrorInfo info);

// Raises and never returns a value: for errors no handler may resolve.
[[noreturn]] void throw_error(ErrorInfo info);

// Installs a handler for the lifetime of the scope (the innermost one receives errors).
class ErrorHandlerScope {
public:
    explicit ErrorHandlerScope(ErrorHandler handler);
    ~ErrorHandlerScope();
    ErrorHandlerScope(const ErrorHandlerScope&) = delete;
    ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;
};

// Runs fn with a handler that turns every error into a RuntimeError caught here; returns the error or nothing.
// The building block of protected evaluation.
template <class Fn>
bool run_protected(Fn&& fn, ErrorInfo* failure) {
    ErrorHandlerScope scope([](ErrorInfo& e) -> ErrorAnswer { throw RuntimeError(e); });
    try {
        fn();
        return true;
    } catch (const RuntimeError& e) {
        if (failure) *failure = e.info();
        return false;
    }
}

}  // namespace vk
