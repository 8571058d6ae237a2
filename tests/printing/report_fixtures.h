// Shared scene of the byte-exact report tests: the module name and the data set's company lines, and the
// comparison with a fixture file (the output is left beside the test as <name>.actual when it differs).
#pragma once

#include <string>

namespace vk::test {

void set_report_scene();
void expect_fixture(const std::string& name, const std::string& actual);

}  // namespace vk::test
