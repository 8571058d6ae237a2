/*
 * Gives the expression evaluator its field source, backed by the engine's work areas. One static
 * EngineFields instance answers area lookups, field positions, reads and writes. A read of an area
 * in use, at a position in range, decodes straight from that area's record buffer. Any other read
 * runs with the area selected, so get() raises its usual errors. Views give character text in
 * place and numbers parsed from the buffer without building a Value. install_field_source hands
 * the instance to the expression layer.
 */
#include "platform/dbf/internal/field_source.h"

#include "platform/dbf/internal/area.h"

namespace vk::dbf {

// A change of an area's generation makes current_field_view look a cached field's position up
// again.
uint64_t area_generation(int area);

namespace {

class EngineFields final : public expr::FieldSource {
    // Text and number fields as the record holds them.
    static bool view(const Area& a, int pos, expr::FieldView& out) {
        // pos is 1-based and already checked by the caller; raw points into a.buf, so a text view
        // lasts only until the area's record changes. Types other than C and N give false, and the
        // caller reads the field another way.
        const Field& f = a.table->fields()[pos - 1];
        const std::string_view raw(a.buf.data() + f.offset, static_cast<size_t>(f.len));
        if (f.type == 'C') {
            out.type = 'C';
            out.text = raw;
            return true;
        }
        if (f.type == 'N') {
            out.type = 'N';
            out.number = field_number(raw);
            return true;
        }
        return false;
    }

public:
    int current_area() const override { return select(); }
    int area_of_alias(std::string_view alias) const override { return area_of(alias); }
    uint64_t generation(int area) const override { return area_generation(area); }
    int field_pos(int area, std::string_view name) const override {
        const Area* a = area_ptr(area);
        return a ? a->table->field_index(name) + 1 : 0;
    }
    Value field_get(int area, int pos) const override {
        // Area 0, an area not in use or a position out of range take the slow path below.
        Area* a = area >= 1 ? area_ptr(area) : nullptr;
        if (a && pos >= 1 && pos <= static_cast<int>(a->table->fields().size())) {
            return a->table->get(a->buf, pos - 1);
        }
        AreaScope scope(area);  // the errors of get()
        return get(pos);
    }
    bool field_view(int area, int pos, expr::FieldView& out) const override {
        const Area* a = area_ptr(area);
        return a && pos >= 1 && pos <= static_cast<int>(a->table->fields().size()) && view(*a, pos, out);
    }
    bool current_field_view(expr::FieldSlot& slot, expr::FieldView& out) const override {
        const Area* a = area_ptr(0);
        if (!a) return false;
        // The slot keeps its position until the current area or its generation changes. A name the
        // table lacks gives pos 0 (field_index + 1), and the slot then answers false without a new
        // lookup until one of them changes.
        if (!slot.valid || slot.area != a->number || slot.generation != a->generation) {
            slot.area = a->number;
            slot.generation = a->generation;
            slot.pos = a->table->field_index(slot.name) + 1;
            slot.valid = true;
        }
        return slot.pos != 0 && view(*a, slot.pos, out);
    }
    void field_put(int area, int pos, const Value& value) override {
        AreaScope scope(area);
        put(pos, value);
    }
};

}  // namespace

expr::FieldSource& engine_field_source() {
    static EngineFields source;
    return source;
}

void install_field_source() {
    // Later calls do nothing, so the source is set once however often the functions are
    // registered.
    static bool done = false;
    if (done) return;
    done = true;
    expr::set_field_source(&engine_field_source());
}

}  // namespace vk::dbf
