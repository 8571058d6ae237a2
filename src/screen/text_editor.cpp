// The text editor's text: lines from a text and back, the cursor and the window over them, and the editing
// algorithms (typing with word wrap, Enter, Backspace, Del, Tab, word deletion, paragraph reform, paste).
#include "screen/text_editor.h"

#include <algorithm>

#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/os/file_io.h"
#include "platform/text/cp852.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"
#include "startup/error_handler.h"

namespace vk::screen {
namespace {

constexpr size_t npos = std::string::npos;

// Appends one line of the text, wrapped at its last blank within width + 1 characters when longer than width.
void add_wrapped(std::vector<EditorLine>& lines, std::string_view line, std::optional<int> width) {
    // A missing or non-positive width gives npos, so the loop below never runs and the line is
    // pushed whole with a hard end.
    const size_t w = width && *width > 0 ? static_cast<size_t>(*width) : npos;
    size_t p = 0;
    // Each pass scans back from index p + w, which exists because more than w characters remain.
    // Example, width 5, "aaa bbb ccc": the blank at 3 gives "aaa " (soft), the one at 7 gives "bbb
    // " (soft), and "ccc" is left with a hard end.
    while (w != npos && line.size() - p > w) {
        size_t cut = npos;
        for (size_t i = p + w; i > p; --i) {
            if (line[i] == ' ') {
                cut = i + 1;
                break;
            }
        }
        // With no blank after p within reach, the piece is cut at w characters, so "abcdefgh" at
        // width 5 gives "abcde" and "fgh".
        if (cut == npos) cut = p + w;
        lines.push_back({std::string(line.substr(p, cut - p)), true});
        p = cut;
    }
    // p equals the size only when the last cut fell just after a trailing blank, e.g. "abcde " at
    // width 5, so no empty piece is added; an empty line (p == 0) still yields one empty line.
    if (p < line.size() || p == 0)
        lines.push_back({std::string(line.substr(p)), false});
    else
        lines.back().lSoftCR = false;  // the line's own hard end stays when the last piece takes the rest
}

}  // namespace

// Fills an ErrorInfo with the BASE subsystem, the argument class and sub-code 1127, takes
// proc_name(0) as the operation when none is given, and hands it to throw_error.
void editor_argument_error(std::string description, std::string operation) {
    ErrorInfo e;
    e.subsystem = "BASE";
    e.gen_code = gen::kArg;
    e.sub_code = 1127;
    e.description = std::move(description);
    e.operation = operation.empty() ? std::string(proc_name(0)) : std::move(operation);
    throw_error(std::move(e));
}

// The first pass drops every soft line end pair, so a text written by GetText(true) comes back
// with its wrapped paragraphs joined and then rewrapped at the given width.
std::vector<EditorLine> text_to_lines(std::string_view input, std::optional<int> width) {
    std::string text;
    text.reserve(input.size() + 2);
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\x8D' && i + 1 < input.size() && input[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += input[i];
    }
    // Only CR gives "\r", only LF gives "\n", and both or neither give kLineEnd; an empty input
    // thus becomes one line end and yields a single empty line.
    const bool has_cr = text.find('\r') != npos, has_lf = text.find('\n') != npos;
    const std::string_view eol = has_cr && !has_lf ? "\r" : has_lf && !has_cr ? "\n" : kLineEnd;
    // A missing final line end is appended so every find below succeeds; ended records whether the
    // text had its own, e.g. "a\r\nb\r\n" gives "a", "b" and "".
    const bool ended = text.ends_with(eol);
    if (!ended) text += eol;

    std::vector<EditorLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(eol, pos);
        std::string_view line(text.data() + pos, end - pos);
        pos = end + eol.size();
        if (eol.size() == 2) {
            // A stray LF in a CR LF text ends a line as well, so no two lines run together.
            for (size_t lf; (lf = line.find('\n')) != npos; line.remove_prefix(lf + 1))
                add_wrapped(lines, line.substr(0, lf), width);
        }
        add_wrapped(lines, line, width);
    }
    if (ended) lines.push_back({});
    return lines;
}

// ---- Construction

