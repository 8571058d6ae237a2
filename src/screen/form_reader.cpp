/*
 * Runs modal forms over a list of field objects. READMODAL writes each field's prompt, then moves
 * from field to field. Each field is read either by its own reader block or by read_edit_field,
 * which feeds every key through GETAPPLYKEY until the field sets an exit state. settle turns that
 * exit state into the next position. When fields are skipped by a jump, validate_passed runs their
 * post-validation, and the first field that fails stops the move there. One shared ReaderState
 * describes the form being read; READMODAL swaps it out and puts the outer form's state back, so
 * forms can nest. The global reader_settings (insert, exit, confirm, escape, bell) carry over from
 * one form to the next.
 */
#include "screen/form_reader.h"

#include <algorithm>

#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "screen/help_entry.h"
#include "screen/internal/reader_state.h"
#include "screen/register_engine.h"

namespace vk::screen {

using detail::reader_state;

// There is one instance for the whole run. READMODAL never restores it; it restores only
// reader_state.
ReaderSettings& reader_settings() {
    static ReaderSettings settings;
    return settings;
}

namespace detail {

// Holds the state of the form currently being read. READMODAL starts a fresh one for each form and
// puts the outer form's state back afterwards.
ReaderState& reader_state() {
    static ReaderState s;
    return s;
}

namespace {
// A script variable holding a number overrides the default mouse key code, truncated to int. Any
// other value leaves the fallback in place.
int mouse_var(std::string_view name, int fallback) {
    const Value v = vars().get(name);
    return v.is_number() ? static_cast<int>(v.num()) : fallback;
}
}  // namespace

int mouse_action_press() {
    return mouse_var("DODMOUSEBTN", term::key::LeftDown);
}
int mouse_other_press() {
    return mouse_var("DODMOUSEBTNREV", term::key::RightDown);
}
int mouse_action_double() {
    return mouse_var("DODMOUSEDBL", term::key::LeftDouble);
}
int mouse_other_double() {
    return mouse_var("DODMOUSEDBLREV", term::key::RightDouble);
}

// True when the mouse is on the field's row and within its width; a width below 1 still covers one
// column. For example, col 10 with width 5 covers columns 10 to 14.
bool mouse_on(const GetRef& g) {
    const int r = term::mouse_row(), c = term::mouse_col();
    return r == g->row && c >= g->col && c < g->col + std::max(1, g->width());
}

// Returns the 1-based position of the first field under the mouse, or 0 when there is none or the
// field list is not an array.
int field_at_mouse() {
    const Value& fields = reader_state().fields;
    if (!fields.is_array()) return 0;
    for (size_t i = 1; i <= fields.size(); ++i) {
        const GetRef g = get_of(fields.at(i));
        if (g && mouse_on(g)) return static_cast<int>(i);
    }
    return 0;
}

// The help item is looked up only once per field, as marked by kHelpChecked. The lookup is skipped
// while a key is waiting, which leaves it for a later call; the line is still shown from whatever
// item is stored.
void show_help_line(const GetRef& g, bool look_up) {
    if (look_up && !g->slot(cargo::kHelpChecked).logical_or(false) && !term::key_waiting()) {
        g->slot(cargo::kHelpItem) = help_item(g->help_name());
        g->slot(cargo::kHelpChecked) = Value(true);
    }
    screen::show_help_line(g->slot(cargo::kHelpItem));
}

void clear_help_line() {
    screen::show_help_line(Value());
}

void help_text(const GetRef& g) {
    show_help_text(g->slot(cargo::kHelpItem));
}

void edit_help(const GetRef& g) {
    screen::edit_help(g->help_name());
    // Clearing the mark forces the help item to be looked up again, so an edited help text shows
    // at once.
    g->slot(cargo::kHelpChecked) = Value(false);
    show_help_line(g, true);
}

bool run_binding(const GetRef& g, int key, uint8_t mods) {
    // Ctrl+C and Ctrl+V share their codes with PgDn and Ins: their bindings count only with Ctrl held.
    if ((key == term::key::CtrlC || key == term::key::CtrlV) && !(mods & term::kCtrl)) return false;
    // A key bound to an action runs that action through GETDOSETKEY and is consumed.
    const Value action = term::key_binding(key);
    if (action.is_nil()) return false;
    GETDOSETKEY(action, g);
    return true;
}

void tone() {
    term::bell();
}

}  // namespace detail

namespace {

using namespace detail;

// Positions are 1-based. Out of range, or with no field array, the result is nullptr.
GetRef field_at(int position) {
    const Value& fields = reader_state().fields;
    if (!fields.is_array() || position < 1 || position > static_cast<int>(fields.size())) return nullptr;
    return get_of(fields.at(static_cast<size_t>(position)));
}

int field_count() {
    return reader_state().fields.is_array() ? static_cast<int>(reader_state().fields.size()) : 0;
}

// The next position from p (0: the start); 0 ends the form.
int settle(int p) {
    ReaderState& s = reader_state();
    // At the start (p is 0), the form behaves as if moving down from before the first field.
    int exit = p == 0 ? kExitDown : field_at(p)->exit_state;
    if (exit == kExitEscape || exit == kExitWrite) return 0;
    // kExitRefused means the field's pre-validation refused entry. That field does not become
    // last_pos, and the last direction is reused, so skipping carries on the same way.
    if (exit != kExitRefused) {
        s.last_pos = p;
        s.bumped_top = s.bumped_bottom = false;
    } else {
        exit = s.last_exit;
    }
    switch (exit) {
        case kExitUp:
            --p;
            break;
        case kExitDown:
        case kExitEnter:
            ++p;
            break;
        case kExitTop:
            p = 1;
            exit = kExitDown;
            break;
        case kExitBottom:
            p = field_count();
            exit = kExitUp;
            break;
        default:
            break;
    }
    // Walking off the top ends the form only when READEXIT is set, when the bottom has already
    // bumped, or when no field was ever entered. Otherwise the form goes back to the last field
    // entered, moving down. For example, pressing Up on field 2 of 3 when field 1 refuses leads to
    // settle(1), giving p=0 and so a return to 2.
    if (p <= 0) {
        if (reader_settings().exit || s.bumped_bottom || s.last_pos == 0) return 0;
        s.bumped_top = true;
        p = s.last_pos;
        exit = kExitDown;
    } else if (p > field_count()) {
        // Past the bottom, Enter always ends the form. Otherwise the same rules as at the top
        // apply, in the other direction.
        if (exit == kExitEnter || reader_settings().exit || s.bumped_top || s.last_pos == 0) return 0;
        s.bumped_bottom = true;
        p = s.last_pos;
        exit = kExitUp;
    }
    s.last_exit = exit;
    // The target field starts with the direction it was entered in. A field read by its own block
    // that leaves this unchanged is passed on in the same direction.
    field_at(p)->exit_state = exit;
    return p;
}

std::string readvar_of(const GetRef& g) {
    // Builds the name followed by each subscript, transformed, in its own brackets.
    std::string name = g->name;
    if (g->subscript.is_array())
        for (size_t i = 1; i <= g->subscript.size(); ++i)
            name += "[" + text::transform(g->subscript.at(i), "") + "]";
    return name;
}

// Validation of the fields passed over: from the current field towards the target (every field when the form
// ends). The first that fails is where the form goes instead.
int validate_passed(int current, int target) {
    // A target of 0 (the form ending) checks every field, 1 to the count. Otherwise the check runs
    // from the current field towards the target, stopping before the target: current 2 and target
    // 5 check 2, 3 and 4.
    int from = current, to = target, step = 1;
    if (target == 0)
        from = 1, to = field_count() + 1;
    else if (target < current)
        step = -1;
    for (int i = from; i != to; i += step) {
        const GetRef g = field_at(i);
        if (!g) continue;
        const int kind = g->button_kind();
        // Buttons are skipped, except a combo button that has a post block.
        if (kind >= 0 && !(kind == kButtonCombo && !g->post_block.is_nil())) continue;
        // A field whose pre-validation refuses is not post-checked. Both blocks get true as their
        // second argument here, whereas a normal read passes false.
        if (!g->pre_block.is_nil() && !call_block(g->pre_block, {g->self(), Value(true)}).logical_or(true))
            continue;
        if (g->post_block.is_nil()) continue;
        if (!call_block(g->post_block, {g->self(), Value(true)}).logical_or(true)) return i;
    }
    return target;
}

GetRef first_button(int kind) {
    for (int i = 1; i <= field_count(); ++i) {
        const GetRef g = field_at(i);
        if (g && g->button_kind() == kind) return g;
    }
    return nullptr;
}

void read_edit_field(const GetRef& g) {
    ReaderState& s = reader_state();
    // The picture may be rewritten below; it is put back before return.
    const std::string saved_picture = g->picture;
    const Value v = g->var_get();
    if (v.is_number() && saved_picture.find(',') != std::string::npos) {
        // Commas are not edited: the template keeps its width with filler characters in front.
        const size_t space = saved_picture[0] == '@' ? saved_picture.find(' ') : std::string::npos;
        // With a function part ("@..."), the template starts after its first blank; with no blank
        // there is no template. Example: "@Z 9,999.99" gives start 3 and template "9,999.99",
        // which becomes "@Z " plus one filler plus "9999.99".
        const size_t start =
            saved_picture[0] == '@' ? (space == std::string::npos ? saved_picture.size() : space + 1) : 0;
        std::string tmpl = saved_picture.substr(start);
        const size_t commas = static_cast<size_t>(std::count(tmpl.begin(), tmpl.end(), ','));
        tmpl.erase(std::remove(tmpl.begin(), tmpl.end(), ','), tmpl.end());
        g->picture = saved_picture.substr(0, start) + std::string(commas, '\xB1') + tmpl;
    }
    g->set_focus();
    show_help_line(g, true);
    std::string failed_buffer;
    // Keys are read until a key sets an exit state.
    while (g->exit_state == kExitNone) {
        term::set_cursor_shape(reader_settings().insert ? term::Cursor::Insert : term::Cursor::Normal);
        g->display();
        const term::Event e = term::next_event();
        term::set_cursor_shape(term::Cursor::Hidden);
        // Events with code 0 are ignored.
        if (e.code == 0) continue;
        GETAPPLYKEY(g, e.code, s.mouse_callback);
        if (g->exit_state == kExitNone) continue;
        // A date that does not exist is refused each time: never stored, never emptied.
        const bool validate =
            g->bad_date() || g->unfinished_amount() ||
            (s.validate_on_jump ? !(g->failed_once && g->buffer == failed_buffer) : !g->failed_once);
        if (validate) {
            if (!GETPOSTVALIDATE(g)) {
                g->failed_once = true;
                failed_buffer = g->buffer;
                g->exit_state = kExitNone;
                // What is typed next replaces the refused value, never runs into it.
                g->retype();
            }
        } else if (g->exit_state != kExitEscape && g->changed) {
            // Left without validating again: what was typed is kept.
            g->assign();
            s.updated = true;
        }
    }
    clear_help_line();
    // The cursor and help line are cleared and the original picture is restored on every exit from
    // the loop.
    g->picture = saved_picture;
    g->kill_focus();
}

// The ruling line that frames each help text.
const char* const kRule = "────────────────────────────────────────────────────────────────────────────";

std::string framed(std::initializer_list<const char*> lines) {
    // Places the lines between two rules, joined with CRLF.
    std::string out = kRule;
    for (const char* l : lines) out += std::string("\r\n") + l;
    return out + "\r\n" + kRule;
}

// The key lists of the reader for the help texts, stored once per run.
void store_help_texts() {
    static bool stored = false;
    // Texts are stored only when HLPPUT is registered. If it is not, stored stays false and a
    // later form tries again.
    if (stored || !registry().exists("HLPPUT")) return;
    stored = true;
    std::string keys = kRule;
    keys += "\r\nKlawisze funkcyjne (sterowanie kursorem):\r\n";
    keys += kRule;
    for (const char* l :
         {"Klawisze kursora (strzałki):", "  w prawo    - Kursor o znak w prawo",
          "  w lewo    - Kursor o znak w lewo", "  Ctrl+ w prawo - Kursor o słowo w prawo",
          "  Ctrl+ w lewo  - Kursor o słowo w lewo", "  w górę    - Przejście do poprzedniego pola",
          "  w dół    - Przejście do następnego pola", "Home      - Przejście do początku pola",
          "End      - Przejście do końca tekstu w polu", "Ctrl+Home    - Przejście do pierwszego pola",
          "Ctrl+End    - Przejście do ostatniego pola",
          "Ins      - Przełączenie trybu wstawiania/zamiany znaków"})
        keys += std::string("\r\n") + l;
    keys += std::string("\r\n") + kRule + "\r\nKlawisze funkcyjne (klawisze edycyjne):\r\n" + kRule;
    for (const char* l :
         {"Del      - Usunięcie znaku na kursorze", "BackSpace    - Usunięcie znaku przed kursorem",
          "Ctrl+Y    - Usunięcie wszystkich znaków na prawo od kursora",
          "Ctrl+U    - Odzyskuje początkową wartość pola"})
        keys += std::string("\r\n") + l;
    keys += std::string("\r\n") + kRule;
    call_if_registered("HLPPUT", {Value("KLAWISZEGETA"), Value(keys)});
    call_if_registered("HLPPUT", {Value("KLAWISZEDROPDOWNA"),
                                  Value(framed({"Naciśnięcie klawisza spacji lub tabulacji na tym polu",
                                                "spowoduje wyświetlenie listy wartości dla tego pola.",
                                                "Należy przesunąc kursor na właściwą wartość",
                                                "i klawiszem Enter zatwierdzić wybór."}))});
    call_if_registered("HLPPUT", {Value("KLAWISZEBUTTONA"),
                                  Value(framed({"Naciśnięcie klawisza spacji lub Enter lub na tym polu",
                                                "spowoduje wykonanie związanej z nim akcji."}))});
    call_if_registered("HLPPUT",
                       {Value("KLAWISZEBOOLEANA"),
                        Value(framed({"Naciśnięcie klawisza spacji na tym polu",
                                      "włączy - [X] lub wyłączy - [ ] opcję dotyczącą tego pola."}))});
    call_if_registered(
        "HLPPUT",
        {Value("KLAWISZERADIO"),
         Value(framed({"Naciśnięcie klawisza spacji na tym polu", "wybierze opcję dotyczącą tego pola."}))});
}

// Selection before a key: Shift with a cursor key, or dragging, starts one at the cursor.
bool extends_selection(int key, uint8_t mods) {
    using namespace term::key;
    if (key == LeftDrag) return true;
    if (!(mods & term::kShift)) return false;
    return key == Left || key == Right || key == Home || key == End || key == CtrlLeft || key == CtrlRight;
}

void check_selected(const GetRef& g, int key, uint8_t mods) {
    // A selection begins at the cursor, 1-based (pos + 1). Dragging marks it as a mouse selection.
    if (extends_selection(key, mods) && !g->lIsSelect) {
        g->lIsSelect = true;
        g->lMouseSelect = key == term::key::LeftDrag;
        g->nBeginSelect = g->nEndSelect = g->pos + 1;
    }
}

void check_unselected(const GetRef& g, int key, uint8_t mods) {
    // Runs after the key is applied. A key that extends the selection moves its end and refreshes
    // the selected text; any other key clears the selection.
    if (!g->lIsSelect) return;
    if (extends_selection(key, mods)) {
        g->nEndSelect = g->pos + 1;
        g->cSelectBuffer = g->selected_text();
        g->display();
    } else {
        g->clear_selection();
    }
}

void clipboard_copy(const GetRef& g) {
    const std::string t = g->selected_text();
    if (!t.empty()) term::set_clipboard(t);
}

// The clipboard typed into a field: it may hold lines copied in the text editor, so a line end becomes one blank
// and other control characters are dropped (never replayed as keys).
void paste_into_field() {
    std::string line;
    const std::string& clip = term::clipboard();
    for (size_t i = 0; i < clip.size(); ++i) {
        const auto c = static_cast<unsigned char>(clip[i]);
        if (c == '\r' || c == '\n') {
            // CRLF counts as one line end, so "a\r\nb\n" becomes "a b ".
            if (c == '\r' && i + 1 < clip.size() && clip[i + 1] == '\n') ++i;
            line += ' ';
        } else if (c >= 32) {
            line += static_cast<char>(c);
        }
    }
    const GetRef g = reader_state().active;
    // For a focused number field, the pasted amount is trimmed and checked as a whole before
    // anything is typed.
    if (g && g->has_focus && !g->is_button() && g->type() == Type::Number) {
        // An amount pasted replaces the value whole, or is refused whole before any of it is typed.
        line = std::string(text::alltrim(line));
        if (const std::string refusal = g->amount_refusal(line); !refusal.empty()) {
            tone();
            alert(refusal);
            return;
        }
        // Retyping makes the pasted figure replace the old value instead of joining it.
        g->retype();
    }
    // The text goes into the keyboard buffer, so each character is typed through GETAPPLYKEY like
    // a key press.
    term::stuff(line);
}

void context_menu(const GetRef& g) {
    const bool selected = !g->selected_text().empty();
    const bool clip = !term::clipboard().empty();
    // The menu is offered only when text is selected or the clipboard holds something. Items that
    // cannot be used are passed with false.
    if (!selected && !clip) return;
    auto item = [](const char* t, bool on) { return Value::make_array({Value(t), Value(on)}); };
    Value items =
        Value::make_array({item("Wytnij", selected), item("Kopiuj", selected), item("Wklej", clip)});
    g->aOptionsCMenu = items;
    std::vector<Value> args{Value(std::string()),
                            items,
                            Value(),
                            Value(),
                            Value(1),
                            Value(),
                            Value(term::window_top() + term::mouse_row() + 1),
                            Value(term::window_left() + term::mouse_col()),
                            Value(),
                            Value(),
                            Value(),
                            Value(false)};
    // A choice that is not a number counts as 0, which does nothing.
    const int choice = static_cast<int>(MYALERT(Args(args)).num_or(0));
    if (choice == 1) {
        // Cut is a copy followed by deleting the selection.
        clipboard_copy(g);
        g->delete_selection();
    } else if (choice == 2) {
        clipboard_copy(g);
    } else if (choice == 3) {
        paste_into_field();
    }
    g->display();
}

bool is_ctrl(uint8_t mods) {
    return (mods & term::kCtrl) != 0;
}

}  // namespace

// ---- The reader

bool READMODAL(const Value& fields, int row_offset, int col_offset, const Value& mouse_callback,
               bool validate_on_jump) {
    // Put back on every way out: the outer form's state, the bottom row and the paste binding.
    struct Restore {
        ReaderState saved = reader_state();
        term::Region bottom_row = term::save_region(term::max_row(), 0, term::max_row(), term::max_col());
        std::vector<term::Binding> paste = term::save_bindings({term::key::CtrlV});
        ~Restore() {
            term::restore_region(bottom_row);
            reader_state() = saved;
            term::restore_bindings(paste);
        }
    } restore;
    // The fresh state is installed only after Restore has saved the outer one.
    reader_state() = ReaderState{};
    ReaderState& s = reader_state();
    s.fields = fields.is_array() ? fields : Value::make_array();
    s.mouse_callback = mouse_callback;
    s.validate_on_jump = validate_on_jump;
    // The caller's name and line, one level up, are handed to bound key actions by GETDOSETKEY.
    s.caller = std::string(proc_name(1));
    s.caller_line = proc_line(1);
    // While the form runs, Ctrl+V pastes into the active field; Restore puts the previous binding
    // back.
    term::bind_key(term::key::CtrlV, block_of([](Args) -> Value {
                       paste_into_field();
                       return Value();
                   }));
    store_help_texts();

    std::vector<int> prompt_len(static_cast<size_t>(field_count()), 0);
    for (int i = 1; i <= field_count(); ++i) {
        const GetRef g = field_at(i);
        if (!g) continue;
        // The offsets shift every field. The column then moves past the prompt, so the field is
        // edited after it; prompt_len allows this to be undone.
        g->row += row_offset;
        g->col += col_offset;
        const std::string prompt = g->prompt();
        if (!prompt.empty()) term::write_at(g->row, g->col, prompt);
        g->col += static_cast<int>(prompt.size());
        prompt_len[static_cast<size_t>(i - 1)] = static_cast<int>(prompt.size());
        // A label button coloured "N/N" takes the current colour.
        if (g->button_kind() == kButtonLabel && text::alltrim(g->color) == "N/N") g->color = term::color();
        g->display();
        const std::string desc = g->description();
        // The description is written right after the field's width.
        if (!desc.empty()) term::write_at(g->row, g->col + g->width(), desc);
    }

    int pos = settle(0);
    while (pos != 0) {
        const GetRef g = field_at(pos);
        s.active = g;
        s.readvar = readvar_of(g);
        // A field's reader block replaces editing altogether. Otherwise the field is edited only
        // when its pre-validation allows it.
        if (!g->reader.is_nil())
            call_block(g->reader, {g->self()});
        else if (GETPREVALIDATE(g))
            read_edit_field(g);
        // A position set by SETNEXTPOS, for example by a mouse click on another field, takes
        // precedence over settle. The target field is then entered moving up or down depending on
        // where it lies.
        const bool jumped = s.next_pos != 0;
        int next = jumped ? s.next_pos : settle(pos);
        s.next_pos = 0;
        if (jumped && next >= 1 && next <= field_count()) {
            s.last_exit = kExitDown;
            field_at(next)->exit_state = next < pos ? kExitUp : kExitDown;
        }
        // Skipped fields are validated only on a jump or at the end of the form, never after Esc.
        if (validate_on_jump && g->exit_state != kExitEscape && (jumped || next == 0)) {
            const int stop = validate_passed(pos, next);
            if (stop != next) {
                next = stop;
                // The field that failed is entered as if moving down.
                field_at(next)->exit_state = kExitDown;
            }
        }
        if (next == 0) {
            // On ending, Write or Enter runs the first OK button's action and Esc runs the first
            // Cancel button's action. If the action changes the field's exit state, settle decides
            // again; for example, clearing it keeps the form on that field.
            const int before = g->exit_state;
            GetRef button;
            if (before == kExitWrite || before == kExitEnter)
                button = first_button(kButtonOk);
            else if (before == kExitEscape)
                button = first_button(kButtonCancel);
            if (button) {
                call_block(button->slot(cargo::kAction), {g->self()});
                if (g->exit_state != before) next = settle(pos);
            }
        }
        pos = next;
    }

    // Fields a validation added while the form ran were placed by their adder: only the first ones move back.
    const int placed = std::min(field_count(), static_cast<int>(prompt_len.size()));
    for (int i = 1; i <= placed; ++i) {
        const GetRef g = field_at(i);
        if (!g) continue;
        g->row -= row_offset;
        // The column moves back by the offset and by the prompt width added above.
        g->col -= col_offset + prompt_len[static_cast<size_t>(i - 1)];
    }
    // True when any field's value was assigned to its variable during the form.
    return s.updated;
}

// ---- One key of an edit field

namespace {

using FieldAction = void (*)(const GetRef&);

// The keys whose action needs nothing but the field (keys bound to a callback, the mouse, Ctrl+C and typed
// characters are told apart before).
struct FieldKey {
    int key;
    FieldAction action;
};
// field_action searches this table linearly and takes the first match.
constexpr FieldKey kFieldKeys[] = {
    {term::key::F1, [](const GetRef& g) { help_text(g); }},
    {term::key::ShiftF1, [](const GetRef& g) { edit_help(g); }},
    {term::key::Esc,
     [](const GetRef& g) {
         // Esc is ignored while the escape setting is off. Otherwise the field's value is undone
         // before leaving.
         if (!reader_settings().escape) return;
         g->undo();
         g->exit_state = kExitEscape;
     }},
    {term::key::Up, [](const GetRef& g) { g->exit_state = kExitUp; }},
    {term::key::Down, [](const GetRef& g) { g->exit_state = kExitDown; }},
    {term::key::Enter, [](const GetRef& g) { g->exit_state = kExitEnter; }},
    {term::key::PgUp, [](const GetRef& g) { g->exit_state = kExitWrite; }},
    {term::key::PgDn, [](const GetRef& g) { g->exit_state = kExitWrite; }},
    {term::key::CtrlHome, [](const GetRef& g) { g->exit_state = kExitTop; }},
    {term::key::CtrlEnd, [](const GetRef& g) { g->exit_state = kExitBottom; }},
    {term::key::Ins, [](const GetRef&) { reader_settings().insert = !reader_settings().insert; }},
    {term::key::Home, [](const GetRef& g) { g->home(); }},
    {term::key::End, [](const GetRef& g) { g->end(); }},
    {term::key::Right, [](const GetRef& g) { g->right(); }},
    {term::key::Left, [](const GetRef& g) { g->left(); }},
    {term::key::CtrlRight, [](const GetRef& g) { g->word_right(); }},
    {term::key::CtrlLeft, [](const GetRef& g) { g->word_left(); }},
    {term::key::Backspace, [](const GetRef& g) { g->backspace(); }},
    {term::key::CtrlBackspace, [](const GetRef& g) { g->del_word_left(); }},
    {term::key::Del,
     [](const GetRef& g) {
         // Del removes the selection when there is one, and otherwise the character at the cursor.
         if (!g->selected_text().empty())
             g->delete_selection();
         else
             g->del();
     }},
    {term::key::CtrlDel, [](const GetRef& g) { g->del_word_right(); }},
    {term::key::CtrlY, [](const GetRef& g) { g->del_end(); }},
    {term::key::CtrlU, [](const GetRef& g) { g->undo(); }},
    {term::key::AltF1, [](const GetRef& g) { put_value(g, false); }},
    {term::key::Tab, [](const GetRef& g) { put_value(g, false); }},
    {term::key::CtrlF1, [](const GetRef& g) { put_value(g, true); }},
};

FieldAction field_action(int key) {
    for (const FieldKey& k : kFieldKeys)
        if (k.key == key) return k.action;
    return nullptr;
}

// The mouse on an edit field; false when the key is no mouse event the field takes.
bool apply_mouse(const GetRef& g, int key, const Value& mouse_callback) {
    // A left press on the field moves the cursor. On another field it jumps there through next_pos
    // with an Enter exit. On columns 1 to 29 of the register's bar it acts as Esc. Anywhere else
    // it goes to the mouse callback.
    if (key == mouse_action_press()) {
        const int other = field_at_mouse();
        const int bar = MW_LINIA();
        if (mouse_on(g)) {
            // The cursor goes to the offset plus the column within the field: offset 0, field
            // column 10 and mouse column 13 give position 3.
            g->set_pos(g->offset() + term::mouse_col() - g->col);
        } else if (other != 0) {
            reader_state().next_pos = other;
            g->exit_state = kExitEnter;
        } else if (term::window_top() + term::mouse_row() == bar &&
                   term::mouse_col() >= 1 && term::mouse_col() <= 29) {
            // The "Esc" hint of the register's bar.
            g->undo();
            g->exit_state = kExitEscape;
            term::set_last_key(term::key::Esc);
        } else if (mouse_callback.is_block()) {
            call_block(mouse_callback, {Value(term::mouse_row()), Value(term::mouse_col())});
        }
    } else if (key == mouse_other_press()) {
        // A right press opens the context menu when there is something to cut or paste. Otherwise,
        // on the field itself, it runs the value callback.
        if (!g->selected_text().empty() || !term::clipboard().empty())
            context_menu(g);
        else if (mouse_on(g))
            put_value(g, false);
    } else if (key == mouse_other_double()) {
        g->undo();
        g->exit_state = kExitEscape;
        term::set_last_key(term::key::Esc);
    } else if (key == term::key::LeftDrag) {
        if (mouse_on(g)) g->set_pos(g->offset() + term::mouse_col() - g->col);
    } else {
        return false;
    }
    return true;
}

// A typed character; true when it went into the buffer. A number refuses one that would change the figure
// typed, with the reason.
bool type_char(const GetRef& g, uint8_t c) {
    bool typed = false;
    if (g->type() == Type::Number) {
        const BGet::Typed t = g->type_number(c, reader_settings().insert);
        if (!t.refusal.empty()) {
            tone();
            alert(t.refusal);
            return false;
        }
        typed = t.typed;
    } else if (g->is_full()) {
        tone();  // a full field takes nothing more: what is there stays
        return false;
    } else {
        typed = reader_settings().insert ? g->insert(c) : g->overstrike(c);
    }
    // An auto-exit field (type_out) leaves with Enter once a character is typed, unless the
    // confirm setting is on. It beeps only when the bell setting is on.
    if (typed && g->type_out && !reader_settings().confirm) {
        if (reader_settings().bell) tone();
        g->exit_state = kExitEnter;
    }
    return typed;
}

}  // namespace

void GETAPPLYKEY(const GetRef& g, int key, const Value& mouse_callback) {
    using namespace term::key;
    // Modifiers count only when the last terminal event is this same key; a key passed in by a
    // script gets none.
    const uint8_t mods = term::last_event().code == key ? term::last_event().mods : 0;
    const std::string before_buffer = g->buffer;
    const Value before_value = g->var_get();
    bool typed = false;
    // The exit state is cleared first, so only this key can set it.
    g->exit_state = kExitNone;
    check_selected(g, key, mods);

    // The order matters: bindings come first, then the mouse, Ctrl+C, the table keys and finally
    // typed characters.
    if (run_binding(g, key, mods) || apply_mouse(g, key, mouse_callback)) {
        // done
    } else if (key == CtrlC && is_ctrl(mods)) {
        clipboard_copy(g);
    } else if (const FieldAction action = field_action(key)) {
        action(g);
    } else if (key >= 32 && key <= 255) {
        typed = type_char(g, static_cast<uint8_t>(key));
    }

    // Mouse moves, drags and button releases leave the selection as it is.
    if (key != MouseMove && key != LeftDrag && key != LeftUp) check_unselected(g, key, mods);

    const Value valid_key = g->slot(cargo::kValidKey);
    // After the buffer changes, the value is assigned and the valid-key block is called. An empty
    // result rolls back the buffer and the variable, and steps the cursor back after a typed
    // character unless the field auto-exits.
    if (g->buffer != before_buffer && !valid_key.is_nil()) {
        g->assign();
        if (call_block(valid_key, {g->self()}).empty()) {
            g->buffer = before_buffer;
            g->keep_buffer();
            g->assign();
            g->exit_state = kExitNone;
            if (typed && !g->type_out) g->left();
            tone();
        }
    }
    // changed is set by comparing the variable's value, so a key that leaves the value equal does
    // not mark the field.
    if (!exact_equal(g->var_get(), before_value)) g->changed = true;
    g->display();
}

void put_value(const GetRef& g, bool as_default) {
    const Value callback = g->slot(cargo::kValue);
    // Without a value callback, only the default request (Ctrl+F1) acts, by undoing the field.
    if (callback.is_nil()) {
        if (as_default) g->undo();
        return;
    }
    call_block(callback, {g->self(), Value(as_default)});
    // After the callback the buffer is rebuilt from the variable and the field counts as changed.
    g->reset();
    g->changed = true;
}

// ---- Validation

bool GETPREVALIDATE(const GetRef& g) {
    bool ok = true;
    // The pre block gets false; a result that is not logical counts as true.
    if (!g->pre_block.is_nil()) ok = call_block(g->pre_block, {g->self(), Value(false)}).logical_or(true);
    g->display();
    // A killed form overrides the result: the field leaves with Esc and is not edited.
    if (reader_state().kill) {
        g->exit_state = kExitEscape;
        return false;
    }
    g->exit_state = ok ? kExitNone : kExitRefused;
    return ok;
}

bool GETPOSTVALIDATE(const GetRef& g) {
    // Leaving with Esc always passes.
    if (g->exit_state == kExitEscape) return true;
    if (g->bad_date()) {
        alert("Data " + std::string(text::alltrim(g->buffer)) + " nie istnieje.");
        g->home();
        // A date that does not exist puts the cursor at the start and turns auto-exit off for that
        // field.
        g->type_out = false;
        g->display();
        return false;
    }
    if (const std::string refusal = g->refuse_unfinished_amount(); !refusal.empty()) {
        tone();
        alert(refusal);
        g->display();
        return false;
    }
    // The new value is assigned before the post block, so the block sees it.
    if (g->changed) {
        g->assign();
        reader_state().updated = true;
        g->reset();
        g->changed = false;
    }
    bool ok = true;
    if (!g->post_block.is_nil()) ok = call_block(g->post_block, {g->self(), Value(false)}).logical_or(true);
    // The buffer is refreshed afterwards, so a value the block changed is shown.
    g->update_buffer();
    g->display();
    if (reader_state().kill) {
        g->exit_state = kExitEscape;
        return true;
    }
    return ok;
}

void GETDOSETKEY(const Value& action, const GetRef& g) {
    ReaderState& s = reader_state();
    // A changed value is assigned first, so the bound action sees what was typed.
    if (g->changed) {
        g->assign();
        s.updated = true;
    }
    call_block(action, {Value(s.caller), Value(static_cast<int>(s.caller_line)), Value(s.readvar)});
    g->update_buffer();
    g->display();
    if (s.kill) g->exit_state = kExitEscape;
}

// ---- Fields

GetRef NORMALGET(Value value_block, std::string_view name, std::string picture, Value post_block,
                 Value pre_block) {
    auto g = std::make_shared<BGet>();
    g->row = term::cursor_row();
    g->col = term::cursor_col();
    g->block = std::move(value_block);
    std::string n(name);
    // The name loses an alias before "->" and any subscript from "[". It is trimmed, upper-cased
    // and cut to 10 characters, so "m->kod[2]" becomes "KOD".
    if (const size_t arrow = n.find("->"); arrow != std::string::npos) n = n.substr(arrow + 2);
    if (const size_t bracket = n.find('['); bracket != std::string::npos) n = n.substr(0, bracket);
    n = text::upper(text::alltrim(n));
    if (n.size() > 10) n.resize(10);
    g->name = n;
    g->picture = std::move(picture);
    g->post_block = std::move(post_block);
    g->pre_block = std::move(pre_block);
    g->color = term::pair_text(term::unselected()) + "," + term::pair_text(term::enhanced());
    // The cursor is left just after the field.
    term::set_cursor(g->row, g->col + g->width());
    return g;
}

GetRef GETCARGOPREPARE(const GetRef& g, Value help_name, Value prompt, Value description, Value valid_key,
                       Value value_block) {
    // The cargo is an array whose first element holds the slots. The help name falls back to the
    // field name when it is empty or not text.
    Value slots = Value::make_array(cargo::kSlots);
    slots.at(cargo::kHelpName) =
        help_name.is_text() && !help_name.text().empty() ? help_name : Value(g->name);
    slots.at(cargo::kHelpItem) = Value();
    slots.at(cargo::kHelpChecked) = Value(false);
    slots.at(cargo::kPrompt) = prompt.is_text() ? prompt : Value(std::string());
    slots.at(cargo::kDescription) = description.is_text() ? description : Value(std::string());
    slots.at(cargo::kValidKey) = std::move(valid_key);
    slots.at(cargo::kValue) = std::move(value_block);
    g->cargo = Value::make_array({slots});
    return g;
}

GetRef ALERTGET(Value value_block, std::string_view name, std::string picture, Value pre_block,
                Value post_block, Value prompt, Value description, Value help_name, Value valid_key, int row,
                int col) {
    // The cursor is set first, so NORMALGET starts from (row, col) and leaves the cursor after the
    // field there.
    term::set_cursor(row, col);
    GetRef g = NORMALGET(std::move(value_block), name, std::move(picture), std::move(post_block),
                         std::move(pre_block));
    g->row = row;
    g->col = col;
    return GETCARGOPREPARE(g, std::move(help_name), std::move(prompt), std::move(description),
                           std::move(valid_key));
}

// ---- Reader state

GetRef GETACTIVE() {
    return reader_state().active;
}
// Makes the field active and returns the previously active one.
GetRef GETACTIVE(const GetRef& field) {
    GetRef before = reader_state().active;
    reader_state().active = field;
    return before;
}
bool UPDATED() {
    return reader_state().updated;
}

// Each of these setters returns the old value.
bool READKILL(bool flag) {
    const bool before = reader_state().kill;
    reader_state().kill = flag;
    return before;
}

bool READEXIT(bool flag) {
    const bool before = reader_settings().exit;
    reader_settings().exit = flag;
    return before;
}

bool READINSERT(bool flag) {
    const bool before = reader_settings().insert;
    reader_settings().insert = flag;
    return before;
}

void SETNEXTPOS(int position) {
    // Read when the current field finishes; 0 means no jump.
    reader_state().next_pos = position;
}
GetRef GETFROMLIST(int position) {
    return field_at(position);
}
std::string READVAR() {
    return reader_state().readvar;
}

// ---- Small helpers

void CMT(std::string_view message) {
    const int r = term::cursor_row(), c = term::cursor_col();
    const Value colour = vars().get("C_K");
    const std::string layout = colour.is_text() ? colour.text() : "w/n";
    // The attribute is the first colour of C_K, or "w/n" when C_K is not text.
    const term::Attr attr = term::attr_of(std::string(text::alltrim(layout.substr(0, layout.find(',')))), 0x07);
    const int width = term::max_col() + 1;
    std::string line(message.substr(0, static_cast<size_t>(width)));
    // The message is cut to the screen width and centred on the bottom row: 20 characters on 80
    // columns get 30 blanks in front. The cursor is put back afterwards.
    const int left = (width - static_cast<int>(line.size())) / 2;
    line = std::string(static_cast<size_t>(left), ' ') + line;
    line.resize(static_cast<size_t>(width), ' ');
    term::write_at(term::max_row(), 0, line, attr);
    term::set_cursor(r, c);
}

std::string WRITEDISPLAY(const Value& value) {
    // A block is evaluated first; text is returned as it is and anything else is transformed.
    const Value v = value.is_block() ? call_block(value) : value;
    return v.is_text() ? v.text() : text::transform(v, "");
}

bool NOTINLIST(const Value&) {
    // Always refuses, after showing a message.
    alert("Wartość spoza listy");
    return false;
}

bool RANGECHECK(const GetRef& g, const Value& low, const Value& high) {
    // A field whose value has not changed always passes.
    if (!g->changed) return true;
    // While the field has focus, the unformatted buffer is checked instead of the variable.
    const Value v = g->has_focus ? g->unformatted() : g->var_get();
    auto less = [](const Value& a, const Value& b) {
        if (a.is_number() && b.is_number()) return a.num() < b.num();
        if (a.is_date() && b.is_date()) return a.date() < b.date();
        if (a.is_text() && b.is_text()) return text::compare(a.text(), b.text()) < 0;
        // Values of different or unhandled types never count as less, so they always pass. With
        // low 1 and high 10, a value of 0 fails.
        return false;
    };
    return !less(v, low) && !less(high, v);
}

Value form_of(std::initializer_list<GetRef> fields) {
    Value list = Value::make_array();
    for (const GetRef& g : fields) list.push(g->self());
    return list;
}

}  // namespace vk::screen
