/*
 * Keeps two stores that last for the run, each held in a function-local static. The first is a
 * trace array of 1-based slots that starts with kTraceSlots NIL slots and grows on demand. The
 * second maps work-area numbers to values. The plain C++ functions do the work; the registered
 * by-name functions only convert their arguments and forward them. trace_init replaces the whole
 * array, and write_trace_file writes it out as it stands.
 */
#include "screen/stores.h"

#include <map>

#include "platform/calls/adapt.h"
#include "startup/tagged_text.h"

namespace vk::screen {

namespace {

Value& trace() {
    // As a function-local static, the array is built on first use, whatever order the program's
    // statics are initialized in.
    static Value store = Value::make_array(kTraceSlots);
    return store;
}

std::map<int, Value>& areas() {
    static std::map<int, Value> store;
    return store;
}

void TRACESET(Value n, Value value) {
    // A non-number n appends a new slot instead of setting one.
    trace_set(n.is_number() ? std::optional<int>(static_cast<int>(n.num())) : std::nullopt, std::move(value));
}
Value TRACEGET(int n) {
    return trace_get(n);
}
bool TRACEEXIST(Value n) {
    // A non-number n never counts as present.
    return n.is_number() && trace_exists(static_cast<int>(n.num()));
}
void TR35SET(int area, Value value) {
    area_store_set(area, std::move(value));
}
Value TR35GET(int area) {
    return area_store_get(area);
}
bool TR35EXIST(int area) {
    return area_store_exists(area);
}
void TR35CLEAR(int area) {
    area_store_clear(area);
}
// Does nothing: both stores live only in memory.
void TR35SAVE() {}

}  // namespace

Value trace_store() {
    return trace();
}

void trace_init() {
    trace() = Value::make_array(kTraceSlots);
}

void trace_set(std::optional<int> n, Value value) {
    Array& slots = *trace().array();
    if (!n) {
        slots.push_back(std::move(value));
        return;
    }
    // Slot numbers below 1 are ignored without storing anything.
    if (*n < 1) return;
    // Growing fills the gap with NIL: setting slot 60 in a 50-slot store makes it 60 long, with
    // slots 51 to 59 NIL.
    if (static_cast<size_t>(*n) > slots.size()) slots.resize(*n);
    slots[*n - 1] = std::move(value);
}

Value trace_get(int n) {
    const Array& slots = *trace().array();
    if (n < 1 || static_cast<size_t>(n) > slots.size()) return Value();
    return slots[n - 1];
}

bool trace_exists(int n) {
    // A slot holding NIL counts as absent, the same as one beyond the store.
    return !trace_get(n).is_nil();
}

bool write_trace_file() {
    return startup::WRITEARRAY("LAST_TRC.CFG", trace());
}

void area_store_init() {
    areas().clear();
}
void area_store_set(int area, Value value) {
    areas()[area] = std::move(value);
}
bool area_store_exists(int area) {
    // Presence goes by key, so an area set to NIL still exists here, unlike a trace slot.
    return areas().count(area) != 0;
}
Value area_store_get(int area) {
    auto it = areas().find(area);
    // An area never set, or cleared, gives NIL.
    return it == areas().end() ? Value() : it->second;
}
void area_store_clear(int area) {
    areas().erase(area);
}

void register_store_functions() {
    register_function("TRACEINIT", &trace_init);
    register_function("TRACESET", &TRACESET);
    register_function("TRACEGET", &TRACEGET);
    register_function("TRACEEXIST", &TRACEEXIST);
    register_function("TR35INIT", &area_store_init);
    register_function("TR35SET", &TR35SET);
    register_function("TR35GET", &TR35GET);
    register_function("TR35EXIST", &TR35EXIST);
    register_function("TR35CLEAR", &TR35CLEAR);
    register_function("TR35SAVE", &TR35SAVE);
}

}  // namespace vk::screen
