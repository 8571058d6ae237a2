/*
 * Declares PRNTF and PRNTR public and sets both to 1e9, the unlimited wait budget.
 */
#include "support/unlimited_waits.h"

#include "platform/vars/variables.h"

namespace vk::test {

void wait_for_locks_without_limit() {
    for (const char* name : {"PRNTF", "PRNTR"}) {
        vars().declare_public(name);
        vars().set(name, Value(1e9));
    }
}

}  // namespace vk::test
