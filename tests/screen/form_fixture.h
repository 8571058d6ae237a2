// A scripted terminal for form tests and fields over plain values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "screen/form_reader.h"

namespace vk::screen {

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        text::date_settings().format = "yyyy.mm.dd";
        text::date_settings().epoch = 1930;
        keys("");
        term::reset();
        term::clear_bindings();
        term::set_event_mask(term::kMaskAll);
        reader_settings() = ReaderSettings{};
        term::set_clipboard("");
    }
    void TearDown() override {
        term::set_event_mask(term::kMaskKeyboard);
        term::clear_bindings();
    }
    // A fresh script of keys (keys.h syntax, one per line).
    void keys(const std::string& script) {
        auto b = std::make_unique<term::ScriptedBackend>();
        b->add_keys(script);
        script_ = b.get();
        term::set_backend(std::move(b));
        term::drain();
    }
    void click(int code, int row, int col) {
        term::Event e{code};
        e.row = row, e.col = col;
        script_->add(e);
    }
    // A field over a value of its own at a place.
    GetRef field(Value initial, int row, int col, std::string picture = {}, Value post = {}, Value pre = {}) {
        auto v = std::make_shared<Value>(std::move(initial));
        values_.push_back(v);
        term::set_cursor(row, col);
        GetRef g = NORMALGET(block_of([v](Args a) -> Value {
                                 if (!a.empty()) *v = a[0];
                                 return *v;
                             }),
                             "POLE" + std::to_string(values_.size()), std::move(picture), std::move(post),
                             std::move(pre));
        return GETCARGOPREPARE(g);
    }
    // The value of the n-th field made (1-based).
    const Value& value(size_t n) const { return *values_[n - 1]; }
    std::string row_text(int row) const { return term::screen_line(row); }

    term::ScriptedBackend* script_ = nullptr;
    std::vector<std::shared_ptr<Value>> values_;
};

// A block that counts its calls and answers with a fixed value.
inline Value counting(int& calls, Value answer) {
    return block_of([&calls, answer](Args) -> Value {
        ++calls;
        return answer;
    });
}

}  // namespace vk::screen
