// Sending files by mail through the user's server.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::printing {

// The attachments chosen in the open dialog (program paths); none when cancelled.
std::vector<std::string> GETFILETOSEND();
// Prepares and sends a message with the files (chosen when none are given); true when the server took it.
bool KORASENDMAIL(const Value& to = {}, const Value& subject = {}, const Value& files = {});

void register_mail_send_functions();

}  // namespace vk::printing
