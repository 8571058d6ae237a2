// A seam for tests: write and sync errors injected into the steps that make a unit of changes durable (the
// journal's writes and syncs, the tables' write-outs and syncs, the write and sync of a file replaced whole such as
// the module parameters), as a full disk or a failing device would.
#pragma once

#include <functional>

namespace vk::os {

enum class IoStep { JournalWrite, JournalSync, FileWrite, FileSync };

// Called before each such step; a non-zero errno fails the step with that error. An empty function removes it.
using IoFault = std::function<int(IoStep)>;
void set_io_fault(IoFault fault);
// The errno to fail the step with, 0 to run it.
int io_fault(IoStep step);
// Whether a function is in place.
bool io_fault_set();

}  // namespace vk::os
