// Small forms of the module's dialogs: edit fields, drop-downs, check boxes and radio pairs over values the
// caller holds, with the "OK" and "Przerwij" buttons, read in the universal dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/value/value.h"
#include "screen/get_field.h"

namespace vk::screen {

class DialogForm {
  public:
    using Held = std::shared_ptr<Value>;
    struct Choice {
        std::string label;
        Value value;
    };

    // `help`: the help identifier of every field and button not given one of its own (none: each field's name).
    explicit DialogForm(std::string help = {}) : help_(std::move(help)) {}

    // An edit field over a held value; `valid` is its post-validation, `lookup` the value slot's lookup.
    GetRef entry(int row, int col, const std::string& prompt, const Held& held, const std::string& picture,
                         const std::string& help = {}, std::function<bool(const GetRef&)> valid = {},
                         const Value& lookup = {});
    // A drop-down showing the label of the held value and storing the value of the label chosen.
    GetRef drop(int row, int col, const std::string& prompt, const Held& held,
                        const std::vector<Choice>& choices, const std::string& help = {});
    // A check box over a held logical; a label beginning with a blank stands after the box.
    GetRef check(int row, int col, const std::string& label, const Held& held, const std::string& help = {});
    // Two radio buttons over a held logical: the first chooses true, the second (one row lower) false.
    void radio_pair(int row, int col, const std::string& on_label, const std::string& off_label, const Held& held,
                    const std::string& help = {});
    // Radio buttons over a held value, one a row from (row, col): each chooses its choice's value.
    void radio_group(int row, int col, const std::vector<Choice>& choices, const Held& held,
                     const std::string& help = {});
    // A field built elsewhere.
    void add(const GetRef& field);
    // "OK" and "Przerwij" at (row, ok_col) and (row, cancel_col); "OK" alone at (row, col).
    void buttons(int row, int ok_col, int cancel_col);
    void ok_button(int row, int col);

    // Reads the form in the universal dialog: true when it was accepted (with "OK" when the form has buttons).
    bool run(const std::string& title);
    const Value& fields() const { return fields_; }

  private:
    Value help_of(const std::string& own) const { return Value(own.empty() ? help_ : own); }
    std::string help_;
    Value fields_ = Value::make_array();
    std::shared_ptr<bool> confirmed_;
};

// A held value.
inline DialogForm::Held held_value(Value v) { return std::make_shared<Value>(std::move(v)); }

}  // namespace vk::screen
