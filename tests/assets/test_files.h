// Helpers of the asset tests: a whole file, the variables of a memory-variable file, recorded screens.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mem/mem_file.h"

namespace vk::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The variables of the file by name.
inline std::map<std::string, Value> mem_variables(const std::filesystem::path& p) {
    std::map<std::string, Value> out;
    for (const mem::Entry& e : mem::decode(slurp(p)).entries) out[e.name] = e.value;
    return out;
}

// The screens of a recorded screens file, each ended by a line holding a form feed.
inline std::vector<std::string> recorded_screens(const std::filesystem::path& p) {
    std::vector<std::string> out;
    const std::string all = slurp(p);
    for (size_t pos = 0, end; (end = all.find("\f\n", pos)) != std::string::npos; pos = end + 2)
        out.push_back(all.substr(pos, end - pos));
    return out;
}

}  // namespace vk::test
