// The form mode of the universal dialog by its own name: a few fields read in a dialog window under a message.
#include "platform/calls/registry.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"

namespace vk::screen {

void register_alert_form() {
    // MYALGET(text, fields, footer, , , , top, left, , trim, align): 1, or 0 when the form ended with Esc.
    registry().add("MYALGET", [](Args args) {
        AlertOptions o;
        o.footer = arg(args, 2).text_or();
        o.top = static_cast<int>(arg(args, 6).num_or(-1));
        o.left = static_cast<int>(arg(args, 7).num_or(-1));
        o.trim = arg(args, 9).logical_or(true);
        o.align = static_cast<int>(arg(args, 10).num_or(0));
        return Value(alert_form(arg(args, 0).text_or(), arg(args, 1), o));
    });
}

}  // namespace vk::screen
