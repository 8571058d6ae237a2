/*
 * Builds the fields of a small form as gets and buttons whose blocks read and write values shared
 * with the caller through Held pointers, and collects them, in the order added, in one array that
 * the universal dialog reads. Each builder makes its get, adds it with add and returns it. Radio
 * buttons also share a list of their group, so choosing one redraws the others. When ok_button or
 * buttons has been called, run reports the flag the "OK" block sets; otherwise it reports the
 * dialog's answer.
 */
#include "screen/dialog_form.h"

#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "screen/dialog.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "startup/alert_by_name.h"

namespace vk::screen {

namespace {

// A get/set block over a held value: called with a non-nil argument it stores it, and every call
// returns the held value, so the caller's copy sees each edit the field makes.
Value get_set(const DialogForm::Held& held) {
    return block_of([held](Args a) {
        if (!a.empty() && !a[0].is_nil()) *held = a[0];
        return *held;
    });
}

Value text_block(std::function<std::string()> fn) {
    return block_of([fn = std::move(fn)](Args) { return Value(fn()); });
}

// A label beginning with a blank goes into the description slot, any other into the prompt slot.
void caption(const GetRef& g, const std::string& text) {
    g->slot(text.starts_with(' ') ? cargo::kDescription : cargo::kPrompt) = Value(text);
}

}  // namespace

GetRef DialogForm::entry(int row, int col, const std::string& prompt, const Held& held,
                                 const std::string& picture, const std::string& help,
                                 std::function<bool(const GetRef&)> valid, const Value& lookup) {
    // The validation function, when given, becomes a post block that receives the get being
    // checked; without one no post block is set.
    Value post = valid ? block_of([valid](Args a) { return Value(valid(get_of(arg(a, 0)))); }) : Value();
    GetRef g = ALERTGET(get_set(held), "X", picture, {}, post, Value(prompt), {}, help_of(help), {},
                                        row, col);
    // A given lookup replaces the value slot that ALERTGET set.
    if (!lookup.is_nil()) g->slot(cargo::kValue) = lookup;
    add(g);
    return g;
}

GetRef DialogForm::drop(int row, int col, const std::string& prompt, const Held& held,
                                const std::vector<Choice>& choices, const std::string& help) {
    DropDown d;
    for (const Choice& c : choices) {
        d.labels.push_back(c.label);
        d.values.push_back(c.value);
    }
    const Value list = d.to_value();
    const Value var = get_set(held);
    // Opening the drop-down runs DDAREDIT on the get the button passes, and DDAREDIT writes the
    // chosen value through the same get/set block.
    Value open = block_of([list, var](Args a) {
        DDAREDIT(get_of(arg(a, 0)), list, var);
        return Value();
    });
    // The face is recomputed from the held value each time the button is drawn, so a value changed
    // elsewhere shows its own label.
    GetRef g = BUTTONNEW(text_block([list, var] { return DDARDISPLAY(list, var); }), open,
                                         help_of(help), row, col, kButtonDropDown);
    g->slot(cargo::kPrompt) = Value(prompt);
    add(g);
    return g;
}

GetRef DialogForm::check(int row, int col, const std::string& label, const Held& held,
                                 const std::string& help) {
    // A nil held value counts as unchecked.
    Value face = text_block([held] { return std::string(held->logical_or(false) ? "[X]" : "[ ]"); });
    Value flip = block_of([held](Args) {
        *held = Value(!held->logical_or(false));
        return Value();
    });
    GetRef g = BUTTONNEW(face, flip, help_of(help), row, col, kButtonCheck);
    caption(g, label);
    add(g);
    return g;
}

void DialogForm::radio_pair(int row, int col, const std::string& on_label, const std::string& off_label,
                            const Held& held, const std::string& help) {
    // Choosing one redraws both, so the mark moves at once.
    auto pair = std::make_shared<std::vector<std::weak_ptr<BGet>>>();
    // Each button's block holds the shared pair list, so the list keeps weak pointers; strong ones
    // would make the buttons keep themselves alive.
    for (const bool side : {true, false}) {
        // A nil held value counts as true, so the first button shows the mark until one is chosen.
        Value face = text_block([held, side] { return std::string(held->logical_or(true) == side ? "(■)" : "( )"); });
        Value choose = block_of([held, side, pair](Args) {
            *held = Value(side);
            for (const auto& b : *pair)
                if (const GetRef g = b.lock()) g->display();
            return Value();
        });
        GetRef g = BUTTONNEW(face, choose, help_of(help), side ? row : row + 1, col, kButtonRadio);
        caption(g, side ? on_label : off_label);
        pair->push_back(g);
        add(g);
    }
}

void DialogForm::radio_group(int row, int col, const std::vector<Choice>& choices, const Held& held,
                             const std::string& help) {
    // As in radio_pair, the list holds weak pointers. A held value equal to no choice (exact
    // comparison) leaves every button unmarked.
    auto group = std::make_shared<std::vector<std::weak_ptr<BGet>>>();
    for (size_t i = 0; i < choices.size(); ++i) {
        const Value value = choices[i].value;
        Value face = text_block([held, value] { return std::string(exact_equal(*held, value) ? "(■)" : "( )"); });
        Value choose = block_of([held, value, group](Args) {
            *held = value;
            for (const auto& b : *group)
                if (const GetRef g = b.lock()) g->display();
            return Value();
        });
        GetRef g = BUTTONNEW(face, choose, help_of(help), row + static_cast<int>(i), col, kButtonRadio);
        caption(g, choices[i].label);
        group->push_back(g);
        add(g);
    }
}

// Fields are stored as their self values, in the order added, which is the order the dialog reads
// them in.
void DialogForm::add(const GetRef& field) { fields_.push(field->self()); }

void DialogForm::buttons(int row, int ok_col, int cancel_col) {
    ok_button(row, ok_col);
    add(BUTTONCANCEL({}, help_of({}), row, cancel_col));
}

void DialogForm::ok_button(int row, int col) {
    // Each call makes a new flag, so only the last "OK" button added sets the one run reads.
    confirmed_ = std::make_shared<bool>(false);
    add(BUTTONOK(block_of([c = confirmed_](Args) {
                     *c = true;
                     return Value();
                 }),
                 help_of({}), row, col));
}

bool DialogForm::run(const std::string& title) {
    if (confirmed_) *confirmed_ = false;  // a form shown again is confirmed anew
    const int answer = startup::alert_form(title, fields_);
    // Esc ends the form as not accepted, whatever the answer or the flag.
    if (term::last_key() == term::key::Esc) return false;
    // With an "OK" button, only pressing it accepts; without one, an answer of 1 does.
    return confirmed_ ? *confirmed_ : answer == 1;
}

}  // namespace vk::screen
