#include "screen/text_editor.h"

#include <algorithm>

#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/os/file_io.h"
#include "platform/text/cp852.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::screen {
namespace {

constexpr size_t npos = std::string::npos;

// Codes of the editor's own Ctrl keys (the Ctrl letter's code + 1024).
constexpr int kCtrlA = 1025, kCtrlB = 1026, kCtrlC = 1027, kCtrlV = 1046, kCtrlEnd = 1047, kCtrlX = 1048;
constexpr int kAltW = 273, kAltDown = 416;

// Appends one line of the text, wrapped at its last blank within width + 1 characters when longer than width.
void add_wrapped(std::vector<EditorLine>& lines, std::string_view line, std::optional<int> width) {
    const size_t w = width && *width > 0 ? static_cast<size_t>(*width) : npos;
    size_t p = 0;
    while (w != npos && line.size() - p > w) {
        size_t cut = npos;
        for (size_t i = p + w; i > p; --i) {
            if (line[i] == ' ') {
                cut = i + 1;
                break;
            }
        }
        if (cut == npos) cut = p + w;
        lines.push_back({std::string(line.substr(p, cut - p)), true});
        p = cut;
    }
    if (p < line.size() || p == 0)
        lines.push_back({std::string(line.substr(p)), false});
    else
        lines.back().lSoftCR = false;  // the line's own hard end stays when the last piece takes the rest
}

std::string_view first_color(std::string_view spec, int n) {
    for (int i = 0; i < n; ++i) {
        const size_t comma = spec.find(',');
        if (comma == npos) return {};
        spec.remove_prefix(comma + 1);
    }
    return text::alltrim(spec.substr(0, spec.find(',')));
}

}  // namespace

void editor_argument_error(std::string description, std::string operation) {
    ErrorInfo e;
    e.subsystem = "BASE";
    e.gen_code = gen::kArg;
    e.sub_code = 1127;
    e.description = std::move(description);
    e.operation = operation.empty() ? std::string(proc_name(0)) : std::move(operation);
    throw_error(std::move(e));
}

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
    const bool has_cr = text.find('\r') != npos, has_lf = text.find('\n') != npos;
    const std::string_view eol = has_cr && !has_lf ? "\r" : has_lf && !has_cr ? "\n" : kLineEnd;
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
    nFirstRow = std::max(1, nTextRow - nWndRow);
    nFirstCol = std::max(1, nTextCol - nWndCol);
    aText = text_to_lines(s.text, length);
    if (aText.empty()) aText.push_back({});
    nRow = std::clamp(nTextRow, 1, LastRow());
    nCol = std::max(1, std::min(LineLen(nRow), nTextCol + 1));
    SetPos(nTop + nWndRow, nLeft + nWndCol);
}

Value ZEBEditor::self() {
    return Value(ObjectRef(shared_from_this()));
}

bool ZEBEditor::insert_mode() const {
    return reader_settings().insert;
}

EditorLine& ZEBEditor::line_at(int row) {
    return aText[static_cast<size_t>(row - 1)];
}
const EditorLine& ZEBEditor::line_at(int row) const {
    return aText[static_cast<size_t>(row - 1)];
}

int ZEBEditor::max_col() const {
    return std::max(nNumCols, nWordWrapCol + 1);
}

// ---- Text

bool ZEBEditor::LoadFile(std::string_view name) {
    std::string data;
    const bool read = os::read_file(name, data) == 0;
    if (read)
        cFile = std::string(name);
    else
        data.clear();
    LoadText(data);
    return read;
}

void ZEBEditor::LoadText(std::string_view text) {
    aText = text_to_lines(text, lWordWrap ? std::optional<int>(nNumCols) : std::nullopt);
    if (aText.empty()) aText.push_back({});
    lChanged = false;
    nFirstRow = nFirstCol = 1;
    nRow = nCol = 1;
    RefreshWindow();
    place_cursor();
}

