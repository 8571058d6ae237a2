// Processes of this machine, from /proc.
#pragma once

#include <string>
#include <vector>

namespace vk::os {

int own_pid();
// This computer's name as the network knows it (COMPUTERNAME when set, else the host name); empty when unknown.
std::string station_name();
// Parent of a process; -1 when there is no such process.
int parent_pid(int pid);
// Full path of a process's executable (host path, UTF-8); empty when it cannot be read (another user's process,
// a kernel thread, a process that has ended).
std::string executable_path(int pid);
// Short name of a process (its executable's file name, else the kernel's name for it); empty when it is gone.
std::string process_name(int pid);
// Ids of the running processes, ascending.
std::vector<int> process_ids();

// Ends a process at once; false when it does not exist or may not be ended.
bool kill_process(int pid);
// Scheduling priority as the nice value (-20 highest ... 19 lowest); false when the process is not there or the
// change is not allowed.
bool set_nice(int pid, int nice);
bool get_nice(int pid, int& nice);

// A write past the process's file-size limit fails (a write error the program reports and undoes) instead of
// ending the program with a signal.
void fail_writes_past_file_size_limit();

}  // namespace vk::os
