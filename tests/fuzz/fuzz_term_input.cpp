// Terminal input decoding: any bytes give key and mouse events or are dropped, never a crash, and the events
// do not depend on how the bytes were split between reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/term/keys.h"

namespace {

std::vector<vk::term::Event> decode(std::string_view bytes, size_t chunk) {
    vk::term::InputDecoder d;
    std::vector<vk::term::Event> out;
    vk::term::Event ev;
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        d.feed(bytes.substr(i, chunk));
        while (d.next(ev)) out.push_back(ev);
    }
    while (d.next(ev, true)) out.push_back(ev);
    if (d.pending()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = decode(bytes, bytes.size() + 1);
    const auto split = decode(bytes, 1 + size % 5);
    if (whole.size() != split.size()) std::abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        const auto& a = whole[i];
        const auto& b = split[i];
        if (a.code == 0 || a.code != b.code || a.mods != b.mods || a.row != b.row || a.col != b.col) std::abort();
    }
    return 0;
}
