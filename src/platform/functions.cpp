/*
 * Bundles the platform's start-up registration and its whole-run state reset into two calls that
 * forward to the table engine, expression library, file handles, variables and terminal.
 */
#include "platform/functions.h"

#include "platform/dbf/dbf.h"
#include "platform/expr/library.h"
#include "platform/os/file_handles.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"

namespace vk {

void reset_platform_state() {
    dbf::close_all();
    dbf::select(1);
    vars().release_all();
    term::reset();
    term::clear_bindings();
}

void register_platform_functions() {
    expr::register_standard_functions();
    dbf::register_functions();
    os::register_file_functions();
}

}  // namespace vk
