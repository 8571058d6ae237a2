// File permissions that bind the superuser too: the tests of a refused write run as root as well (CI does).
#pragma once

#include <linux/capability.h>

namespace vk::test {

// While it lives, this thread passes no permission check by privilege (its capabilities to override file
// permissions are off), so a directory without write permission refuses it as it would any user. A failure to
// give them up fails the test.
class PermissionsBind {
  public:
    PermissionsBind();
    ~PermissionsBind();
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

  private:
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
    bool dropped_ = false;
};

}  // namespace vk::test
