// The universal dialog: a message with buttons, a choice list, a multi-selection list or a waiting message,
// each in a window of its own over the screen; and the message lines on the screen's bottom row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

// The universal dialog (MYALERT) with its arguments: the text; the items (none: a message with one button; a
// number: the text alone for that many seconds; buttons; form fields); the footer; the first button, or the
// "all" label of a multi-selection; the starting line of a list, or the selection text of a multi-selection (set
// by reference); help ids; top and left; trim; alignment. A stand-in installed by a test (platform/term/
// alert_stand_in.h) answers first; the typed dialogs below always show themselves.
Value MYALERT(Args args);
// MYALERT(text) or MYALERT(text, buttons): the chosen button (1-based), 0 on Esc.
int alert(std::string_view text, const std::vector<std::string>& buttons = {});

struct AlertItem {
    std::string text;
    std::optional<bool> enabled;  // given for items that carry an enabled flag
};

struct AlertOptions {
    std::string footer;
    int initial = 1;  // button to start on
    std::vector<std::string> help_ids;
    int top = -1;  // window position; negative: centred
    int left = -1;
    bool trim = true;
    int align = 0;  // message lines: 0 centre, 1 right, 2 left
};

// Buttons side by side: the chosen one (1-based), 0 on Esc. No button shown: 0 without a window.
int alert_buttons(std::string_view text, const std::vector<AlertItem>& buttons,
                  const AlertOptions& options = {});
// The message with the one button "Naciśnij ENTER lub ESC": 1, or 0 on Esc.
int alert_message(std::string_view text, const AlertOptions& options = {});
// A vertical choice list starting on item `start` (0: the first): the chosen position, 0 on Esc.
int alert_choice(std::string_view text, const std::vector<AlertItem>& items, int start,
                 const AlertOptions& options = {});
// A multi-selection list of {label, key}; an empty key is a heading. With an all label (and no heading) an
// "all" row comes first. The selection text changes only on Enter; returns the row under the cursor then, 0
// on Esc.
struct SelectItem {
    std::string label;
    std::string key;
};
int alert_select(std::string_view text, const std::vector<SelectItem>& items, std::string& selection,
                 const std::string& all_label, const AlertOptions& options = {});
// A form of fields and buttons read in the dialog: 1, or 0 when it ended with Esc. Without a field, 0 at
// once.
int alert_form(std::string_view text, const Value& fields, const AlertOptions& options = {});
// The text alone for the given seconds or until a key (0: until a key; negative: closed at once).
void alert_wait(std::string_view text, int seconds);

// The dialog's window for a text and an item area of the given size (MYALERTBOX): opens it, writes the text and
// the footer, and gives the item area's first and last row and column inside the window. DLGALERTEPILOG (or
// term::pop_window) closes it.
struct AlertBox {
    int top = 0, left = 0, bottom = 0, right = 0;
};
AlertBox alert_box(std::string_view text, int item_rows, int item_width, const AlertOptions& options = {});
// A bare dialog window of the given size (its colours, cleared), and its closing.
void DLGALERTPROLOG(int top, int left, int rows, int cols);
void DLGALERTEPILOG();

// Message lines: the text split at ";" and wrapped to the width.
std::vector<std::string> message_lines(std::string_view text, size_t width, bool trim);
// Text put into a message as it is (a file name, the user's words): its ";" are shown and end no line.
std::string kept_semicolons(std::string_view text);

// Bottom-row messages.
void koment(std::string_view text, std::optional<int> seconds = std::nullopt, bool beep = false, int row = -1,
            int col = -1);
void czekaj(std::string_view text = {}, bool beep = false);
// The text on the bottom row: with pause (the default) a tone and the printing pause; without, a question
// answered T or N into `answer` (Esc: N).
void UWAGA(Value text, Value pause, Value& answer);

void register_dialog_functions();

}  // namespace vk::screen
