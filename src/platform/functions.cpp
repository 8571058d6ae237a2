#include "platform/functions.h"

#include "platform/dbf/dbf.h"
#include "platform/expr/library.h"
#include "platform/os/file_handles.h"

namespace vk {

void register_platform_functions() {
    expr::register_standard_functions();
    dbf::register_functions();
    os::register_file_functions();
}

}  // namespace vk
