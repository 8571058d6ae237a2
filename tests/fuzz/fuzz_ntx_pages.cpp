// Index header and page readers and the B-tree updates: any bytes as the index of a small table open with a
// clear error, or walk, seek, take inserts and removals and check, never crash or hang.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/functions.h"
#include "platform/os/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vk;
    static const std::filesystem::path dir = [] {
        register_platform_functions();
        auto d = std::filesystem::temp_directory_path() / ("vk_fuzz_ntx_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        os::set_root(d);
        return d;
    }();
    // The same small table each time (the updates below change it): built once, then written back from memory.
    static const std::string table = [] {
        ErrorInfo failure;
        run_protected([&] {
            dbf::create("T", {{"NAME", 'C', 10, 0}});
            dbf::OpenOptions exclusive;
            exclusive.exclusive = true;
            dbf::use("T", exclusive);
            for (int i = 0; i < 40; ++i) {
                dbf::append();
                dbf::put(1, Value("K" + std::to_string(i * 7 % 40)));
            }
            dbf::close();
        }, &failure);
        std::ifstream in(dir / "T.DBF", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    ErrorInfo failure;
    std::ofstream(dir / "T.DBF", std::ios::binary | std::ios::trunc) << table;
    std::ofstream(dir / "T.NTX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    run_protected([&] {
        dbf::OpenOptions exclusive;  // no lock calls: the page readers and updates are what is fuzzed
        exclusive.exclusive = true;
        if (!dbf::use("T", exclusive) || !dbf::add_index("T")) return;
        int n = 0;
        for (dbf::go_top(); !dbf::eof() && n < 500; dbf::skip()) ++n;
        for (dbf::go_bottom(); !dbf::bof() && n < 1000; dbf::skip(-1)) ++n;
        dbf::seek(Value("K2"), true);
        dbf::seek(Value("K3"), false, true);
        for (int i = 0; i < 5; ++i) {
            dbf::go_to(1 + i * 3);
            if (dbf::rlock()) dbf::put(1, Value("Z" + std::to_string(i)));
            dbf::append();
            dbf::put(1, Value("A" + std::to_string(i)));
        }
        dbf::unlock();
    }, &failure);
    dbf::close_all();
    if (size % 4 == 0) run_protected([&] { dbf::check("T", {"T"}); }, &failure);
    return 0;
}
