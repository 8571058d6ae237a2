// The text editor on the screen: its key table and reading loops, the selections with the clipboard, the
// mouse, the Esc question and the insert label, and the painting of its window.
#include <algorithm>

#include "platform/text/cp852.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/text_editor.h"

namespace vk::screen {
namespace {

constexpr size_t kNoPos = std::string::npos;

// Codes of the editor's own Ctrl keys (the Ctrl letter's code + 1024).
constexpr int kCtrlA = 1025, kCtrlB = 1026, kCtrlC = 1027, kCtrlV = 1046, kCtrlEnd = 1047, kCtrlX = 1048;
constexpr int kAltW = 273, kAltDown = 416;

// Returns the n-th comma-separated entry of colors, trimmed, counting from 0; with fewer than n
// commas it is empty. For "a, b ,c" and n = 1, one prefix up to the first comma is removed and "b"
// is returned.
std::string_view first_color(std::string_view colors, int n) {
    for (int i = 0; i < n; ++i) {
        const size_t comma = colors.find(',');
        if (comma == kNoPos) return {};
        colors.remove_prefix(comma + 1);
    }
    return text::alltrim(colors.substr(0, colors.find(',')));
}

}  // namespace

// A left-button release inside the window moves the cursor to the clicked text position. With nTop
// = 5, nFirstRow = 10 and a click on screen row 7, the text row is 12. Clicks below the last text
// row are ignored. Wheel turns drop the selection and move one line.
void ZEBEditor::K_Mouse(int key) {
    if (key == term::key::LeftUp) {
        const int r = term::mouse_row(), c = term::mouse_col();
        if (r < nTop || r > nBottom || c < nLeft || c > nRight) return;
        const int row = nFirstRow + r - nTop;
        if (row <= LastRow()) GotoPos(row, nFirstCol + c - nLeft);
    } else if (key == term::key::WheelForward) {
        ClrTextSelection();
        Up();
    } else if (key == term::key::WheelBack) {
        ClrTextSelection();
        Down();
    }
}

void ZEBEditor::K_Esc() {
    // The question is asked only when editing is allowed, the text has changed and the scoreboard
    // is on; otherwise Esc exits at once.
    if (lEditAllow && lChanged && reader_settings().scoreboard) {
        const int r = term::cursor_row(), c = term::cursor_col();
        // The area the question covers on row 0 is saved so that it can be put back afterwards.
        const term::Region under = term::save_region(0, 60, 0, 77);
        term::write_at(0, 60, "(Abort Edit? Y/N)");
        const term::Cursor shape = term::set_cursor_shape(term::Cursor::Normal);
        term::Event answer;
        // Mouse events are skipped, so only a key answers the question.
        do answer = term::next_event();
        while (term::is_mouse(answer.code));
        if (term::key_waiting()) term::next_event(0);
        term::restore_region(under);
        term::set_cursor_shape(shape);
        term::set_cursor(r, c);
        // Only Y or y confirms; any other key returns with lExitEdit still false, so editing goes
        // on.
        if (answer.code != 'Y' && answer.code != 'y') return;
    }
    lExitEdit = true;
    term::set_cursor_shape(nOrigCursor);
}

void ZEBEditor::save_and_exit() {
    // Setting lExitEdit ends the Edit loop at its next check; lSaved tells the caller the text is
    // to be kept.
    lSaved = true;
    lExitEdit = true;
    term::set_cursor_shape(nOrigCursor);
}

// ---- Selection

void ZEBEditor::SetRow2EndSelection() {
    // Puts the start column one past the cursor; select_up calls it after moving up.
    nColSelStart = nCol + 1;
}

// A row selection has nRowSelStart > 0, while a one-line (column) selection has nRowSelStart == 0
// and uses nColSelRow. The rows are clamped: SetTextSelection(0, 99) on 10 rows gives rows 1..10,
// ending at the length of row 10.
void ZEBEditor::SetTextSelection(int row_start, int row_end) {
    lSelActive = true;
    nRowSelStart = std::max(1, row_start);
    nRowSelEnd = std::min(std::max(nRowSelStart, row_end), std::max(1, LastRow()));
    nColSelRow = 0;
    nColSelStart = 1;
    nColSelEnd = LineLen(nRowSelEnd);
    RefreshWindow();
}

void ZEBEditor::ClrTextSelection() {
    // The window is repainted only when a selection was shown, so clearing an empty selection
    // costs no redraw.
    const bool was = lSelActive;
    lSelActive = false;
    nRowSelStart = nRowSelEnd = nColSelRow = nColSelStart = nColSelEnd = 0;
    if (was) RefreshWindow();
}

void ZEBEditor::select_down() {
    if (nRow >= LastRow()) return;
    // A new row selection starts at the cursor, or it turns a one-line selection on this row into
    // a row selection that keeps that selection's start column.
    if (!lSelActive || nRowSelStart == 0) {
        const int from = lSelActive && nColSelRow == nRow ? nColSelStart : nCol;
        lSelActive = true;
        nRowSelStart = nRow;
        nColSelStart = from;
    }
    Down();
    nRowSelEnd = nRow;
    // The end is the column just before the cursor, so the cursor's own column is not selected.
    nColSelEnd = nCol - 1;
    nColSelRow = nRow;
    RefreshWindow();
}

void ZEBEditor::select_up() {
    if (nRow <= 1) return;
    if (!lSelActive || nRowSelStart == 0) {
        // Mirrors select_down: a new selection ends at the cursor, or at the end column of a
        // one-line selection on this row.
        const int to = lSelActive && nColSelRow == nRow ? nColSelEnd : nCol;
        lSelActive = true;
        nRowSelEnd = nRow;
        nColSelEnd = to;
    }
    Up();
    nRowSelStart = nRow;
    SetRow2EndSelection();
    nColSelRow = nRow;
    RefreshWindow();
}

void ZEBEditor::start_column_selection(int start, int end) {
    // Any row selection is dropped first, because the two kinds cannot be mixed; no repaint
    // happens here, so callers repaint the line themselves.
    if (lSelActive && nRowSelStart != 0) ClrTextSelection();
    lSelActive = true;
    nColSelRow = nRow;
    nColSelStart = start;
    nColSelEnd = end;
}

bool ZEBEditor::column_selection_here() const {
    return lSelActive && nRowSelStart == 0 && nColSelRow == nRow;
}

void ZEBEditor::select_right() {
    // The selection cannot grow past the word-wrap column.
    if (nCol > nWordWrapCol) return;
    // A new selection covers the cursor's column. A cursor just after the end grows the end, and a
    // cursor on the start shrinks the selection from the left. With 3..5 and the cursor on 6 the
    // end becomes 6; with the cursor on 3 the start becomes 4.
    if (!column_selection_here())
        start_column_selection(nCol, nCol);
    else if (nCol == nColSelEnd + 1)
        nColSelEnd = nCol;
    else if (nCol == nColSelStart)
        nColSelStart = nCol + 1;
    GotoCol(nCol + 1);
    // Shrinking can leave start > end, which means nothing is selected, so the selection is
    // cleared.
    if (nColSelStart > nColSelEnd)
        ClrTextSelection();
    else
        RefreshLine(true);
}

void ZEBEditor::select_left() {
    if (nCol <= 1) return;
    // Works on the column left of the cursor. With 3..5 and the cursor on 3, c = 2 is start - 1,
    // so the start becomes 2. With the cursor on 6, c = 5 is the end, so the end becomes 4.
    const int c = nCol - 1;
    if (!column_selection_here())
        start_column_selection(c, c);
    else if (c == nColSelStart - 1)
        nColSelStart = c;
    else if (c == nColSelEnd)
        nColSelEnd = c - 1;
    GotoCol(c);
    if (nColSelStart > nColSelEnd)
        ClrTextSelection();
    else
        RefreshLine(true);
}

void ZEBEditor::select_line_start() {
    // At column 1 there is nothing to the left to select.
    if (nCol < 2) return;
    start_column_selection(1, nCol - 1);
    Home();
    RefreshLine(true);
}

void ZEBEditor::select_line_end() {
    // A cursor past the line's end has nothing to its right to select.
    if (nCol > LineLen(nRow)) return;
    start_column_selection(nCol, LineLen(nRow));
    End();
    RefreshLine(true);
}

void ZEBEditor::select_all() {
    if (aText.empty()) return;
    SetTextSelection(1, LastRow());
}

std::pair<int, int> ZEBEditor::selected_span(int row) const {
    // Gives the inclusive selected columns of a row, with {0, -1} (from > to) meaning none. kAll
    // stands for "to the line's end", and callers clamp it to the line's length.
    if (!lSelActive) return {0, -1};
    constexpr int kAll = 1 << 20;
    if (nRowSelStart == 0) return row == nColSelRow ? std::pair(nColSelStart, nColSelEnd) : std::pair(0, -1);
    if (row < nRowSelStart || row > nRowSelEnd) return {0, -1};
    if (row == nRowSelStart && row == nRowSelEnd) return {nColSelStart, nColSelEnd};
    if (row == nRowSelStart) return {nColSelStart, kAll};
    if (row == nRowSelEnd) return {1, nColSelEnd};
    return {1, kAll};
}

std::string ZEBEditor::GetTextSelection() const {
    if (!lSelActive) return {};
    // Gets columns from..to (1-based, inclusive) of a row, clamped to the line. It gives an empty
    // string when the clamped range is empty.
    auto part = [this](int row, int from, int to) {
        const std::string& s = line_at(row).cText;
        from = std::max(from, 1);
        to = std::min(to, static_cast<int>(s.size()));
        return from > to ? std::string()
                         : s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
    };
    if (nRowSelStart == 0) {
        if (nColSelRow < 1 || nColSelRow > LastRow()) return {};
        return part(nColSelRow, nColSelStart, nColSelEnd);
    }
    const int first = nRowSelStart, last = std::min(nRowSelEnd, LastRow());
    if (first > last) return {};
    if (first == last) return part(first, nColSelStart, nColSelEnd);
    std::string out;
    for (int row = first; row <= last; ++row) {
        const EditorLine& line = line_at(row);
        // A soft line end joins its line to the next one without kLineEnd, so a wrapped paragraph
        // comes out as one line.
        const bool soft = lWordWrap && line.lSoftCR;
        if (row == first) {
            // The first line from the start column, without the blanks around it (the blank that separates
            // it from the next line of its paragraph stays).
            std::string head = part(row, nColSelStart, LineLen(row));
            // When the part is all blanks, find_first_not_of gives npos and the min makes erase
            // remove the whole part.
            head.erase(0, std::min(head.size(), head.find_first_not_of(' ')));
            if (!soft) head = std::string(text::rtrim(head));
            out += head;
        } else if (row == last) {
            out += part(row, 1, nColSelEnd);
        } else {
            out += line.cText;
        }
        if (row != last && !soft) out += kLineEnd;
    }
    return out;
}

void ZEBEditor::DelTextSelection() {
    if (!lEditAllow || !lSelActive) return;
    // A row selection removes whole rows first..last and ignores its columns. Text left empty goes
    // through DelText.
    if (nRowSelStart > 0) {
        const int first = nRowSelStart, last = std::min(nRowSelEnd, LastRow());
        if (first <= last) aText.erase(aText.begin() + (first - 1), aText.begin() + last);
        if (aText.empty()) DelText();
        nRow = first;
        nCol = 1;
    } else if (nColSelRow >= 1 && nColSelRow <= LastRow()) {
        std::string& s = line_at(nColSelRow).cText;
        const size_t from = static_cast<size_t>(std::max(1, nColSelStart) - 1);
        if (from < s.size() && nColSelEnd >= nColSelStart)
            s.erase(from, static_cast<size_t>(nColSelEnd) - from);
        nRow = nColSelRow;
        nCol = std::max(1, nColSelStart);
    }
    lSelActive = false;
    nRowSelStart = nRowSelEnd = nColSelRow = nColSelStart = nColSelEnd = 0;
    // When the cursor's row no longer exists, an empty line is added and the cursor goes to its
    // column 1.
    if (nRow > LastRow()) {
        AddLine({}, false);
        nRow = LastRow();
        nCol = 1;
    }
    mark_changed();
    RefreshWindow();
    GotoPos(nRow, nCol);
}

void ZEBEditor::copy() {
    const std::string text = GetTextSelection();
    // The clipboard is left as it was when the selection is absent or gives no text.
    if (lSelActive && !text.empty()) term::set_clipboard(text);
}

void ZEBEditor::paste() {
    std::string text = term::clipboard();
    // NUL bytes from the clipboard become blanks before insertion. The selection is only unmarked
    // afterwards, not replaced.
    std::replace(text.begin(), text.end(), '\0', ' ');
    AddText(text);
    ClrTextSelection();
}

// ---- Painting

term::Attr ZEBEditor::text_attr() const {
    // The text color is entry 0 of cColorSpec and the selection color is entry 1. term::standard()
    // and term::enhanced() are passed as fallbacks.
    return term::attr_of(first_color(cColorSpec, 0), term::standard());
}

term::Attr ZEBEditor::select_attr() const {
    return term::attr_of(first_color(cColorSpec, 1), term::enhanced());
}

term::Attr ZEBEditor::LineColor(int row) const {
    // Only rows strictly inside a row selection are wholly selected. The first and last rows get
    // the text color, and paint_row overpaints their selected part.
    return lSelActive && nRowSelStart > 0 && row > nRowSelStart && row < nRowSelEnd ? select_attr()
                                                                                    : text_attr();
}

term::Attr ZEBEditor::ColColor(int row, int col) const {
    const auto [from, to] = selected_span(row);
    // A column is in the selection color when it lies in the row's selected span; otherwise the
    // row's color applies.
    return col >= from && col <= to ? select_attr() : LineColor(row);
}

void ZEBEditor::paint_row(int window_row) {
    const int row = nFirstRow + window_row, screen_row = nTop + window_row;
    if (row > LastRow()) {
        term::fill(screen_row, nLeft, screen_row, nRight, ' ', text_attr());
        return;
    }
    const std::string line = GetLine(row);
    // The shown slice starts at the window's first column and is padded with blanks to the full
    // width, so stale characters are overwritten.
    const size_t first = static_cast<size_t>(nFirstCol - 1), width = static_cast<size_t>(nNumCols);
    std::string shown = first < line.size() ? line.substr(first, width) : std::string();
    shown.resize(width, ' ');
    term::write_at(screen_row, nLeft, shown, LineColor(row));
    auto [from, to] = selected_span(row);
    if (from > to) return;
    // The selected span is clipped to the line and to the visible columns. With nFirstCol = 11,
    // nNumCols = 40, a span of 5..kAll and a line of 30 characters, columns 11..30 are overpainted
    // from screen column nLeft.
    to = std::min(to, static_cast<int>(line.size()));
    from = std::max(from, nFirstCol);
    to = std::min(to, nFirstCol + nNumCols - 1);
    if (from > to) return;
    term::write_at(screen_row, nLeft + from - nFirstCol,
                   std::string_view(shown).substr(static_cast<size_t>(from - nFirstCol),
                                                  static_cast<size_t>(to - from + 1)),
                   select_attr());
}

void ZEBEditor::RefreshWindow() {
    // While lBlockRefresh is set, no painting happens at all.
    if (lBlockRefresh) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    // The cursor is hidden and the rows are painted in one update; then its shape and position are
    // put back.
    const term::Cursor shape = term::set_cursor_shape(term::Cursor::Hidden);
    term::begin_update();
    for (int i = 0; i < nNumRows; ++i) paint_row(i);
    term::end_update();
    term::set_cursor_shape(shape);
    term::set_cursor(r, c);
}

void ZEBEditor::RefreshLine(bool /*selection*/) {
    // Only the cursor's row is painted, and only when it is visible. The selection flag is not
    // used.
    if (lBlockRefresh || nRow < nFirstRow || nRow >= nFirstRow + nNumRows) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    paint_row(nRow - nFirstRow);
    term::set_cursor(r, c);
}

void ZEBEditor::RefreshColumn() {
    // Repaints the cursor's column on every visible row, in the colors ColColor gives; a row with
    // nothing there gets a blank.
    if (lBlockRefresh || nCol < nFirstCol || nCol >= nFirstCol + nNumCols) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    term::begin_update();
    for (int i = 0; i < nNumRows; ++i) {
        const int row = nFirstRow + i;
        std::string ch = GetCol(row, nCol);
        if (ch.empty()) ch = " ";
        term::write_at(nTop + i, nLeft + nCol - nFirstCol, ch, ColColor(row, nCol));
    }
    term::end_update();
    term::set_cursor(r, c);
}

std::string ZEBEditor::SetColor(std::optional<std::string> colors) {
    // Returns the previous color list; with no argument it only reports it.
    std::string old = cColorSpec;
    if (colors) cColorSpec = std::move(*colors);
    return old;
}

void ZEBEditor::Hilite() {
    // Swaps the first two color entries and keeps the rest, so "a,b,c" becomes "b,a,c". A list
    // without a comma stays unchanged.
    const size_t a = cColorSpec.find(',');
    if (a == kNoPos) return;
    const size_t b = cColorSpec.find(',', a + 1);
    const std::string first = cColorSpec.substr(0, a);
    const std::string second = cColorSpec.substr(a + 1, b == kNoPos ? kNoPos : b - a - 1);
    cColorSpec = second + "," + first + (b == kNoPos ? std::string() : cColorSpec.substr(b));
}

void ZEBEditor::DeHilite() {
    // The same swap again restores the order Hilite changed.
    Hilite();
}

void ZEBEditor::InsertState(bool on) {
    // Read-only editors keep their mode, and setting the current mode again does nothing. The mode
    // lives in reader_settings().
    if (!lEditAllow || on == insert_mode()) return;
    reader_settings().insert = on;
    term::set_cursor_shape(on ? term::Cursor::Insert : term::Cursor::Normal);
    DisplayInsert(on);
}

void ZEBEditor::DisplayInsert(bool on) {
    // The label is shown only with the scoreboard on.
    if (!reader_settings().scoreboard) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    if (on) {
        // The area under the label is saved only once, so a second "on" does not save the label
        // itself over what it covers.
        if (!ins_label_saved_) cInsLabel = term::save_region(0, 60, 0, 67);
        ins_label_saved_ = true;
        term::write_at(0, 60, "<insert>");
    } else if (ins_label_saved_) {
        term::restore_region(cInsLabel);
        ins_label_saved_ = false;
    }
    term::set_cursor(r, c);
}

// ---- Keys

int ZEBEditor::editor_code(const term::Event& ev) {
    // Without Ctrl the code is unchanged. Ctrl with a cursor key passes through, except that
    // Ctrl+End becomes kCtrlEnd. Ctrl with codes 1, 2, 3, 22 or 24 becomes that code + 1024, which
    // gives kCtrlA, kCtrlB, kCtrlC, kCtrlV and kCtrlX.
    if (!(ev.mods & term::kCtrl)) return ev.code;
    if (ev.cursor_key) return ev.code == term::key::CtrlEnd ? kCtrlEnd : ev.code;
    switch (ev.code) {
        case 1:
        case 2:
        case 3:
        case 22:
        case 24:
            return ev.code + 1024;
        default:
            return ev.code;
    }
}

bool ZEBEditor::run_binding(const term::Event& ev, const Value& variable) {
    // The editor's own Ctrl keys, and Ins and PgDn (whose codes a Ctrl+V or Ctrl+C binding holds), run none.
    if (editor_code(ev) >= 1024 || term::is_mouse(ev.code) || ev.code == 3 || ev.code == 22) return false;
    // A bound action is kept in bKeyBlock and called with the procedure name, line, the variable
    // and the editor. The true result makes the caller skip the key.
    Value action = term::key_binding(ev.code);
    if (action.is_nil()) return false;
    bKeyBlock = action;
    call_block(action, {Value(ProcName), Value(ProcLine), variable, self()});
    return true;
}

void ZEBEditor::Edit() {
    const EditorEvents events;
    while (!lExitEdit) {
        // IdleHook runs only while no key is waiting.
        if (!term::key_waiting()) IdleHook();
        const term::Event ev = term::next_event();
        // Events with code 0 carry no key and are dropped; key bindings get each key before the
        // editor does.
        if (ev.code == 0) continue;
        if (run_binding(ev, Value(std::string()))) continue;
        handle(ev);
    }
}

void ZEBEditor::Edit(int key) {
    term::Event ev;
    // A replayed key takes the last event's modifiers when that event had the same code, so Shift
    // or Ctrl still count; otherwise it is a bare key.
    if (term::last_event().code == key) ev = term::last_event();
    ev.code = key;
    handle(ev);
}

namespace {

// Movement and editing keys clear the selection before they act; the selection keys, copy, cut, paste,
// saving, Del (which deletes the selection), Esc, the mouse and the keys the editor does not know keep it.
bool clears_selection(int code, bool shift, bool alt) {
    // Codes 5, 4, 19, 1, 6 and 22 keep the selection with Shift, because handle() turns them into
    // selection moves or a paste. Code 24 also keeps it with Alt.
    switch (code) {
        case 24:
            return !shift && !alt;
        case 5:
        case 4:
        case 19:
        case 1:
        case 6:
        case 22:
            return !shift;
        case 3:
        case 30:
        case 18:
        case 31:
        case 2:
        case 26:
        case 29:
        case kCtrlEnd:
        case kCtrlB:
        case 13:
        case 14:
        case 20:
        case 25:
        case 9:
        case 8:
        case 127:
            return true;
        default:
            return code >= 32 && code <= 255;
    }
}

}  // namespace

void ZEBEditor::handle(const term::Event& ev) {
    // The selection is cleared before anything else, so the later steps see the key's selection
    // state.
    const int code = editor_code(ev);
    const bool shift = ev.mods & term::kShift, alt = ev.mods & term::kAlt;
    if (clears_selection(code, shift, alt)) ClrTextSelection();
    if (code == kAltDown || (code == 24 && (shift || alt))) return select_down();
    if (shift) {
        switch (code) {
            case 5:
                return select_up();
            case 4:
                return select_right();
            case 19:
                return select_left();
            case 1:
                return select_line_start();
            case 6:
                return select_line_end();
            default:
                break;
        }
    }
    // Ctrl+W (23) saves here; the window's last line is Ctrl+End.
    if (code == kCtrlEnd) {
        MoveCursor(23);
        return;
    }
    // MoveCursor gets the key before the switch; a code it handles never reaches the switch.
    if (code != 23 && MoveCursor(code)) return;
    switch (code) {
        case term::key::LeftUp:
        case term::key::WheelForward:
        case term::key::WheelBack:
            K_Mouse(code);
            break;
        case kCtrlA:
            select_all();
            break;
        case kCtrlC:
            copy();
            break;
        case kCtrlX:
            copy();
            if (lEditAllow) DelTextSelection();
            break;
        case kCtrlV:
            if (lEditAllow) paste();
            break;
        case kAltW:
        case 23:
            save_and_exit();
            break;
        case kCtrlB:
            if (lEditAllow) ReformParagraph();
            break;
        case 14:
            if (lEditAllow) {
                // Inserts an empty line at the cursor's row and puts the cursor at its column 1.
                InsertLine({}, false, nRow);
                mark_changed();
                RefreshWindow();
                GotoPos(nRow, 1);
            }
            break;
        case 20:
            if (lEditAllow) DelWordRight();
            break;
        case 25:
            if (lEditAllow && !aText.empty()) {
                // The last line is emptied rather than removed, so the text keeps a line.
                if (nRow < LastRow())
                    RemoveLine(nRow);
                else
                    line_at(nRow) = EditorLine{};
                mark_changed();
                RefreshWindow();
                GotoPos(nRow, 1);
            }
            break;
        case 27:
            K_Esc();
            break;
        case 13:
            K_Return();
            break;
        case 22:
            if (!lEditAllow) break;
            if (shift)
                paste();
            else
                InsertState(!insert_mode());
            break;
        case 7:
            if (!lEditAllow) break;
            // Del removes the selection when there is one, else the character.
            if (lSelActive)
                DelTextSelection();
            else
                K_Del();
            break;
        case 9:
            if (lEditAllow) K_Tab();
            break;
        case 8:
            K_Bs();
            break;
        case 127:
            break;
        default:
            if (code >= 32 && code <= 255)
                K_Ascii(code);
            else
                KeyboardHook(code);
            break;
    }
}

void ZEBEditor::BrowseText(int key, bool once) {
    const EditorEvents events;
    for (;;) {
        term::Event ev;
        // A non-zero key is handled on the first pass without reading an event. Only events that
        // are read are offered to the key bindings.
        if (key != 0) {
            ev.code = key;
        } else {
            ev = term::next_event();
            if (ev.code == 0) continue;
            if (run_binding(ev, Value(std::string()))) {
                if (once) return;
                continue;
            }
        }
        const int code = editor_code(ev);
        // Esc and code 23 end browsing; as in handle(), Ctrl+End goes to MoveCursor as 23.
        if (code == 27 || code == 23) {
            lExitEdit = true;
            return;
        }
        if (code == kCtrlEnd)
            MoveCursor(23);
        else if (term::is_mouse(code))
            K_Mouse(code);
        else
            MoveCursor(code);
        if (once) return;
        key = 0;
    }
}

}  // namespace vk::screen
