// A small in-memory stand-in for the table engine: work areas holding one record each.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/expr/fields.h"
#include "platform/text/cp852.h"

namespace vk::expr::testing {

// Serves field reads and writes from in-memory records kept per work area, and registers itself as
// the field source for as long as the instance lives. open fills an area and selects it. Names
// resolve case-insensitively to 1-based positions, which field_get and field_put then index. Each
// open takes a fresh generation number, and close also advances the counter, so reopening an area
// always changes its generation.
class MemoryFields final : public FieldSource {
public:
    struct Field {
        std::string name;
        Value value;
    };

    MemoryFields() { set_field_source(this); }
    ~MemoryFields() override { set_field_source(nullptr); }

    // Opens a "table" in an area (replacing what was there) and selects it.
    void open(int area, std::string alias, std::vector<Field> fields) {
        // The counter is read after the increment, so the first open gets 1 and never matches the
        // 0 that generation() reports for an area that is not open.
        areas_[area] = Area{std::move(alias), std::move(fields), ++opened_};
        current_ = area;
    }
    void close(int area) {
        areas_.erase(area);
        ++opened_;
    }
    void select(int area) { current_ = area; }
    // Matches the name exactly, case included, unlike field_pos; at() throws for an area that is
    // not open.
    Value& field(int area, std::string_view name) {
        for (auto& f : areas_.at(area).fields)
            if (f.name == name) return f.value;
        throw std::out_of_range("no field");
    }
    int lookups = 0;  // field_pos calls, to see that positions are cached

    int current_area() const override { return areas_.count(current_) ? current_ : 0; }
    int area_of_alias(std::string_view alias) const override {
        // std::map walks areas in ascending number, so if two areas share an alias the lowest
        // number is returned.
        for (const auto& [n, a] : areas_)
            if (text::upper(a.alias) == text::upper(alias)) return n;
        return 0;
    }
    uint64_t generation(int area) const override {
        auto it = areas_.find(area);
        return it == areas_.end() ? 0 : it->second.generation;
    }
    int field_pos(int area, std::string_view name) const override {
        // Counted even though the method is const, so a test can tell whether a caller cached the
        // position.
        ++const_cast<MemoryFields*>(this)->lookups;
        auto it = areas_.find(area);
        if (it == areas_.end()) return 0;
        const auto& fields = it->second.fields;
        for (size_t i = 0; i < fields.size(); ++i)
            if (text::upper(fields[i].name) == text::upper(name)) return static_cast<int>(i + 1);
        return 0;
    }
    // pos is 1-based; at() throws for an unknown area or a position outside 1..size.
    Value field_get(int area, int pos) const override { return areas_.at(area).fields.at(pos - 1).value; }
    void field_put(int area, int pos, const Value& value) override { areas_.at(area).fields.at(pos - 1).value = value; }

private:
    struct Area {
        std::string alias;
        std::vector<Field> fields;
        uint64_t generation;
    };
    std::map<int, Area> areas_;
    int current_ = 0;
    uint64_t opened_ = 0;
};

}  // namespace vk::expr::testing