ZEBEditor::ZEBEditor(const EditorSetup& s) {
    // The inverted-window check uses the values before clamping; the clamps after it keep nBottom
    // >= nTop and nRight >= nLeft, so the window has at least one row and one column.
    const int bottom = s.bottom.value_or(term::max_row()), right = s.right.value_or(term::max_col());
    if (s.top > bottom || s.left > right)
        editor_argument_error("Argument error: <nTop,nRight,nLeft,nBottom>");
    nTop = std::clamp(s.top, 0, term::max_row());
    nLeft = std::clamp(s.left, 0, term::max_col());
    nBottom = std::clamp(bottom, nTop, term::max_row());
    nRight = std::clamp(right, nLeft, term::max_col());
    nNumRows = nBottom - nTop + 1;
    nNumCols = nRight - nLeft + 1;
    cColorSpec = term::color();
    nOrigCursor = term::cursor_shape();
    lEditAllow = s.edit;
    if (s.tab_size) nTabWidth = std::max(0, *s.tab_size);
    // Line length is the window width by default, 255 with word wrap off for a negative value,
    // else at least 6; nWordWrapCol is one less, e.g. 80 gives 79.
    int length = nNumCols;
    if (s.line_length) {
        if (*s.line_length < 0) {
            length = 255;
            lWordWrap = false;
        } else {
            length = std::max(6, *s.line_length);
        }
    }
    nWordWrapCol = length - 1;
    nTextRow = s.text_row;
    nTextCol = s.text_col;
    nWndRow = s.wnd_row;
    nWndCol = s.wnd_col;
    if (lEditAllow) {
        term::set_cursor_shape(insert_mode() ? term::Cursor::Insert : term::Cursor::Normal);
        DisplayInsert(insert_mode());
    }
    // The window starts so the cursor line sits nWndRow rows below its top, e.g. text row 10 and
    // window row 3 give first row 7, but never above row 1.
    nFirstRow = std::max(1, nTextRow - nWndRow);
    nFirstCol = std::max(1, nTextCol - nWndCol);
    // Wraps at the line length here, where LoadText uses the window width.
    aText = text_to_lines(s.text, length);
    if (aText.empty()) aText.push_back({});
    nRow = std::clamp(nTextRow, 1, LastRow());
    // text_col is 0-based, hence the + 1; the column is held to the line's length and to at least
    // 1, so column 4 on a 2-character line gives 2.
    nCol = std::max(1, std::min(LineLen(nRow), nTextCol + 1));
    SetPos(nTop + nWndRow, nLeft + nWndCol);
}

// shared_from_this throws std::bad_weak_ptr unless the editor is owned by a std::shared_ptr.
Value ZEBEditor::self() {
    return Value(ObjectRef(shared_from_this()));
}

// Insert mode is read from the shared reader settings, not kept in the editor.
bool ZEBEditor::insert_mode() const {
    return reader_settings().insert;
}

// No bounds check: callers keep row within 1..LastRow().
EditorLine& ZEBEditor::line_at(int row) {
    return aText[static_cast<size_t>(row - 1)];
}
const EditorLine& ZEBEditor::line_at(int row) const {
    return aText[static_cast<size_t>(row - 1)];
}

// The furthest column the cursor may reach: a 40-column window with wrap column 79 gives 80.
int ZEBEditor::max_col() const {
    return std::max(nNumCols, nWordWrapCol + 1);
}

// ---- Text

bool ZEBEditor::LoadFile(std::string_view name) {
    // A failed read loads an empty text and leaves cFile as it was, so SaveFile still writes to
    // the earlier name.
    std::string data;
    const bool read = os::read_file(name, data) == 0;
    if (read)
        cFile = std::string(name);
    else
        data.clear();
    LoadText(data);
    return read;
}

// Resets the changed flag and puts window and cursor at the top.
void ZEBEditor::LoadText(std::string_view text) {
    aText = text_to_lines(text, lWordWrap ? std::optional<int>(nNumCols) : std::nullopt);
    if (aText.empty()) aText.push_back({});
    lChanged = false;
    nFirstRow = nFirstCol = 1;
    nRow = nCol = 1;
    RefreshWindow();
    place_cursor();
}

// GetText() is written without soft line ends, so a paragraph's wrapped lines are joined in the
// file; lChanged stays true when the write fails.
bool ZEBEditor::SaveFile() {
    if (cFile.empty()) return false;
    const int rc = os::replace_file(cFile, GetText());
    lChanged = rc != 0;
    if (rc != 0) alert("Nie można zapisać pliku " + cFile + ";" + startup::ERRDOSDESC(rc));
    return rc == 0;
}

