/*
 * Patches an index file in place at the root page whose offset the header holds.
 */
#include "support/index_damage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

namespace vk::test {

void empty_index_root(const std::filesystem::path& ntx) {
    std::fstream f(ntx, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[4] = {};
    f.seekg(4);
    f.read(reinterpret_cast<char*>(b), 4);
    // Bytes 4 to 7 of the header hold the offset little-endian: bytes 00 04 00 00 give 1024.
    const uint32_t root = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    f.seekp(root);
    f.write("\0\0", 2);
    ASSERT_TRUE(f.good()) << ntx;
}

}  // namespace vk::test
