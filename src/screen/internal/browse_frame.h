// The browse's window (internal to src/screen): its texts and the frame a browse runs in, opened and drawn by
// browse_window.cpp for the browses of browse.cpp.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"
#include "screen/browse.h"

namespace vk::screen {

struct Texts {
    std::string title;
    std::vector<std::string> header, footer;
};

struct Frame {
    BrowseWindow window;
    Texts texts;
    int align = 0;
    int grid_top = 0, grid_rows = 0;  // window-relative, the heading row first
    std::string saved_color;
};

// Sizes (when needed), opens and draws the window.
Frame open_frame(int top, int left, int bottom, int right, const Value& columns_value, const Value& texts,
                 int rows_needed, int align, int extra_width);
void close_frame(const Frame& f);

}  // namespace vk::screen
