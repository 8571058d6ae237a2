// A full-screen form over the slots of a record buffer (an array): each field reads and writes one slot. The
// card screens and the document form are built on it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/value/value.h"
#include "screen/get_field.h"

namespace vk::assets {

class BufferForm {
  public:
    using Check = std::function<bool(const screen::GetRef&)>;
    using Codes = std::vector<std::pair<const char*, const char*>>;

    // `help`: the help identifier of every field of the form (none: each field's name).
    explicit BufferForm(Value buffer, std::string help = {}) : buffer_(std::move(buffer)), help_(std::move(help)) {}

    Value& slot(int n) const { return buffer_.at(static_cast<size_t>(n)); }
    Value buffer() const { return buffer_; }

    // A field of slot n; `valid` runs when the field is left and again before the form ends, `changed` only when
    // the field is left with a changed value. `pre` (a block given the field) runs before entry and may refuse it.
    screen::GetRef entry(int row, int col, int n, std::string picture, Check valid = {},
                         std::function<void()> changed = {}, const char* prompt = nullptr, Value pre = {});
    // A field that must not be left empty.
    screen::GetRef required(int row, int col, int n, std::string picture, const char* prompt = nullptr);
    // An amount, rate or coefficient that must not be negative.
    screen::GetRef number(int row, int col, int n, const char* picture, const char* prompt = nullptr,
                          std::function<void()> changed = {});
    // A code of a code table: Tab opens its pick list; a code missing from the table offers to add it there (the
    // quick add of `kind`), after which the field holds the new code. `check` runs first.
    screen::GetRef code(int row, int col, int n, std::string picture, bool (*pick)(const Value&), int kind,
                        bool must_fill, std::function<void()> changed = {}, const char* prompt = nullptr,
                        Check check = {});
    // A drop-down of codes (code, label) over slot n; a value outside the list shows as blanks.
    screen::GetRef drop(int row, int col, int n, const Codes& codes, std::function<void()> changed = {},
              const char* prompt = nullptr, Value pre = {});

    // The twelve season check boxes over the season string of slot n (" " depreciated, "N" not, by calendar
    // month) at the places given, in financial-year order, each labelled with its month ("01", or " 01" unless
    // `numbered`); `changed` runs after each flip.
    void season(const std::vector<std::pair<int, int>>& places, bool numbered, int n,
                std::function<void()> changed = {});
    // The seasonal mode of slot `mode` over the season of slot `season`: skipped (and blank) while every month is
    // depreciated; entering it with a month switched off offers the two seasonal modes and starts at "S".
    void seasonal_mode(int row, int col, int season, int mode, std::function<void()> changed = {});

    // The field's key action (Tab, Alt+F1).
    static void key_action(const screen::GetRef& g, std::function<void(const Value&)> action);

    size_t count() const { return fields_.size(); }
    // Drops the fields after the first n.
    void cut_to(size_t n);
    void redisplay() const;

    // Reads the form, every field checked again before it ends; the last key.
    int read();

    // True while the reader checks every field before the form ends: the checks that change the form (new
    // fields, values reloaded) run only when a field is left.
    static bool final_check();

    // The validators' checks: a value given, a value not negative (each says so when refusing).
    static bool filled(const screen::GetRef& g);
    static bool not_negative(const screen::GetRef& g);

  protected:
    // A field built elsewhere; one added while the form runs is drawn at once.
    void add(const screen::GetRef& g);
    // The block reading slot n, and writing it when given a value.
    Value slot_block(int n) const;

  private:
    Value buffer_;
    Value fields_ = Value::make_array();
    std::string help_;
    bool live_ = false;
};

}  // namespace vk::assets
