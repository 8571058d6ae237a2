#include "platform/term/alert_stand_in.h"

#include <utility>

namespace vk::term {

namespace {
AlertStandIn* installed = nullptr;
}  // namespace

AlertStandIn* set_alert_stand_in(AlertStandIn* stand_in) {
    // Returns the replaced one so a caller can reinstall it afterwards.
    return std::exchange(installed, stand_in);
}

AlertStandIn* alert_stand_in() {
    return installed;
}

}  // namespace vk::term