bool ZEBEditor::SaveFile() {
    if (cFile.empty()) return false;
    const int rc = os::replace_file(cFile, GetText());
    lChanged = rc != 0;
    if (rc != 0) startup::alert("Nie można zapisać pliku " + cFile + ";" + startup::ERRDOSDESC(rc));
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

std::string ZEBEditor::GetCol(int row, int col) const {
    if (row < 1 || row > LastRow() || col < 1 || col > nWordWrapCol + 1 || col > LineLen(row)) return {};
    return std::string(1, line_at(row).cText[static_cast<size_t>(col - 1)]);
}

bool ZEBEditor::IsEmptyLine(int row) const {
    return row < 1 || row > LastRow() || text::alltrim(line_at(row).cText).empty();
}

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

int ZEBEditor::GetTextIndex() const {
    int index = 0;
    for (int r = 1; r < nRow && r <= LastRow(); ++r) {
        index += LineLen(r);
        if (!(lWordWrap && line_at(r).lSoftCR)) index += static_cast<int>(kLineEnd.size());
    }
    return index + nCol;
}

void ZEBEditor::SplitLine(int n) {
    if (!lWordWrap || n < 1 || n > LastRow()) return;
    lRightScroll = false;
    // Where the cursor stands within its word, to follow the word when it moves down.
    const std::string& current = line_at(n).cText;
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
    aText.erase(aText.begin() + (n - 1), aText.begin() + last);

    std::vector<EditorLine> pieces;
    const size_t w = static_cast<size_t>(nWordWrapCol);
    size_t p = 0;
    while (para.size() - p >= w && p < para.size()) {
        size_t cut = npos;
        for (size_t i = std::min(p + w, para.size() - 1); i > p; --i) {
            if (para[i] == ' ') {
                cut = i + 1;
                break;
            }
        }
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

    if (nRow == n && LineLen(n) < nCol) {
        nFirstCol = 1;
        RefreshWindow();
        GotoPos(n + 1, offset);
    } else {
        RefreshWindow();
    }
    lRightScroll = true;
}

void ZEBEditor::DelText() {
    aText.clear();
    nFirstRow = nFirstCol = 1;
    nRow = nCol = 1;
    mark_changed();
    RefreshWindow();
    place_cursor();
}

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
            at_limit = !lWordWrap && nRow == row && nCol == col;
        }
    }
    reader_settings().insert = was_insert;
    lBlockRefresh = false;
    RefreshWindow();
    GotoPos(nRow, nCol);
}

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

int ZEBEditor::SetPos(int row, int col) {
    term::set_cursor(row, col);
    nPhysRow = row;
    nPhysCol = col;
    return row;
}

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

void ZEBEditor::Right() {
    if (lWordWrap && nCol > nWordWrapCol) {
        if (nRow < LastRow()) GotoPos(nRow + 1, 1);
        return;
    }
    if (nCol < max_col()) GotoCol(nCol + 1);
}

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
    if (nRow < LastRow()) GotoPos(nRow + 1, 1);
}

void ZEBEditor::K_Bs() {
    if (!lEditAllow) {
        Left();
        return;
    }
    if (aText.empty()) return;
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
    if (at >= line.cText.size()) {
        join_next(nRow);
        place_cursor();
        return;
    }
    const bool separated = line.cText.back() == ' ';  // a blank parts the line from the next one
    line.cText.erase(at, 1);
    mark_changed();
    if (!line.lSoftCR) {
        RefreshLine();
        return;
    }
    if (line.cText.empty() && nCol == 1) {
        RemoveLine(nRow);
        if (aText.empty()) AddLine({}, false);
        RefreshWindow();
        GotoPos(std::min(nRow, LastRow()), 1);
        return;
    }
    if (separated && line.cText.back() != ' ') line.cText += ' ';
    join_next(nRow);
    place_cursor();
}

