// Internal to the form reader and its button reader: the state of the running form and the helpers both use.
#pragma once

#include <string>

#include "platform/calls/helpers.h"
#include "screen/get_field.h"

namespace vk::screen::detail {

struct ReaderState {
    bool kill = false;
    bool bumped_top = false;
    bool bumped_bottom = false;
    int last_exit = kExitNone;
    int last_pos = 0;
    GetRef active;
    std::string readvar;
    std::string caller;
    uint32_t caller_line = 0;
    Value fields;
    bool updated = false;
    int next_pos = 0;  // requested by a click on another field or SETNEXTPOS
    Value mouse_callback;
    bool validate_on_jump = false;
};

ReaderState& reader_state();

// Mouse codes in force (the user may swap the buttons).
int mouse_action_press();
int mouse_other_press();
int mouse_action_double();
int mouse_other_double();

// The form's field under the mouse (1-based), 0 when none.
int field_at_mouse();
bool mouse_on(const GetRef& field);

// Help of the field: the item looked up once, the bottom line, F1 and Shift+F1.
void show_help_line(const GetRef& field, bool look_up);
void clear_help_line();
void help_text(const GetRef& field);
void edit_help(const GetRef& field);

// Runs the key's binding when it has one (keys 3 and 22 only with Ctrl held); true when it ran.
bool run_binding(const GetRef& field, int key, uint8_t mods);

void tone();

// The button reader.
void read_button(const GetRef& field);

}  // namespace vk::screen::detail
