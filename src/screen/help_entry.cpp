#include "screen/help_entry.h"

#include "platform/calls/registry.h"
#include "platform/term/term.h"

namespace vk::screen {

namespace {

Value call_help(std::string_view name, Value arg) {
    if (!registry().exists(name)) return Value();
    return call_by_name(name, std::move(arg));
}

}  // namespace

Value help_item(const std::string& id) {
    return call_help("GETHELPITEM", Value(id));
}

void show_help_line(const Value& item) {
    call_help("DISPHELPLINE", item);
}

void show_help_text(const Value& item) {
    call_help("DISPHELPTEXT", item);
}

void edit_help(const std::string& id) {
    call_help("EDITHELP", Value(id));
}

void HelpEntry::look_up() {
    item_ = id_.empty() ? Value() : help_item(id_);
    looked_up_ = true;
}

void HelpEntry::show_line() {
    if (!looked_up_ && !term::key_waiting()) look_up();
    show_help_line(item_);
}

void HelpEntry::show_text() {
    if (!looked_up_) look_up();
    show_help_text(item_);
}

void HelpEntry::edit() {
    if (id_.empty()) return;
    edit_help(id_);
    look_up();
    show_help_line(item_);
}

bool HelpEntry::apply(int key) {
    if (key == term::key::F1)
        show_text();
    else if (key == term::key::ShiftF1)
        edit();
    else
        return false;
    return true;
}

}  // namespace vk::screen