void ZEBEditor::AddLine(std::string text, bool soft) {
    aText.push_back({std::move(text), soft});
}

void ZEBEditor::InsertLine(std::string text, bool soft, int n) {
    soft = soft && !text.empty();
    if (n > LastRow())
        aText.push_back({std::move(text), soft});
    else
        aText.insert(aText.begin() + std::max(0, n - 1), {std::move(text), soft});
}

void ZEBEditor::RemoveLine(int n) {
    if (n >= 1 && n <= LastRow()) aText.erase(aText.begin() + (n - 1));
}

// Tabs are widened only for a read-only editor with a positive tab width, each into nTabWidth
// blanks whatever its column; a row out of range gives an empty string.
std::string ZEBEditor::GetLine(int n) const {
    if (n < 1 || n > LastRow()) return {};
    const std::string& t = line_at(n).cText;
    if (lEditAllow || nTabWidth <= 0 || t.find('\t') == npos) return t;
    std::string out;
    for (char c : t) {
        if (c == '\t')
            out.append(static_cast<size_t>(nTabWidth), ' ');
        else
            out += c;
    }
    return out;
}

int ZEBEditor::LineLen(int n) const {
    return n >= 1 && n <= LastRow() ? static_cast<int>(line_at(n).cText.size()) : 0;
}

// Empty for a row out of range or a column past the line or past wrap column + 1.
std::string ZEBEditor::GetCol(int row, int col) const {
    if (row < 1 || row > LastRow() || col < 1 || col > nWordWrapCol + 1 || col > LineLen(row)) return {};
    return std::string(1, line_at(row).cText[static_cast<size_t>(col - 1)]);
}

bool ZEBEditor::IsEmptyLine(int row) const {
    return row < 1 || row > LastRow() || text::alltrim(line_at(row).cText).empty();
}

// Line ends go only between lines, so the last line has none. With word wrap a soft end is written
// as kSoftLineEnd when soft_cr is set and as nothing otherwise; every other end is kLineEnd.
std::string ZEBEditor::GetText(bool soft_cr) const {
    size_t size = 0;
    for (const EditorLine& l : aText) size += l.cText.size() + 2;
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < aText.size(); ++i) {
        out += aText[i].cText;
        if (i + 1 == aText.size()) break;
        if (lWordWrap && aText[i].lSoftCR) {
            if (soft_cr) out += kSoftLineEnd;
        } else {
            out += kLineEnd;
        }
    }
    return out;
}

// Lengths of the rows above plus two for each hard end, soft ends counting nothing. Lines "ab"
// (hard) and "cd" with the cursor at row 2, column 1 give 2 + 2 + 1 = 5, the place of the 'c' in
// GetText().
int ZEBEditor::GetTextIndex() const {
    int index = 0;
    for (int r = 1; r < nRow && r <= LastRow(); ++r) {
        index += LineLen(r);
        if (!(lWordWrap && line_at(r).lSoftCR)) index += static_cast<int>(kLineEnd.size());
    }
    return index + nCol;
}

