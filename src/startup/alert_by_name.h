// The universal dialog and the form functions, reached by name so that code below the screen toolkit can ask
// and tell the user.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

// MYALERT(text, buttons): the chosen button (1-based), 0 for Esc. Until the dialog is registered the text
// goes to the error output and the answer is 0.
int alert(std::string_view text, const std::vector<std::string>& buttons = {});
// A question with buttons whose help (a bottom line, F1) is that of the identifier `help`.
int ask(std::string_view text, const std::vector<std::string>& buttons, std::string_view help);

// While one lives, messages without a choice (no buttons) are held back instead of shown, and shown when it
// goes (or at show()); questions are asked at once. A save that may have to take back a record it appended
// holds its messages so that the record goes first: a program stopped during a message then leaves nothing
// half-written.
class HeldMessages {
  public:
    HeldMessages();
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    // Shows the messages held so far, in order.
    void show();

  private:
    friend int alert(std::string_view text, const std::vector<std::string>& buttons);
    std::vector<std::string> texts_;
    HeldMessages* outer_;
};

// A get/set block over a value held by the caller.
Value holder_block(const std::shared_ptr<Value>& held);

// Fields of a form, built by name: an edit field over a held value (ALERTGET), a static label and a check box
// (BUTTONNEW kinds 7 and 3).
struct FieldLayout {
    int row = 0;
    int col = 0;
    std::string picture = {};
    std::string prompt = {};
    std::string description = {};  // written right of the field
    std::string help = {};
    Value post_block = {};  // the field's validation, given (field, jump)
};
Value alert_get(const std::shared_ptr<Value>& held, const FieldLayout& layout);
Value label_field(const std::string& text, int row, int col = 0);
// A check box over a logical, or over a number 1/0 when numeric; pre decides whether it may be entered.
Value check_box(const std::shared_ptr<Value>& held, int row, int col, bool numeric = false, Value pre = {});
// The form mode of MYALERT: 1 when accepted, 0 on Esc.
int alert_form(std::string_view text, const Value& fields);
// READMODAL by name over the fields at their own positions; true when a value was assigned.
bool read_form(const Value& fields);

}  // namespace vk::startup
