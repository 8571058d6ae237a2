// Windows bitmap files (.BMP) read into RGB pixels, for pictures on the graphic printer's pages.
#pragma once

#include <optional>
#include <string>

namespace vk::printing {

struct RgbImage {
    int width = 0, height = 0;
    std::string pixels;  // three bytes (red, green, blue) a pixel, rows from the top
};

// An uncompressed bitmap of 1, 4, 8, 24 or 32 bits a pixel; nothing for any other file or a damaged one.
std::optional<RgbImage> read_bmp(const std::string& bytes);

}  // namespace vk::printing
