/*
 * Decodes a BMP file held in a string into an RgbImage whose pixels are red, green and blue bytes,
 * top row first. read_bmp checks the file header, the info header size, the dimensions, the
 * compression, the bit depth, and that the pixel rows and the colour table lie inside the buffer,
 * all before it reads any pixel. Any failed check, and any palette index past the colour table,
 * gives nullopt. Paletted pixels of 1, 4 or 8 bits are looked up in the colour table, while 24-
 * and 32-bit pixels are read in place.
 */
#include "printing/internal/bmp_image.h"

#include <cstdint>

namespace vk::printing {

namespace {

// Reads n bytes at `at` as a little-endian unsigned number, so bytes 36 00 00 00 give 54. Nothing
// is bounds-checked here, so callers must first make sure that at + n is within the buffer.
uint32_t le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// Caps both sides, which also bounds the pixel buffer reserved below at kMaxSide squared times 3
// bytes.
constexpr int kMaxSide = 30000;
// The BMP compression values for uncompressed data and for bit-field masks.
constexpr uint32_t kRgb = 0, kBitFields = 3;

}  // namespace

std::optional<RgbImage> read_bmp(const std::string& b) {
    // 54 bytes are the 14-byte file header plus the smallest accepted info header of 40 bytes.
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0) return std::nullopt;
    // Offset 10 holds where the pixel rows start, and offset 14 holds the size of the info header.
    const uint32_t data = le(b, 10, 4), header = le(b, 14, 4);
    // The sum is taken in 64 bits so that a huge header size cannot wrap around and pass the
    // check.
    if (header < 40 || 14 + static_cast<uint64_t>(header) > b.size()) return std::nullopt;
    // Both fields are signed, and a negative height marks rows stored from the top down.
    const auto width = static_cast<int32_t>(le(b, 18, 4)), height = static_cast<int32_t>(le(b, 22, 4));
    const uint32_t bits = le(b, 28, 2), compression = le(b, 30, 4);
    // A count of 0 here means that the palette has the full 2^bits entries.
    uint32_t colours = le(b, 46, 4);
    const bool top_down = height < 0;
    // Negating in 64 bits keeps a height of INT32_MIN from overflowing.
    const int64_t rows = top_down ? -static_cast<int64_t>(height) : height;
    if (width <= 0 || width > kMaxSide || rows <= 0 || rows > kMaxSide) return std::nullopt;
    if (!(compression == kRgb || (compression == kBitFields && bits == 32))) return std::nullopt;
    // Bit fields only in the usual order (the masks follow the 40-byte header).
    if (compression == kBitFields &&
        (b.size() < 66 || le(b, 54, 4) != 0xFF0000 || le(b, 58, 4) != 0xFF00 || le(b, 62, 4) != 0xFF))
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    // Rows are padded to whole 4-byte words. For example, width 3 at 24 bits gives (72 + 31) / 32
    // * 4 = 12 bytes, and width 10 at 1 bit gives 4 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // Every row must lie inside the buffer, so the pixel reads below need no further checks.
    if (data + stride * static_cast<uint64_t>(rows) > b.size()) return std::nullopt;
    // The colour table of a paletted bitmap follows the header: blue, green, red and a spare byte each.
    const size_t palette = 14 + header;
    if (bits <= 8) {
        // A missing or oversized count is clamped to the full table, so 8 bits with a count of 0
        // gives 256 entries.
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
        // The colour table must end before the pixel data starts.
        if (palette + 4 * static_cast<uint64_t>(colours) > data) return std::nullopt;
    }
    RgbImage image;
    image.width = width;
    image.height = static_cast<int>(rows);
    image.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
    for (int64_t y = 0; y < rows; ++y) {
        // A bottom-up file stores its last row first, so output row y reads stored row rows-1-y.
        const size_t row = data + static_cast<size_t>((top_down ? y : rows - 1 - y) * static_cast<int64_t>(stride));
        for (int x = 0; x < width; ++x) {
            size_t at;  // the pixel's blue, green and red bytes
            if (bits >= 24) {
                // For 32-bit pixels the fourth byte is skipped.
                at = row + static_cast<size_t>(x) * (bits / 8);
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                const auto byte = static_cast<unsigned char>(b[row + bit / 8]);
                // Pixels are packed from the most significant bit. At 4 bits, x = 1 gives bit 4, a
                // shift of 0 and the mask 0xF, so the low nibble is used.
                const uint32_t index = byte >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                if (index >= colours) return std::nullopt;
                at = palette + 4 * index;
            }
            // Bytes are stored as blue, green, red and appended in reverse order to give red,
            // green, blue.
            image.pixels += b[at + 2];
            image.pixels += b[at + 1];
            image.pixels += b[at];
        }
    }
    return image;
}

}  // namespace vk::printing
