/*
 * Builds full-screen forms over a record buffer, one slot per field, and runs them through the
 * screen reader. entry is the common base: a block run before entry snapshots the slot, and a
 * block run on leaving validates and, for a changed value, writes the slot and runs the change
 * callback. The other builders either wrap entry or build buttons, and every field is appended
 * through add. read runs the collected fields modally, while live_ and the file-wide final-check
 * flag carry state between the reader and the blocks.
 */
#include "assets/buffer_form.h"

#include <memory>
#include <utility>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_screens.h"
#include "assets/code_lookups.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"

namespace vk::assets {

using screen::GetRef;

namespace {

// Set while the reader checks every field before the form ends.
bool g_final_check = false;

}  // namespace

// Validators outside the form read this to skip work that adds fields or reloads values during the
// reader's closing pass.
bool BufferForm::final_check() { return g_final_check; }

// The block returns slot n. A first argument that is present and not nil is stored first, so a
// call with no argument or with nil only reads.
Value BufferForm::slot_block(int n) const {
    Value buffer = buffer_;
    return block_of([buffer, n](Args a) {
        Value& v = buffer.at(static_cast<size_t>(n));
        if (!a.empty() && !a[0].is_nil()) v = a[0];
        return v;
    });
}

GetRef BufferForm::entry(int row, int col, int n, std::string picture, Check valid, std::function<void()> changed,
                         const char* prompt, Value pre) {
    Value buffer = buffer_;
    auto before = std::make_shared<Value>();
    // Runs before the field is entered. It snapshots slot n into before, which the leave block
    // compares against. It then defers to pre when one was given and otherwise allows entry.
    Value remember = block_of([before, buffer, n, pre](Args a) {
        *before = buffer.at(static_cast<size_t>(n));
        return pre.is_nil() ? Value(true) : screen::call_block(pre, {arg(a, 0), arg(a, 1)});
    });
    // The reader's second argument tells the final check of every field from the field being left.
    Value post = block_of([valid, changed, before, buffer, n](Args a) {
        const GetRef g = screen::get_of(arg(a, 0));
        // The enclosing flag is kept here and put back after the checks, so a reader run inside a
        // validator cannot leave the flag changed.
        const bool outer = std::exchange(g_final_check, arg(a, 1).logical_or(false));
        const bool ok = !valid || valid(g);
        // The slot is written only when a field is left, never in the final pass, and only when
        // exact_equal finds the value differs from the snapshot. It is written before changed
        // runs, so the callback sees the new value.
        if (ok && changed && !g_final_check && !exact_equal(*before, field_value(g->self()))) {
            buffer.at(static_cast<size_t>(n)) = field_value(g->self());
            changed();
        }
        g_final_check = outer;
        return Value(ok);
    });
    GetRef g = screen::ALERTGET(slot_block(n), "SLOT" + std::to_string(n), std::move(picture), remember, post,
                                prompt ? Value(prompt) : Value(), {}, {}, {}, row, col);
    add(g);
    return g;
}

bool BufferForm::filled(const GetRef& g) {
    // An empty field value fails, and the result then comes from refuse with the message.
    return !field_value(g->self()).empty() || refuse("Pole musi być wypełnione");
}

bool BufferForm::not_negative(const GetRef& g) {
    // A value that is not a number counts as 0 through num_or, so it passes.
    return field_value(g->self()).num_or(0) >= 0 || refuse("Wartość nie może być ujemna");
}

GetRef BufferForm::required(int row, int col, int n, std::string picture, const char* prompt) {
    return entry(row, col, n, std::move(picture), filled, {}, prompt);
}

GetRef BufferForm::number(int row, int col, int n, const char* picture, const char* prompt,
                          std::function<void()> changed) {
    return entry(row, col, n, picture, not_negative, std::move(changed), prompt);
}

GetRef BufferForm::code(int row, int col, int n, std::string picture, bool (*pick)(const Value&), int kind,
                        bool must_fill, std::function<void()> changed, const char* prompt, Check check) {
    GetRef g = entry(
        row, col, n, std::move(picture),
        [must_fill, kind, check](const GetRef& field) {
            // The fill check runs first, then the caller's check, and only then the table lookup,
            // so a refused value is never completed or offered for adding.
            if (must_fill && !filled(field)) return false;
            if (check && !check(field)) return false;
            const std::string typed(text::rtrim(field_value(field->self()).text_or()));
            // A blank code is accepted here; only must_fill rejects it.
            if (text::alltrim(typed).empty()) return true;
            // A code typed short of its stored form (a person's number without its leading blanks) is completed
            // when the table holds it; only a code found in neither form is offered for adding.
            const std::string held = held_code(kind, typed);
            if (held != typed)
                put_field_value(field->self(), Value(held));
            else if (!code_known(kind, typed))
                ADDFROMGET(kind, field->self(), typed);
            // The field is accepted once the lookup has run, whether the code was completed,
            // known, or passed to ADDFROMGET.
            return true;
        },
        std::move(changed), prompt);
    key_action(g, [pick](const Value& field) { pick(field); });
    return g;
}

GetRef BufferForm::drop(int row, int col, int n, const Codes& codes, std::function<void()> changed, const char* prompt,
                      Value pre) {
    screen::DropDown d;
    for (const auto& [code, label] : codes) {
        d.labels.emplace_back(label);
        d.values.emplace_back(code);
    }
    const Value list = d.to_value();
    const Value var = slot_block(n);
    // A value outside the list (the blank seasonal mode) shows as blanks.
    Value face = block_of([d, list, var](Args) {
        const std::string shown = screen::DDARDISPLAY(list, var);
        // The blanks match the displayed text's length, so a value outside the list clears the
        // same width it would have filled.
        return Value(d.position(screen::call_block(var)) ? shown : std::string(shown.size(), ' '));
    });
    // changed runs only when the drop-down edit leaves the slot with a different value.
    Value open = block_of([list, var, changed](Args a) {
        const Value before = screen::call_block(var);
        screen::DDAREDIT(screen::get_of(arg(a, 0)), list, var);
        if (changed && !exact_equal(before, screen::call_block(var))) changed();
        return Value();
    });
    GetRef g = screen::BUTTONNEW(face, open, {}, row, col, screen::kButtonDropDown, pre);
    if (prompt) g->slot(screen::cargo::kPrompt) = Value(prompt);
    add(g);
    return g;
}

void BufferForm::season(const std::vector<std::pair<int, int>>& places, bool numbered, int n,
                        std::function<void()> changed) {
    Value buffer = buffer_;
    // A month is off when the slot's text is long enough to reach it and holds N at its position.
    // A shorter string counts the missing months as on.
    auto off = [buffer, n](int month) {
        const std::string s = buffer.at(static_cast<size_t>(n)).text_or();
        return static_cast<size_t>(month) <= s.size() && s[static_cast<size_t>(month - 1)] == 'N';
    };
    for (int i = 1; i <= 12; ++i) {
        // The i-th box is the i-th month of the financial year. With the year starting in "04", i
        // = 1 gives month 4 and i = 10 gives month 1.
        const int month = std::stoi(MCFIN(i));
        Value face = block_of([off, month](Args) { return Value(off(month) ? "[ ]" : "[X]"); });
        Value flip = block_of([buffer, n, off, month, changed](Args) {
            Value& slot = buffer.at(static_cast<size_t>(n));
            slot = Value(season_with(slot.text_or(), month, off(month)));
            if (changed) changed();
            return Value();
        });
        const auto [row, col] = places[static_cast<size_t>(i - 1)];
        GetRef g = screen::BUTTONNEW(face, flip, {}, row, col, screen::kButtonCheck);
        std::string label = (month < 10 ? "0" : "") + std::to_string(month);
        g->slot(screen::cargo::kDescription) = Value(numbered ? label : " " + label);
        add(g);
    }
}

void BufferForm::seasonal_mode(int row, int col, int season, int mode, std::function<void()> changed) {
    Value buffer = buffer_;
    // Each entry resets the mode. It is set to blank and entry is refused while no month is off;
    // otherwise it is set to "S", so the drop-down opens on the seasonal choice.
    Value pre = block_of([buffer, season, mode, changed](Args) {
        const bool all_on = buffer.at(static_cast<size_t>(season)).text_or().find('N') == std::string::npos;
        Value& slot = buffer.at(static_cast<size_t>(mode));
        const Value before = slot;
        slot = Value(all_on ? " " : "S");
        if (changed && !exact_equal(before, slot)) changed();
        return Value(!all_on);
    });
    drop(row, col, mode, {{"S", "Amortyzacja sezonowa"}, {"R", "Amortyzacja przez cały rok"}}, changed, nullptr, pre);
}

void BufferForm::key_action(const GetRef& g, std::function<void(const Value&)> action) {
    g->slot(screen::cargo::kValue) = block_of([action](Args a) {
        action(arg(a, 0));
        return Value();
    });
}

void BufferForm::cut_to(size_t n) {
    if (fields_.size() > n) fields_.array()->resize(n);
}

void BufferForm::redisplay() const {
    for (size_t i = 1; i <= fields_.size(); ++i)
        if (const GetRef g = screen::get_of(fields_.at(i))) g->display();
}

int BufferForm::read() {
    // live_ is set only while the reader runs, so that add draws at once any field a validator
    // adds in the meantime.
    live_ = true;
    screen::READMODAL(fields_, 0, 0, {}, true);
    live_ = false;
    return term::last_key();
}

void BufferForm::add(const GetRef& g) {
    if (!help_.empty()) g->slot(screen::cargo::kHelpName) = Value(help_);
    // A field added during the read is drawn immediately. Its prompt is written at its position,
    // and its column moves past the prompt so the two do not overlap.
    if (live_) {
        const std::string prompt = g->prompt();
        if (!prompt.empty()) term::write_at(g->row, g->col, prompt);
        g->col += static_cast<int>(prompt.size());
        g->display();
    }
    fields_.push(g->self());
}

}  // namespace vk::assets
