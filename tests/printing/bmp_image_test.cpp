#include "printing/internal/bmp_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vk::printing {
namespace {

void put(std::string& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A bitmap file: the header for width x height (negative: top-down) at `bits`, the palette, then the rows as given.
std::string bmp(int width, int height, int bits, const std::vector<uint32_t>& palette, const std::string& rows,
                uint32_t compression = 0) {
    std::string b = "BM";
    const uint32_t data = 54 + 4 * static_cast<uint32_t>(palette.size());
    put(b, data + static_cast<uint32_t>(rows.size()), 4);
    put(b, 0, 4);
    put(b, data, 4);
    put(b, 40, 4);
    put(b, static_cast<uint32_t>(width), 4);
    put(b, static_cast<uint32_t>(height), 4);
    put(b, 1, 2);
    put(b, static_cast<uint32_t>(bits), 2);
    put(b, compression, 4);
    for (int i = 0; i < 5; ++i) put(b, i == 3 ? static_cast<uint32_t>(palette.size()) : 0, 4);
    for (uint32_t c : palette) put(b, c, 4);
    return b + rows;
}

TEST(BmpImage, RowsAreReadInTheirOrderAndColours) {
    // 24 bits, bottom-up, rows padded to four bytes: the file's first row is the picture's last.
    const std::string rgb24 = bmp(2, 2, 24, {},
                                  std::string("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00", 8) +   // red, green
                                      std::string("\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00", 8));  // blue, white
    // 8 bits with a palette of two colours, top-down.
    const std::string paletted = bmp(3, -1, 8, {0x00102030, 0x00A0B0C0}, std::string("\x01\x00\x01\x00", 4));
    // 1 bit: the leftmost pixel in the highest bit.
    const std::string mono = bmp(3, 1, 1, {0x000000, 0xFFFFFF}, std::string("\xA0\x00\x00\x00", 4));
    struct {
        const char* name;
        std::string file;
        int width, height;
        std::string pixels;
    } const cases[] = {
        {"24", rgb24, 2, 2, std::string("\x00\x00\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\xFF\x00", 12)},
        {"8", paletted, 3, 1, std::string("\xA0\xB0\xC0\x10\x20\x30\xA0\xB0\xC0", 9)},
        {"1", mono, 3, 1, std::string("\xFF\xFF\xFF\x00\x00\x00\xFF\xFF\xFF", 9)},
    };
    for (const auto& c : cases) {
        const auto image = read_bmp(c.file);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->height, c.height) << c.name;
        EXPECT_EQ(image->pixels, c.pixels) << c.name;
    }
}

TEST(BmpImage, DamagedOrUnsupportedFilesGiveNothing) {
    const std::string good = bmp(2, 2, 24, {}, std::string(16, '\0'));
    const std::string cases[] = {
        good.substr(0, good.size() - 1),                             // a row cut short
        "PK" + good.substr(2),                                       // no bitmap
        bmp(2, 2, 24, {}, std::string(16, '\0'), 1),                 // run-length compressed
        bmp(0, 2, 24, {}, ""),                                       // no width
        bmp(40000, 1, 24, {}, std::string(120000, '\0')),            // beyond any picture
        bmp(2, 1, 8, {0x000000}, std::string("\x00\x05\x00\x00", 4)),  // an index past the palette
        bmp(2, 1, 16, {}, std::string(4, '\0')),                     // 16 bits a pixel
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(read_bmp(cases[i])) << i;
}

}  // namespace
}  // namespace vk::printing
