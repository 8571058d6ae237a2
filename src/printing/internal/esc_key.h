// A report stops at Esc: whether one waits in the keyboard buffer, taken from it when it does.
#pragma once

namespace vk::printing {

bool esc_waiting();

}  // namespace vk::printing
