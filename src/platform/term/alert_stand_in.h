// A stand-in for the universal dialog (MYALERT): the screen's dialog asks it first, so that a test can answer
// the program's messages and questions without the terminal. It lives below every subsystem because the start-up
// and the tables reach the dialog as well.
#pragma once

#include <optional>

#include "platform/value/value.h"

namespace vk::term {

class AlertStandIn {
  public:
    virtual ~AlertStandIn() = default;
    // The answer to a call with the dialog's arguments (a slot passed by reference may be set); nullopt lets the
    // dialog itself show it.
    virtual std::optional<Value> answer(Args args) = 0;
};

// Installs a stand-in (null: none, the dialog shows everything) and returns the one it replaces.
AlertStandIn* set_alert_stand_in(AlertStandIn* stand_in);
AlertStandIn* alert_stand_in();

}  // namespace vk::term
