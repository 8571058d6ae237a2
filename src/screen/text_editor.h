// The text editor: a text held as lines with soft (word-wrap) and hard line ends, shown in a window of the
// screen, with word wrap while typing, line and column selections, the clipboard and paragraph reform. Rows
// and columns of the text count from 1; the window's place is in coordinates of the current screen window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/term/term.h"
#include "platform/value/value.h"

namespace vk::screen {

// One line of the text, without its line end.
struct EditorLine {
    std::string cText;
    bool lSoftCR = false;  // ends with a soft line end (made by word wrap), else a hard one
};

// The soft line end as a saved text writes it, and the system line end.
inline constexpr std::string_view kSoftLineEnd = "\x8D\n";
inline constexpr std::string_view kLineEnd = "\r\n";

// Text to lines: every soft line end removed, the text split at its own line-end convention (CR, LF or CR LF;
// a stray LF in a CR LF text ends a line too), and, with a width, lines longer than it wrapped at their last
// blank into lines with soft ends. A text ending with a line end gives a last empty line.
std::vector<EditorLine> text_to_lines(std::string_view text, std::optional<int> width = std::nullopt);

// What the editor is made with; a missing line length gives the window width, a negative one 255 without
// word wrap.
struct EditorSetup {
    std::string text;
    int top = 0, left = 0;
    std::optional<int> bottom, right;  // default: the window's last row and column
    bool edit = true;
    std::optional<int> line_length;
    std::optional<int> tab_size;
    int text_row = 1, text_col = 0;  // initial cursor line (1-based) and column (0-based) in the text
    int wnd_row = 0, wnd_col = 0;    // and its place in the window
};

// The input events the editor reads while it runs (keys, the left button's release and the wheel), for the
// lifetime of the scope.
class EditorEvents {
  public:
    EditorEvents()
        : saved_(term::set_event_mask(term::kMaskKeyboard | term::kMaskLeftUp | term::kMaskWheel)) {}
    ~EditorEvents() { term::set_event_mask(saved_); }
    EditorEvents(const EditorEvents&) = delete;
    EditorEvents& operator=(const EditorEvents&) = delete;

  private:
    int saved_;
};

// Made with std::make_shared: key bindings and the memo callback receive the editor itself.
class ZEBEditor : public Object, public std::enable_shared_from_this<ZEBEditor> {
  public:
    // Raises the argument error (BASE 1127) for an inverted window.
    explicit ZEBEditor(const EditorSetup& setup = {});
    std::string class_name() const override { return "ZEBEDITOR"; }

    // ---- Data
    std::string cFile;
    std::vector<EditorLine> aText;
    int nTop = 0, nLeft = 0, nBottom = 0, nRight = 0;
    int nFirstCol = 1, nFirstRow = 1;
    int nRow = 1, nCol = 1;
    int nPhysRow = 0, nPhysCol = 0;
    int nTextRow = 0, nTextCol = 0, nWndRow = 0, nWndCol = 0;
    int nNumCols = 1, nNumRows = 1;
    int nTabWidth = 5;
    bool lEditAllow = true;
    bool lSaved = false;
    bool lWordWrap = true;
    int nWordWrapCol = 0;
    bool lChanged = false;
    bool lExitEdit = false;
    std::string cColorSpec;
    bool lRightScroll = true;
    term::Cursor nOrigCursor = term::Cursor::Normal;
    std::string ProcName;
    int ProcLine = 0;
    bool lSelActive = false;
    int nRowSelStart = 0, nRowSelEnd = 0;
    int nColSelRow = 0, nColSelStart = 0, nColSelEnd = 0;
    bool lBlockRefresh = false;
    bool lVerticalScroll = true;
    Value bKeyBlock;

