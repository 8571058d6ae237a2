// For a station of a test that runs at once with other stations (processes of their own): the retry rule's waits
// for their locks last as long as it takes. A loaded machine may hold another station back for any length of time
// while it holds a lock; only a fault of the program (a lock never given up) then stops the run.
#pragma once

namespace vk::test {

// The wait budgets of this process ("PRNTF" for files, "PRNTR" for records) made unlimited.
void wait_for_locks_without_limit();

}  // namespace vk::test
