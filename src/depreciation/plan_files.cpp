#include "depreciation/plan_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "tables/data_sets.h"

namespace vk::depreciation {

namespace {

constexpr const char* kTables[] = {"PLAM", "PLAP"};
constexpr const char* kOrders[] = {"PLM", "PLN", "PLDK", "PLDP", "PLND"};
constexpr int kSharingViolation = 32;

bool present(const std::string& path) { return std::filesystem::exists(os::to_host(path)); }

}  // namespace

std::vector<std::string> plan_file_paths(std::string_view year) {
    std::string dir = tables::SETDRVRPATH("ST_DAT");
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    std::vector<std::string> paths;
    for (const char* stem : kTables) paths.push_back(dir + stem + std::string(year) + ".DBF");
    for (const char* stem : kOrders) paths.push_back(dir + stem + std::string(year) + ".NTX");
    return paths;
}

bool plan_files_free(std::string_view year) {
    const std::vector<std::string> paths = plan_file_paths(year);
    const int selected = dbf::select();
    const int area = dbf::first_free(1);
    bool free = area > 0;
    for (size_t i = 0; free && i < std::size(kTables); ++i) {
        if (!present(paths[i])) continue;
        dbf::select(area);
        // Only a table another program holds stops the deletion; a damaged one is deleted all the same.
        ErrorInfo failure;
        if (!run_protected([&] { dbf::use(paths[i], {true, false, "PLANYEAR"}); }, &failure))
            free = failure.os_code != kSharingViolation;
        if (dbf::used(area)) dbf::close(area);
    }
    dbf::select(selected);
    return free;
}

bool plan_table_stub(const std::string& path) {
    // The smallest table: its 32-byte header, one field's 32 bytes and the end of the field list.
    constexpr uintmax_t kSmallestTable = 32 + 32 + 1;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(os::to_host(path), ec);
    return !ec && size < kSmallestTable;
}

bool remove_plan_stub(const std::string& path) {
    const std::filesystem::path host = os::to_host(path);
    const int fd = ::open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    // Held as the engine holds a table open exclusively: a program making the table has it so.
    bool gone = false;
    if (dbf::hold_exclusively(fd) && plan_table_stub(path)) gone = ::unlink(host.c_str()) == 0;
    ::close(fd);
    return gone;
}

void delete_plan_files(std::string_view year) {
    for (const std::string& path : plan_file_paths(year))
        if (present(path)) dbf::erase_file(path);
}

}  // namespace vk::depreciation
