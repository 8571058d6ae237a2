// Registry files: any bytes are read as a hive or refused as damaged (bytes that are no UTF-8 among them),
// never a crash. A damaged file is left as it is; a readable one keeps every key it had when a value is
// written to it, and a key, name and value made of any bytes of the input read back as written from a file
// still sound.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/text/cp852.h"

namespace {

using namespace vk::os::reg;

const std::filesystem::path& hive() {
    static const std::filesystem::path file = [] {
        // A memory file system where there is one: the replay writes the file some thousands of times.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string dir = (base / "vk-fuzz-registry-XXXXXX").string();
        ::setenv("XDG_CONFIG_HOME", ::mkdtemp(dir.data()), 1);
        static const std::string made = dir;
        std::atexit([] { std::filesystem::remove_all(made); });
        return hive_file(Hive::CurrentUser);
    }();
    return file;
}

std::string contents() {
    std::ifstream in(hive(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::filesystem::create_directories(hive().parent_path());
    std::ofstream(hive(), std::ios::binary | std::ios::trunc) << bytes;
    std::vector<std::string> before;
    const Status read = sub_keys(Hive::CurrentUser, "", before);
    if (read != Status::Ok && read != Status::Damaged) std::abort();
    // Every write is synced to the disk: only some readable inputs try one, to keep the replay short.
    if (read == Status::Ok && size % 8 != 0) return 0;
    // Key, name and value from the input's own bytes, control characters and all.
    const std::string key = "Fuzz\\" + bytes.substr(0, 6) + "K", name = bytes.substr(0, 3),
                      value = bytes.substr(size / 2);
    const Status write = write_value(Hive::CurrentUser, key, name, vk::Value(value));
    if (read == Status::Damaged) {
        if (write != Status::Damaged || contents() != bytes) std::abort();
        return 0;
    }
    if (read != Status::Ok || write != Status::Ok) std::abort();
    std::vector<std::string> after;
    if (sub_keys(Hive::CurrentUser, "", after) != Status::Ok) std::abort();
    // Listed as the program reads them (a character outside its code page as "?"), so compared as lists.
    for (const std::string& name : before)
        if (std::find(after.begin(), after.end(), name) == after.end()) std::abort();
    vk::Value v;
    if (read_value(Hive::CurrentUser, key, name, v) != Status::Ok || v.text() != value) std::abort();
    if (!vk::text::valid_utf8(contents())) std::abort();
    return 0;
}
