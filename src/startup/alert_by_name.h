// The universal dialog, reached by name so that code below the screen toolkit can ask and tell the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::startup {

// MYALERT(text, buttons): the chosen button (1-based), 0 for Esc. Until the dialog is registered the text
// goes to the error output and the answer is 0.
int alert(std::string_view text, const std::vector<std::string>& buttons = {});

}  // namespace vk::startup
