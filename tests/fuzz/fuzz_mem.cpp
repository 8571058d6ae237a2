// Memory-variable file reader: any bytes give entries and perhaps a problem, never a crash; what was read writes
// back and reads again to the same entries, a name stored twice written once (the first name, the last value).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mem/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vk;
    const mem::Decoded first = mem::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<mem::Entry> once;
    for (const mem::Entry& e : first.entries) {
        bool seen = false;
        for (mem::Entry& o : once)
            if (mem::same_stored_name(o.name, e.name)) {
                o.value = e.value;
                seen = true;
                break;
            }
        if (!seen) once.push_back(e);
    }
    const mem::Decoded second = mem::decode(mem::encode(first.entries));
    if (!second.problem.empty() || second.entries.size() != once.size()) std::abort();
    for (size_t i = 0; i < once.size(); ++i) {
        const Value& a = once[i].value;
        const Value& b = second.entries[i].value;
        if (once[i].name != second.entries[i].name || a.type() != b.type()) std::abort();
        if (a.is_number()) {
            const double x = a.num(), y = b.num();
            if (std::memcmp(&x, &y, sizeof x) != 0) std::abort();
        } else if (!exact_equal(a, b)) {
            std::abort();
        }
    }
    return 0;
}
