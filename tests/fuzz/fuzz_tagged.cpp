// Typed value text reader: any text gives a value, never a crash; what was read writes back to a text that reads
// again to the same text form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "startup/tagged_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vk::startup;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t consumed = 0;
    const vk::Value first = from_tagged(input, &consumed);
    if (consumed > size) std::abort();
    const std::string text = to_tagged(first);
    size_t again = 0;
    const vk::Value second = from_tagged(text, &again);
    if (again != text.size() || to_tagged(second) != text) std::abort();
    return 0;
}
