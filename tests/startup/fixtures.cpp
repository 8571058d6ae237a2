/*
 * Reads and writes whole files in binary mode, so line ends pass through unchanged; a write
 * truncates whatever the file held before.
 */
#include "startup/fixtures.h"

#include <fstream>
#include <sstream>

namespace vk::test {
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace vk::test
