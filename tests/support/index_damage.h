// Damage done to an index file on disk, as a fault elsewhere would leave it.
#pragma once

#include <filesystem>

namespace vk::test {

// Sets the item count of the index file's root page to 0: a header that reads well over a tree holding nothing.
void empty_index_root(const std::filesystem::path& ntx);

}  // namespace vk::test
