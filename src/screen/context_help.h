// The context help: help identifiers turned into help items from the help table (a bottom line, and a longer
// text shown on F1), the dictionary of texts generated at run time (key lists), and the help record editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::screen {

// The identifier as the help table keys it: what follows a first "->", without CR, LF and BEL, padded to ten
// places, upper case.
std::string help_key(std::string_view identifier);

// {bottom line, record number of the record whose text is shown or 0}, or NIL when no record was found or the
// help is switched off.
Value GETHELPITEM(const Value& identifier);
// The bottom-row text of an item: its line centred, then " F1-POMOC " when a longer text exists.
std::string GETHELPLINE(const Value& item);
// Writes the bottom line on the last row, except inside a dialog window.
void DISPHELPLINE(const Value& item);
// Shows the item's long text in a window; false when there was nothing to show.
bool DISPHELPTEXT(const Value& item);

// The help record editor (authoring mode, RMAKE set, and the administrator only): creates, changes or deletes the
// module's or the general record of the identifier.
bool EDITHELP(const Value& identifier);

// The dictionary of texts that help texts refer to with "$" + key.
void HLPPUT(const Value& key, const Value& text);
Value HLPGET(const Value& key);
void HLPDEL(const Value& key);
void HLPINIT();
// The help-enabled flag: the previous one; set only when given a logical.
bool SETHELPING(std::optional<bool> flag = std::nullopt);

void register_context_help_functions();

}  // namespace vk::screen
