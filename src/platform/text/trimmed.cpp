/*
 * Copies the views that alltrim and rtrim return into owned strings, and tests blankness by the
 * same full trim.
 */
#include "platform/text/trimmed.h"

#include "platform/text/cp852.h"

namespace vk::text {

std::string trimmed(std::string_view text) { return std::string(alltrim(text)); }

std::string rtrimmed(std::string_view text) { return std::string(rtrim(text)); }

bool blank(std::string_view text) { return alltrim(text).empty(); }

}  // namespace vk::text
