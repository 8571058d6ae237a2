/*
 * Runs a memo editor whose optional callback, named by text, is asked what to do at idle moments
 * and on keys. MEMOEDIT checks the argument types, expands tabs, builds a ZEB_TMemoEditor and
 * calls MemoInit. MemoInit fills the key lists, may take the bindings of the configurable and
 * extended keys away, and repeats the callback's init call. Edit then loops over events: key
 * bindings, the editor's own handling, and the callback with a mode whose answer HandleUdf
 * applies. A guard calls MemoEnd on every exit so the removed bindings come back; a logical
 * callback only draws the window and returns the text unedited.
 */
#include "screen/memo_edit.h"

#include <algorithm>

#include "platform/calls/registry.h"
#include "screen/form_reader.h"

namespace vk::screen {
namespace {

bool contains(const std::vector<int>& keys, int key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool is_char(int key) {
    // Codes 32 to 255 count as typed characters here and in HandleUdf.
    return key >= 32 && key <= 255;
}

int number_or(const Value& v, int fallback) {
    // Any answer that is not a number, such as NIL or text, counts as the fallback.
    return v.is_number() ? static_cast<int>(v.num()) : fallback;
}

// Takes the binding of each key away once, remembering it.
void take_bindings(const std::vector<int>& keys, std::vector<term::Binding>& kept,
                   const std::vector<term::Binding>& other) {
    // A key already saved in either list is skipped, so duplicate codes and keys in both lists
    // keep only the value that bind_key returned the first time, and restore_bindings puts back
    // that value and not an empty one.
    for (int key : keys) {
        auto same = [key](const term::Binding& b) { return b.code == key; };
        if (std::any_of(kept.begin(), kept.end(), same) || std::any_of(other.begin(), other.end(), same))
            continue;
        kept.push_back({key, term::bind_key(key, Value())});
    }
}

}  // namespace

std::shared_ptr<ZEB_TMemoEditor> memo_editor_of(const Value& v) {
    // Gives null both for a non-object and for an object of another class.
    return v.is_object() ? std::dynamic_pointer_cast<ZEB_TMemoEditor>(v.object()) : nullptr;
}

bool ZEB_TMemoEditor::listed(int key) const {
    return is_char(key) || contains(aEditKeys, key) || contains(aConfigurableKeys, key) ||
           contains(aExtKeys, key) || contains(aMouseKeys, key);
}

void ZEB_TMemoEditor::MemoInit(const std::string& callback) {
    // The lists are rebuilt on every call; lClearSets has been set by MEMOEDIT from argument 13
    // before this runs.
    aEditKeys = {24, 416, 5, 19, 4, 26, 2, 1, 6, 29, 23, 18, 3, 31, 30, 13, 13, 7, 8, 127, 9, 271};
    aAsciiKeys.clear();
    for (int k = 32; k <= 255; ++k) aAsciiKeys.push_back(k);
    aConfigurableKeys = {14, 25, 20, 2, 23, 10};
    aExtKeys = {273, 1, 3, 22, 22, 24, 24, 5, 7, 4, 19, 6, 1};
    aMouseKeys = {term::key::LeftUp, term::key::WheelForward, term::key::WheelBack};
    if (lClearSets) {
        take_bindings(aConfigurableKeys, aSetConfKeys, aSetExtKeys);
        take_bindings(aExtKeys, aSetExtKeys, aSetConfKeys);
    }
    xUserFunction = callback;
    // The init call repeats until the answer is NIL or 0, and each other answer is applied with
    // key 0, so the callback can issue several commands before editing starts.
    if (!ExistUdf()) return;
    for (;;) {
        const Value answer = CallUdf(memo::kInit);
        if (answer.is_nil() || number_or(answer, 0) == 0) break;
        HandleUdf(0, number_or(answer, 0), false);
    }
}

void ZEB_TMemoEditor::MemoEnd() {
    // The lists are cleared after restoring, so a second call restores nothing.
    if (!lClearSets) return;
    term::restore_bindings(aSetConfKeys);
    term::restore_bindings(aSetExtKeys);
    aSetConfKeys.clear();
    aSetExtKeys.clear();
}

void ZEB_TMemoEditor::Edit() {
    const EditorEvents events;
    // The callback gets one idle call before the first key, but only when no key is already
    // waiting.
    if (ExistUdf() && !term::key_waiting()) CallUdf(memo::kIdle);
    while (!lExitEdit) {
        const term::Event ev = term::next_event();
        const int key = ev.code;
        if (key == 0) continue;
        // When a binding handles the key, done is false below, so a default answer from the
        // callback can still pass the key to the editor; when the editor handled the key itself,
        // done prevents a second run.
        const bool bound = run_binding(ev, Value(READVAR()));
        if (!bound) {
            // Esc goes to the editor directly only when there is no callback; other unlisted keys
            // go to KeyboardHook and skip the callback step below.
            if (listed(key) || (key == 27 && !ExistUdf())) {
                handle(ev);
            } else {
                KeyboardHook(key);
                continue;
            }
        }
        if (ExistUdf() && (listed(key) || key == term::key::F1)) {
            const bool configurable = contains(aConfigurableKeys, key);
            // Normally the mode tells whether the text changed. With no key waiting, a key that is
            // neither configurable nor F1 gives the idle mode instead, so Enter without typeahead
            // reports idle; configurable keys always report unchanged.
            int mode = lChanged ? memo::kChanged : memo::kUnchanged;
            if (!term::key_waiting() && !configurable && key != term::key::F1)
                mode = memo::kIdle;
            else if (configurable)
                mode = memo::kUnchanged;
            HandleUdf(key, number_or(CallUdf(mode), 0), !bound);
        }
    }
}

void ZEB_TMemoEditor::KeyboardHook(int key) {
    // in_callback_ is set while HandleUdf runs, so a key the callback hands back cannot start
    // another callback.
    if (!ExistUdf() || in_callback_) return;
    HandleUdf(key, number_or(CallUdf(lChanged ? memo::kChanged : memo::kUnchanged), 0), false);
}

void ZEB_TMemoEditor::HandleUdf(int key, int result, bool done) {
    // The guard puts back the previous flag on every exit, including an exception thrown by the
    // editor.
    struct Guard {
        bool& flag;
        bool saved;
        ~Guard() { flag = saved; }
    } guard{in_callback_, in_callback_};
    in_callback_ = true;
    const bool ext = contains(aExtKeys, key);
    switch (result) {
        case memo::kDefault:
            // The default answer lets the editor run only typed characters, extended, mouse and a
            // few other codes, and only when the editor has not already handled the key.
            if (!done && (is_char(key) || key == 273 || key == 23 || key == 1297 || ext || key == 27 ||
                          key == 22 || contains(aMouseKeys, key)))
                ZEBEditor::Edit(key);
            break;
        case memo::kShowInsert:
            DisplayInsert(reader_settings().insert);
            break;
        case memo::kDefaultKeys:
            if (!done && (is_char(key) || ext || key == 27 || key == 22)) ZEBEditor::Edit(key);
            break;
        case memo::kToggleWrap:
            lWordWrap = !lWordWrap;
            break;
        case memo::kToggleScroll:
            lVerticalScroll = !lVerticalScroll;
            break;
        case memo::kWordRight:
            WordRight();
            break;
        case memo::kBottomRight:
            Bottom();
            End();
            break;
        case memo::kNothing:
            break;
        default:
            // Any other answer is taken as a key code to run: 1 to 31, 513 to 538, or an extended
            // key.
            if (!done && ((result >= 1 && result <= 31) || (result >= 513 && result <= 538) ||
                          contains(aExtKeys, result)))
                ZEBEditor::Edit(result);
            break;
    }
}

Value ZEB_TMemoEditor::CallUdf(int mode) {
    // The cursor is saved and restored around the call, so the callback's screen output does not
    // move the editor's cursor; the callback gets the mode, nRow, nCol - 1 and the editor object.
    const int r = term::cursor_row(), c = term::cursor_col();
    std::vector<Value> args{Value(mode), Value(nRow), Value(nCol - 1), self()};
    Value answer = registry().call(xUserFunction, Args(args));
    term::set_cursor(r, c);
    return answer;
}

Value MEMOEDIT(Args args) {
    // The caller: the first frame that is not this function's own by-name entry.
    size_t level = 0;
    while (proc_name(level) == "MEMOEDIT" || proc_name(level) == "ZEB_MEMOEDIT") ++level;
    const std::string caller(proc_name(level));
    const uint32_t caller_line = proc_line(level);
    struct Check {
        size_t slot;
        const char* name;
        char kind;  // C text, N number, L logical, F text or logical
    };
    static constexpr Check kChecks[] = {
        {0, "<cString>", 'C'},
        {1, "<nTop>", 'N'},
        {2, "<nLeft>", 'N'},
        {4, "<nRight>", 'N'},
        {3, "<nBottom>", 'N'},
        {5, "<lEditMode>", 'L'},
        {6, "<cUserFunction>", 'F'},
        {7, "<nLineLength>", 'N'},
        {8, "<nTabSize>", 'N'},
        {9, "<nTextBuffRow>", 'N'},
        {10, "<nTextBuffColumn>", 'N'},
        {11, "<nWindowRow>", 'N'},
        {12, "<nWindowColumn>", 'N'},
    };
    // NIL arguments are skipped; each other argument of the wrong type raises an error naming the
    // argument and the caller, and 'F' accepts a callback name or a logical.
    for (const Check& c : kChecks) {
        const Value& v = arg(args, c.slot);
        if (v.is_nil()) continue;
        const bool ok = c.kind == 'C'   ? v.is_text()
                        : c.kind == 'N' ? v.is_number()
                        : c.kind == 'L' ? v.is_logical()
                                        : v.is_text() || v.is_logical();
        if (!ok) editor_argument_error(std::string(c.name) + " Argument type error", caller);
    }
    const Value& text = arg(args, 0);
    const int top = number_or(arg(args, 1), 0), left = number_or(arg(args, 2), 0);
    // Missing coordinates default to the whole screen, from 0,0 to max_row,max_col.
    const int bottom = number_or(arg(args, 3), term::max_row()), right = number_or(arg(args, 4), term::max_col());
    if (top > bottom || left > right)
        editor_argument_error("<nTop,nLeft,nRight,nBottom> Argument error", caller);
    const Value& callback = arg(args, 6);
    const int tab = number_or(arg(args, 8), 3);

    EditorSetup setup;
    setup.text.reserve(text.text_or().size());
    // Each tab becomes tab spaces, 3 by default, so "a\tb" becomes "a   b"; a negative tab size
    // removes the tab.
    for (char ch : text.text_or()) {
        if (ch == '\t')
            setup.text.append(static_cast<size_t>(std::max(0, tab)), ' ');
        else
            setup.text += ch;
    }
    setup.top = top;
    setup.left = left;
    setup.bottom = bottom;
    setup.right = right;
    setup.edit = arg(args, 5).logical_or(true);
    if (arg(args, 7).is_number()) setup.line_length = number_or(arg(args, 7), 0);
    setup.tab_size = tab;
    setup.text_row = number_or(arg(args, 9), 1);
    setup.text_col = number_or(arg(args, 10), 0);
    setup.wnd_row = number_or(arg(args, 11), 0);
    // The window column defaults to the text column.
    setup.wnd_col = number_or(arg(args, 12), setup.text_col);

    auto editor = std::make_shared<ZEB_TMemoEditor>(setup);
    editor->lClearSets = arg(args, 13).logical_or(false);
    editor->ProcName = caller;
    editor->ProcLine = static_cast<int>(caller_line);
    // The bindings taken away come back however the edit ends.
    struct End {
        ZEB_TMemoEditor& editor;
        ~End() { editor.MemoEnd(); }
    } end{*editor};
    editor->MemoInit(callback.is_text() ? callback.text() : std::string());
    editor->RefreshWindow();

    Value result = text.is_text() ? text : Value(std::string());
    // A logical callback means display only: the cursor goes to the bottom row and the text comes
    // back unedited.
    if (callback.is_logical()) {
        term::set_cursor(std::min(bottom, term::max_row()), 0);
        return result;
    }
    editor->Edit();
    // The edited text replaces the result only when the editor saved; otherwise the text as given
    // is returned.
    if (editor->lSaved) result = Value(editor->GetText(true));
    return result;
}

void register_memo_functions() {
    // Both names run the same function, and MEMOEDIT skips both names when it looks for the
    // caller.
    for (const char* name : {"MEMOEDIT", "ZEB_MEMOEDIT"})
        registry().add(name, [](Args a) { return MEMOEDIT(a); });
}

}  // namespace vk::screen
