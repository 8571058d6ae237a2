// Form buttons: action, Cancel, OK, check box, drop-down, radio button, combo and label, and their reader.
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "screen/internal/reader_state.h"

namespace vk::screen {

using namespace detail;

// Builds a button field. A block face is kept as it is, a text face is shown in brackets, and
// anything else shows "[UNKNOWN]". Kind, action and chosen value go into the cargo slots, and a
// combo also stores its picture there.
GetRef BUTTONNEW(Value face, Value action, Value help_name, int row, int col, int kind, Value pre_block,
                 Value post_block, Value value, Value colour, Value picture) {
    auto g = std::make_shared<BGet>();
    g->row = row;
    g->col = col;
    // The field's value block always yields empty text.
    g->block = block_of([](Args) -> Value { return Value(std::string()); });
    if (face.is_block())
        g->face = face;
    else if (face.is_text())
        g->face = Value("[" + face.text() + "]");
    else
        g->face = Value("[UNKNOWN]");
    // A label uses the colour it is given, or "N/N". Every other kind gets the unselected and
    // enhanced pairs.
    if (kind == kButtonLabel)
        g->color = colour.is_text() && !colour.text().empty() ? colour.text() : "N/N";
    else
        g->color = term::pair_text(term::unselected()) + "," + term::pair_text(term::enhanced());
    // Without a caller's pre-block, a label's default yields false and every other kind yields
    // true.
    g->pre_block = !pre_block.is_nil()
                       ? pre_block
                       : block_of([kind](Args) -> Value { return Value(kind != kButtonLabel); });
    g->post_block = !post_block.is_nil() ? post_block : block_of([](Args) -> Value { return Value(true); });
    GETCARGOPREPARE(g, std::move(help_name));
    g->slot(cargo::kButton) = Value(kind);
    // A nil action becomes a block that does nothing, so run_action in read_button always has a
    // block to call.
    g->slot(cargo::kAction) = action.is_nil() ? block_of([](Args) -> Value { return Value(); }) : action;
    g->slot(cargo::kChosen) = std::move(value);
    if (kind == kButtonCombo && picture.is_text()) {
        g->picture = picture.text();
        g->slot(cargo::kComboPicture) = picture;
    }
    // The reader gets the field as its first argument and runs read_button on it.
    g->reader = block_of([](Args a) -> Value {
        if (const GetRef field = get_of(arg(a, 0))) read_button(field);
        return Value();
    });
    return g;
}

namespace {

// The form's button whose action sets the exit state of the field it is given, then runs the caller's action.
GetRef form_button(const char* caption, int kind, int exit, Value action, Value help_name, int row, int col,
                   Value pre_block) {
    // The wrapped action first sets the exit state of the field it is passed, then calls the
    // caller's action with that field and returns its result.
    Value act = block_of([exit, action](Args a) -> Value {
        if (const GetRef field = get_of(arg(a, 0))) field->exit_state = exit;
        return call_block(action, {arg(a, 0)});
    });
    return BUTTONNEW(Value(caption), act, std::move(help_name), row, col, kind, std::move(pre_block));
}

}  // namespace

// The OK button: its action marks the field for leaving with a write.
GetRef BUTTONOK(Value action, Value help_name, int row, int col, Value pre_block) {
    return form_button("OK", kButtonOk, kExitWrite, std::move(action), std::move(help_name), row, col,
                       std::move(pre_block));
}

// The Cancel button: its action marks the field for leaving with an escape.
GetRef BUTTONCANCEL(Value action, Value help_name, int row, int col, Value pre_block) {
    return form_button("Przerwij", kButtonCancel, kExitEscape, std::move(action), std::move(help_name), row,
                       col, std::move(pre_block));
}

namespace detail {

// Keeps focus on the button and handles one event per pass until exit_state is set. The pre-block
// is checked first, and the post-block is run once before focus is released.
void read_button(const GetRef& g) {
    using namespace term::key;
    if (!GETPREVALIDATE(g)) return;
    const int kind = g->button_kind();
    const bool combo = kind == kButtonCombo;
    // Chooser kinds are those numbered from check box to combo. A press on them runs the action
    // and keeps the focus.
    const bool chooser = kind >= kButtonCheck && kind <= kButtonCombo;
    g->has_focus = true;
    // For a combo, the buffer holds the shown face; it is refreshed after each action.
    if (combo) g->buffer = WRITEDISPLAY(g->face);
    show_help_line(g, true);
    bool post_ran = false;
    bool combo_failed = false;
    auto run_action = [&]() { return call_block(g->slot(cargo::kAction), {g->self()}); };
    while (g->exit_state == kExitNone) {
        term::set_cursor_shape(combo ? term::Cursor::Normal : term::Cursor::Hidden);
        g->display();
        const term::Event e = term::next_event();
        if (e.code == 0) continue;
        const int key = e.code;
        const uint8_t mods = e.mods;
        // Reset on every event, so only a post-block run in the step that leaves the field stops
        // the closing call below.
        post_ran = false;
        // Worked out before the key bindings run, so a bound mouse key still sees where it was
        // pressed.
        const bool pressed_here = key == mouse_action_press() && mouse_on(g);
        if (run_binding(g, key, mods)) continue;
        // A click outside this button moves to the field under the mouse, through next_pos and an
        // Enter exit. A click on no field is ignored.
        if (key == mouse_action_press() && !pressed_here) {
            if (const int other = field_at_mouse(); other != 0) {
                reader_state().next_pos = other;
                g->exit_state = kExitEnter;
            }
            continue;
        }
        if (key == F1) {
            help_text(g);
            continue;
        }
        if (key == ShiftF1) {
            edit_help(g);
            continue;
        }
        // Esc leaves only when the reader settings allow it. A double click of the other button
        // always leaves and is recorded as Esc for the caller.
        if ((key == Esc && reader_settings().escape) || key == mouse_other_double()) {
            g->exit_state = kExitEscape;
            if (key != Esc) term::set_last_key(Esc);
            continue;
        }
        // A press is Space, a click on this button, Tab on a drop-down or combo, or Enter on any
        // kind that is not a chooser.
        const bool press = key == Space || pressed_here ||
                           (key == Tab && (kind == kButtonDropDown || combo)) || (!chooser && key == Enter);
        if (chooser) {
            if (press) {
                // For a non-combo chooser, the post-block runs with false after the action, and
                // the focus stays on the field.
                g->exit_state = kExitNone;
                run_action();
                if (!combo) {
                    call_block(g->post_block, {g->self(), Value(false)});
                    post_ran = true;
                }
                if (combo) g->buffer = WRITEDISPLAY(g->face);
                continue;
            }
            // Enter leaves a chooser forward. PgUp, PgDn and the action button's double click
            // leave it with a write.
            if (key == Enter)
                g->exit_state = kExitEnter;
            else if (key == PgUp || key == PgDn || key == mouse_action_double())
                g->exit_state = kExitWrite;
        } else if (press) {
            // OK and Cancel only set the exit state and record PgDn or Esc as the last key. Any
            // other button runs its action and stays on the field.
            if (kind == kButtonCancel) {
                g->exit_state = kExitEscape;
                term::set_last_key(Esc);
            } else if (kind == kButtonOk) {
                g->exit_state = kExitWrite;
                term::set_last_key(PgDn);
            } else {
                g->exit_state = kExitNone;
                run_action();
            }
            continue;
        } else if (key == PgUp || key == PgDn) {
            g->exit_state = kExitWrite;
        }
        if (g->exit_state == kExitNone) {
            if (key == Up || key == ShiftTab || (key == Left && !combo))
                g->exit_state = kExitUp;
            else if (key == Down || key == Tab || (key == Right && !combo))
                g->exit_state = kExitDown;
            else if (key == CtrlHome)
                g->exit_state = kExitTop;
            else if (key == CtrlEnd)
                g->exit_state = kExitBottom;
        }
        // A key that does not leave goes to the combo's editor. On other kinds it beeps, except
        // for codes 1001 to 1016.
        if (g->exit_state == kExitNone) {
            if (combo) {
                CBDBAPPLYKEY(g, key);
            } else if (!(key >= 1001 && key <= 1016)) {
                tone();
            }
            continue;
        }
        // On leaving a combo, an action result of false keeps the focus. A failing post-block also
        // keeps it, but only the first time; on the next try the field is allowed to leave.
        if (combo) {
            // The combo's editor runs on leaving and may keep the cursor on it.
            if (!run_action().logical_or(true)) {
                g->exit_state = kExitNone;
                continue;
            }
            const bool ok =
                call_block(g->post_block, {g->self(), Value(g->exit_state == kExitWrite)}).logical_or(true);
            post_ran = true;
            if (!ok && !combo_failed) {
                combo_failed = true;
                g->exit_state = kExitNone;
            }
        }
    }
    if (!post_ran) {
        // Left, also with Esc, without its post-block in the last step: it runs now. Whatever it asks the
        // user leaves the key that left the form as it was, so a cancelled form stays cancelled.
        const int left_by = term::last_key();
        call_block(g->post_block, {g->self(), Value(true)});
        term::set_last_key(left_by);
    }
    // Hides the cursor, clears the help line and redraws the button without focus.
    term::set_cursor_shape(term::Cursor::Hidden);
    clear_help_line();
    g->has_focus = false;
    g->display();
}

}  // namespace detail
}  // namespace vk::screen
