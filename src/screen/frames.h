// Frames, indicators, saved screen regions, the scroll bar, progress windows, cursor and key-binding helpers,
// and the empty hooks and message-box stand-ins the library calls.
#pragma once

#include <string>

namespace vk::screen {

// A progress bar of width w for done of total: the percentage written over "░" from the middle, the first
// part filled. Returns the bar's text and the number of filled characters.
struct Bar {
    std::string text;
    int filled = 0;
};
Bar progress_bar(double total, double done, int width);

// The spinner characters in turn.
char next_spinner();

// Registers every by-name function of the screen toolkit.
void register_screen_functions();

}  // namespace vk::screen