// Joins the paragraph starting at line n, cuts it anew at the wrap column and puts the pieces back
// in place; without word wrap it does nothing.
void ZEBEditor::SplitLine(int n) {
    if (!lWordWrap || n < 1 || n > LastRow()) return;
    // lRightScroll, read by WordRight, is false while lines change and true at the end whatever it
    // was before.
    lRightScroll = false;
    // Where the cursor stands within its word, to follow the word when it moves down.
    const std::string& current = line_at(n).cText;
    // In "hello world" with the cursor at column 10 the blank is at 6, giving offset 4, the 'l' of
    // "world" once that word starts the next line; a cursor on a blank gives 1.
    int blank = 0;
    for (int c = std::min(nCol, static_cast<int>(current.size())); c >= 1; --c) {
        if (current[static_cast<size_t>(c - 1)] == ' ') {
            blank = c;
            break;
        }
    }
    const int offset = blank == nCol ? 1 : nCol - blank;

    // The paragraph: line n, the soft-ended lines after it and the line that ends it.
    std::string para;
    int last = n;
    para = line_at(n).cText;
    while (line_at(last).lSoftCR && last < LastRow()) {
        ++last;
        para += line_at(last).cText;
    }
    // After this erase, row n is the line that followed the paragraph, which the IsEmptyLine check
    // below looks at.
    aText.erase(aText.begin() + (n - 1), aText.begin() + last);

    std::vector<EditorLine> pieces;
    const size_t w = static_cast<size_t>(nWordWrapCol);
    size_t p = 0;
    // Wrap column 10, "aaaa bbbb cccc": the blank at 9 gives "aaaa bbbb " (soft), and "cccc" is
    // left for the last line.
    while (para.size() - p >= w && p < para.size()) {
        size_t cut = npos;
        for (size_t i = std::min(p + w, para.size() - 1); i > p; --i) {
            if (para[i] == ' ') {
                cut = i + 1;
                break;
            }
        }
        // With no blank in reach, the piece takes wrap column + 1 characters, or the window width
        // if smaller, and never passes the text's end.
        if (cut == npos) cut = p + static_cast<size_t>(std::min(nWordWrapCol + 1, nNumCols));
        cut = std::min(cut, para.size());
        pieces.push_back({para.substr(p, cut - p), true});
        p = cut;
    }
    const std::string rest(text::rtrim(std::string_view(para).substr(p)));
    if (rest.empty() && !pieces.empty() && !IsEmptyLine(n))
        pieces.back().lSoftCR = false;  // no empty line before the next text, but the paragraph keeps its end
    else
        pieces.push_back({rest, false});
    aText.insert(aText.begin() + (n - 1), pieces.begin(), pieces.end());

    // The cursor's word moved down only when its line is now shorter than its column: the window
    // goes back to column 1 and the cursor follows the word at the saved offset.
    if (nRow == n && LineLen(n) < nCol) {
        nFirstCol = 1;
        RefreshWindow();
        GotoPos(n + 1, offset);
    } else {
        RefreshWindow();
    }
    lRightScroll = true;
}

// Leaves aText empty rather than holding one empty line; AddText, K_Ascii and K_Return add a line
// back when they find it empty.
void ZEBEditor::DelText() {
    aText.clear();
    nFirstRow = nFirstCol = 1;
    nRow = nCol = 1;
    mark_changed();
    RefreshWindow();
    place_cursor();
}

// Pastes text as typed keys with insert mode forced and restored after; CR LF counts as one line
// end, other control characters are dropped, and one repaint follows the loop.
void ZEBEditor::AddText(std::string_view text) {
    if (!lEditAllow) return;
    if (aText.empty()) AddLine({}, false);
    const bool was_insert = insert_mode();
    reader_settings().insert = true;
    lBlockRefresh = true;
    // Without word wrap the cursor stops on the last column of a full line; the character typed there is
    // followed by a line break, so nothing is cut and nothing changes its order.
    bool at_limit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (at_limit)
                break_after_cursor();
            else
                K_Return();
            at_limit = false;
        } else if (c >= 32) {
            if (at_limit) break_after_cursor();
            const int col = nCol, row = nRow;
            K_Ascii(c);
            // Without word wrap the cursor stays put only at max_col, where Right stops.
            at_limit = !lWordWrap && nRow == row && nCol == col;
        }
    }
    reader_settings().insert = was_insert;
    lBlockRefresh = false;
    RefreshWindow();
    GotoPos(nRow, nCol);
}

// Splits just after the character at the cursor (index nCol); the first part gets a hard end, the
// new line the old end, and the cursor goes to its start.
void ZEBEditor::break_after_cursor() {
    EditorLine& line = line_at(nRow);
    const size_t at = std::min(line.cText.size(), static_cast<size_t>(nCol));
    std::string rest = line.cText.substr(at);
    line.cText.erase(at);
    const bool soft = line.lSoftCR;
    line.lSoftCR = false;
    InsertLine(std::move(rest), soft, nRow + 1);
    mark_changed();
    GotoPos(nRow + 1, 1);
}

void ZEBEditor::DelTextRight(int n) {
    if (!lEditAllow || nRow > LastRow()) return;
    n = std::min(n, LastRow());
    EditorLine& line = line_at(nRow);
    if (n > nRow) {
        line.lSoftCR = line_at(n).lSoftCR;
        aText.erase(aText.begin() + nRow, aText.begin() + n);
    }
    EditorLine& kept = line_at(nRow);
    if (static_cast<size_t>(nCol - 1) < kept.cText.size()) kept.cText.erase(static_cast<size_t>(nCol - 1));
    mark_changed();
    RefreshWindow();
}

