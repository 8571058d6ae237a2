// The universal dialog (MYALERT) answered by a test.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/registry.h"

namespace vk::test {

// While the object lives, each message or question is recorded (its text) and answered from `answers` in
// turn, then with `otherwise`. With `forms` set, a form (items that are form fields) goes to the dialog
// registered before, to be read on the terminal. The dialog registered before is put back at the end.
class AlertCapture {
  public:
    explicit AlertCapture(std::deque<int> answers = {}, int otherwise = 0);
    ~AlertCapture();
    AlertCapture(const AlertCapture&) = delete;
    AlertCapture& operator=(const AlertCapture&) = delete;

    std::vector<std::string> texts;
    std::deque<int> answers;
    int otherwise = 0;
    bool forms = false;

  private:
    std::optional<FunctionEntry> saved_;
};

}  // namespace vk::test
