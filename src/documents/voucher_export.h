// The export of vouchers through a generator algorithm, and the stamp of each voucher the run exported.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace vk::documents {

// Alt+F1 of the voucher screen: runs the export algorithm (the module's, or one chosen from the list by a
// user of the highest rights), then stamps every voucher whose header or lines the run took with today's date
// and the user; the vouchers that could not be stamped are named in the closing message.
void EXPORT();

// Stamps the vouchers of the numbers (STDOW open) each under its lock; the numbers left unstamped.
std::vector<std::string> stamp_exported(const std::set<std::string>& numbers);

}  // namespace vk::documents
