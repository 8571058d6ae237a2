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
FieldSource* installed = &no_fields;

}  // namespace

FieldSource& field_source() { return *installed; }

void set_field_source(FieldSource* source) { installed = source ? source : &no_fields; }

}  // namespace vk::expr
