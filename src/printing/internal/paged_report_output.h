// What the running of a paged report needs of its output (internal to src/printing): the print file's copy the
// report writes into.
#pragma once

#include <memory>
#include <string>

#include "printing/paged_report.h"

namespace vk::printing {

std::shared_ptr<PagedReport::FileJob> begin_file_job(const std::string& target, std::string& temp_name);

}  // namespace vk::printing