// "foo bar baz" with the cursor on the blank at column 4 becomes "foo baz": blanks, the next word
// and its blank give way to one blank.
void ZEBEditor::DelWordRight() {
    if (!lEditAllow || nRow > LastRow()) return;
    EditorLine& line = line_at(nRow);
    std::string& s = line.cText;
    const size_t p = static_cast<size_t>(nCol - 1);
    if (p >= s.size()) return;
    size_t e = p;
    while (e < s.size() && s[e] == ' ') ++e;
    const size_t blank = s.find(' ', e);
    e = blank == npos ? s.size() : blank + 1;
    s.replace(p, e - p, " ");
    mark_changed();
    if (lWordWrap && line.lSoftCR) {
        SplitLine(nRow);
    } else {
        line.lSoftCR = false;
        RefreshWindow();
    }
}

// Starts at the first line, not the cursor's: strips soft line end pairs inside texts and makes
// every soft end hard, stopping after a line whose text contains kLineEnd.
void ZEBEditor::ReformParagraph() {
    if (!lEditAllow) return;
    bool changed = false;
    for (EditorLine& line : aText) {
        for (size_t m; (m = line.cText.find(kSoftLineEnd)) != npos;) {
            line.cText.erase(m, kSoftLineEnd.size());
            changed = true;
        }
        if (line.lSoftCR) {
            line.lSoftCR = false;
            changed = true;
        }
        if (line.cText.find(kLineEnd) != npos) break;
    }
    if (changed) mark_changed();
    RefreshWindow();
}

// Nothing happens on the last line; the joined line takes the next one's end and is rewrapped when
// it passes the wrap column.
void ZEBEditor::join_next(int n) {
    if (n >= LastRow()) return;
    EditorLine& line = line_at(n);
    const EditorLine& next = line_at(n + 1);
    line.cText += next.cText;
    line.lSoftCR = next.lSoftCR;
    RemoveLine(n + 1);
    mark_changed();
    if (lWordWrap && LineLen(n) > nWordWrapCol) SplitLine(n);
    RefreshWindow();
}

// ---- Cursor and window

void ZEBEditor::place_cursor() {
    SetPos(nTop + nRow - nFirstRow, nLeft + nCol - nFirstCol);
}

// Records the place for Row() and Col().
int ZEBEditor::SetPos(int row, int col) {
    term::set_cursor(row, col);
    nPhysRow = row;
    nPhysCol = col;
    return row;
}

// Scrolls the window as little as shows the position and repaints only if it scrolled. Example: 20
// rows, first row 1, row 25 gives first row 6.
void ZEBEditor::GotoPos(int row, int col) {
    row = std::clamp(row, 1, std::max(1, LastRow()));
    col = std::clamp(col, 1, max_col());
    bool moved = false;
    if (row < nFirstRow) {
        nFirstRow = row;
        moved = true;
    } else if (row > nFirstRow + nNumRows - 1) {
        nFirstRow = std::max(1, row - nNumRows + 1);
        moved = true;
    }
    if (col < nFirstCol) {
        nFirstCol = col;
        moved = true;
    } else if (col > nFirstCol + nNumCols - 1) {
        nFirstCol = std::max(1, col - nNumCols + 1);
        moved = true;
    }
    nRow = row;
    nCol = col;
    if (moved) RefreshWindow();
    place_cursor();
}

void ZEBEditor::GotoLine(int row) {
    GotoPos(row, nCol);
}

void ZEBEditor::GotoCol(int col) {
    GotoPos(nRow, col);
}

// Keys outside the table return false and leave the selection alone; code 23 reaches the default
// branch.
bool ZEBEditor::MoveCursor(int key) {
    static constexpr int kMoves[] = {24, 3, 30, 5, 18, 31, 4, 2, 19, 26, 1, 29, 6, 23};
    if (std::find(std::begin(kMoves), std::end(kMoves), key) == std::end(kMoves)) return false;
    ClrTextSelection();
    switch (key) {
        case 24:
            Down();
            break;
        case 3:
            PageDown();
            break;
        case 30:
            GoBottom();
            break;
        case 5:
            Up();
            break;
        case 18:
            PageUp();
            break;
        case 31:
            GoTop();
            break;
        case 4:
            Right();
            break;
        case 2:
            WordRight();
            break;
        case 19:
            Left();
            break;
        case 26:
            WordLeft();
            break;
        case 1:
            Home();
            break;
        case 29:
            Top();
            break;
        case 6:
            End();
            break;
        default:
            window_last_line_end();
            break;  // 23
    }
    return true;
}

