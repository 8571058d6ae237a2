// What compiled expressions need of the table engine: work areas, aliases and field access. The engine installs
// its implementation at start; until then no area is in use.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/value/value.h"

namespace vk::expr {

// A field's value as the record holds it, read without building a Value: a text field's bytes (valid until the
// record changes) or a number field's value; type 0 for any other field.
struct FieldView {
    char type = 0;
    std::string_view text;
    double number = 0;
};

// Where a field of the current area was found the last time, kept by the caller: valid while the area and its
// generation stay the same.
struct FieldSlot {
    std::string_view name;  // upper case
    int area = 0;
    uint64_t generation = 0;
    int pos = 0;
    bool valid = false;
};

class FieldSource {
public:
    virtual ~FieldSource() = default;
    // The current work area (0 when none is selected).
    virtual int current_area() const = 0;
    // The work area of an alias (case-insensitive), 0 when no open area has it.
    virtual int area_of_alias(std::string_view alias) const = 0;
    // Changes whenever another table is opened or closed in the area, so a field position cached for one
    // generation is known to be stale in the next.
    virtual uint64_t generation(int area) const = 0;
    // 1-based position of a field of the area's table, 0 when there is none (or the area is not in use).
    virtual int field_pos(int area, std::string_view name) const = 0;
    // The field's value in the area's current record (numbers carry the field's width and decimals).
    virtual Value field_get(int area, int pos) const = 0;
    // The field's value for the comparisons of conditions; false when the source offers none (field_get then).
    virtual bool field_view(int area, int pos, FieldView& out) const {
        (void)area, (void)pos, (void)out;
        return false;
    }
    // The view of a field of the current area, found through the slot (one call where conditions are evaluated
    // record after record); false when there is no such field or no view of it.
    virtual bool current_field_view(FieldSlot& slot, FieldView& out) const;
    // Assigns a field of the current record (the engine raises its own errors: type, width, lock).
    virtual void field_put(int area, int pos, const Value& value) = 0;
};

// The installed source (a source with no areas in use until the engine installs its own; null puts that back).
namespace detail {
extern FieldSource* installed_source;
}
inline FieldSource& field_source() { return *detail::installed_source; }
void set_field_source(FieldSource* source);

}  // namespace vk::expr
