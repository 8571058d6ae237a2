// Frames, indicators, saved screen regions, the scroll bar, progress windows, cursor and key-binding helpers,
// and the empty hooks and message-box stand-ins the library calls.
#pragma once

#include <string>

#include "platform/value/value.h"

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

// The register frame: the box, the module's name, the title (centred on row 0), the data set and branch on row
// 1; the suffix (or the fourth name) follows the module's name.
void RAMA(Value title, Value suffix = {});
// The indicator at the right end of row 0 (the public S, or the free memory while MEMMEMO is on).
void DISPMEMO();
// The progress window of one bar: its title, the text over the bar and done of total; a spinner when spin is
// given.
void ODOMETER1(std::string title, std::string text, double total, double done, Value spin = {});
// A vertical scroll bar in a column from top to bottom for a position among a total (blank when all fits).
void VSCROLLBAR(int top, int col, int bottom, int total, int pos, int offset);

// Registers every by-name function of the screen toolkit.
void register_screen_functions();

}  // namespace vk::screen