// Clamps like the constructor but raises no error for an inverted window.
void ZEBEditor::Resize(int top, int left, int bottom, int right) {
    nTop = std::clamp(top, 0, term::max_row());
    nLeft = std::clamp(left, 0, term::max_col());
    nBottom = std::clamp(bottom, nTop, term::max_row());
    nRight = std::clamp(right, nLeft, term::max_col());
    nNumRows = nBottom - nTop + 1;
    nNumCols = nRight - nLeft + 1;
    nFirstRow = nFirstCol = 1;
    nRow = nCol = 1;
    RefreshWindow();
    place_cursor();
}

// With vertical scroll off, window and cursor move together, only when the text is longer than the
// window and its end is not shown yet.
void ZEBEditor::Down() {
    if (!lVerticalScroll) {
        if (LastRow() > nNumRows && nFirstRow + nNumRows - 1 < LastRow()) {
            ++nFirstRow;
            nRow = std::min(nRow + 1, LastRow());
            RefreshWindow();
            place_cursor();
        }
        return;
    }
    if (nRow < LastRow()) GotoLine(nRow + 1);
}

void ZEBEditor::Up() {
    if (!lVerticalScroll) {
        if (LastRow() > nNumRows && nFirstRow > 1) {
            --nFirstRow;
            nRow = std::max(nRow - 1, 1);
            RefreshWindow();
            place_cursor();
        }
        return;
    }
    if (nRow > 1) GotoLine(nRow - 1);
}

// Example: 100 lines, 20 rows, first row 1, cursor 5 give first row 21 and cursor 25.
void ZEBEditor::PageDown() {
    const int step = std::min(nNumRows, LastRow() - nRow);
    if (step <= 0) return;
    if (nFirstRow + nNumRows - 1 >= LastRow()) {
        GotoLine(LastRow());  // the window shows the end: to its last line
        return;
    }
    nFirstRow = std::min(nFirstRow + step, LastRow());
    nRow = std::min(nRow + step, LastRow());
    RefreshWindow();
    GotoPos(nRow, nCol);
}

// Example: first row 30, cursor 35, 20 rows give first row 10 and cursor 15.
void ZEBEditor::PageUp() {
    if (nFirstRow == 1) {
        GotoLine(1);
        return;
    }
    const int step = std::min(nNumRows, nFirstRow - 1);
    nFirstRow -= step;
    nRow = std::max(1, nRow - step);
    RefreshWindow();
    GotoPos(nRow, nCol);
}

void ZEBEditor::Bottom() {
    GotoLine(std::min(nFirstRow + nNumRows - 1, std::max(1, LastRow())));
}

void ZEBEditor::Top() {
    GotoPos(nFirstRow, 1);
}

void ZEBEditor::GoTop() {
    GotoPos(1, 1);
}

void ZEBEditor::GoBottom() {
    GotoPos(LastRow(), LineLen(LastRow()) + 1);
}

void ZEBEditor::window_last_line_end() {
    Bottom();
    End();
}

// Past the wrap column with word wrap, the cursor goes to the next line's start; without it, the
// cursor stops at max_col, which AddText detects.
void ZEBEditor::Right() {
    if (lWordWrap && nCol > nWordWrapCol) {
        if (nRow < LastRow()) GotoPos(nRow + 1, 1);
        return;
    }
    if (nCol < max_col()) GotoCol(nCol + 1);
}

// At column 1 with word wrap, it goes to the previous line's max_col, not to its text end.
void ZEBEditor::Left() {
    if (nCol > 1)
        GotoCol(nCol - 1);
    else if (lWordWrap && nRow > 1)
        GotoPos(nRow - 1, max_col());
}

void ZEBEditor::Home() {
    GotoCol(1);
}

void ZEBEditor::End() {
    GotoCol(std::min(LineLen(nRow) + 1, max_col()));
}

