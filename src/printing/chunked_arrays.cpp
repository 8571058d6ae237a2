// Arrays kept as chunks of at most kChunk elements: a report's list may grow past what one array holds.
#include "printing/paged_report.h"

#include <algorithm>
#include <vector>

namespace vk::printing {

// Returns the 1-based number of the chunk that has room, appending an empty chunk when there is no
// chunk, the last one is full or the last one is not an array. Returns 0 when chunks is not an
// array.
size_t FINDFIRSTINDEX(const Value& chunks) {
    if (!chunks.is_array()) return 0;
    if (chunks.size() == 0 || !chunks.at(chunks.size()).is_array() || chunks.at(chunks.size()).size() >= kChunk)
        chunks.push(Value::make_array());
    return chunks.size();
}

void AADD2ARRAY(const Value& chunks, const Value& item) {
    const size_t chunk = FINDFIRSTINDEX(chunks);
    // Nothing is added when chunks is not an array.
    if (chunk > 0) chunks.at(chunk).push(item);
}

Value GET2ARRAY(const Value& chunks, size_t n) {
    if (!chunks.is_array() || n == 0) return Value();
    // Maps a 1-based overall index to a chunk and a position. With a kChunk of 100, n = 250 gives
    // chunk 3 and position 50.
    const size_t chunk = (n - 1) / kChunk + 1, position = (n - 1) % kChunk + 1;
    if (chunk > chunks.size() || !chunks.at(chunk).is_array() || position > chunks.at(chunk).size()) return Value();
    return chunks.at(chunk).at(position);
}

size_t LEN2ARRAY(const Value& chunks) {
    if (!chunks.is_array() || chunks.size() == 0) return 0;
    const Value& last = chunks.at(chunks.size());
    // Assumes every chunk but the last is full, which appending through FINDFIRSTINDEX keeps true.
    return (chunks.size() - 1) * kChunk + (last.is_array() ? last.size() : 0);
}

void AEVAL2ARRAY(const Value& chunks, const Value& block) {
    if (!block.is_block()) return;
    const size_t length = LEN2ARRAY(chunks);
    for (size_t i = 1; i <= length; ++i) {
        // The block gets each element and its 1-based index as a number.
        std::vector<Value> args{GET2ARRAY(chunks, i), Value(static_cast<double>(i))};
        block.block()->call(Args(args));
    }
}

Value ACOPY2ARRAY(const Value& chunks, size_t n, size_t m) {
    Value out = Value::make_array();
    const size_t length = LEN2ARRAY(chunks);
    // Copies indexes n to n+m-1, clipped to 1..length. An n of 0 starts at 1 but keeps the end at
    // n+m, so n = 0 and m = 3 copy elements 1 and 2.
    for (size_t i = std::max<size_t>(n, 1); i < n + m && i <= length; ++i) out.push(GET2ARRAY(chunks, i));
    return out;
}

}  // namespace vk::printing
