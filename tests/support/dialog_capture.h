// The universal dialog (MYALERT) answered by a test.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/registry.h"
#include "platform/term/alert_stand_in.h"

namespace vk::test {

// While the object lives, each message or question is recorded (its text) and answered from `answers` in
// turn, then with `otherwise`. With `forms` set, a form (items that are form fields) goes on to the dialog
// itself, to be read on the terminal. The stand-in installed before is put back at the end.
class AlertCapture : public term::AlertStandIn {
  public:
    explicit AlertCapture(std::deque<int> answers = {}, int otherwise = 0);
    ~AlertCapture() override;
    AlertCapture(const AlertCapture&) = delete;
    AlertCapture& operator=(const AlertCapture&) = delete;

    std::optional<Value> answer(Args args) override;

    std::vector<std::string> texts;
    std::deque<int> answers;
    int otherwise = 0;
    bool forms = false;
    // Called with the arguments of each call answered here, before its answer is taken: to look at the items
    // or at the program's state while the dialog is up, or to set a slot passed by reference.
    std::function<void(Args)> on_call;

  private:
    term::AlertStandIn* previous_ = nullptr;
};

}  // namespace vk::test
