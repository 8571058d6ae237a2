// The eight user-chosen colour roles, their file "COLOR.CFG" and the colour variables built from them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vk::screen {

// Roles in slot order: normal text, highlighted text, current field, other fields, messages, hints, active
// menu, inactive menu. Each is foreground letters + "/" + background letters.
using ColorRoles = std::array<std::string, 8>;

ColorRoles default_roles();
// The roles in force for the run.
ColorRoles& roles();

// Reads the first line of a "COLOR.CFG" text into roles: used only with exactly eight fields; an empty field
// keeps the role; current and other field both "N/W" turn the current field into "W+/W". False when the line
// is unusable.
bool parse_color_line(std::string_view content, ColorRoles& roles);
// The file's line for the roles (each followed by ", "), with CR LF.
std::string color_line(const ColorRoles& roles);

// Loads "COLOR.CFG" from the current directory into roles() (defaults stay when missing or unusable), builds
// the colour variables and makes C_S current.
void UST_KOLORC();
// Builds the public colour variables C_S ... C_H from roles().
void build_color_variables();
// Writes roles() to "COLOR.CFG"; false when the write failed.
bool write_color_file();

// Text of a colour variable (C_S, C_K ...), or the fallback when it does not hold text.
std::string color_var(std::string_view name, std::string_view fallback = "W/N");

// The colour picker: a grid of foregrounds by backgrounds at the place given; the chosen pair, or colour when
// left with Esc.
std::string mycolor(int top, int left, const std::string& colour, const std::string& title);
// The colour settings screen of the administration menu.
void KOLOR();

void register_color_functions();
void register_color_screen_functions();

}  // namespace vk::screen
