// What the register and record-form engines share (internal to src/screen): their privates read and set by
// name, the message box, and the bar and bottom rows they save, clear and hint on.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"

namespace vk::screen {

inline constexpr int kBottomRow = term::kRows - 1;
inline constexpr std::array<const char*, 10> kDefaultHelp = {
    "_L_SZUKAJ", "_L_NASTĘPN", "_L_POPRZED", "_L_DOPISZ", "_L_AKTUALI",
    "_L_KASUJ",  "_L_GRUPA",   "_L_WYDRUKU", "_L_F-SPEC", "_L_ZAKOŃCZ"};

// A private variable of the running engine, read and set by name.
inline Value pv(const char* name) {
    return vars().get(name);
}
inline void ps(const char* name, Value v) {
    vars().set(name, std::move(v));
}

inline void message(std::string_view text) {
    Value answer;
    UWAGA(Value(text), Value(true), answer);
}

inline bool last_key_esc() {
    return term::last_key() == term::key::Esc;
}

// Saves and clears whole rows of the screen.
inline term::Region save_row(int row) {
    return term::save_region(row, 0, row, term::kCols - 1);
}
inline void clear_row(int row) {
    term::clear_region(row, 0, row, term::kCols - 1);
}
// "Esc" and what it does, on the bar's row.
inline void escape_hint(const char* text) {
    const int row = MW_LINIA();
    clear_row(row);
    term::write_at(row, 1, "Esc", var_attr("C_I"));
    term::write_at(row, 4, text);
}

}  // namespace vk::screen
