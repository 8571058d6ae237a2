#include "depreciation/plan_files.h"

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

void delete_plan_files(std::string_view year) {
    for (const std::string& path : plan_file_paths(year))
        if (present(path)) dbf::erase_file(path);
}

}  // namespace vk::depreciation
