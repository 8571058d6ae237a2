#include "app_init.h"

#include "startup/helpers.h"
#include "startup/param_store.h"

namespace vk {

void register_all_functions() {
    // Each subsystem enters its by-name functions here as it lands.
    startup::register_param_functions();
    startup::register_helpers();
}

}  // namespace vk
