// Key scripts: any text is read or refused with a message naming the line, never a crash. A script read makes
// no event of code 0, and each of its lines reads alone to the same events.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    std::vector<vk::term::Event> events;
    std::string error;
    if (!vk::term::parse_script(script, events, error)) {
        if (!error.starts_with("line ")) std::abort();
        return 0;
    }
    std::vector<vk::term::Event> by_line;
    for (std::string_view rest = script; !rest.empty();) {
        const size_t nl = rest.find('\n');
        if (!vk::term::parse_script_line(rest.substr(0, nl), by_line, error)) std::abort();
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    if (by_line.size() != events.size()) std::abort();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].code == 0 || events[i].code != by_line[i].code || events[i].mods != by_line[i].mods)
            std::abort();
    return 0;
}