    // ---- Text
    bool LoadFile(std::string_view name);  // true when the file was there and read
    void LoadText(std::string_view text);
    bool SaveFile();
    void AddLine(std::string text, bool soft);
    void InsertLine(std::string text, bool soft, int n);
    void RemoveLine(int n);
    std::string GetLine(int n) const;
    int LineLen(int n) const;
    void SplitLine(int n);
    std::string GetText(bool soft_cr = false) const;
    void DelText();
    void AddText(std::string_view text);
    int GetTextIndex() const;
    void DelTextRight(int n);
    void DelWordRight();
    void ReformParagraph();
    int LastRow() const { return static_cast<int>(aText.size()); }
    std::string GetCol(int row, int col) const;
    bool IsEmptyLine(int row) const;

    // ---- Cursor and window
    void GotoLine(int row);
    void GotoCol(int col);
    void GotoPos(int row, int col);
    bool MoveCursor(int key);
    void Resize(int top, int left, int bottom, int right);
    int SetPos(int row, int col);
    int Row() const { return nPhysRow; }
    int Col() const { return nPhysCol; }
    void Down();
    void PageDown();
    void Bottom();
    void GoBottom();
    void Up();
    void PageUp();
    void Top();
    void GoTop();
    void Right();
    void WordRight();
    void End();
    void Left();
    void WordLeft();
    void Home();

    // ---- Selection
    void SetRow2EndSelection();
    void SetTextSelection(int row_start, int row_end);  // a line selection, whole lines
    std::string GetTextSelection() const;
    void DelTextSelection();
    void ClrTextSelection();

    // ---- Painting
    void RefreshWindow();
    void RefreshLine(bool selection = false);
    void RefreshColumn();
    term::Attr LineColor(int row) const;
    term::Attr ColColor(int row, int col) const;
    std::string SetColor(std::optional<std::string> colors = std::nullopt);
    void Hilite();
    void DeHilite();
    void InsertState(bool on);
    void DisplayInsert(bool on);

    // ---- Keys
    // Edits until the user ends; with a key, handles that key once.
    virtual void Edit();
    void Edit(int key);
    virtual void KeyboardHook(int /*key*/) {}
    virtual void IdleHook() {}
    // Read-only browsing: Esc and Ctrl+W end; with once, one key only.
    void BrowseText(int key = 0, bool once = false);
    void K_Ascii(int key);
    void K_Return();
    void K_Del();
    void K_Bs();
    void K_Tab();
    void K_Mouse(int key);
    void K_Esc();

    Value self();

  protected:
    // The key as the editor's table knows it: the Ctrl letters that share a code with a cursor key get 1024
    // added (Ctrl+A 1025, Ctrl+B 1026, Ctrl+C 1027, Ctrl+V 1046, Ctrl+X 1048), Ctrl+End becomes 1047.
    static int editor_code(const term::Event& ev);
    // Runs the key's binding with (procedure, line, variable, editor); true when one ran.
    bool run_binding(const term::Event& ev, const Value& variable);
    void handle(const term::Event& ev);

  private:
    bool insert_mode() const;
    // Line of the text (1-based; the row must exist).
    EditorLine& line_at(int row);
    const EditorLine& line_at(int row) const;
    void mark_changed() { lChanged = true; }
    void place_cursor();
    void join_next(int n);
    void break_after_cursor();
    void paste();
    void copy();
    void select_down();
    void select_up();
    void select_right();
    void select_left();
    void select_line_start();
    void select_line_end();
    void select_all();
    void start_column_selection(int start, int end);
    bool column_selection_here() const;
    // Columns of the row that the selection marks (from > to: none).
    std::pair<int, int> selected_span(int row) const;
    void save_and_exit();
    void window_last_line_end();
    int max_col() const;
    term::Attr text_attr() const;
    term::Attr select_attr() const;
    void paint_row(int window_row);

    bool ins_label_saved_ = false;
    term::Region cInsLabel;
};

// The argument error raised by the editor and the memo function (BASE 1127).
[[noreturn]] void editor_argument_error(std::string description, std::string operation = {});

}  // namespace vk::screen
