// Two small value stores that live for the run: the trace store (50 slots at start; slot 43 holds the
// inventory number of the current asset card) and the area store (a value per work area).
#pragma once

#include <optional>

#include "platform/value/value.h"

namespace vk::screen {

inline constexpr size_t kTraceSlots = 50;
inline constexpr int kTraceCardNumber = 43;

// The store as it stands (an array value shared with the by-name functions).
Value trace_store();
void trace_init();
// Stores a value in slot n (1-based), growing the store to n; no n appends a slot.
void trace_set(std::optional<int> n, Value value);
// Slot n's value; NIL beyond the store.
Value trace_get(int n);
bool trace_exists(int n);
// Writes the store to "LAST_TRC.CFG" in the current directory; false when the write failed.
bool write_trace_file();

void area_store_init();
void area_store_set(int area, Value value);
bool area_store_exists(int area);
Value area_store_get(int area);
void area_store_clear(int area);

void register_store_functions();

}  // namespace vk::screen
