// Table header, record and memo readers: any bytes as a table (and as its DBT and FPT memo files) open with a
// clear error or read field by field and check, never crash or hang.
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
        auto d = std::filesystem::temp_directory_path() / ("vk_fuzz_dbf_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        os::set_root(d);
        return d;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The same bytes as the table and as one of its memo files (the other one removed).
    const bool fpt = size > 0 && (data[0] & 1);
    std::ofstream(dir / "F.DBF", std::ios::binary) << bytes;
    std::ofstream(dir / (fpt ? "F.FPT" : "F.DBT"), std::ios::binary) << bytes;
    std::filesystem::remove(dir / (fpt ? "F.DBT" : "F.FPT"));
    ErrorInfo failure;
    run_protected([&] {
        if (!dbf::use("F")) return;
        const int fields = dbf::field_count();
        int records = 0;
        for (dbf::go_top(); !dbf::eof() && records < 200; dbf::skip(), ++records) {
            for (int i = 1; i <= fields; ++i) {
                ErrorInfo ignored;
                run_protected([&] { dbf::get(i); }, &ignored);
            }
        }
        dbf::go_bottom();
        dbf::skip(-1);
        dbf::close();
    }, &failure);
    dbf::close_all();
    if (size % 8 == 0) run_protected([&] { dbf::check("F", {}); }, &failure);
    return 0;
}
