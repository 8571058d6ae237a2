// Test fixtures of the table tests: a fresh root with a data directory for the asset tables, and a retry screen
// that records instead of drawing and waiting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/dialog_capture.h"
#include "support/temp_root.h"
#include "tables/locks.h"

namespace vk::test {

// A fresh root standing for the current drive; the current data set's "ST_DAT" directory is "\DANE\ST\".
// Every work area is closed at the start and at the end.
class TablesRoot {
  public:
    TablesRoot();
    ~TablesRoot();
    const std::filesystem::path& path() const { return root_.path(); }
    std::filesystem::path data() const { return path() / "DANE" / "ST"; }
    static constexpr const char* kDataDir = "\\DANE\\ST\\";

  private:
    TempRoot root_{"vk-tables"};
};

// Records the retry rule's messages and tones; Esc is "pressed" after `esc_after` looks (never when
// negative).
class RecordingScreen : public tables::RetryScreen {
  public:
    RecordingScreen();
    ~RecordingScreen() override;
    void save_bottom_row() override { ++saved; }
    void restore_bottom_row() override { --saved; }
    void show_message(std::string_view text) override { messages.emplace_back(text); }
    void clear_message() override {}
    void tone(double, double) override { ++tones; }
    bool esc_pressed() override { return esc_after >= 0 && looks++ >= esc_after; }
    bool wait_for_esc(double) override { return esc_pressed(); }

    std::vector<std::string> messages;
    int tones = 0;
    int saved = 0;
    int esc_after = -1;
    int looks = 0;
};

}  // namespace vk::test
