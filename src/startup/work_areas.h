// Work-area helpers on the table engine: saving and restoring an area's position, the first free area, and
// deleting the current record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/value/value.h"

namespace vk::startup {

// An area's position: its number, record and index order. By name it travels as the array {area, record, order}.
struct AreaState {
    int area = 0;
    uint32_t recno = 0;
    int order = 0;

    Value to_value() const;
    // An array of three numbers; anything else gives area 0 (no area).
    static AreaState from_value(const Value& v);
};

// The current area's position.
AreaState SAREA();
// Goes back to the saved record in the saved area (the current area stays as it is), and to the saved order
// when that order still exists.
void RAREA(const AreaState& state);
// The first area from 1 with no table open, at most 250.
int MWORKAREA();
// Blanks the current record's fields and marks it deleted.
void VKDELETE();

// The name of a data group by its number, from the departments table (table 24, order by group number); "" when
// it is not there or the table cannot be opened.
std::string IDENTCLASS(double number);

// Enters SAREA, RAREA, MWORKAREA, VKDELETE and IDENTCLASS for by-name calls.
void register_work_areas();

}  // namespace vk::startup
