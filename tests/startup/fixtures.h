// Test fixtures of the start-up tests: a fresh root directory and a capture of the universal dialog.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vk::test {

// A fresh directory standing for the drive root, with "\TQ\INSTAL\" in it; removed at the end.
class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path install() const { return path_ / "TQ" / "INSTAL"; }

  private:
    std::filesystem::path path_;
};

// Texts shown through the universal dialog while a capture lives (each answered with `answer`).
class AlertCapture {
  public:
    explicit AlertCapture(int answer = 0);
    ~AlertCapture();
    std::vector<std::string> texts;
    int answer;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace vk::test
