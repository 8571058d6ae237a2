// Memo editing: MEMOEDIT runs the text editor with a user callback that sees the idle moments and the keys
// the editor leaves, and steers the editor by its answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/term/term.h"
#include "platform/value/value.h"
#include "screen/text_editor.h"

namespace vk::screen {

// Callback modes, and its answers beyond a key code.
namespace memo {
inline constexpr int kIdle = 0, kUnchanged = 1, kChanged = 2, kInit = 3;
inline constexpr int kDefault = 0, kShowInsert = 32, kDefaultKeys = 33, kToggleWrap = 34, kToggleScroll = 35,
                     kWordRight = 100, kBottomRight = 101, kNothing = 110;
}  // namespace memo

class ZEB_TMemoEditor : public ZEBEditor {
  public:
    using ZEBEditor::ZEBEditor;
    std::string class_name() const override { return "ZEB_TMEMOEDITOR"; }

    std::string xUserFunction;  // the callback's name; empty: none
    std::vector<int> aEditKeys, aAsciiKeys, aConfigurableKeys, aExtKeys, aMouseKeys;
    std::vector<term::Binding> aSetConfKeys, aSetExtKeys;
    bool lClearSets = true;

    void MemoInit(const std::string& callback);
    void MemoEnd();
    using ZEBEditor::Edit;
    void Edit() override;
    void KeyboardHook(int key) override;
    bool ExistUdf() const { return !xUserFunction.empty(); }
    void HandleUdf(int key, int result, bool done);
    Value CallUdf(int mode);

  private:
    bool listed(int key) const;
    bool in_callback_ = false;  // keys the callback hands back never reach it again
};

// The editor a callback receives (null for any other value).
std::shared_ptr<ZEB_TMemoEditor> memo_editor_of(const Value& v);

// MEMOEDIT with its fourteen arguments, as by-name callers pass them (NIL: the default); the edited text when
// the user saved, else the text as given.
Value MEMOEDIT(Args args);

void register_memo_functions();

}  // namespace vk::screen
