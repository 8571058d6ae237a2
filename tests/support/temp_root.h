// A fresh directory standing for the drive root while a test runs.
#pragma once

#include <filesystem>
#include <string>

namespace vk::test {

// Made unique (several test processes run at once) with "\TQ\INSTAL\" in it; the drive root and the current
// directory ("\") point there while the object lives, and the directory is removed at the end.
class TempRoot {
  public:
    explicit TempRoot(const std::string& name = "vk");
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path install() const { return path_ / "TQ" / "INSTAL"; }

  private:
    std::filesystem::path path_;
};

}  // namespace vk::test
