#include "support/temp_root.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/os/paths.h"

namespace vk::test {
namespace fs = std::filesystem;

namespace {

// XDG_CONFIG_HOME as it was before each living root (nullopt: not set).
std::map<const TempRoot*, std::optional<std::string>>& saved_config() {
    static std::map<const TempRoot*, std::optional<std::string>> saved;
    return saved;
}

}  // namespace

TempRoot::TempRoot(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    path_ = pattern;
    // The per-user settings live in the root too, so that cases running at once, or one after another in a
    // process, never see each other's (nor the user's own); the previous setting comes back at the end.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    saved_config()[this] = config ? std::optional<std::string>(config) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
    fs::create_directories(install());
    os::set_root(path_);
    os::change_dir("\\");
}

TempRoot::~TempRoot() {
    const auto saved = saved_config().extract(this);
    if (saved && saved.mapped()) ::setenv("XDG_CONFIG_HOME", saved.mapped()->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace vk::test
