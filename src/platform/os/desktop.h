// Services of the desktop: opening a file with its program, and tones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::os {

// Starts a program with its arguments (host strings, UTF-8) directly, never through a shell, without waiting for
// it; its standard streams go to /dev/null so it cannot disturb the screen. False when it cannot be started.
bool start_program(const std::string& program, const std::vector<std::string>& arguments);
// Opens a file with the given program, or with the desktop's program for its type (xdg-open) when none is given.
bool open_file(const std::string& host_file, const std::string& program = {});

// A tone: the terminal bell (or silence when tones are off), lasting its duration in ticks of 1/18.2 second, so
// that waits paced by tones keep their length.
void tone(double frequency, double ticks);
void set_tones(bool on);

}  // namespace vk::os