// A line with no blank that fills the wrap width has no next word; otherwise the target is capped
// at wrap column + 1 and the line length.
void ZEBEditor::WordRight() {
    if (aText.empty()) return;
    const std::string& s = line_at(nRow).cText;
    if (!lWordWrap && s.empty()) return;
    if (s.find(' ') == npos && static_cast<int>(s.size()) >= nWordWrapCol) return;
    size_t p = static_cast<size_t>(nCol - 1);
    while (p < s.size() && s[p] != ' ') ++p;
    while (p < s.size() && s[p] == ' ') ++p;
    if (p < s.size()) {
        GotoCol(std::min(static_cast<int>(p) + 1, std::min(nWordWrapCol + 1, static_cast<int>(s.size()))));
        return;
    }
    // At the line's end, with word wrap and outside SplitLine, it goes to the next line's first
    // non-blank, or column 1 if that line is blank.
    if (lWordWrap && lRightScroll && nRow < LastRow()) {
        const std::string& next = line_at(nRow + 1).cText;
        const size_t first = next.find_first_not_of(' ');
        GotoPos(nRow + 1, first == npos ? 1 : static_cast<int>(first) + 1);
        return;
    }
    // No word follows: back to the start of the line's last word.
    size_t end = s.find_last_not_of(' ');
    if (end == npos) return;
    size_t start = s.rfind(' ', end);
    GotoCol(start == npos ? 1 : static_cast<int>(start) + 2);
}

void ZEBEditor::WordLeft() {
    if (aText.empty()) return;
    const std::string& s = line_at(nRow).cText;
    if (!lWordWrap && s.empty()) return;
    // "foo bar" with the cursor at column 6 gives column 5, the 'b'.
    int p = std::min(nCol - 1, static_cast<int>(s.size()));  // characters before the cursor
    while (p > 0 && s[static_cast<size_t>(p - 1)] == ' ') --p;
    if (p > 0) {
        while (p > 0 && s[static_cast<size_t>(p - 1)] != ' ') --p;
        GotoCol(p + 1);
        return;
    }
    if (!lWordWrap) {
        GotoCol(1);
        return;
    }
    // Empty lines above are skipped to reach the last word of the nearest non-empty one.
    int row = nRow - 1;
    while (row >= 1 && IsEmptyLine(row)) --row;
    if (row < 1) return;
    const std::string& prev = line_at(row).cText;
    const size_t end = prev.find_last_not_of(' ');
    const size_t start = prev.rfind(' ', end);
    GotoPos(row, start == npos ? 1 : static_cast<int>(start) + 2);
}

// ---- Editing keys

void ZEBEditor::K_Ascii(int key) {
    // A cursor past the line's end is first reached with blanks; overwrite replaces only inside
    // the text.
    if (!lEditAllow || key < 32 || key > 255 || nCol > nWordWrapCol + 1) return;
    if (aText.empty()) {
        AddLine({}, false);
        nRow = 1;
    }
    EditorLine& line = line_at(nRow);
    const size_t at = static_cast<size_t>(nCol - 1);
    if (at > line.cText.size()) line.cText.append(at - line.cText.size(), ' ');
    const char c = static_cast<char>(key);
    if (insert_mode() || at >= line.cText.size())
        line.cText.insert(at, 1, c);
    else
        line.cText[at] = c;
    mark_changed();
    // E.g. the 80th character with wrap column 79 rewraps the paragraph before the cursor steps
    // right.
    if (lWordWrap && static_cast<int>(line.cText.size()) > nWordWrapCol)
        SplitLine(nRow);
    else
        RefreshLine();
    Right();
}

void ZEBEditor::K_Return() {
    if (aText.empty() && !insert_mode()) return;
    if (lEditAllow) {
        if (aText.empty()) {
            AddLine({}, false);
            nRow = 1;
        }
        EditorLine& line = line_at(nRow);
        // Insert mode splits at the cursor, the new line taking the old end; overwrite only makes
        // the end hard and adds an empty line on the last line.
        if (insert_mode()) {
            const size_t at = static_cast<size_t>(nCol - 1);
            std::string rest = at < line.cText.size() ? line.cText.substr(at) : std::string();
            if (at < line.cText.size()) line.cText.erase(at);
            const bool soft = line.lSoftCR;
            line.lSoftCR = false;
            InsertLine(std::move(rest), soft, nRow + 1);
        } else {
            line.lSoftCR = false;
            if (nRow == LastRow()) AddLine({}, false);
        }
        mark_changed();
        RefreshWindow();
    }
    // Read-only or not, the cursor moves to the next line's start when one exists.
    if (nRow < LastRow()) GotoPos(nRow + 1, 1);
}

