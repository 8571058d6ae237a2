// What the document register shares with its class screens and its forms (internal to src/documents): the
// register's mode, the class screens, and the pick list of the document types.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "assets/card_codes.h"
#include "platform/value/value.h"

namespace vk::documents {

constexpr const char* kAmount = "999,999,999.99";

// What the register keeps between its calls.
struct ModuleState {
    bool per_asset = true;
    std::string klass;  // blank: every class
    // The next new document's form takes the buffer it is given as it is: that of a save that gave up.
    bool resumed = false;
};
extern ModuleState g_state;

// The depreciation methods and the card states, by code.
using assets::kMethodTexts;
using assets::kStateTexts;

// The class screens: the title and the first row of the comment of a class, the lines and rules they are drawn
// with, the labels of a class and the current document's values.
const char* title_of(const std::string& k);
int comment_row(const std::string& k);
void line(int row, const std::string& text);
void rule(int row, const char* label = nullptr);
void method_heading(int row);
extern const char* const kClassesWithScreens[7];
bool has_own_screen(const std::string& k);
void label_screen(const std::string& k);
void value_screen(const std::string& k);
// A document's comment on the rows from `first` to the frame's last.
void comment_lines(const std::string& text, int first);

// The frame's bottom line: the approval text of a document, and the state of its card with the processing month.
std::string approval_text(bool approved);
void frame_state_line(const std::string& state);

// The pick list of the document types offered.
bool pick_type(const Value& field);

}  // namespace vk::documents
