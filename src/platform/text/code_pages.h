// Tables of the single-byte code pages (upper halves as Unicode code points).
#pragma once

namespace vk::text::tables {

extern const char32_t kCp852[128];
extern const char32_t kWindows1250[128];
extern const char32_t kIso8859_2[128];
extern const char32_t kMazovia[128];

}  // namespace vk::text::tables
