/*
 * Drops the capabilities that override file permission checks for the lifetime of a
 * PermissionsBind, through the raw capget and capset system calls, and sets the saved capabilities
 * back afterwards.
 */
#include "support/permissions.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vk::test {

namespace {

// The capabilities with which a process passes file permission checks it would fail by its ids.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// One system call serves both directions; pid 0 in the header means the calling thread.
bool capabilities(bool set, __user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

PermissionsBind::PermissionsBind() {
    if (!capabilities(false, saved_)) {
        ADD_FAILURE() << "capget: " << std::strerror(errno);
        return;
    }
    __user_cap_data_struct without[_LINUX_CAPABILITY_U32S_3];
    std::memcpy(without, saved_, sizeof without);
    // Only the first 32-bit word is masked, since all three capability numbers are below 32.
    without[0].effective &= ~kOverrides;
    dropped_ = capabilities(true, without);
    if (!dropped_) ADD_FAILURE() << "capset: " << std::strerror(errno);
}

PermissionsBind::~PermissionsBind() {
    if (dropped_ && !capabilities(true, saved_)) ADD_FAILURE() << "capset: " << std::strerror(errno);
}

}  // namespace vk::test
