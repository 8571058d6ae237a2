// The text editor on any text and any keys: no crash, the cursor stays within the text and the window, and a
// text whose only line ends are CR LF comes back whole from its lines, wrapped or not.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "screen/form_reader.h"
#include "screen/text_editor.h"

namespace {

using vk::term::Base;
using vk::term::kAlt;
using vk::term::kCtrl;
using vk::term::kShift;

// The keys the fuzzer types, one byte each (Esc, Ctrl+W and Alt+W, which end the edit, left out).
struct Key {
    Base base;
    uint8_t mods;
    int ch;
};
constexpr Key kKeys[] = {
    {Base::Enter, 0, 0},      {Base::Backspace, 0, 0},  {Base::Del, 0, 0},        {Base::Tab, 0, 0},
    {Base::Up, 0, 0},         {Base::Down, 0, 0},       {Base::Left, 0, 0},       {Base::Right, 0, 0},
    {Base::Home, 0, 0},       {Base::End, 0, 0},        {Base::PgUp, 0, 0},       {Base::PgDn, 0, 0},
    {Base::Ins, 0, 0},        {Base::Ins, kShift, 0},   {Base::Down, kShift, 0},  {Base::Up, kShift, 0},
    {Base::Left, kShift, 0},  {Base::Right, kShift, 0}, {Base::Home, kShift, 0},  {Base::End, kShift, 0},
    {Base::Down, kAlt, 0},    {Base::Right, kCtrl, 0},  {Base::Left, kCtrl, 0},   {Base::Home, kCtrl, 0},
    {Base::End, kCtrl, 0},    {Base::PgUp, kCtrl, 0},   {Base::PgDn, kCtrl, 0},   {Base::Char, kCtrl, 'A'},
    {Base::Char, kCtrl, 'B'}, {Base::Char, kCtrl, 'C'}, {Base::Char, kCtrl, 'V'}, {Base::Char, kCtrl, 'X'},
    {Base::Char, kCtrl, 'T'}, {Base::Char, kCtrl, 'Y'}, {Base::Char, kCtrl, 'N'}, {Base::Backspace, kCtrl, 0},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

bool only_crlf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x8D' && i + 1 < text.size() && text[i + 1] == '\n') return false;
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int line_length = static_cast<int>(data[0] % 40) - 2;  // -2 (no wrap) to 37
    const size_t text_size = std::min<size_t>(data[1], size - 2);
    const std::string text(reinterpret_cast<const char*>(data + 2), text_size);
    const uint8_t* keys = data + 2 + text_size;
    const size_t key_count = size - 2 - text_size;

    auto script = std::make_unique<vk::term::ScriptedBackend>();
    for (size_t i = 0; i < key_count; ++i) {
        const uint8_t b = keys[i];
        if (b >= 32 && b < 32 + kKeyCount) {
            const Key& k = kKeys[b - 32];
            script->add(vk::term::key_event(k.base, k.mods, k.ch));
        } else if (b >= 32 + kKeyCount) {
            script->add(vk::term::key_event(Base::Char, 0, b));
        } else {
            vk::term::Event click{b % 2 ? vk::term::key::LeftUp : vk::term::key::WheelBack};
            click.row = b % 12, click.col = b;
            script->add(click);
        }
    }
    vk::term::set_backend(std::move(script));
    vk::term::reset();
    // Each input starts with an empty clipboard: what an earlier one cut must not decide what this one pastes.
    vk::term::set_clipboard("");
    vk::screen::reader_settings().insert = data[0] & 0x80;

    vk::screen::EditorSetup setup;
    setup.text = text;
    setup.top = 1, setup.left = 3, setup.bottom = 10, setup.right = 30;
    setup.line_length = line_length == -1 ? std::optional<int>() : std::optional<int>(line_length);
    auto editor = std::make_shared<vk::screen::ZEBEditor>(setup);
    if (only_crlf(text) && editor->GetText() != text) std::abort();
    try {
        editor->Edit();
    } catch (const vk::term::InputExhausted&) {
    }
    const auto& e = *editor;
    if (e.nRow < 1 || e.nRow > std::max(1, e.LastRow()) || e.nCol < 1 ||
        e.nCol > std::max(e.nNumCols, e.nWordWrapCol + 1))
        std::abort();
    if (e.nRow < e.nFirstRow || e.nRow >= e.nFirstRow + e.nNumRows || e.nCol < e.nFirstCol ||
        e.nCol >= e.nFirstCol + e.nNumCols)
        std::abort();
    vk::term::set_event_mask(vk::term::kMaskKeyboard);
    return 0;
}
