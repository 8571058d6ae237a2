/*
 * Routes every help call either to an installed HelpCalls or to the context help functions, and
 * HelpEntry caches its looked-up item so later lines and F1 reuse it.
 */
#include "screen/help_entry.h"

#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "screen/context_help.h"

namespace vk::screen {

namespace {

// Not owned: the caller keeps the installed calls alive while installed, and null restores the
// context help.
const HelpCalls* stand_in = nullptr;

}  // namespace

void set_help_calls(const HelpCalls* calls) { stand_in = calls; }

Value help_item(const std::string& id) {
    return stand_in ? stand_in->item(id) : GETHELPITEM(Value(id));
}

void show_help_line(const Value& item) {
    if (stand_in)
        stand_in->line(item);
    else
        DISPHELPLINE(item);
}

void show_help_text(const Value& item) {
    if (stand_in)
        stand_in->text(item);
    else
        DISPHELPTEXT(item);
}

void edit_help(const std::string& id) {
    if (stand_in)
        stand_in->edit(id);
    else
        EDITHELP(Value(id));
}

void HelpEntry::look_up() {
    // An empty identifier gives a NIL item without asking for one.
    item_ = id_.empty() ? Value() : help_item(id_);
    looked_up_ = true;
}

void HelpEntry::show_line() {
    if (id_.empty()) return;  // an entry without help leaves the bottom row (and any message on it) alone
    // While a key waits the lookup is put off and the NIL item blanks the help row.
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
    // Looked up again so the line shows the edited item, not the cached one.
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
