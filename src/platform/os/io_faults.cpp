/*
 * Holds one process-wide fault function; io_fault calls it when one is set, and otherwise returns
 * 0 so the step runs.
 */
#include "platform/os/io_faults.h"

namespace vk::os {

namespace {
IoFault& installed() {
    static IoFault fault;
    return fault;
}
}  // namespace

void set_io_fault(IoFault fault) { installed() = std::move(fault); }

int io_fault(IoStep step) {
    const IoFault& fault = installed();
    return fault ? fault(step) : 0;
}

bool io_fault_set() { return static_cast<bool>(installed()); }

}  // namespace vk::os