void ZEBEditor::K_Tab() {
    if (!lEditAllow || aText.empty()) return;
    const int limit = nWordWrapCol - 2 * nTabWidth;
    if (nCol >= limit) return;
    EditorLine& line = line_at(nRow);
    const size_t at = static_cast<size_t>(nCol - 1);
    const bool expand = insert_mode() || at + 1 >= line.cText.size();
    if (expand) {
        lRightScroll = false;
        if (at > line.cText.size()) line.cText.append(at - line.cText.size(), ' ');
        line.cText.insert(at, static_cast<size_t>(nTabWidth), ' ');
        mark_changed();
    }
    GotoCol(std::min(nCol + nTabWidth, limit));
    if (expand) {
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
    if (lEditAllow && lChanged && reader_settings().scoreboard) {
        const int r = term::cursor_row(), c = term::cursor_col();
        const term::Region under = term::save_region(0, 60, 0, 77);
        term::write_at(0, 60, "(Abort Edit? Y/N)");
        const term::Cursor shape = term::set_cursor_shape(term::Cursor::Normal);
        term::Event answer;
        do answer = term::next_event();
        while (term::is_mouse(answer.code));
        if (term::key_waiting()) term::next_event(0);
        term::restore_region(under);
        term::set_cursor_shape(shape);
        term::set_cursor(r, c);
        if (answer.code != 'Y' && answer.code != 'y') return;
    }
    lExitEdit = true;
    term::set_cursor_shape(nOrigCursor);
}

void ZEBEditor::save_and_exit() {
    lSaved = true;
    lExitEdit = true;
    term::set_cursor_shape(nOrigCursor);
}

// ---- Selection

void ZEBEditor::SetRow2EndSelection() {
    nColSelStart = nCol + 1;
}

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
    const bool was = lSelActive;
    lSelActive = false;
    nRowSelStart = nRowSelEnd = nColSelRow = nColSelStart = nColSelEnd = 0;
    if (was) RefreshWindow();
}

void ZEBEditor::select_down() {
    if (nRow >= LastRow()) return;
    if (!lSelActive || nRowSelStart == 0) {
        const int from = lSelActive && nColSelRow == nRow ? nColSelStart : nCol;
        lSelActive = true;
        nRowSelStart = nRow;
        nColSelStart = from;
    }
    Down();
    nRowSelEnd = nRow;
    nColSelEnd = nCol - 1;
    nColSelRow = nRow;
    RefreshWindow();
}

