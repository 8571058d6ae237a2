// The expression compiler over any text: a compile error or a value, never a crash or a hang. Texts are compiled
// at both trust levels and evaluated under protection with only the standard library entered (no function with
// effects outside the process); memory variables they make vanish after each input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/expr/expr.h"
#include "platform/expr/library.h"
#include "platform/vars/variables.h"

// Arrays and blocks are shared references: a text may build a cycle ("a := {}, AADD(a, a)") that is never
// freed, as it never is in the program either. Such leaks are not faults of the compiler, so leak checking is off.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (vk::expr::register_standard_functions(), true);
    (void)registered;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vk::Variables::Frame frame;
    for (vk::Trust trust : {vk::Trust::User, vk::Trust::Program}) {
        const vk::expr::CompileResult compiled = vk::expr::compile(text, trust);
        if (!compiled) {
            if (compiled.error.empty() || compiled.position > size) std::abort();
            continue;
        }
        if (vk::expr::text_of(compiled.code) != text) std::abort();
        const vk::expr::Outcome out = vk::expr::eval_protected(compiled.code);
        if (out.value.is_block()) {
            vk::Value args[2] = {vk::Value(1), vk::Value("a")};
            vk::run_protected([&] { vk::expr::eval_block(out.value, vk::Args(args, 2)); }, nullptr);
        }
    }
    return 0;
}