void ZEBEditor::K_Bs() {
    if (!lEditAllow) {
        Left();
        return;
    }
    if (aText.empty()) return;
    // The line above loses one trailing blank; the cursor lands where the two meet, but no further
    // than wrap column + 1.
    if (nCol == 1 && lWordWrap && nRow > 1) {
        // Joins the line to the one above at the place where the two meet.
        const EditorLine current = line_at(nRow);
        EditorLine& prev = line_at(nRow - 1);
        prev.lSoftCR = current.lSoftCR;
        if (!prev.cText.empty() && prev.cText.back() == ' ') prev.cText.pop_back();
        const int col = std::min(static_cast<int>(prev.cText.size()) + 1, nWordWrapCol + 1);
        prev.cText += current.cText;
        RemoveLine(nRow);
        nRow -= 1;
        nCol = col;
        mark_changed();
        if (LineLen(nRow) > nWordWrapCol) SplitLine(nRow);
        RefreshWindow();
        GotoPos(nRow, nCol);
        return;
    }
    EditorLine& line = line_at(nRow);
    // Otherwise column 1 only marks an empty, non-last line as soft-ended.
    if (nCol == 1) {
        if (line.cText.empty() && nRow < LastRow()) {
            line.lSoftCR = true;
            mark_changed();
        }
        return;
    }
    if (static_cast<size_t>(nCol - 1) <= line.cText.size()) {
        line.cText.erase(static_cast<size_t>(nCol - 2), 1);
        mark_changed();
        RefreshLine();
    }
    GotoCol(nCol - 1);
}

void ZEBEditor::K_Del() {
    if (!lEditAllow || aText.empty()) return;
    EditorLine& line = line_at(nRow);
    const size_t at = static_cast<size_t>(nCol - 1);
    // At or past the line's end, the next line is joined on.
    if (at >= line.cText.size()) {
        join_next(nRow);
        place_cursor();
        return;
    }
    const bool separated = line.cText.back() == ' ';  // a blank parts the line from the next one
    line.cText.erase(at, 1);
    mark_changed();
    // A hard-ended line is only repainted.
    if (!line.lSoftCR) {
        RefreshLine();
        return;
    }
    // A soft-ended line emptied from column 1 is removed, keeping at least one line.
    if (line.cText.empty() && nCol == 1) {
        RemoveLine(nRow);
        if (aText.empty()) AddLine({}, false);
        RefreshWindow();
        GotoPos(std::min(nRow, LastRow()), 1);
        return;
    }
    // Keeps a blank that ended the line before the delete so the join does not fuse two words.
    if (separated && line.cText.back() != ' ') line.cText += ' ';
    join_next(nRow);
    place_cursor();
}

void ZEBEditor::K_Tab() {
    if (!lEditAllow || aText.empty()) return;
    // E.g. 79 - 2 * 5 = 69: no tab from column 69 on, and the cursor advances at most to it.
    const int limit = nWordWrapCol - 2 * nTabWidth;
    if (nCol >= limit) return;
    EditorLine& line = line_at(nRow);
    const size_t at = static_cast<size_t>(nCol - 1);
    // In overwrite mode inside the text, only the cursor moves.
    const bool expand = insert_mode() || at + 1 >= line.cText.size();
    if (expand) {
        lRightScroll = false;
        if (at > line.cText.size()) line.cText.append(at - line.cText.size(), ' ');
        line.cText.insert(at, static_cast<size_t>(nTabWidth), ' ');
        mark_changed();
    }
    GotoCol(std::min(nCol + nTabWidth, limit));
    if (expand) {
        // The line keeps a soft end only when the next line was soft-ended and not the last.
        if (lWordWrap && line.lSoftCR && LineLen(nRow) > nWordWrapCol) {
            const bool keep_soft = nRow + 1 < LastRow() && line_at(nRow + 1).lSoftCR;
            line.cText += line_at(nRow + 1).cText;
            RemoveLine(nRow + 1);
            line_at(nRow).lSoftCR = keep_soft;
            SplitLine(nRow);
        } else {
            RefreshLine();
        }
        lRightScroll = true;
    }
}

}  // namespace vk::screen
