/*
 * Supplies the field source compiled expressions use until the table engine installs its own: it
 * reports no current area and no alias, finds no field, reads NIL and ignores writes. It also
 * defines the slot-cached lookup of a current-area field view, which calls field_pos again only
 * when the area or its generation changes.
 */
#include "platform/expr/fields.h"

namespace vk::expr {
namespace {

// No table engine: no area is in use.
class NoFields final : public FieldSource {
public:
    int current_area() const override { return 0; }
    int area_of_alias(std::string_view) const override { return 0; }
    uint64_t generation(int) const override { return 0; }
    int field_pos(int, std::string_view) const override { return 0; }
    Value field_get(int, int) const override { return {}; }
    void field_put(int, int, const Value&) override {}
};

NoFields no_fields;

}  // namespace

FieldSource* detail::installed_source = &no_fields;

bool FieldSource::current_field_view(FieldSlot& slot, FieldView& out) const {
    const int area = current_area();
    if (area == 0) return false;
    const uint64_t g = generation(area);
    if (!slot.valid || slot.area != area || slot.generation != g) {
        slot.area = area;
        slot.generation = g;
        slot.pos = field_pos(area, slot.name);
        slot.valid = true;
    }
    // A position of 0 (no such field) stays cached too, so a missing field is not looked up again
    // for every record.
    return slot.pos != 0 && field_view(area, slot.pos, out);
}

// Passing null reinstalls the empty source, so field_source() always has an object to dereference.
void set_field_source(FieldSource* source) { detail::installed_source = source ? source : &no_fields; }

}  // namespace vk::expr
