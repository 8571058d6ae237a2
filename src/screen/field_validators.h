// Validators that forms use as post-validation of their fields: filled, not repeated in the current table,
// present in the current table, free of forbidden characters. Each reports with a tone and a message.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::screen {

// The value (or test applied to it) must not be empty.
bool NKONTRW(const Value& field, const Value& test = {}, const Value& message = {});
// The value (or keyOf applied to it) must not occur in another record of the current table.
bool NKONTRD(const Value& field, const Value& count_self = {}, const Value& order = {},
             const Value& key_of = {});
// The value must exist in the current table.
bool NKONTRR(const Value& field, const Value& order = {}, const Value& key_of = {},
             const Value& message = {});
// The trimmed value must hold none of the forbidden characters, nor "@", "?", '"' and "'".
bool NKONTRS(const Value& field, const Value& forbidden = {});

// Path field of the active form field: a "\" is appended to the edited path (padded back to the field's width)
// and shown; with test given and not empty the directory must also take a file ("Brak dostępu do katalogu: ").
bool SPR_SC(const Value& test = {});

// The first forbidden character of the text (the given ones first, then the four always forbidden), 0 when
// none.
char forbidden_char(std::string_view text, std::string_view forbidden);

void register_validator_functions();

}  // namespace vk::screen
