#include "app_init.h"

namespace vk {

void register_all_functions() {
    // Each subsystem enters its by-name functions here as it lands.
}

}  // namespace vk