void ZEBEditor::select_up() {
    if (nRow <= 1) return;
    if (!lSelActive || nRowSelStart == 0) {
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
    if (nCol > nWordWrapCol) return;
    if (!column_selection_here())
        start_column_selection(nCol, nCol);
    else if (nCol == nColSelEnd + 1)
        nColSelEnd = nCol;
    else if (nCol == nColSelStart)
        nColSelStart = nCol + 1;
    GotoCol(nCol + 1);
    if (nColSelStart > nColSelEnd)
        ClrTextSelection();
    else
        RefreshLine(true);
}

void ZEBEditor::select_left() {
    if (nCol <= 1) return;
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
    if (nCol < 2) return;
    start_column_selection(1, nCol - 1);
    Home();
    RefreshLine(true);
}

void ZEBEditor::select_line_end() {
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
        const bool soft = lWordWrap && line.lSoftCR;
        if (row == first) {
            // The first line from the start column, without the blanks around it (the blank that separates
            // it from the next line of its paragraph stays).
            std::string head = part(row, nColSelStart, LineLen(row));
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
    if (lSelActive && !text.empty()) term::set_clipboard(text);
}

void ZEBEditor::paste() {
    std::string text = term::clipboard();
    std::replace(text.begin(), text.end(), '\0', ' ');
    AddText(text);
    ClrTextSelection();
}

// ---- Painting

term::Attr ZEBEditor::text_attr() const {
    return term::attr_of(first_color(cColorSpec, 0), term::standard());
}

term::Attr ZEBEditor::select_attr() const {
    return term::attr_of(first_color(cColorSpec, 1), term::enhanced());
}

term::Attr ZEBEditor::LineColor(int row) const {
    return lSelActive && nRowSelStart > 0 && row > nRowSelStart && row < nRowSelEnd ? select_attr()
                                                                                    : text_attr();
}

term::Attr ZEBEditor::ColColor(int row, int col) const {
    const auto [from, to] = selected_span(row);
    return col >= from && col <= to ? select_attr() : LineColor(row);
}

void ZEBEditor::paint_row(int window_row) {
    const int row = nFirstRow + window_row, screen_row = nTop + window_row;
    if (row > LastRow()) {
        term::fill(screen_row, nLeft, screen_row, nRight, ' ', text_attr());
        return;
    }
    const std::string line = GetLine(row);
    const size_t first = static_cast<size_t>(nFirstCol - 1), width = static_cast<size_t>(nNumCols);
    std::string shown = first < line.size() ? line.substr(first, width) : std::string();
    shown.resize(width, ' ');
    term::write_at(screen_row, nLeft, shown, LineColor(row));
    auto [from, to] = selected_span(row);
    if (from > to) return;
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
    if (lBlockRefresh) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    const term::Cursor shape = term::set_cursor_shape(term::Cursor::Hidden);
    term::begin_update();
    for (int i = 0; i < nNumRows; ++i) paint_row(i);
    term::end_update();
    term::set_cursor_shape(shape);
    term::set_cursor(r, c);
}

void ZEBEditor::RefreshLine(bool /*selection*/) {
    if (lBlockRefresh || nRow < nFirstRow || nRow >= nFirstRow + nNumRows) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    paint_row(nRow - nFirstRow);
    term::set_cursor(r, c);
}

void ZEBEditor::RefreshColumn() {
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

std::string ZEBEditor::SetColor(std::optional<std::string> spec) {
    std::string old = cColorSpec;
    if (spec) cColorSpec = std::move(*spec);
    return old;
}

void ZEBEditor::Hilite() {
    const size_t a = cColorSpec.find(',');
    if (a == npos) return;
    const size_t b = cColorSpec.find(',', a + 1);
    const std::string first = cColorSpec.substr(0, a);
    const std::string second = cColorSpec.substr(a + 1, b == npos ? npos : b - a - 1);
    cColorSpec = second + "," + first + (b == npos ? std::string() : cColorSpec.substr(b));
}

void ZEBEditor::DeHilite() {
    Hilite();
}

void ZEBEditor::InsertState(bool on) {
    if (!lEditAllow || on == insert_mode()) return;
    reader_settings().insert = on;
    term::set_cursor_shape(on ? term::Cursor::Insert : term::Cursor::Normal);
    DisplayInsert(on);
}

void ZEBEditor::DisplayInsert(bool on) {
    if (!reader_settings().scoreboard) return;
    const int r = term::cursor_row(), c = term::cursor_col();
    if (on) {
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
    Value action = term::key_binding(ev.code);
    if (action.is_nil()) return false;
    bKeyBlock = action;
    call_block(action, {Value(ProcName), Value(ProcLine), variable, self()});
    return true;
}

void ZEBEditor::Edit() {
    struct Mask {
        int saved = term::set_event_mask(term::kMaskAll);
        ~Mask() { term::set_event_mask(saved); }
    } mask;
    while (!lExitEdit) {
        if (!term::key_waiting()) IdleHook();
        const term::Event ev = term::next_event();
        if (ev.code == 0) continue;
        if (run_binding(ev, Value(std::string()))) continue;
        handle(ev);
    }
}

void ZEBEditor::Edit(int key) {
    term::Event ev;
    if (term::last_event().code == key) ev = term::last_event();
    ev.code = key;
    handle(ev);
}

namespace {

// Movement and editing keys clear the selection before they act; the selection keys, copy, cut, paste,
// saving, Del (which deletes the selection), Esc, the mouse and the keys the editor does not know keep it.
bool clears_selection(int code, bool shift, bool alt) {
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
    const int code = editor_code(ev);
    const bool shift = ev.mods & term::kShift, alt = ev.mods & term::kAlt;
    if (clears_selection(code, shift, alt)) ClrTextSelection();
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
        case kCtrlEnd:
            window_last_line_end();
            break;
        case kCtrlB:
            if (lEditAllow) ReformParagraph();
            break;
        case 14:
            if (lEditAllow) {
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
                if (nRow < LastRow())
                    RemoveLine(nRow);
                else
                    line_at(nRow) = EditorLine{};
                mark_changed();
                RefreshWindow();
                GotoPos(nRow, 1);
            }
            break;
        case 24:
        case kAltDown:
            if (shift || alt || code == kAltDown)
                select_down();
            else
                Down();
            break;
        case 3:
            PageDown();
            break;
        case 30:
            GoBottom();
            break;
        case 18:
            PageUp();
            break;
        case 31:
            GoTop();
            break;
        case 5:
            if (shift)
                select_up();
            else
                Up();
            break;
        case 4:
            if (shift)
                select_right();
            else
                Right();
            break;
        case 19:
            if (shift)
                select_left();
            else
                Left();
            break;
        case 2:
            WordRight();
            break;
        case 26:
            WordLeft();
            break;
        case 1:
            if (shift)
                select_line_start();
            else
                Home();
            break;
        case 6:
            if (shift)
                select_line_end();
            else
                End();
            break;
        case 29:
            Top();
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
    struct Mask {
        int saved = term::set_event_mask(term::kMaskAll);
        ~Mask() { term::set_event_mask(saved); }
    } mask;
    for (;;) {
        term::Event ev;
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
