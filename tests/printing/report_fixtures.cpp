/*
 * Sets the shared module name and company lines that the byte-exact report tests print against,
 * and compares a rendered report with its stored fixture byte for byte. On a mismatch it writes
 * the actual bytes to <name>.actual in the working directory and records a non-fatal failure.
 */
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "startup/helpers.h"
#include "tables/data_sets.h"

namespace vk::test {

void set_report_scene() {
    startup::set_holder(startup::Holder::Nsss, "Środki Trwałe");
    tables::SetDescriptor d;
    d.name1 = "Przedsiębiorstwo Żółw";
    d.name2 = "ul. Długa 5";
    d.name3 = "00-950 Warszawa";
    tables::set_current_set(d);
}

void expect_fixture(const std::string& name, const std::string& actual) {
    std::ifstream in(std::string(VK_SOURCE_DIR) + "/tests/printing/fixtures/" + name, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() != actual) {
        std::ofstream(name + ".actual", std::ios::binary) << actual;
        ADD_FAILURE() << name << " differs; the output is in " << name << ".actual";
    }
}

}  // namespace vk::test
