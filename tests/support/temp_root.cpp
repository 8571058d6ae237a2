#include "support/temp_root.h"

#include <stdlib.h>

#include <cerrno>

#include "platform/os/paths.h"

namespace vk::test {
namespace fs = std::filesystem;

TempRoot::TempRoot(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    path_ = pattern;
    fs::create_directories(install());
    os::set_root(path_);
    os::change_dir("\\");
}

TempRoot::~TempRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace vk::test
