// The transfers the export tests write in every format, and a file's bytes.
#pragma once

#include <string>

#include "bank/transfer_row.h"

namespace vk::test {

// Polish letters, a quotation mark and a comma, a three-word and an empty address, grosze, and a split payment.
bank::TransferRows sample_rows();
// The whole file of a program path.
std::string bytes_of(const std::string& name);

}  // namespace vk::test
